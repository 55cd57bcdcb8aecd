// The write-behind of a machine's battery file: between frames the shell
// watches the machine's change counter and, once the battery data has
// stopped changing for a moment (or has kept changing for a while), hands a
// copy of the file's bytes to a writer thread, so progress reaches the disk
// without waiting for the exit and without stalling a frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velnor {

struct Machine;

// Times in nanoseconds of the shell's monotonic clock.
constexpr int64_t kBatteryQuietNs = 750'000'000;     // unchanged this long: write
constexpr int64_t kBatteryMaxDelayNs = 5'000'000'000; // written at least this often while changing
constexpr int64_t kBatteryRetryNs = 5'000'000'000;   // after a failed write

struct BatteryWriter {
    // The debounce.
    uint32_t seenChanges = 0;
    bool pending = false;       // changes not yet handed to a write
    int64_t lastChangeAt = 0;
    int64_t pendingSince = 0;
    int64_t retryAt = 0;
    bool failureShown = false;  // "Writing save file failed!" once per failing spell

    // The background write: one at a time.
    std::thread worker;
    std::atomic<int> outcome{0};  // 0 running or none, 1 written, 2 failed
    bool running = false;
    int writesStarted = 0;

    BatteryWriter() = default;
    ~BatteryWriter();
    BatteryWriter(const BatteryWriter&) = delete;
    BatteryWriter& operator=(const BatteryWriter&) = delete;
};

// Notes the machine's change counter at `now`; true when a write is due.
bool batteryWriteDue(BatteryWriter& writer, uint32_t changes, int64_t now);

// Between frames: collects a finished write (showing the failure message
// once), then starts a background write when one is due. `now` is the
// shell's clock.
void serviceBatteryWriter(BatteryWriter& writer, Machine& machine, int64_t now);

// Waits for a running background write and takes its outcome; every other
// battery write and read of the machine calls it first.
void finishBatteryWrite(BatteryWriter& writer);

// Blocks until a running background write has ended; the next service
// takes its outcome.
void waitForBatteryWrite(BatteryWriter& writer);

// The file now holds the machine's battery data (it was written or read).
void noteBatterySaved(BatteryWriter& writer, const Machine& machine);

// The same write-behind for other files (the settings): takes a finished
// background write's outcome (1 written, 2 failed, 0 none finished), ...
int collectBackgroundWrite(BatteryWriter& writer, int64_t now);
// ... and runs `write` on the writer thread; it returns whether the bytes
// reached the disk. The caller has checked batteryWriteDue.
void startBackgroundWrite(BatteryWriter& writer, std::function<bool()> write);

}  // namespace velnor

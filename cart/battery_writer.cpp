/*
 * Delays and runs battery file writes on a worker thread, one at a time. The service call first
 * collects a finished write, then checks whether changes have settled, and hands the worker its
 * own copy of the bytes and paths, so the worker never reads the machine. The worker shares only
 * the atomic outcome with the caller. It must be joined before the next one starts, because
 * assigning to a joinable std::thread ends the program.
 */
#include "cart/battery_writer.h"

#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "common/file_writer.h"
#include "records/shared.h"
#include "records/machine.h"
#include "common/messages.h"

namespace velnor {

namespace {

enum Outcome { Running = 0, Written = 1, Failed = 2 };

void collect(BatteryWriter& w, int64_t now) {
    if (!w.running) return;
    if (w.worker.joinable()) w.worker.join();
    w.running = false;
    if (w.outcome.load() == Written) return;
    // The bytes did not reach the disk: they are still owed.
    if (!w.pending) {
        w.pending = true;
        w.pendingSince = now;
    }
    w.retryAt = now + kBatteryRetryNs;
}

}  // namespace

BatteryWriter::~BatteryWriter() {
    if (worker.joinable()) worker.join();
}

bool batteryWriteDue(BatteryWriter& w, uint32_t changes, int64_t now) {
    if (changes != w.seenChanges) {
        w.seenChanges = changes;
        w.lastChangeAt = now;
        if (!w.pending) {
            w.pending = true;
            w.pendingSince = now;
        }
    }
    // A single change at 0 s is due at 0.75 s; changes every 0.5 s never go quiet and are due at 5
    // s.
    if (!w.pending || now < w.retryAt) return false;
    return now - w.lastChangeAt >= kBatteryQuietNs || now - w.pendingSince >= kBatteryMaxDelayNs;
}

int collectBackgroundWrite(BatteryWriter& w, int64_t now) {
    // Joining only after the outcome is stored keeps this from waiting on the disk.
    if (!w.running || w.outcome.load() == Running) return 0;
    const int outcome = w.outcome.load();
    collect(w, now);
    return outcome;
}

void startBackgroundWrite(BatteryWriter& w, std::function<bool()> write) {
    w.pending = false;
    // Reset before the thread starts, or it could overwrite the worker's result.
    w.outcome.store(Running);
    w.running = true;
    w.writesStarted += 1;
    w.worker = std::thread([&w, write = std::move(write)] {
        w.outcome.store(write() ? Written : Failed);
    });
}

void serviceBatteryWriter(BatteryWriter& w, Machine& m, int64_t now) {
    if (const int outcome = collectBackgroundWrite(w, now)) {
        const bool failed = outcome == Failed;
        if (failed && !w.failureShown) {
            w.failureShown = true;
            showMessage(*m.shared, MsgWritingSaveFailed);
        } else if (!failed) {
            w.failureShown = false;
        }
    }
    if (w.running || !batteryWriteDue(w, m.batteryChanges, now)) return;
    // A file that could not be read is not replaced; the cartridge without
    // battery data has no file.
    if (!m.romLoaded || m.batteryReadFailed || m.cartInfo->ramSizeCode == 0 ||
        m.batteryPlace == BatteryInMemory) {
        // The counter is already noted, so this is tried again only after another change.
        w.pending = false;
        return;
    }
    std::vector<uint8_t> bytes = batteryFileBytes(m);
    std::string path = batterySavePath(m, false);
    std::string folder = m.shared ? m.shared->settings.saveDirectory : std::string();
    startBackgroundWrite(w, [bytes = std::move(bytes), path = std::move(path),
                             folder = std::move(folder)] {
        createFolders(folder);
        return writeFileSafely(path, bytes);
    });
}

void finishBatteryWrite(BatteryWriter& w) {
    // The outcome of a write that is now overtaken by a direct one needs
    // no retry time: the caller writes or reads at once.
    if (!w.running) return;
    if (w.worker.joinable()) w.worker.join();
    w.running = false;
    if (w.outcome.load() != Written) w.pending = true;
}

void waitForBatteryWrite(BatteryWriter& w) {
    // Leaves running set so that the outcome can still be collected; the joinable tests elsewhere
    // prevent a second join.
    if (w.running && w.worker.joinable()) w.worker.join();
}

void noteBatterySaved(BatteryWriter& w, const Machine& m) {
    // Taking over the counter keeps data just loaded or saved from counting as a new change.
    w.seenChanges = m.batteryChanges;
    w.pending = false;
    w.retryAt = 0;
    w.failureShown = false;
}

}  // namespace velnor

// What the machines of one application record share: the parts the
// hardware blocks and the core work on (settings, the step's values, the
// link cable and the serial device, the sound output, the cheat table, the
// Super GB, the screen, the input state, the cartridge clock's source and
// the host's services, the machines in their places). system/app.h adds
// what only system/ and the front ends handle to make App; every machine
// points at its App's shared part through Machine::shared, so nothing
// below system/ needs App.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include "common/messages.h"
#include "common/settings.h"
#include "platform/audio_stream.h"
#include "platform/message_sink.h"
#include "records/cheat_table.h"
#include "records/input_state.h"
#include "records/screen_state.h"
#include "records/sgb_state.h"
#include "records/sound_state.h"

namespace velnor {

struct MachineShared;
struct Machine;

// The execution step's values, shared by both machines: the clocks of the
// step in progress and the frame clock that keeps time while the LCD is off.
struct StepValues {
    uint8_t currentOpcode = 0;
    int32_t stepClocks = 0;          // clocks of this step after the speed shift
    int32_t stepClocksUnscaled = 0;  // clocks before the shift
    int32_t frameClock = 70224;      // ends frames while the LCD is off
    // Set by the CPU each time it executes LD B,B (0x40), the breakpoint
    // test ROMs use to say they are done; cleared by whoever watches it.
    int32_t ldBbHit = 0;
    // Every step taken on its own: no halted steps in runs, no event
    // deadline and no direct page reads (velnor-headless --single-step,
    // the benchmarks, and the tests that compare the two).
    bool singleStep = false;
    // The event deadline of a running CPU (core/event_deadline.h): clocks
    // (after the speed shift) before the first step on which a counter
    // runs out, and the budget the counters were last brought up to date
    // at: the lag (the clocks of the steps taken since) is their
    // difference, so a step between two events writes only the budget.
    int32_t eventBudget = 0;
    int32_t budgetAtCatchUp = 0;
    // Inside a frame run without single steps the sound samples due wait
    // (core/event_deadline.h) until the sound registers are read or
    // written or the run ends, and are then made in one run.
    bool deferSamples = false;
    int32_t samplesDue = 0;
};

// The link cable between the two machines: the byte a master's transfer
// left for the other side to pick up.
struct LinkCable {
    uint8_t linkByte = 0;
    int32_t linkByteWaiting = 0;
};

// mode 0: the game's machine drove the transfer (its SB holds the byte
// sent); 1: the device drives it. Returns the byte the device sends back.
using SerialDeviceCallback = uint8_t (*)(MachineShared& shared, const Machine& machine, int mode);

// What sits on the serial port when no second machine does.
struct SerialDevice {
    int32_t externalDevice = 0;  // 0 none, 1 Barcode Boy
    SerialDeviceCallback serialDeviceCallback = nullptr;
    int32_t barcodePosition = 0;
    int32_t barcodeState = 0;
    int32_t barcodeReady = 0;
    uint8_t barcodeDigits[18] = {1, 7, 0, 2, 1, 4, 9, 4, 0, 1, 7, 0, 2, 1, 4, 9, 4, 0};
    // Draws the Barcode Boy's card numbers; seeded from the host clock when
    // the device is selected.
    std::minstd_rand random{1};
};

// The mixer's side of the sound output. Only the first machine writes
// into the stream.
struct SoundOutput {
    int32_t cyclesPerSample = 96;    // clocks per output sample; 94 after a sound reset
    int32_t soundWritePos = 0;       // byte offset of the next block: 0, 2940, ..., 26460
    int32_t channelEnableMask = 0xF; // bit n-1 lets channel n be heard; not stored
    // Fast forward at a set speed: every `speed` frames of a block are
    // averaged into one, so the stream still plays at its own rate (a pitch
    // raised by the speed, without the breaks of dropped blocks).
    int16_t fastBlock[kSamplesPerBlock * 2] = {};
    int32_t fastPos = 0;     // int16 values written into fastBlock
    int32_t fastSum[2] = {};  // left and right of the frames gathered so far
    int32_t fastCount = 0;
};

// Speedup (the held key of the controls, or the latched toggle) runs at
// `fastForwardSpeed` times the normal rate; 0 is as fast as the host goes.
constexpr int kFastForwardSpeeds[] = {2, 3, 4, 8, 0};

// What the platform supplies: the sound stream, the message sink, the wall
// clock, and the hooks the shell (or velnor-headless) sets. Null hooks mean
// nobody listens.
struct Host {
    // Stands in for the sound library with its looping sample and the
    // channel playing it (no functions: no library, nothing is written).
    AudioStream soundStream;
    MessageSink messages;
    // The wall clock in seconds since 1970, for the cartridge clocks and
    // the time a machine is made. Null means the system clock; tests put
    // their own clock here.
    int64_t (*nowSeconds)(void* context) = nullptr;
    void* nowSecondsContext = nullptr;

    // Called with every byte a transfer with no device completes (the byte
    // the game sent), naming the machine that sent it.
    void (*serialOut)(void* context, const Machine& machine, uint8_t byte) = nullptr;
    void* serialOutContext = nullptr;

    // A plain image file was loaded from `path` into `machine` (the
    // recent-ROM list).
    void (*romFileLoaded)(MachineShared& shared, const Machine& machine, const std::string& path) = nullptr;
    void (*recentRomsChanged)(MachineShared& shared) = nullptr;
    void (*screenSizeChanged)(MachineShared& shared, int width, int height) = nullptr;
    // The sound channel as the speedup key sees it.
    bool (*soundPlaying)(MachineShared& shared) = nullptr;
    void (*stopSound)(MachineShared& shared) = nullptr;
    void (*playSound)(MachineShared& shared) = nullptr;
    void* shell = nullptr;  // the desktop program's own record, for its hooks
};

// Where the cartridge clocks take their time from: the host's wall clock,
// or an emulated clock that follows the emulated frames (a run at any
// speed sees the game's own time, and two runs agree).
enum ClockSource : int32_t { ClockHost = 0, ClockEmulated = 1 };
constexpr int32_t kClockHz = 4194304;  // machine clocks per second
constexpr int32_t kFrameClocks = 70224;  // machine clocks per frame

struct CartridgeClock {
    int32_t source = ClockHost;
    int64_t seconds = 0;  // the emulated clock: seconds since 1970
    int32_t clocks = 0;   // machine clocks into the current second
};

// What the blocks ask of system/ in the middle of a step; system/ fills it
// in when it makes a machine.
struct SystemCalls {
    // The reset of one machine (system/machine.h): the Super GB border's
    // restart of a Color game in colour.
    void (*resetMachine)(Machine& machine, int fullReset) = nullptr;
};

struct MachineShared {
    Settings settings;

    // The machines in their places: the first is heard, shows the Super GB
    // and keeps ".sav"; the second runs beside it in lock step.
    Machine* firstMachine = nullptr;
    Machine* secondMachine = nullptr;

    int secondMachineActive = 0;  // the two machines run in lock step
    int emulationRunning = 0;
    int speedupActive = 0;
    int fastForwardSpeed = 0;  // 2, 3, 4, 8, or 0: unlimited
    int speedupLatched = 0;    // the fast-forward toggle: speedup without the key held

    StepValues step;
    LinkCable link;
    SerialDevice serial;
    SoundOutput sound;
    // Game Genie codes, shared by both machines and kept over ROM loads;
    // consulted by instruction fetches and data reads.
    CheatTable cheats;
    // The game-select unlock of the 0xA100 multicarts, one flag shared by
    // both machines.
    int32_t a100MenuEnabled = 0;
    SgbState sgb;
    ScreenState screen;  // video output state, shared by both machines
    // Keyboard snapshot, joystick, autofire, tilt: filled by the platform
    // layers and read by the joypad mapping.
    InputState input;
    // The time source of the cartridge clocks (setCartridgeClock).
    CartridgeClock clock;
    Host host;
    SystemCalls system;
};

// The time the machines see, in seconds since 1970: the emulated clock
// when the session chose it (setCartridgeClock), else the host's wall
// clock (the system clock unless the host supplies its own). The cartridge
// clocks, the clock files of the battery saves and the Barcode Boy's seed
// read it.
int64_t hostNow(const MachineShared& shared);

// Frames run at normal speed times this (1 without speedup); 0 means no
// pacing at all.
inline int speedupFactor(const MachineShared& shared) { return shared.speedupActive ? shared.fastForwardSpeed : 1; }

// Messages of the machines and the front ends go through the host's sink.
inline void showMessage(const MachineShared& shared, const std::string& text) { showMessage(shared.host.messages, text); }
inline void showMessage(const MachineShared& shared, MessageId id) { showMessage(shared.host.messages, id); }
inline void showNarrowMessage(const MachineShared& shared, const char* text) {
    showNarrowMessage(shared.host.messages, text);
}

}  // namespace velnor

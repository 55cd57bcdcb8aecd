// The application-wide objects, gathered in one plain record. The shell (or
// velnor-headless, or a test) owns one and every machine points at it, so
// two tests never share state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/cheats.h"
#include "core/settings.h"
#include "input/input_state.h"
#include "platform/audio_stream.h"
#include "platform/message_sink.h"
#include "video/screen_state.h"
#include "video/sgb_state.h"

namespace velnor {

struct Machine;

using SerialDeviceCallback = uint8_t (*)(struct App& app, int mode);

struct App {
    Settings settings;

    Machine* firstMachine = nullptr;
    Machine* secondMachine = nullptr;
    Machine* currentMachine = nullptr;
    int secondMachineActive = 0;
    int emulationRunning = 0;
    int paused = 0;
    int speedupActive = 0;

    // Core step globals.
    uint8_t currentOpcode = 0;
    int32_t stepClocks = 0;          // clocks of this step after the speed shift
    int32_t stepClocksUnscaled = 0;  // clocks before the shift
    int32_t frameClock = 70224;      // ends frames while the LCD is off
    int32_t cyclesPerSample = 96;  // clocks per output sample; 94 after a sound reset

    // Serial link and external device.
    uint8_t linkByte = 0;
    int32_t linkByteWaiting = 0;
    int32_t externalDevice = 0;  // 0 none, 1 Barcode Boy
    SerialDeviceCallback serialDeviceCallback = nullptr;
    int32_t barcodePosition = 0;
    int32_t barcodeState = 0;
    int32_t barcodeReady = 0;
    uint8_t barcodeDigits[18] = {1, 7, 0, 2, 1, 4, 9, 4, 0, 1, 7, 0, 2, 1, 4, 9, 4, 0};

    // Set by the CPU each time it executes LD B,B (0x40), the breakpoint
    // test ROMs use to say they are done; cleared by whoever watches it.
    int32_t ldBbHit = 0;

    // Hook for headless runs and tests: called with every byte a transfer
    // with no device completes (the byte the game sent).
    void (*serialOut)(void* context, uint8_t byte) = nullptr;
    void* serialOutContext = nullptr;

    // Sound output. The stream stands in for the sound library with its
    // looping sample and the channel playing it (no functions: no library,
    // nothing is written). Only the first machine writes into it.
    AudioStream soundStream;
    int32_t soundWritePos = 0;       // byte offset of the next block: 0, 2940, ..., 26460
    int32_t channelEnableMask = 0xF; // bit n-1 lets channel n be heard; not stored

    // Game Genie codes, shared by both machines and kept over ROM loads;
    // consulted by instruction fetches and data reads.
    CheatTable cheats;

    // The game-select unlock of the 0xA100 multicarts, one flag shared by
    // both machines.
    int32_t a100MenuEnabled = 0;

    // Cartridge clocks (MBC3, HuC3, TAMA5): the wall clock in seconds since
    // 1970. Null means std::time; tests put their own clock here.
    int64_t (*nowSeconds)(void* context) = nullptr;
    void* nowSecondsContext = nullptr;

    SgbState sgb;
    ScreenState screen;  // video output state, shared by both machines

    MessageSink messages;

    // Shell hooks; null in headless runs.
    void (*recentRomsChanged)(App& app) = nullptr;
    void (*screenSizeChanged)(App& app, int width, int height) = nullptr;
    void* shell = nullptr;  // the desktop program's own record, for its hooks

    // Input (keyboard snapshot, joystick, autofire, tilt), filled by the
    // platform layers and read by the joypad mapping.
    InputState input;
    // The sound channel as the speedup key sees it; null hooks mean no
    // sound output (headless runs, tests).
    bool (*soundPlaying)(App& app) = nullptr;
    void (*stopSound)(App& app) = nullptr;
    void (*playSound)(App& app) = nullptr;
};

}  // namespace velnor

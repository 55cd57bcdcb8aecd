// One machine without a window: created, loaded, reset and run frame by
// frame. velnor-headless, the test-ROM runner and the benchmarks use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/machine.h"
#include "platform/headless/display.h"

namespace velnor::headless {

// From frame `frame` on, hold `buttons` (bit 0 A, 1 B, 2 Start, 3 Select,
// 4 Up, 5 Down, 6 Left, 7 Right).
struct InputStep {
    int frame;
    uint8_t buttons;
};

// Parses "F:BUTTONS,F:BUTTONS" with BUTTONS names joined by '+' (or '-'
// for none). Returns an error text or "".
std::string parseInputScript(const std::string& text, std::vector<InputStep>& steps);

enum class StopReason { Frames, LdBb, Stopped };

struct Session {
    App app;
    Machine* machine = nullptr;
    // Video runs on the in-memory display at 32 bits per pixel.
    std::unique_ptr<HeadlessDisplay> display;
    std::vector<InputStep> input;
    bool echoSerial = false;    // write each completed byte to standard output
    std::string serialText;     // every byte a transfer with no device completed
    int framesRun = 0;

    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

// The picture area becomes width x height times videoSize, and the game
// picture's place in it follows (the border's hole in border mode).
void resizeWindow(Session& session, int width, int height);

// Loads the ROM and resets; false when the ROM could not be loaded (the
// message went to the session's message sink).
bool openRom(Session& session, const std::string& path, int systemKind);

// Runs until `frames` frames completed, or the first LD B,B when asked,
// or the machine stopped on an unknown opcode.
StopReason runFrames(Session& session, int frames, bool untilLdBb);

// "A=.. F=.. B=.. C=.. D=.. E=.. H=.. L=.. SP=.... PC=...."
std::string registerLine(const Machine& machine);
// FNV-1a hashes of the 64 KiB address space as the page table shows it
// (a peek: no register is computed, no Super GB packet ends) and of the
// video, work and cartridge RAM buffers.
std::string memoryHashLine(const Machine& machine);

}  // namespace velnor::headless

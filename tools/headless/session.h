// One machine without a window: created, loaded, reset and run frame by
// frame. velnor-headless, the test-ROM runner and the benchmarks use it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "system/app.h"
#include "records/machine.h"
#include "platform/headless/display.h"

namespace velnor {
struct Debugger;
}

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

// The buttons the script holds in `frame` (none before its first step).
uint8_t scriptButtons(const std::vector<InputStep>& steps, int frame);

enum class StopReason { Frames, LdBb, Stopped, Signal, Break };

// SIGINT and SIGTERM from here on ask the run to end between two frames;
// a second one ends the process at once. stopSignal() is the first
// signal's number, 0 while none came.
void installStopSignals();
int stopSignal();

struct Session {
    App app;
    Machine* machine = nullptr;  // the first machine
    // Video runs on the in-memory display at 32 bits per pixel; its client
    // area follows the screen size as the window's would at 1x.
    std::unique_ptr<HeadlessDisplay> display;
    std::vector<InputStep> input;  // for the first machine's joypad
    std::vector<InputStep> secondInput;  // for the second machine's (--link-input)
    // Each byte a transfer with no device completed: written to standard
    // output as it comes with one machine; with two, line by line, each
    // line after "1: " or "2: ".
    bool echoSerial = false;
    std::string serialText;        // sent by the first machine
    std::string secondSerialText;  // sent by the second machine
    std::string echoLines[2];      // lines not yet written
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

// Starts the second machine beside the first (split view, link cable),
// loads the ROM into it and resets it; false when it could not be created
// or the ROM could not be loaded.
bool openLinkedRom(Session& session, const std::string& path);

// Runs until `frames` frames completed, or the first LD B,B when asked,
// or the machine stopped on an unknown opcode; with a debugger, also until
// it stops (a breakpoint: Break).
StopReason runFrames(Session& session, int frames, bool untilLdBb,
                     velnor::Debugger* debugger = nullptr);

// Writes the lines of serial output still held back (two machines), each
// ended with a newline.
void flushSerialEcho(Session& session);

// "A=.. F=.. B=.. C=.. D=.. E=.. H=.. L=.. SP=.... PC=...."
std::string registerLine(const Machine& machine);
// FNV-1a hashes of the 64 KiB address space as the page table shows it
// (a peek: no register is computed, no Super GB packet ends) and of the
// video, work and cartridge RAM buffers.
std::string memoryHashLine(const Machine& machine);

}  // namespace velnor::headless

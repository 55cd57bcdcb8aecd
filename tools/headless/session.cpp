/*
 * Runs one machine, or two linked ones, without a window. The constructor points the App's
 * callbacks back at the Session, openRom and then optionally openLinkedRom load the games, and
 * runFrames advances them. framesRun ties the parts together: the input scripts are looked up by
 * it, and it keeps counting across calls. Serial bytes arrive during a frame through
 * collectSerial, which stores them and may echo them, so flushSerialEcho has to follow the last
 * frame to write unfinished lines. A stop signal just sets a flag that runFrames reads between
 * frames.
 */
#include "tools/headless/session.h"

#include <csignal>
#include <cstdio>

#include <unistd.h>

#include "cart/rom_loader.h"
#include "platform/audio_stream.h"
#include "debug/debugger.h"
#include "system/machine.h"
#include "system/run_frame.h"
#include "system/second_machine.h"
#include "input/joypad.h"
#include "video/frame_output.h"
#include "video/sgb.h"

namespace velnor::headless {

namespace {

// The line goes out by length, not as a C string, because serial data may contain zero bytes.
void writeEchoLine(int machineNumber, const std::string& line) {
    std::printf("%d: ", machineNumber);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// Called with the Session that the constructor stored as context. The sender is told apart by
// address; with one machine secondMachine is null, so its bytes go to serialText.
void collectSerial(void* context, const Machine& sender, uint8_t byte) {
    auto* session = static_cast<Session*>(context);
    App& app = session->app;
    const bool fromSecond = &sender == app.secondMachine;
    (fromSecond ? session->secondSerialText : session->serialText) += static_cast<char>(byte);
    // The text is collected even with the echo off.
    if (!session->echoSerial) return;
    if (!app.secondMachine) {
        std::fputc(byte, stdout);
        std::fflush(stdout);
        return;
    }
    // The bool serves as index 0 or 1. Holding bytes until a newline keeps the output of the two
    // machines from mixing within a line.
    std::string& line = session->echoLines[fromSecond];
    line += static_cast<char>(byte);
    if (byte == '\n') {
        writeEchoLine(fromSecond ? 2 : 1, line);
        line.clear();
    }
}

// framesRun counts completed frames, so a step for frame 0 is already held in the first one. An
// empty script releases all buttons of the first machine but leaves the second machine's joypad
// untouched.
void applyInput(Session& s) {
    holdButtons(*s.machine, scriptButtons(s.input, s.framesRun));
    if (s.app.secondMachine && !s.secondInput.empty())
        holdButtons(*s.app.secondMachine, scriptButtons(s.secondInput, s.framesRun));
}

// The type that a signal handler may write while normal code reads it.
volatile std::sig_atomic_t gStopSignal = 0;

void onStopSignal(int sig) {
    // _exit may be called in a handler, unlike exit; it runs no destructors and flushes no stdio
    // buffers. SIGINT (2) gives exit code 130.
    if (gStopSignal) _exit(128 + sig);  // the second one: no more waiting
    gStopSignal = sig;
}

}  // namespace

void installStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
    // With these two ignored, writing to a closed pipe or beyond the file size limit returns an
    // error instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return gStopSignal; }

// Steps are appended as they are parsed, so after an error the ones before the bad item remain in
// the vector. "0:a+start,10:-" gives {0, 0x05} and {10, 0}. Empty text is an error, as its single
// item has no colon.
std::string parseInputScript(const std::string& text, std::vector<InputStep>& steps) {
    // The position of a name is its bit number in the button mask.
    static const char* const kNames[8] = {"a", "b", "start", "select",
                                          "up", "down", "left", "right"};
    size_t pos = 0;
    // With <=, a trailing comma yields one more, empty item, which is then rejected rather than
    // ignored.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? comma : comma - pos);
        size_t colon = item.find(':');
        if (colon == std::string::npos || colon == 0) return "'" + item + "' is not F:BUTTONS";
        InputStep step{0, 0};
        for (size_t i = 0; i < colon; ++i) {
            // The limit is tested before the multiplication, so the largest result is 1000000009,
            // which still fits in a 32-bit int.
            if (item[i] < '0' || item[i] > '9' || step.frame > 100000000)
                return "bad frame number in '" + item + "'";
            step.frame = step.frame * 10 + (item[i] - '0');
        }
        std::string buttons = item.substr(colon + 1);
        if (buttons != "-") {
            size_t start = 0;
            // As with the commas, a trailing '+' or nothing after the colon gives an empty name
            // and so an error.
            while (start <= buttons.size()) {
                size_t plus = buttons.find('+', start);
                std::string name = buttons.substr(
                    start, plus == std::string::npos ? plus : plus - start);
                int bit = -1;
                for (int k = 0; k < 8; ++k)
                    if (name == kNames[k]) bit = k;
                if (bit < 0) return "unknown button '" + name + "'";
                step.buttons |= static_cast<uint8_t>(1 << bit);
                if (plus == std::string::npos) break;
                start = plus + 1;
            }
        }
        steps.push_back(step);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return {};
}

// The last matching step in list order wins, not the one with the highest frame, so scripts should
// list frames in ascending order: with "10:b,0:a", frame 12 holds A.
uint8_t scriptButtons(const std::vector<InputStep>& steps, int frame) {
    uint8_t buttons = 0;
    for (const InputStep& step : steps)
        if (step.frame <= frame) buttons = step.buttons;
    return buttons;
}

// machine stays null when it or its Super GB buffers could not be created; callers must check this
// before openRom, which dereferences it.
Session::Session() {
    app.host.messages = stderrMessageSink();
    app.host.serialOut = collectSerial;
    app.host.serialOutContext = this;
    machine = createMachine(app);
    if (machine && !sgbAllocBuffers(app.sgb)) {
        destroyMachine(machine);
        machine = nullptr;
    }
    app.firstMachine = app.currentMachine = machine;
    // The shell's record the hooks reach is this session.
    app.host.shell = this;
    // A lambda without captures can be stored as a plain function pointer, so it finds the session
    // through host.shell. That pointer and serialOutContext hold this object's address, which is
    // why a Session cannot be copied.
    app.host.screenSizeChanged = [](MachineShared& a, int w, int h) {
        resizeWindow(*static_cast<Session*>(a.host.shell), w, h);
    };
    display = createHeadlessDisplay(32);
    if (machine) startVideo(app, headlessDisplay(*display));
}

// display is a member, so it is freed after this body, when video has already been shut down.
Session::~Session() {
    closeAudioStream(app.host.soundStream);
    shutdownVideo(app);
    destroyMachine(machine);
    destroyMachine(app.secondMachine);
    sgbFreeBuffers(app.sgb);
}

// The client area must be set first, since gamePictureRect works from it. At videoSize 2, 160 x
// 144 becomes a client area of 320 x 144 * 2 = 288.
void resizeWindow(Session& s, int width, int height) {
    App& app = s.app;
    const int scale = app.settings.videoSize;
    s.display->client = {0, 0, width * scale, height * scale};
    if (s.display->keepWindow) fitWindowToClient(*s.display);
    app.screen.screenRect = gamePictureRect(app, s.display->client);
}

// The system kind is set before loading, and superGbActive is read only after the reset. A failed
// load returns before the machine is reset.
bool openRom(Session& s, const std::string& path, int systemKind) {
    s.machine->systemKind = systemKind;
    if (!loadRom(*s.machine, path)) return false;
    resetMachine(*s.machine, 1);
    // As the window does after loading: the border's size in Super GB mode.
    if (s.app.sgb.superGbActive) {
        resizeWindow(s, 256, 224);
        presentBorder(s.app);
    } else {
        resizeWindow(s, 160, 144);
    }
    return true;
}

// The width is two 160-pixel pictures. If the load fails, the second machine stays attached and
// the picture stays wide; the destructor frees the machine.
bool openLinkedRom(Session& s, const std::string& path) {
    if (!startSecondMachine(s.app)) return false;
    resizeWindow(s, 320, 144);
    Machine& second = *s.app.secondMachine;
    if (!loadRom(second, path)) return false;
    resetMachine(second, 1);
    return true;
}

void flushSerialEcho(Session& s) {
    for (int i = 0; i < 2; ++i) {
        if (s.echoLines[i].empty()) continue;
        writeEchoLine(i + 1, s.echoLines[i] + "\n");
        s.echoLines[i].clear();
    }
}


// frames is a total compared with framesRun, not a number for this call: with framesRun at 100,
// passing 160 runs 60 more.
StopReason runFrames(Session& s, int frames, bool untilLdBb, Debugger* debugger) {
    App& app = s.app;
    // Cleared so that a hit from an earlier call does not end this one.
    app.step.ldBbHit = 0;
    FrameRun run;
    if (untilLdBb) run.stopAfterStep = [](App& a, void*) { return a.step.ldBbHit != 0; };
    while (s.framesRun < frames) {
        if (gStopSignal) return StopReason::Signal;
        applyInput(s);
        if (debugger) {
            const DebugStop stop = debugRunFrame(app, *debugger);
            if (stop == DebugStop::Breakpoint) return StopReason::Break;
            if (stop == DebugStop::Halted || !app.emulationRunning) return StopReason::Stopped;
            // Other stops go round the loop without counting, so the same frame number keeps its
            // buttons until the frame ends.
            if (stop == DebugStop::FrameEnd) s.framesRun += 1;
            continue;
        }
        // An unknown opcode that stops the machine also ends the frame.
        if (runFrame(app, &run) == FrameEnd::Stopped) return StopReason::LdBb;
        // Tested before the count, so a frame in which the machine stopped is not counted as
        // completed.
        if (!app.emulationRunning) return StopReason::Stopped;
        s.framesRun += 1;
    }
    return StopReason::Frames;
}

std::string registerLine(const Machine& m) {
    // The flags are kept separately and packed into the high four bits here: Z and C alone give
    // F=90.
    unsigned f = (m.flagZ ? 0x80 : 0) | (m.flagN ? 0x40 : 0) | (m.flagH ? 0x20 : 0) |
                 (m.flagC ? 0x10 : 0);
    char line[96];
    std::snprintf(line, sizeof line,
                  "A=%02X F=%02X B=%02X C=%02X D=%02X E=%02X H=%02X L=%02X SP=%04X PC=%04X",
                  m.regA, f, m.regBC >> 8, m.regBC & 0xFF, m.regDE >> 8, m.regDE & 0xFF,
                  m.regHL >> 8, m.regHL & 0xFF, m.regSP, m.regPC);
    return line;
}

namespace {

// Passing an earlier result as hash continues it, so hashing pieces in turn equals hashing their
// bytes joined.
uint64_t fnv1a(const uint8_t* bytes, size_t size, uint64_t hash = 0xcbf29ce484222325ull) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

}  // namespace

std::string memoryHashLine(const Machine& m) {
    uint64_t space = 0xcbf29ce484222325ull;
    // Sixteen pages of 0x1000 bytes are chained into one hash, so the result depends on what is
    // mapped at each page now.
    for (int page = 0; page < 16; ++page) space = fnv1a(m.readPage[page], 0x1000, space);
    char line[160];
    std::snprintf(line, sizeof line, "space=%016llx memory=%016llx vram=%016llx wram=%016llx cram=%016llx",
                  static_cast<unsigned long long>(space),
                  static_cast<unsigned long long>(fnv1a(m.memory, 0x10000)),
                  static_cast<unsigned long long>(fnv1a(m.vram, 0x4000)),
                  static_cast<unsigned long long>(fnv1a(m.wram, 0x8000)),
                  static_cast<unsigned long long>(fnv1a(m.cartRam, 0x20000)));
    return line;
}

}  // namespace velnor::headless

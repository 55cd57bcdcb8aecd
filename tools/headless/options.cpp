/*
 * Parses the command line by one table, in which each entry pairs an option's name and help with
 * the function that checks its value and stores it in Options. parseOptions looks each argument up
 * there and calls that function; usageText builds the help from the same table. Settings, cheat
 * codes, scripts and debug points are checked here by their parsers, so a bad one ends the program
 * before a machine is made. An empty error text means success.
 */
#include "tools/headless/options.h"

#include <cstdlib>

#include "cart/cheats.h"
#include "common/messages.h"
#include "common/settings.h"
#include "common/settings_fields.h"
#include "common/text.h"
#include "debug/points_text.h"
#include "tools/headless/session.h"

namespace velnor::headless {

namespace {

// The name includes the leading dashes and is compared whole. For a flag, apply is called with an
// empty value.
struct OptionSpec {
    const char* name;
    const char* argument;  // null for a flag
    const char* help;
    // Takes the option's value; returns an error text or an empty string.
    std::string (*apply)(Options& options, const std::string& value);
};

// The position in the list is the number stored, so "gba" gives 3 and "auto" gives 0, the default.
// Reordering the names would change what a number means to the code that opens the ROM.
std::string setSystem(Options& o, const std::string& v) {
    static const char* const kKinds[] = {"auto", "gb", "pocket", "gba", "color", "sgb", "sgb2"};
    for (int i = 0; i < 7; ++i) {
        if (v == kKinds[i]) {
            o.systemKind = i;
            return {};
        }
    }
    return "unknown system kind '" + v + "'";
}

// The number stored here is handed to the serial port by configureSession.
std::string setDevice(Options& o, const std::string& v) {
    if (v == "none") o.externalDevice = 0;
    else if (v == "barcode") o.externalDevice = 1;
    else return "unknown device '" + v + "'";
    return {};
}

std::string setFrames(Options& o, const std::string& v) {
    char* end = nullptr;
    // On overflow strtol returns the largest long, so a huge number is caught by the upper limit.
    // For "12x" it stops at the x, and the test for the end of the text refuses it.
    long n = std::strtol(v.c_str(), &end, 10);
    // Digits only: strtol would also take leading blanks and a sign.
    if (v.empty() || v[0] < '0' || v[0] > '9' || *end != '\0' || n > 100000000)
        return "'" + v + "' is not a frame count";
    // Fits an int, since the check above allows at most 100,000,000.
    o.frames = static_cast<int>(n);
    return {};
}

std::string setSetting(Options& o, const std::string& v) {
    // Splits at the first '=', so the value itself may contain more of them.
    size_t eq = v.find('=');
    if (eq == std::string::npos) return "expected NAME=VALUE";
    std::string name = v.substr(0, eq), value = v.substr(eq + 1);
    Settings probe;  // check name and value now, apply them at the run
    std::string error = setSettingByName(probe, name, value);
    if (!error.empty()) return error;
    // The name is known at this point, as setSettingByName has just accepted it, so the result is
    // used without a null test. If the text says 99 and probe holds 10, the notice names both; it
    // is only a notice and the option still succeeds.
    const SettingField* field = findSettingField(name);
    // An int out of its range was repaired: the run uses another value.
    if (field->type == FieldType::Int &&
        std::strtol(value.c_str(), nullptr, 10) != probe.*(field->number))
        o.notices.push_back(name + "=" + value + " is out of range; " + name + "=" +
                            std::to_string(probe.*(field->number)) + " is used");
    // The pair is kept as typed and in order. configureSession applies the list from the front, so
    // the last value given for a name wins.
    o.settings.emplace_back(name, value);
    return {};
}

// Checked against the table the run will build, so the eleventh code is
// refused here.
std::string addCheatCode(Options& o, const std::string& v) {
    // GameShark codes are tried first and return before the Game Genie table is looked at, so a
    // full table does not stop them.
    RamPatch patch;
    if (parseGameShark(v, patch)) {
        o.cheats.push_back(v);
        return {};
    }
    CheatTable probe;
    // Rebuilds the table from the codes accepted so far, since Options holds only their texts.
    for (const std::string& code : o.cheats) addCheat(probe, utf8ToUtf16(code));
    // Tested before the new code is added, so a full table and a malformed code get different
    // messages.
    if (probe.cheatCount >= kMaxCheats) return "at most 10 codes";
    if (!addCheat(probe, utf8ToUtf16(v)))
        return std::string(message(MsgCheatFormat)) + ", or a GameShark code ttVVLLHH";
    o.cheats.push_back(v);
    return {};
}

// Parsed into a local first, so the list holds only complete breakpoints. Repeating the option
// adds another one.
std::string addBreakpoint(Options& o, const std::string& v) {
    Breakpoint b;
    std::string error = parseBreakpoint(v, b);
    if (error.empty()) o.breakpoints.push_back(b);
    return error;
}

// Works like addBreakpoint, with a list of its own.
std::string addWatchpoint(Options& o, const std::string& v) {
    Watchpoint w;
    std::string error = parseWatchpoint(v, w);
    if (error.empty()) o.watchpoints.push_back(w);
    return error;
}

// One function for both joypad scripts: the member to fill is a template argument, so each
// instance has the plain signature that the table's apply pointer needs.
template <std::string Options::*Script>
std::string setInput(Options& o, const std::string& v) {
    // The steps serve only as a check and are dropped. The text is stored, and configureSession
    // parses it again into the session.
    std::vector<InputStep> steps;
    std::string error = parseInputScript(v, steps);
    if (error.empty()) o.*Script = v;
    return error;
}

// HOST:PORT with a port of 1-65535 (0 too when `anyPort`: the host takes a
// free one); for the host the address part may be left out.
std::string checkEndpoint(const std::string& v, bool anyPort, bool needHost) {
    const size_t colon = v.rfind(':');
    // Without a colon there is no host, and with the colon in front it is empty; a joiner can use
    // neither.
    if (needHost && (colon == std::string::npos || colon == 0)) return "expected HOST:PORT";
    // When the host is left out, the whole text is the port, so "5000" and "HOST:5000" both give
    // 5000.
    const std::string port = colon == std::string::npos ? v : v.substr(colon + 1);
    char* end = nullptr;
    const long n = std::strtol(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || n < (anyPort ? 0 : 1) || n > 65535)
        return "'" + port + "' is not a port";
    return {};
}

// Port 0 is allowed because openListener finds out the port chosen and it is printed for the other
// player.
std::string setNetHost(Options& o, const std::string& v) {
    std::string error = checkEndpoint(v, true, false);
    if (error.empty()) o.netHost = v;
    return error;
}

// Both parts are required and 0 is refused, so connectTo gets a host name and a definite port.
std::string setNetJoin(Options& o, const std::string& v) {
    std::string error = checkEndpoint(v, false, true);
    if (error.empty()) o.netJoin = v;
    return error;
}

// host | emulated[:START]
std::string setClock(Options& o, const std::string& v) {
    if (v == "host") {
        o.emulatedClock = false;
        return {};
    }
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    if (v.rfind("emulated", 0) != 0) return "unknown clock '" + v + "'";
    // 8 is the length of "emulated": from "emulated:100" this leaves ":100".
    const std::string rest = v.substr(8);
    o.emulatedClock = true;
    // -1 stands for no start time, as 0 is a valid one; configureSession then starts from the
    // host's time. It also clears a start given by an earlier --clock.
    o.clockStart = -1;
    if (rest.empty()) return {};
    char* end = nullptr;
    // rest is not empty here, so skipping one character reaches its terminating zero at most. For
    // ":100" the number read is 100. A lone ":" fails the size test below, and a word such as
    // "emulatedx" fails the colon test.
    const long long start = std::strtoll(rest.c_str() + 1, &end, 10);
    if (rest[0] != ':' || rest.size() < 2 || *end != '\0' || start < 0 || start > 0xFFFFFFFFll)
        return "'" + rest + "' is not ':' and a time in seconds since 1970";
    o.clockStart = start;
    return {};
}

// The value is unnamed because flags have none; parseOptions refuses "--regs=1" before this is
// called.
template <bool Options::*Flag>
std::string setFlag(Options& o, const std::string&) {
    o.*Flag = true;
    return {};
}

// For options whose value is stored as it is. Refusing an empty value lets the run read an empty
// string in Options as "not given".
template <std::string Options::*Text>
std::string setText(Options& o, const std::string& v) {
    if (v.empty()) return "needs a value";
    o.*Text = v;
    return {};
}

// Parsing and help both read this table, so a new option needs an entry here and a member in
// Options. The help lists the entries in this order, and a lookup takes the first match, so names
// must be unique.
const OptionSpec kOptions[] = {
    {"--info", "ROM", "load ROM into a fresh machine, reset it and print its ROM information",
     [](Options& o, const std::string& v) {
         // The ROM can also come from here instead of a plain argument. It replaces one given
         // earlier, while a plain ROM after it is refused as a second one.
         o.info = true;
         o.romPath = v;
         // Spelled out because a lambda without a stated return type cannot deduce one from {}.
         return std::string();
     }},
    {"--system", "KIND", "auto|gb|pocket|gba|color|sgb|sgb2 (default auto)", setSystem},
    {"--link", "ROM2", "run a second machine with ROM2 beside the first, in lock-step and joined "
     "by the link cable (system kind automatic)", setText<&Options::linkRomPath>},
    {"--device", "DEVICE", "none|barcode: what sits on the serial port when no second machine "
     "answers (default none)", setDevice},
    {"--frames", "N", "run N frames of the first machine (default 60)", setFrames},
    {"--clock", "host|emulated[:START]", "the cartridge clocks' time: the host's wall clock "
     "(default), or an emulated clock that follows the emulated frames from START (seconds "
     "since 1970; default the host's time at start-up)", setClock},
    {"--until-ld-bb", nullptr, "stop after the first executed LD B,B (opcode 0x40)",
     setFlag<&Options::untilLdBb>},
    {"--serial", nullptr, "write every byte a serial transfer with no device completes to "
     "standard output; with --link line by line, after \"1: \" or \"2: \" for the machine "
     "that sent it", setFlag<&Options::serial>},
    {"--regs", nullptr, "after the run print the CPU registers on one line (with --link one "
     "line per machine, after \"1: \" and \"2: \")", setFlag<&Options::regs>},
    {"--memory-hash", nullptr, "after the run print hashes of the address space (peeked through "
     "the page table, no bus reads) and of video, work and cartridge RAM (per machine, as "
     "--regs)",
     setFlag<&Options::memoryHash>},
    {"--save-dir", "DIR", "read the battery files from DIR after the reset, write them at exit",
     setText<&Options::saveDir>},
    {"--set", "NAME=VALUE", "override a setting by its name (e.g. haltOnUnknownOpcode=0)",
     setSetting},
    {"--cheat", "CODE", "apply a Game Genie code (xxx-xxx-xxx or xxx-xxx; up to 10) or a "
     "GameShark code (ttVVLLHH: VV written to HHLL every frame); repeat the option for each",
     addCheatCode},
    {"--input", "SCRIPT", "joypad script F:BUTTONS,...: from frame F hold BUTTONS "
     "(a b start select up down left right joined by +, - for none); with a network link, for "
     "this side's player", setInput<&Options::inputScript>},
    {"--link-input", "SCRIPT", "the same for the second machine of --link",
     setInput<&Options::secondInputScript>},
    {"--net-host", "[ADDR:]PORT", "host a network link session on PORT (0: a free port, printed "
     "on standard output as \"port N\"): ROM is this side's game on the first machine, the "
     "other side's ROM is found by its hash beside ROM or in the ROM folder", setNetHost},
    {"--net-join", "HOST:PORT", "join a network link session: ROM is this side's game, on the "
     "second machine", setNetJoin},
    {"--net-code", "CODE", "the session code a player must give to join",
     setText<&Options::netCode>},
    {"--realtime", nullptr, "pace the frames at 59.7275 per second, as the window does",
     setFlag<&Options::realtime>},
    {"--frame-log", "FILE", "write the start and duration of every frame (nanoseconds) to FILE",
     setText<&Options::frameLogPath>},
    {"--screenshot", "FILE", "after the run write the first machine's picture to FILE as PNG",
     setText<&Options::screenshotPath>},
    {"--screenshot-window", "FILE", "after the run write what the window shows at 1x to FILE as "
     "PNG: 256x224 with the border in Super GB mode, 320x144 with --link, else 160x144",
     setText<&Options::windowShotPath>},
    {"--wav", "FILE", "write the first machine's sound to FILE (WAV, 44100 Hz, 16-bit stereo)",
     setText<&Options::wavPath>},
    {"--single-step", nullptr, "take every step on its own, with neither the fast-forward of a "
     "halted CPU, the event deadline of a running one nor the direct page reads of "
     "instruction and data bytes (every access checked for codes, the ROM XOR and the "
     "controller; the reference the fast paths must match)",
     setFlag<&Options::singleStep>},
    {"--load-state", "FILE", "read a save state from FILE after the reset, before the first frame",
     setText<&Options::loadStatePath>},
    {"--save-state", "FILE", "after the last frame write the machine's save state to FILE",
     setText<&Options::saveStatePath>},
    {"--break", "ADDR[:BANK]", "stop the run the first time the first machine's PC reaches ADDR "
     "(hexadecimal; in ROM bank BANK when given) and go on to the outputs, exit 0; exit 4 when "
     "the run ends first; repeat for more", addBreakpoint},
    {"--watch", "ADDR[-ADDR][:r|w]", "print every data read and/or write of the first machine's "
     "CPU inside the range on standard output (\"watch w BB:PPPP ADDR=VV\": the bank and PC of "
     "the instruction); repeat for more", addWatchpoint},
    {"--trace", "FILE", "write one line per instruction of the first machine to FILE, before it "
     "runs: bank:PC, its bytes, the registers and the CPU clocks so far",
     setText<&Options::tracePath>},
    {"--bench", nullptr, "print frames=N seconds=S fps=F on standard error after the run",
     setFlag<&Options::bench>},
    {"--help", nullptr, "print this text",
     [](Options& o, const std::string&) {
         // Only noted here. The remaining arguments are still parsed, so an error among them is
         // reported instead of the help.
         o.help = true;
         return std::string();
     }},
    {"--version", nullptr, "print the version",
     [](Options& o, const std::string&) {
         o.version = true;
         return std::string();
     }},
};

// Names must match in full; there are no abbreviations. Null means unknown.
const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& spec : kOptions)
        if (name == spec.name) return &spec;
    return nullptr;
}

}  // namespace

// Goes from left to right and stops at the first error, when options may already be partly filled.
// A single value given twice keeps the last one, while codes, settings and debug points add up.
ParseResult parseOptions(const std::vector<std::string>& args, Options& options) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Anything not starting with two dashes is a ROM path, including a name with a single
        // dash.
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!options.romPath.empty()) return {false, "more than one ROM given: " + arg};
            options.romPath = arg;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        // The first '=' ends the name, so "--set=videoSize=2" becomes "--set" with the value
        // "videoSize=2".
        if (size_t eq = arg.find('='); eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inlineValue = true;
        }
        const OptionSpec* spec = findOption(name);
        if (!spec) return {false, "unknown option " + name};
        if (spec->argument && !inlineValue) {
            if (i + 1 >= args.size()) return {false, name + " needs " + spec->argument};
            // The next argument is taken whatever it looks like, even if it starts with dashes,
            // and the loop then skips it.
            value = args[++i];
        } else if (!spec->argument && inlineValue) {
            return {false, name + " takes no value"};
        }
        std::string error = spec->apply(options, value);
        if (!error.empty()) return {false, name + ": " + error};
    }
    return {};
}

std::string usageText() {
    std::string text =
        "usage: velnor-headless [OPTIONS] [ROM]\n"
        "Runs a Game Boy machine without a window.\n\noptions:\n";
    for (const OptionSpec& spec : kOptions) {
        std::string left = std::string("  ") + spec.name;
        if (spec.argument) left += std::string(" ") + spec.argument;
        // Pads to column 24: "  --regs" has 8 characters and gets 16 blanks. "
        // --screenshot-window FILE" has 26 and gets a single one, so its help starts further
        // right.
        if (left.size() < 24) left.resize(24, ' ');
        else left += ' ';
        text += left + spec.help + "\n";
    }
    text +=
        "\nThe picture is the 160x144 render target (videoFilter 0, borderFilter 0,\n"
        "videoSize 1, mixFrames 0) unless --set chooses otherwise.\n"
        "\nexit codes: 0 success, 1 run failed (an output could not be written, the battery\n"
        "file could not be read, or the machine stopped on an unknown opcode), 2 usage\n"
        "error, 3 the ROM could not be loaded, 4 no --break was reached before the run ended,\n"
        "128+N ended by signal N (SIGINT, SIGTERM, SIGHUP, SIGQUIT) after writing its outputs\n"
        "and the battery file\n";
    return text;
}

}  // namespace velnor::headless

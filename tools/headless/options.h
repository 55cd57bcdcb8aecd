// Command line of velnor-headless: one table of options, each with the
// function that takes its value.
#pragma once

#include <string>
#include <vector>

#include "debug/debugger.h"

namespace velnor::headless {

enum ExitCode { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitLoadFailed = 3, ExitNoBreak = 4 };

struct Options {
    std::string romPath;
    std::string linkRomPath;  // --link: the second machine's ROM
    int externalDevice = 0;   // 0 none, 1 Barcode Boy
    int systemKind = 0;
    bool info = false;
    bool help = false;
    bool version = false;
    int frames = 60;
    bool untilLdBb = false;
    bool serial = false;
    bool regs = false;
    bool memoryHash = false;
    bool bench = false;
    bool singleStep = false;
    std::string saveDir;
    std::string inputScript;
    std::string screenshotPath;
    std::string windowShotPath;  // --screenshot-window
    std::string wavPath;
    std::string saveStatePath;
    std::string loadStatePath;
    std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE
    std::vector<std::string> cheats;  // --cheat CODE, in the order given
    std::string secondInputScript;    // --link-input: the second machine's joypad
    // A network link: --net-host [ADDR:]PORT or --net-join HOST:PORT.
    std::string netHost, netJoin;
    std::string netCode;    // --net-code: the session code
    bool realtime = false;  // --realtime: frames paced at 59.7275 per second
    std::string frameLogPath;  // --frame-log
    std::vector<Breakpoint> breakpoints;  // --break
    std::vector<Watchpoint> watchpoints;  // --watch
    std::string tracePath;                // --trace
};

struct ParseResult {
    bool ok = true;
    std::string error;
};

ParseResult parseOptions(const std::vector<std::string>& args, Options& options);
std::string usageText();

}  // namespace velnor::headless

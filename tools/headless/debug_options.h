// The debugger's side of velnor-headless: --break, --watch and --trace, for
// the scripts and CI of game projects.
#pragma once

#include <cstdio>
#include <string>

#include "debug/debugger.h"

namespace velnor::headless {

// "ADDR[:BANK]", hexadecimal with an optional $ or 0x.
std::string parseBreakpoint(const std::string& text, Breakpoint& breakpoint);
// "ADDR[-ADDR][:r|w]": both kinds of access unless one is named.
std::string parseWatchpoint(const std::string& text, Watchpoint& watchpoint);

// One line of the trace, before the instruction runs:
// "BB:PPPP OP OP OP  A=.. F=.. B=.. C=.. D=.. E=.. H=.. L=.. SP=.... cycles=N"
std::string traceLine(const Machine& machine, uint64_t clocks);
// "watch w BB:PPPP FF40=91": the bank and PC of the instruction, the address
// and the value read or written.
std::string watchLine(const WatchHit& hit);

// The debugger a run needs: breakpoints, watches printed on standard
// output as they happen, the trace written to `trace` (null for none).
struct HeadlessDebug {
    Debugger debugger;
    std::FILE* trace = nullptr;
    bool traceFailed = false;
};
void setUpHeadlessDebug(HeadlessDebug& debug);

}  // namespace velnor::headless

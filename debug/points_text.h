// The debugger's texts: breakpoints and watchpoints as typed (velnor-headless
// options, the debugger window's fields), trace lines and watch reports.
#pragma once

#include <cstdint>
#include <string>

#include "debug/debugger.h"

namespace velnor {

// "ADDR[:BANK]", hexadecimal with an optional $ or 0x. Returns an error
// text or "".
std::string parseBreakpoint(const std::string& text, Breakpoint& breakpoint);
// "ADDR[-ADDR][:r|w|rw]": both kinds of access unless one is named.
std::string parseWatchpoint(const std::string& text, Watchpoint& watchpoint);

// One line of the trace, before the instruction runs:
// "BB:PPPP OP OP OP  A=.. F=.. B=.. C=.. D=.. E=.. H=.. L=.. SP=.... cycles=N"
std::string traceLine(const Machine& machine, uint64_t clocks);
// "watch w BB:PPPP FF40=91": the bank and PC of the instruction, the address
// and the value read or written.
std::string watchLine(const WatchHit& hit);

}  // namespace velnor

// The debugger's side of velnor-headless: --break, --watch and --trace, for
// the scripts and CI of game projects.
#pragma once

#include <cstdio>

#include "debug/debugger.h"

namespace velnor::headless {

// The debugger a run needs: breakpoints, watches printed on standard
// output as they happen, the trace written to `trace` (null for none).
struct HeadlessDebug {
    Debugger debugger;
    std::FILE* trace = nullptr;
    bool traceFailed = false;
};
void setUpHeadlessDebug(HeadlessDebug& debug);

}  // namespace velnor::headless

/*
 * Connects a run's debugger to text output: watch hits are printed without stopping the run, and
 * trace lines go to a file.
 */
#include "tools/headless/debug_options.h"

#include "debug/points_text.h"

namespace velnor::headless {

// Set trace before this call, or no trace hook is installed; debug must then stay at its address.
void setUpHeadlessDebug(HeadlessDebug& debug) {
    Debugger& d = debug.debugger;
    d.stopOnWatch = false;
    d.context = &debug;
    d.watchHit = [](const WatchHit& hit, void*) { std::printf("%s\n", watchLine(hit).c_str()); };
    if (debug.trace) {
        d.beforeInstruction = [](const Machine& m, uint64_t clocks, void* context) {
            auto& self = *static_cast<HeadlessDebug*>(context);
            const std::string line = traceLine(m, clocks);
            if (std::fprintf(self.trace, "%s\n", line.c_str()) < 0) self.traceFailed = true;
        };
    }
}

}  // namespace velnor::headless

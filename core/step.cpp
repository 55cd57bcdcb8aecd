#include "core/step.h"

#include "core/app.h"
#include "core/cpu.h"
#include "core/machine.h"

namespace velnor {

bool isDrawnFrame(const Machine& m) {
    const App& app = *m.app;
    int skip = (app.speedupActive && app.settings.speedupSkipFrames) ? 9 : app.settings.frameSkip;
    return m.totalFrames % (skip + 1) == 0;
}

void stepMachine(Machine& m) {
    executeInstruction(m);
    m.app->frameClock -= m.app->stepClocks;
    if (m.app->frameClock <= 0) {
        m.app->frameClock += 70224;
        m.frameCounter += 1;
    }
}

void dispatchInterrupt(Machine&) {}

}  // namespace velnor

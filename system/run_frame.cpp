#include "system/run_frame.h"

#include <algorithm>

#include "system/app.h"
#include "records/machine.h"
#include "system/second_machine.h"
#include "core/step.h"

namespace velnor {

namespace {

// The plain loop carries no per-step tests beyond the frame counter: it is
// the path every frame of the window and the benchmarks takes.
template <bool Linked>
void stepUntilFrame(App& app, Machine& first, int64_t& steps) {
    int64_t n = 0;
    if constexpr (!Linked) app.currentMachine = &first;
    while (first.frameCounter <= 0) {
        if constexpr (Linked) {
            // Two machines stay on single steps: each step of one must come
            // between two steps of the other.
            app.currentMachine = &first;
            stepMachine(first, 1);
            app.currentMachine = app.secondMachine;
            stepMachine(*app.secondMachine, 1);
            ++n;
        } else {
            n += stepMachineUntilFrame(first);
        }
    }
    steps += n;
}

template <bool Linked>
FrameEnd stepWithLimits(App& app, Machine& first, FrameRun& run) {
    while (first.frameCounter <= 0) {
        if (run.maxSteps > 0 && run.steps >= run.maxSteps) return FrameEnd::StepCap;
        app.currentMachine = &first;
        if constexpr (Linked) {
            stepMachine(first, 1);
            app.currentMachine = app.secondMachine;
            stepMachine(*app.secondMachine, 1);
            ++run.steps;
        } else {
            const int64_t left = run.maxSteps > 0 ? run.maxSteps - run.steps : kNoStepLimit;
            run.steps += stepMachine(first, static_cast<int>(std::min<int64_t>(left, kNoStepLimit)));
        }
        if (run.stopAfterStep && run.stopAfterStep(app, run.context)) return FrameEnd::Stopped;
    }
    return FrameEnd::Complete;
}

}  // namespace

FrameEnd runFrame(App& app, FrameRun* run) {
    Machine& first = *app.firstMachine;
    const bool linked = lockStepRunning(app);
    FrameEnd end = FrameEnd::Complete;
    if (run && (run->stopAfterStep || run->maxSteps > 0)) {
        end = linked ? stepWithLimits<true>(app, first, *run) : stepWithLimits<false>(app, first, *run);
    } else {
        int64_t steps = 0;
        if (linked) stepUntilFrame<true>(app, first, steps);
        else stepUntilFrame<false>(app, first, steps);
        if (run) run->steps += steps;
    }
    if (end == FrameEnd::Complete) first.frameCounter = 0;
    if (!linked) app.currentMachine = &first;
    return end;
}

}  // namespace velnor

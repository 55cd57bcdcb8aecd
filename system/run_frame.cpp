/*
 * Runs the machines until the first one's frame counter turns positive and hands each finished
 * picture to the screen or the caller's buffer. runFrame empties frames left from earlier, then
 * picks one of two loops: a plain one, or one that tests a step limit and a stop callback. Both
 * share app.currentMachine, which is set before a machine steps. Only a completed frame clears the
 * counter, advances the cartridge clock and applies the RAM patches, so a frame spread over
 * several runs gets these once.
 */
#include "system/run_frame.h"

#include <algorithm>
#include <cstring>

#include "cart/cheats.h"
#include "system/app.h"
#include "records/machine.h"
#include "system/second_machine.h"
#include "core/bus.h"
#include "core/serial.h"
#include "core/step.h"
#include "video/frame_output.h"

namespace velnor {

void handOutFrames(App& app, Machine& m, FrameRun* run) {
    while (m.framesReady > 0) {
        m.framesReady -= 1;
        const bool first = &m == app.firstMachine;
        if (first && run && run->frameOut) {
            // At 32 bits a row is 160 * 4 = 640 bytes; rows are copied singly because the caller's
            // pitch may be wider.
            const int rowBytes = 160 * (app.screen.pixelDepth / 8);
            const uint8_t* src = m.frameBufferRing[0];
            auto* dst = static_cast<uint8_t*>(run->frameOut);
            for (int y = 0; y < 144; ++y)
                std::memcpy(dst + y * run->frameOutPitch, src + y * rowBytes, rowBytes);
        } else {
            presentFrame(app, m);
        }
        if (first && run) run->framesOut += 1;
    }
}

namespace {

inline void handOutAfterStep(App& app, Machine& m, FrameRun* run) {
    if (m.framesReady != 0) [[unlikely]] handOutFrames(app, m, run);
}

// The plain loop carries no per-step tests beyond the frame counter: it is
// the path every frame of the window and the benchmarks takes.
template <bool Linked>
void stepUntilFrame(App& app, Machine& first, FrameRun* run, int64_t& steps) {
    int64_t n = 0;
    if constexpr (!Linked) app.currentMachine = &first;
    while (first.frameCounter <= 0) {
        if constexpr (Linked) {
            // Two machines stay on single steps: each step of one must come
            // between two steps of the other.
            app.currentMachine = &first;
            stepMachine(first, 1);
            handOutAfterStep(app, first, run);
            Machine& second = *app.secondMachine;
            app.currentMachine = &second;
            // The second machine takes its step even when the first has just finished its frame,
            // so both end the run with equal step counts.
            stepMachine(second, 1);
            handOutAfterStep(app, second, run);
            ++n;
        } else {
            n += stepMachineUntilFrame(first);
            handOutAfterStep(app, first, run);
        }
    }
    steps += n;
}

template <bool Linked>
FrameEnd stepWithLimits(App& app, Machine& first, FrameRun& run) {
    while (first.frameCounter <= 0) {
        // run.steps is not reset here: a caller that reuses the FrameRun must clear it, or the old
        // steps count against the limit.
        if (run.maxSteps > 0 && run.steps >= run.maxSteps) return FrameEnd::StepCap;
        app.currentMachine = &first;
        if constexpr (Linked) {
            stepMachine(first, 1);
            handOutAfterStep(app, first, &run);
            Machine& second = *app.secondMachine;
            app.currentMachine = &second;
            stepMachine(second, 1);
            handOutAfterStep(app, second, &run);
            ++run.steps;
        } else {
            // With maxSteps 10 and 7 steps taken, at most 3 are asked for.
            const int64_t left = run.maxSteps > 0 ? run.maxSteps - run.steps : kNoStepLimit;
            run.steps += stepMachine(first, static_cast<int>(std::min<int64_t>(left, kNoStepLimit)));
            handOutAfterStep(app, first, &run);
        }
        // A stop on the very step that ends the frame still returns Stopped; the counter stays
        // positive, and the next run completes the frame without stepping.
        if (run.stopAfterStep && run.stopAfterStep(app, run.context)) return FrameEnd::Stopped;
    }
    return FrameEnd::Complete;
}

}  // namespace

FrameEnd runFrame(App& app, FrameRun* run) {
    Machine& first = *app.firstMachine;
    // Read once, so the loop and the patches below agree on whether the second machine takes part.
    const bool linked = lockStepRunning(app);
    // Frames finished by steps taken outside a run (a test's own steps).
    handOutAfterStep(app, first, run);
    if (linked) handOutAfterStep(app, *app.secondMachine, run);
    FrameEnd end = FrameEnd::Complete;
    if (run && (run->stopAfterStep || run->maxSteps > 0)) {
        end = linked ? stepWithLimits<true>(app, first, *run) : stepWithLimits<false>(app, first, *run);
    } else {
        int64_t steps = 0;
        if (linked) stepUntilFrame<true>(app, first, run, steps);
        else stepUntilFrame<false>(app, first, run, steps);
        if (run) run->steps += steps;
    }
    if (end == FrameEnd::Complete) {
        first.frameCounter = 0;
        advanceCartridgeClock(app, kFrameClocks);
        // GameShark codes write their bytes once per frame, between frames.
        if (!app.cheats.ramPatches.empty()) {
            applyRamPatches(first);
            if (linked) applyRamPatches(*app.secondMachine);
        }
    }
    // Needed when no step was taken, since the loops then may not have set it.
    if (!linked) app.currentMachine = &first;
    return end;
}

void presentFrame(App& app) {
    Machine* m = app.currentMachine ? app.currentMachine : app.firstMachine;
    if (m) presentFrame(app, *m);
}

}  // namespace velnor

// The one frame loop: the window, velnor-headless, the benchmarks and the
// fuzz targets all run frames through it.
#pragma once

#include <cstdint>

namespace velnor {

struct App;

enum class FrameEnd {
    Complete,  // the first machine finished a frame; its counter is cleared
    Stopped,   // the stop test asked to stop mid-frame
    StepCap,   // the step limit was reached mid-frame
};

// Optional controls of a frame run. A run stopped mid-frame leaves the
// frame counter as it is, so the next run finishes that frame.
struct FrameRun {
    // Tested after every call of the step (after every pair of steps in
    // lock-step); a run of halted steps taken at once is one call.
    bool (*stopAfterStep)(App& app, void* context) = nullptr;
    void* context = nullptr;
    int64_t maxSteps = 0;  // 0: no limit
    int64_t steps = 0;     // steps taken by this run (pairs in lock-step), halted ones included
};

// Steps the first machine until its frame counter is positive, with the
// second machine in lock-step (one instruction each in turn, currentMachine
// switched before each) while it is active and holds a ROM. A frame that
// has already ended (counter positive on entry) is not stepped into: the
// run only clears it.
FrameEnd runFrame(App& app, FrameRun* run = nullptr);

}  // namespace velnor

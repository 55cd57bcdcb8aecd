// The one frame loop: the window, velnor-headless, the benchmarks and the
// fuzz targets all run frames through it.
#pragma once

#include <cstdint>

namespace velnor {

struct App;
struct Machine;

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

    // Where the first machine's finished frames go. Null: each is presented
    // through the screen (presentFrame: mixing, filter, rumble, message,
    // the window). A buffer the caller owns: each finished frame is copied
    // there instead, as drawn (no mixing, no filter), and nothing is shown:
    // 160 x 144 pixels of app.screen.pixelDepth bits in the screen's
    // channel layout, rows frameOutPitch bytes apart (at least 160 pixels).
    // A front end that draws the picture itself (or keeps no window) gives
    // one. The second machine's frames are always presented.
    void* frameOut = nullptr;
    int frameOutPitch = 0;
    // Frames of the first machine handed out by this run (presented or
    // copied), counted up; the caller resets it when it likes. A run can
    // hand out none (a skipped frame, a Super GB mask) or more than one
    // (the LCD switched off mid-frame).
    int64_t framesOut = 0;
};

// Steps the first machine until its frame counter is positive, with the
// second machine in lock-step (one instruction each in turn, currentMachine
// switched before each) while it is active and holds a ROM. A frame that
// has already ended (counter positive on entry) is not stepped into: the
// run only clears it. Every frame a machine finishes is handed out (see
// FrameRun::frameOut) right after the step that finished it, before the
// next step of either machine.
FrameEnd runFrame(App& app, FrameRun* run = nullptr);

// The frames `machine` finished and did not hand out yet (framesReady), to
// the window or run->frameOut, in the order they were finished. runFrame
// calls it after every step; the Super GB's mask commands finish frames
// outside the LCD's order too.
void handOutFrames(App& app, Machine& machine, FrameRun* run = nullptr);

// Shows again the newest frame of the machine that ran last (the shell
// while paused, after a resize or a ROM is closed).
void presentFrame(App& app);

}  // namespace velnor

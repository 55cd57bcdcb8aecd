// The one loop of the program: serve the window's events, then idle, wait
// for the next frame's deadline, or run one frame.
#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/debug/debug_tools.h"
#include "app/shell.h"
#include "platform/sdl/joystick.h"
#include "records/machine.h"
#include "system/run_frame.h"

namespace velnor {

namespace {

constexpr double kFramesPerSecond = 59.7275;

void sleepMs(int64_t ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

// A Linux sleep wakes within a few tens of microseconds, unlike the
// millisecond timer the one-millisecond spin margin was made for; so the
// reduced-CPU wait sleeps to this close before the deadline and spins only
// the rest.
constexpr int64_t kSpinMarginNs = 300000;

void sleepNs(int64_t ns) {
    if (ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
}

// The longest sleep between two looks at the window's events while a
// frame's deadline is still far.
constexpr int64_t kEventWaitNs = 2000000;

// A pad plugged in while the program runs is found within half a second.
constexpr int64_t kJoystickCheckNs = 500000000;

void watchJoystick(Shell& shell) {
    const int64_t now = clockNow();
    if (now < shell.nextJoystickCheck) return;
    shell.nextJoystickCheck = now + kJoystickCheckNs;
    refreshJoystick(shell.app.input.joystick);
    refreshGamepads(shell.gamepads);
}

bool idle(const Shell& shell) {
    const App& app = shell.app;
    const Machine* first = app.firstMachine;
    return !app.emulationRunning || !first || !first->romLoaded || app.paused ||
           shell.openMenus > 0 || debuggerHolds(shell);
}

void adjustFrameskip(Shell& shell) {
    Settings& s = shell.app.settings;
    if (clockNow() > shell.nextFrameTime) {
        if (s.frameSkip <= 8) s.frameSkip += 1;  // the frame took longer than its period
    } else if (s.frameSkip > 0) {
        s.frameSkip -= 1;
    }
    setFrameskipTitle(shell);
}

}  // namespace

int64_t clockNow() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void startPacing(Shell& shell) {
    shell.counterFrequency = 1000000000;
    shell.framePeriod = static_cast<int32_t>(shell.counterFrequency / kFramesPerSecond);
    shell.nextFrameTime = clockNow();
}

void serviceBatteries(Shell& shell) {
    App& app = shell.app;
    Machine* machines[2] = {app.firstMachine, app.secondMachine};
    for (int i = 0; i < 2; ++i) {
        Machine* m = machines[i];
        if (!m) continue;
        if (!m->batteryWriter) m->batteryWriter = &shell.batteryWriters[i];
        serviceBatteryWriter(*m->batteryWriter, *m, clockNow());
    }
}

// The first machine's buttons pressed in the frame just run, one bit each:
// A, B, Select, Start, Right, Left, Up, Down from bit 0.
int pressedButtons(const App& app) {
    const Machine* m = app.firstMachine;
    if (!m) return 0;
    const int32_t lines[8] = {m->buttonA,     m->buttonB,    m->buttonSelect, m->buttonStart,
                              m->buttonRight, m->buttonLeft, m->buttonUp,     m->buttonDown};
    int bits = 0;
    for (int i = 0; i < 8; ++i)
        if (lines[i] == 0) bits |= 1 << i;
    return bits;
}

void mainLoopPass(Shell& shell) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (shell.closeRequested && !shell.destroyed) windowDestroyed(shell);
    if (shell.quit) return;
    refreshPauseSign(shell);
    watchJoystick(shell);
    App& app = shell.app;
    if (idle(shell)) {
        serviceBatteries(shell);
        serviceSettingsWriter(shell);
        sleepMs(50);
        return;
    }
    int64_t now = clockNow();
    const bool unpaced = speedupFactor(app) == 0;
    if (app.settings.reduceCpuUsage && !unpaced && now < shell.nextFrameTime) {
        now = clockNow();
        const int64_t ns = (shell.nextFrameTime - now) * 1000000000 / shell.counterFrequency;
        sleepNs(ns - kSpinMarginNs);
        do now = clockNow();
        while (now < shell.nextFrameTime);
    }
    if (!unpaced && now < shell.nextFrameTime) {
        // Waiting for the deadline: short sleeps with the window's events
        // served between them, and only the last part spent awake.
        const int64_t ns = (shell.nextFrameTime - now) * 1000000000 / shell.counterFrequency;
        sleepNs(std::min(ns - kSpinMarginNs, kEventWaitNs));
        return;
    }

    if (netLinkRunning(shell)) {
        if (!runNetLinkFrame(shell)) return;  // waiting for the other side's buttons
    } else {
        runOrRewindFrame(shell);  // the network link keeps both sides in step: no rewind
    }
    updatePadRumble(shell);
    serviceBatteries(shell);
    serviceSettingsWriter(shell);
    if (shell.frameLog)
        std::fprintf(shell.frameLog, "%lld %lld %d\n", static_cast<long long>(now),
                     static_cast<long long>(clockNow() - now), pressedButtons(app));
    // At the normal speed a late frame moves every later deadline: no
    // catching up. Fast forward keeps its rate through the short stalls of
    // a busy host (a paint, a late wake-up), whose cost is a large part of
    // its short period: its deadlines follow one another, and only a lag of
    // more than a normal frame is given up.
    const int factor = speedupFactor(app);
    const int64_t period = shell.framePeriod / std::max(1, factor);
    if (factor > 1 && now - shell.nextFrameTime <= shell.framePeriod) shell.nextFrameTime += period;
    else shell.nextFrameTime = now + period;
    if (app.settings.autoFrameskip) adjustFrameskip(shell);
}

int runMainLoop(Shell& shell) {
    while (!shell.quit) mainLoopPass(shell);
    if (shell.frameLog) std::fflush(shell.frameLog);
    return shell.exitCode;
}

}  // namespace velnor

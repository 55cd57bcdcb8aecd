// The one loop of the program: serve the window's events, then idle, wait
// for the next frame's deadline, or run one frame.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "app/debug/debug_tools.h"
#include "app/shell.h"
#include "platform/audio_stream.h"
#include "platform/sdl/joystick.h"
#include "records/machine.h"
#include "system/run_frame.h"

namespace velnor {

namespace {

constexpr double kFramesPerSecond = 59.7275;

void sleepMs(int64_t ms) {
    if (ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
}

timespec timespecOf(int64_t t) { return {static_cast<time_t>(t / 1000000000), static_cast<long>(t % 1000000000)}; }

void sleepUntil(int64_t t) {
    const timespec ts = timespecOf(t);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// The alarm that ends the loop's waits on the window's events: a timer on
// the clock itself (the event loop's own timers count whole milliseconds,
// which once took a second sleep for the last part before each deadline,
// a second wake-up every frame). False when there is none.
bool armWakeAlarm(Shell& shell, int64_t at) {
    if (!shell.wakeAlarm) {
        const int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd < 0) return false;
        shell.wakeAlarm = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(shell.wakeAlarm.get(), &QSocketNotifier::activated, [fd] {
            uint64_t expiries;
            if (read(fd, &expiries, sizeof expiries) < 0) return;  // nothing to take
        });
        QObject::connect(shell.wakeAlarm.get(), &QObject::destroyed, [fd] { close(fd); });
    }
    itimerspec spec{};
    spec.it_value = timespecOf(at);
    return timerfd_settime(static_cast<int>(shell.wakeAlarm->socket()), TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
}

// Sleeps until the window has an event or the clock reaches `at`, serving
// what comes; false (no wait) without an alarm.
bool waitForEvents(Shell& shell, int64_t at) {
    if (!armWakeAlarm(shell, at)) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    return true;
}

// The play position moves on while the frame runs: one just short of the
// block when the loop looks is often inside it when the frame writes it,
// and the mixer then waits the whole block in short sleeps. A position this
// close before the block counts as inside.
constexpr int kSoundLeadFrames = kSoundRate / 500;  // 2 ms

// How long until the sound block the next frame writes can go into the
// stream: the mixer waits for the play position to leave that block, and
// that wait is better spent here, where the window's events are served and
// the loop sleeps in one piece. 0 when it can go now, nothing plays, or
// the frame writes no block at the normal rate.
int64_t soundRoomNs(const Shell& shell) {
    const App& app = shell.app;
    const AudioStream& stream = app.host.soundStream;
    if (app.settings.soundOn <= 0 || speedupFactor(app) != 1 || shell.rewinding || !app.firstMachine ||
        !audioIsPlaying(stream))
        return 0;
    const int p = audioPosition(stream);
    const int start = app.sound.soundWritePos / 4;
    if (p == 0) return 0;
    // Frames from the play position to the end of the block, round the
    // sample (the blocks tile it).
    const int ahead = (start - p + kSoundSampleFrames) % kSoundSampleFrames;
    int frames = 0;
    if (p >= start && p <= start + kSamplesPerBlock) frames = start + kSamplesPerBlock + 1 - p;
    else if (ahead <= kSoundLeadFrames) frames = ahead + kSamplesPerBlock + 1;
    return int64_t{frames} * 1000000000 / kSoundRate;
}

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
    // A sleep ends up to the thread's timer slack late (50 us unless set):
    // the pacing sleeps want to end on time.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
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
    // Whether this frame starts from a wait on its own deadline: then the
    // sleep's own lateness does not move the deadlines after it.
    bool onSchedule = false;
    for (int looks = 0; !unpaced && looks < 4; ++looks) {
        const int64_t sound = soundRoomNs(shell);
        const int64_t due = std::max(shell.nextFrameTime, now + sound);
        if (now >= due) break;
        // At most a period at a time, so an idle state or a new deadline is
        // seen. Woken by an event, or after a wait for the sound (looked at
        // again), the next pass goes on; woken at its own deadline, the
        // frame runs in this pass (one wake-up a frame) unless the events
        // served meanwhile closed the window or made the loop idle.
        if (!app.settings.reduceCpuUsage && waitForEvents(shell, std::min<int64_t>(due, now + shell.framePeriod))) {
            now = clockNow();
            if (now < due || due != shell.nextFrameTime) return;
            if (shell.closeRequested || shell.quit || idle(shell)) return;
            onSchedule = true;
            continue;
        }
        sleepUntil(due);
        onSchedule = due == shell.nextFrameTime;
        now = clockNow();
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
    // catching up; a frame that slept to its deadline keeps the schedule.
    // Fast forward keeps its rate through the short stalls of a busy host
    // (a paint, a late wake-up), whose cost is a large part of its short
    // period: its deadlines follow one another, and only a lag of more than
    // a normal frame is given up.
    const int factor = speedupFactor(app);
    const int64_t period = shell.framePeriod / std::max(1, factor);
    const bool keep = factor > 1 || onSchedule;
    if (keep && now - shell.nextFrameTime <= shell.framePeriod) shell.nextFrameTime += period;
    else shell.nextFrameTime = now + period;
    if (app.settings.autoFrameskip) adjustFrameskip(shell);
}

int runMainLoop(Shell& shell) {
    while (!shell.quit) mainLoopPass(shell);
    if (shell.frameLog) std::fflush(shell.frameLog);
    return shell.exitCode;
}

}  // namespace velnor

// Real-time playback through the SDL stream: frames paced at 59.7275 per
// second as the main loop does, the sound of each frame made sample by
// sample, the flush waiting on the play position. Prints the underruns and
// the write-to-play latency seen by the callback after the first second.
// With a ROM the machine runs it (CPU, LCD and sound); without one only the
// four generators run, all sounding. With SPEED (2, 3, 4, 8) the run is
// fast-forwarded as the desktop program's fast forward does: frames due
// SPEED times as often, each output frame the average of SPEED made; the
// rate reached is printed with the underruns.
// Usage: SDL_AUDIODRIVER=dummy velnor_sound_realtime [seconds, default 60] [ROM] [SPEED]
// (SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=FILE: SDL's disk driver, which
// takes the sound at the device's rate and writes it to FILE)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/sound_tone.h"
#include "system/run_frame.h"
#include "core/step.h"
#include "tools/headless/session.h"
#include "platform/sdl/audio_stream.h"

int main(int argc, char** argv) {
    using namespace velnor;
    using Clock = std::chrono::steady_clock;
    int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const char* rom = argc > 2 && *argv[2] ? argv[2] : nullptr;
    const int speed = argc > 3 ? std::atoi(argv[3]) : 1;
    headless::Session session;
    App& app = session.app;
    Machine* m = session.machine;
    if (!m || (rom && !headless::openRom(session, rom, 0))) return 3;
    startSoundOutput(app, openSdlAudioStream(app.host.soundStream));
    if (app.settings.soundOn < 0) return 1;
    if (!rom) {
        resetSound(*m);
        bench::startAllChannels(*m);
    }
    if (speed > 1) {
        app.speedupActive = 1;
        app.fastForwardSpeed = speed;
    }

    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1 / 59.7275 / std::max(speed, 1)));
    const int frames = static_cast<int>(seconds * 59.7275 * std::max(speed, 1));
    Clock::time_point steadyStart = Clock::now();
    // As the main loop paces: the next frame is due one period after the
    // moment this one was let start; a late frame moves every later deadline.
    Clock::time_point start = Clock::now(), nextFrameTime = start;
    int lateFrames = 0;
    for (int f = 0; f < frames; ++f) {
        Clock::time_point now = Clock::now();
        if (now < nextFrameTime) {
            // Sleep to a millisecond before the deadline, then read the clock
            // until it is reached (the main loop's reduced-CPU wait).
            std::this_thread::sleep_until(nextFrameTime - std::chrono::milliseconds(1));
            while ((now = Clock::now()) < nextFrameTime) {
            }
        } else if (now - nextFrameTime > period / 10) {
            ++lateFrames;
        }
        if (f == 60 * std::max(speed, 1)) {
            resetSdlAudioStats(app.host.soundStream);
            steadyStart = now;
        }
        if (rom) {
            runFrame(app);
        } else {
            if (f % 600 == 0) bench::startAllChannels(*m);
            bench::runSoundFrame(*m);
        }
        // Fast forward's deadlines follow one another through short stalls,
        // as in the main loop.
        if (speed > 1 && now - nextFrameTime <= period * speed) nextFrameTime += period;
        else nextFrameTime = now + period;
    }
    const Clock::time_point end = Clock::now();
    double elapsed = std::chrono::duration<double>(end - start).count();
    const double steadyFrames = frames - 60.0 * std::max(speed, 1);
    const double fps = steadyFrames / std::chrono::duration<double>(end - steadyStart).count();
    std::printf("speed %dx: %.2f frames/s after the first second (%.3f times 59.7275)\n", std::max(speed, 1), fps,
                fps / 59.7275);
    SdlAudioStats stats = sdlAudioStats(app.host.soundStream);
    std::printf("%d frames in %.2f s (%d started over 1.7 ms late); after the first second: %d blocks played, %d underruns, "
                "latency write->callback max %.1f ms mean %.1f ms, longest gap between writes %.1f ms, "
                "device buffer %d frames (%.1f ms)\n",
                frames, elapsed, lateFrames, stats.blocksPlayed, stats.underruns, stats.maxLatencyMs,
                stats.meanLatencyMs, stats.maxWriteGapMs, stats.deviceBufferFrames, stats.deviceBufferFrames * 1000.0 / 44100);
    closeAudioStream(app.host.soundStream);
    return stats.underruns == 0 ? 0 : 2;
}

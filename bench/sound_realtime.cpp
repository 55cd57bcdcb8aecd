// Real-time playback through the SDL stream: frames paced at 59.7275 per
// second as the main loop does, the sound of each frame made sample by
// sample, the flush waiting on the play position. Prints the underruns and
// the write-to-play latency seen by the callback after the first second.
// With a ROM the machine runs it (CPU, LCD and sound); without one only the
// four generators run, all sounding.
// Usage: SDL_AUDIODRIVER=dummy velnor_sound_realtime [seconds, default 60] [ROM]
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
    const char* rom = argc > 2 ? argv[2] : nullptr;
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

    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / 59.7275));
    const int frames = static_cast<int>(seconds * 59.7275);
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
        if (f == 60) resetSdlAudioStats(app.host.soundStream);
        if (rom) {
            runFrame(app);
        } else {
            if (f % 600 == 0) bench::startAllChannels(*m);
            bench::runSoundFrame(*m);
        }
        nextFrameTime = now + period;
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    SdlAudioStats stats = sdlAudioStats(app.host.soundStream);
    std::printf("%d frames in %.2f s (%d started over 1.7 ms late); after the first second: %d blocks played, %d underruns, "
                "latency write->callback max %.1f ms mean %.1f ms, longest gap between writes %.1f ms, "
                "device buffer %d frames (%.1f ms)\n",
                frames, elapsed, lateFrames, stats.blocksPlayed, stats.underruns, stats.maxLatencyMs,
                stats.meanLatencyMs, stats.maxWriteGapMs, stats.deviceBufferFrames, stats.deviceBufferFrames * 1000.0 / 44100);
    closeAudioStream(app.host.soundStream);
    return stats.underruns == 0 ? 0 : 2;
}

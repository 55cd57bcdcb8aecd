// Cost of the sound per emulated second: the four generators and the mixer
// with every channel sounding, blocks flushed into the headless stream.
// Usage: bench_sound_cost [seconds of emulated time, default 600]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/sound_tone.h"

int main(int argc, char** argv) {
    using namespace velnor;
    int seconds = argc > 1 ? std::atoi(argv[1]) : 600;
    App app;
    Machine* m = createMachine(app);
    if (!m) return 1;
    app.firstMachine = app.currentMachine = m;
    openHeadlessAudioStream(app.host.soundStream);
    audioPlay(app.host.soundStream);
    // Sample by sample as single steps make them, and in one run a frame
    // as the frame run makes them.
    for (bool inRuns : {false, true}) {
        for (int filter : {0, 2}) {
            app.settings.lowpassFilter = filter;
            resetSound(*m);
            bench::startAllChannels(*m);
            const int frames = static_cast<int>(seconds * 59.7275);
            auto begin = std::chrono::steady_clock::now();
            for (int f = 0; f < frames; ++f) {
                if (f % 600 == 0) bench::startAllChannels(*m);  // keep the envelopes up
                if (inRuns) bench::runSoundFrameInRuns(*m);
                else bench::runSoundFrame(*m);
            }
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            std::printf("%s, lowpass %d: %d emulated s in %.3f s: %.1f us per emulated frame, %.3f%% of real time\n",
                        inRuns ? "in runs" : "sample by sample", filter, seconds, s, s * 1e6 / frames,
                        100.0 * s / seconds);
        }
    }
    closeAudioStream(app.host.soundStream);
    destroyMachine(m);
    return 0;
}

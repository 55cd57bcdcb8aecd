// The cost of rewind on a real game: the time each frame takes to keep its
// state in the ring (every fourth frame packs one), and the memory the ring
// holds after the run. The game gets a steady input script so that it
// moves.
//   velnor_rewind_cost ROM [FRAMES] [SECONDS] [INPUT] [MIX]
// INPUT is a joypad script as velnor-headless --input takes it ("-": no
// buttons, as the desktop sits in bench/pacing.sh); MIX the mixFrames
// setting (default 0; the desktop's default is 1, which turns the ring of
// pictures every frame, so all four pictures of a state change).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/rewind.h"
#include "system/snapshot.h"
#include "tools/headless/session.h"
#include "video/frame_output.h"

int main(int argc, char** argv) {
    const std::string rom = argc > 1 ? argv[1] : VELNOR_DEFAULT_BENCH_ROM;
    const int frames = argc > 2 ? std::atoi(argv[2]) : 18000;  // five minutes of play
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 60;
    velnor::headless::Session s;
    s.display->keepShown = false;
    if (argc > 5) {
        s.app.settings.mixFrames = std::atoi(argv[5]);
        velnor::selectPresentCallbacks(s.app);
    }
    if (!velnor::headless::openRom(s, rom, 0)) return 3;
    const std::string input = argc > 4 ? argv[4] : "60:start,66:-,120:a,126:-,200:right,400:left+a,600:-";
    if (input != "-" && !velnor::headless::parseInputScript(input, s.input).empty()) return 2;
    velnor::RewindRing ring;
    velnor::setRewindSeconds(ring, seconds);

    using clock = std::chrono::steady_clock;
    std::vector<double> frameNs, recordNs;
    size_t peak = 0;
    for (int f = 0; f < frames; ++f) {
        const auto t0 = clock::now();
        velnor::headless::runFrames(s, s.framesRun + 1, false);
        const auto t1 = clock::now();
        velnor::rewindRecord(ring, s.app);
        const auto t2 = clock::now();
        frameNs.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        recordNs.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
        peak = std::max(peak, ring.bytesHeld);
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return sum / static_cast<double>(v.size());
    };
    std::vector<double> sorted = recordNs;
    std::sort(sorted.begin(), sorted.end());
    std::printf("frames=%d states=%zu state_bytes=%zu\n", frames, ring.entries.size(),
                velnor::captureSession(s.app).size());
    std::printf("frame_ms=%.3f record_ms_mean=%.3f record_ms_p99=%.3f record_ms_max=%.3f\n",
                mean(frameNs) / 1e6, mean(recordNs) / 1e6, sorted[sorted.size() * 99 / 100] / 1e6,
                sorted.back() / 1e6);
    std::printf("held_mib=%.2f peak_mib=%.2f (ring of %d s)\n", ring.bytesHeld / 1048576.0, peak / 1048576.0,
                seconds);
    // Going back through every state kept, as the held key does.
    const auto t0 = clock::now();
    int back = 0;
    while (velnor::rewindBack(ring, s.app)) ++back;
    const double ms = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
    std::printf("rewind_states=%d rewind_ms_per_state=%.3f\n", back, back ? ms / back : 0.0);
    return 0;
}

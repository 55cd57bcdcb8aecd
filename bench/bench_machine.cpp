// Throughput of the machine: stepMachine calls per second and whole frames
// per second on a ROM (default: Blargg's cpu_instrs), presenting the
// unscaled, unmixed render target as velnor-headless does.
//   velnor_bench_machine [ROM] [FRAMES] [--single-step]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "system/run_frame.h"
#include "core/step.h"
#include "video/frame_output.h"
#include "tools/headless/session.h"

int main(int argc, char** argv) {
    std::string rom = argc > 1 ? argv[1] : VELNOR_DEFAULT_BENCH_ROM;
    int frames = argc > 2 ? std::atoi(argv[2]) : 6000;
    velnor::headless::Session session;
    session.app.step.singleStep = argc > 3 && std::string(argv[3]) == "--single-step";
    session.display->keepShown = false;
    session.app.settings.videoFilter = 0;
    session.app.settings.videoSize = 1;
    session.app.settings.mixFrames = 0;
    velnor::applyFilterSettings(session.app);
    velnor::selectPresentCallbacks(session.app);
    if (!velnor::headless::openRom(session, rom, 1)) return 3;

    velnor::FrameRun run;
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < frames; ++frame) velnor::runFrame(session.app, &run);
    const long steps = static_cast<long>(run.steps);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("frames=%d steps=%ld seconds=%.3f fps=%.1f steps_per_second=%.0f ns_per_step=%.2f\n",
                frames, steps, seconds, frames / seconds, steps / seconds, seconds * 1e9 / steps);
    return 0;
}

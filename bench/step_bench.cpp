// Cost of the execution step: frames per second and nanoseconds per step
// for a machine that only idles (halted CPU: the step alone) and for one
// running a ROM of NOPs (step plus the instruction decoder).
//
//   build/bench/velnor_step_bench [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "system/run_frame.h"
#include "system/app.h"
#include "system/machine.h"
#include "core/step.h"

using namespace velnor;

namespace {

void run(const char* label, bool halted, int frames) {
    App app;
    Machine* m = createMachine(app);
    if (!m) return;
    std::vector<uint8_t> rom(0x8000, 0x00);
    m->rom = new uint8_t[rom.size()];
    std::copy(rom.begin(), rom.end(), m->rom);
    m->romBufferBytes = static_cast<uint32_t>(rom.size());
    app.firstMachine = app.currentMachine = m;
    // The cost of one step, not of a run of halted steps.
    app.step.singleStep = true;
    resetMachine(*m, 1);

    // Keeps the CPU halted, or inside the zero-filled ROM (NOPs), after
    // every step.
    struct Pin {
        Machine* m;
        bool halted;
    } pin{m, halted};
    FrameRun run;
    run.context = &pin;
    run.stopAfterStep = [](App&, void* context) {
        auto& p = *static_cast<Pin*>(context);
        if (p.halted) p.m->haltState = HaltHalted;
        else if (p.m->regPC >= 0x4000) p.m->regPC = 0x0150;
        return false;
    };
    if (halted) m->haltState = HaltHalted;
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) runFrame(app, &run);
    const long steps = static_cast<long>(run.steps);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-8s %d frames in %.3f s: %.0f fps, %.2f ns/step\n", label, frames, seconds,
                frames / seconds, seconds * 1e9 / static_cast<double>(steps));
    destroyMachine(m);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 3000;
    run("halted", true, frames);
    run("nops", false, frames);
    return 0;
}

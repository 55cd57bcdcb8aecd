// Cost of the execution step: frames per second and nanoseconds per step
// for a machine that only idles (halted CPU: the step alone) and for one
// running a ROM of NOPs (step plus the instruction decoder).
//
//   build/bench/velnor_step_bench [frames]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/app.h"
#include "core/machine.h"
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
    resetMachine(*m, 1);

    long steps = 0;
    auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        while (m->frameCounter <= 0) {
            if (halted) m->haltState = 2;
            else if (m->regPC >= 0x4000) m->regPC = 0x0150;
            stepMachine(*m);
            ++steps;
        }
        m->frameCounter = 0;
    }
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

// The line renderer on a busy line, the filters at both depths, and a whole
// presentation at the default filter (nearest neighbour to 8x).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "cart/cartridge_info.h"
#include "core/app.h"
#include "core/machine.h"
#include "platform/headless/display.h"
#include "video/filters.h"
#include "video/frame_output.h"
#include "video/renderer.h"

using namespace velnor;

namespace {

struct Rig {
    App app;
    std::unique_ptr<HeadlessDisplay> display;
    Machine* m;
    Rig(int bits, int kind, bool colorGame) {
        app.settings.realColors = false;
        display = createHeadlessDisplay(bits);
        m = createMachine(app);
        app.firstMachine = app.currentMachine = m;
        m->systemKind = kind;
        m->cartInfo->cgbSupport = colorGame;
        startVideo(app, headlessDisplay(*display));
        resetMachine(*m, 1);
    }
    ~Rig() {
        shutdownVideo(app);
        destroyMachine(m);
    }
};

// Random tiles and maps, the window from column 80, ten 8x16 sprites on
// the line with mixed flips and priorities.
void busyLine(Rig& r) {
    std::mt19937 rng(7);
    Machine& m = *r.m;
    uint8_t* vram = m.cgbMode ? m.vram : m.memory + 0x8000;
    for (int i = 0; i < 0x1800; ++i) vram[i] = rng();
    for (int i = 0x1800; i < 0x2000; ++i) vram[i] = rng();
    if (m.cgbMode)
        for (int i = 0x3800; i < 0x4000; ++i) m.vram[i] = rng();
    m.memory[0xFF40] = 0xF7;  // window, 8x16 sprites, map 0x9C00 for the window
    m.bgMapBase = 0x1800;
    m.winMapBase = 0x1C00;
    m.tileDataBase = 0;
    m.memory[0xFF43] = 5;
    m.memory[0xFF4A] = 0;
    m.memory[0xFF4B] = 87;
    for (int i = 0; i < 10; ++i) {
        uint8_t* o = m.memory + 0xFE00 + i * 4;
        o[0] = 16 + 40;
        o[1] = 8 + i * 15;
        o[2] = rng();
        o[3] = rng() & 0xF0;
    }
    m.memory[0xFF44] = 40;
}

void BM_DrawLine(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    const bool color = state.range(1) != 0;
    Rig r(bits, color ? SystemColor : SystemGb, color);
    busyLine(r);
    for (auto _ : state) {
        r.m->windowLineMarker = 0;
        drawLine(*r.m);
        benchmark::ClobberMemory();
    }
    state.SetLabel(color ? "color" : "mono");
}
BENCHMARK(BM_DrawLine)->ArgsProduct({{16, 32}, {0, 1}});

template <typename T>
void filterBench(benchmark::State& state, FilterFn fn, int scale) {
    std::mt19937 rng(3);
    std::vector<T> src(160 * 144);
    for (T& p : src) p = static_cast<T>(rng() % 4 * 0x2108);
    std::vector<T> dst(static_cast<size_t>(160 * scale) * 144 * scale);
    for (auto _ : state) {
        fn(dst.data(), src.data(), 160, 144, 160 * scale, scale);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(dst.size() * sizeof(T)));
}

#define FILTER_BENCH(name, fn16, fn32, scale)                                         \
    void BM_##name##16(benchmark::State& s) { filterBench<uint16_t>(s, fn16, scale); } \
    void BM_##name##32(benchmark::State& s) { filterBench<uint32_t>(s, fn32, scale); } \
    BENCHMARK(BM_##name##16);                                                         \
    BENCHMARK(BM_##name##32);

FILTER_BENCH(Copy, copyFilter16, copyFilter32, 1)
FILTER_BENCH(Nearest2x, nearestFilter16, nearestFilter32, 2)
FILTER_BENCH(Nearest8x, nearestFilter16, nearestFilter32, 8)
FILTER_BENCH(Scale2x, scale2xFilter16, scale2xFilter32, 2)
FILTER_BENCH(Scale2xWide, scale2xWideFilter16, scale2xWideFilter32, 2)
FILTER_BENCH(Scale3x, scale3xFilter16, scale3xFilter32, 3)

// 144 busy lines and one presentation through the default 8x filter, with
// mixing on (the default); the headless blit copies the surface.
void BM_FrameAt8x(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    Rig r(bits, SystemGb, false);
    busyLine(r);
    r.app.settings.videoFilter = 5;
    r.app.screen.gameScale = 8;
    recreateSurfaces(r.app);
    selectPresentCallbacks(r.app);
    for (auto _ : state) {
        r.m->windowLineMarker = 0;
        for (int ly = 0; ly < 144; ++ly) {
            r.m->memory[0xFF44] = static_cast<uint8_t>(ly);
            drawLine(*r.m);
        }
        presentFrame(r.app);
    }
}
BENCHMARK(BM_FrameAt8x)->Arg(16)->Arg(32);

}  // namespace

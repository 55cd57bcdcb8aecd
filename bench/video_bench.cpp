// Cost of the line renderer on a busy line, of each filter at both depths,
// and of a whole frame (144 lines, mixing, the default nearest-neighbour 8x
// filter, the in-memory blit) in microseconds.
//
//   build/bench/velnor_video_bench [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "cart/cartridge_info.h"
#include "records/io_register.h"
#include "system/app.h"
#include "system/machine.h"
#include "platform/headless/display.h"
#include "video/filters.h"
#include "video/frame_output.h"
#include "video/renderer.h"

using namespace velnor;

namespace {

// Owns the app, an in-memory display and one machine for one measurement. The machine is a raw
// pointer freed in the destructor, so a Rig must not be copied.
struct Rig {
    App app;
    std::unique_ptr<HeadlessDisplay> display;
    Machine* m;
    Rig(int bits, int kind, bool colorGame) {
        app.settings.realColors = false;
        display = createHeadlessDisplay(bits);
        m = createMachine(app);
        app.firstMachine = app.currentMachine = m;
        // The kind and the color flag go in before the reset. Nothing here writes cgbMode, which
        // busyLine reads afterwards to choose where video RAM lives.
        m->systemKind = kind;
        m->cartInfo->cgbSupport = colorGame;
        startVideo(app, headlessDisplay(*display));
        resetMachine(*m, 1);
    }
    // The display member is released only after this body has run, so it still exists while video
    // shuts down.
    ~Rig() {
        shutdownVideo(app);
        destroyMachine(m);
    }
};

// Random tiles and maps, the window from column 80, ten 8x16 sprites on
// the line with mixed flips and priorities.
void busyLine(Rig& r) {
    // The fixed seed gives the same bytes on every run, which keeps timings comparable between
    // builds. Color mode draws 0x800 extra values for the second bank's map, so its sprites differ
    // from the mono ones.
    std::mt19937 rng(7);
    Machine& m = *r.m;
    uint8_t* vram = m.cgbMode ? m.vram : m.memory + 0x8000;
    for (int i = 0; i < 0x1800; ++i) vram[i] = rng();
    for (int i = 0x1800; i < 0x2000; ++i) vram[i] = rng();
    if (m.cgbMode)
        for (int i = 0x3800; i < 0x4000; ++i) m.vram[i] = rng();
    m.memory[LCDC] = 0xF7;  // window, 8x16 sprites, map 0x9C00 for the window
    // LCDC is stored straight into memory, so the bases that follow from its bits are set by hand:
    // bit 3 clear gives map 0x1800, bit 6 set gives 0x1C00, bit 4 set gives tile data at 0. Change
    // them together.
    m.bgMapBase = 0x1800;
    m.winMapBase = 0x1C00;
    m.tileDataBase = 0;
    // Not a multiple of 8, so the background starts in the middle of a tile.
    m.memory[SCX] = 5;
    m.memory[WY] = 0;
    m.memory[WX] = 87;
    for (int i = 0; i < 10; ++i) {
        uint8_t* o = m.memory + 0xFE00 + i * 4;
        o[0] = 16 + 40;
        o[1] = 8 + i * 15;
        o[2] = rng();
        o[3] = rng() & 0xF0;
    }
    m.memory[LY] = 40;
}

// Nanoseconds per call of fn, over `repeats` calls after a warm-up.
template <typename Fn>
double timeEach(int repeats, Fn fn) {
    // The added one guarantees a warm-up call even when repeats is below 10.
    for (int i = 0; i < repeats / 10 + 1; ++i) fn();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) fn();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s * 1e9 / repeats;
}

// A volatile store must be carried out, so the pixel read in each timed lambda cannot be dropped
// as unused.
volatile uint32_t sink;

void drawLineBench(int repeats) {
    for (int bits : {16, 32}) {
        for (bool color : {false, true}) {
            Rig r(bits, color ? SystemColor : SystemGb, color);
            busyLine(r);
            const double ns = timeEach(repeats * 100, [&] {
                r.m->windowLineMarker = 0;
                drawLine(*r.m);
                sink = r.m->frameBufferRing[0][40 * 160];
            });
            std::printf("drawLine %-5s %2d-bit  %8.0f ns/line  %7.1f us/frame\n",
                        color ? "color" : "mono", bits, ns, ns * 144 / 1000);
        }
    }
}

// T must match the depth fn works at. FilterFn is one type for both depths, so the compiler does
// not catch a wrong pairing.
template <typename T>
void filterBench(const char* name, FilterFn fn, int scale, int repeats) {
    std::mt19937 rng(3);
    std::vector<T> src(160 * 144);
    // Only four pixel values occur, 0, 0x2108, 0x4210 and 0x6318, so neighbours are often equal
    // and the scale2x and scale3x comparisons go both ways.
    for (T& p : src) p = static_cast<T>(rng() % 4 * 0x2108);
    std::vector<T> dst(static_cast<size_t>(160 * scale) * 144 * scale);
    const double ns = timeEach(repeats, [&] {
        fn(dst.data(), src.data(), 160, 144, 160 * scale, scale);
        sink = static_cast<uint32_t>(dst[dst.size() / 2]);
    });
    std::printf("%-14s %2d-bit  %8.1f us/frame (%dx%d)\n", name, int(sizeof(T) * 8), ns / 1000,
                160 * scale, 144 * scale);
}

void filtersBench(int repeats) {
    struct F {
        const char* name;
        FilterFn f16, f32;
        int scale;
    };
    const F filters[] = {
        {"copy", copyFilter16, copyFilter32, 1},
        {"nearest 2x", nearestFilter16, nearestFilter32, 2},
        {"nearest 8x", nearestFilter16, nearestFilter32, 8},
        {"scale2x", scale2xFilter16, scale2xFilter32, 2},
        {"scale2x wide", scale2xWideFilter16, scale2xWideFilter32, 2},
        {"scale3x", scale3xFilter16, scale3xFilter32, 3},
    };
    for (const F& f : filters) {
        filterBench<uint16_t>(f.name, f.f16, f.scale, repeats);
        filterBench<uint32_t>(f.name, f.f32, f.scale, repeats);
    }
}

// 144 busy lines and one presentation through the default 8x filter with
// mixing on (the defaults); the in-memory blit copies the surface.
void frameBench(int repeats) {
    for (int bits : {16, 32}) {
        Rig r(bits, SystemGb, false);
        busyLine(r);
        r.app.settings.videoFilter = 5;
        r.app.screen.gameScale = 8;
        // Rig has already started video, so the surfaces and callbacks are set up again for the
        // filter and scale just chosen.
        recreateSurfaces(r.app);
        selectPresentCallbacks(r.app);
        const double ns = timeEach(repeats, [&] {
            // Cleared once per frame rather than per line, since the lines now run in order from 0
            // to 143.
            r.m->windowLineMarker = 0;
            for (int ly = 0; ly < 144; ++ly) {
                r.m->memory[LY] = static_cast<uint8_t>(ly);
                drawLine(*r.m);
            }
            presentFrame(r.app, *r.m);
        });
        std::printf("frame at 8x    %2d-bit  %8.1f us/frame (lines, mixing, filter, blit)\n", bits,
                    ns / 1000);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::atoi(argv[1]) : 2000;
    drawLineBench(repeats);
    filtersBench(repeats);
    frameBench(repeats / 4 + 1);
    return 0;
}

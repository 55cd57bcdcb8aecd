// Helpers shared by the renderer's files.
#pragma once

#include <array>
#include <cstdint>

#include "records/screen_state.h"
#include "video/renderer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velnor {

struct Machine;

// The game itself uses Color features (a Color-mode machine without it runs
// the game in compatibility mode).
bool isColorGame(const Machine& machine);
bool hasColorLut(const ScreenState& screen);
// The output pixel of a colour value (0 before video start-up).
uint32_t outputPixel(const ScreenState& screen, uint16_t colour);

// A tile row's two bit planes spread into eight bytes of shade numbers 0-3,
// the leftmost pixel (bit 7) in the lowest byte, so a row is decoded with
// two table reads instead of sixteen shifts.
constexpr std::array<uint64_t, 256> spreadPlane(int weight) {
    std::array<uint64_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        for (int i = 0; i < 8; ++i)
            if (b & (0x80 >> i)) table[b] |= static_cast<uint64_t>(weight) << (8 * i);
    return table;
}
inline constexpr std::array<uint64_t, 256> kLowPlane = spreadPlane(1);
inline constexpr std::array<uint64_t, 256> kHighPlane = spreadPlane(2);

// The same with the horizontal flip folded in: the low plane, the high
// plane, then both again for a flipped row (attribute bit 5 times 16 picks
// the half).
inline constexpr std::array<uint64_t, 1024> kFlipPlanes = [] {
    std::array<uint64_t, 1024> t{};
    for (int b = 0; b < 256; ++b) {
        t[b] = kLowPlane[b];
        t[256 + b] = kHighPlane[b];
        t[512 + b] = kLowPlane[bitReverse[b]];
        t[768 + b] = kHighPlane[bitReverse[b]];
    }
    return t;
}();

#if defined(__SSE2__)
// A byte shuffle: each byte of `index` picks a byte of `table`.
inline __m128i shuffleBytes(__m128i table, __m128i index) {
#if defined(__SSSE3__)
    return _mm_shuffle_epi8(table, index);
#else
    // Reached only on processors that have the instruction: the direct
    // drawing of output pixels is chosen only there.
    asm("pshufb %1, %0" : "+x"(table) : "xm"(index));
    return table;
#endif
}

// Output pixels of eight shade numbers (one a byte, `shades`) from the four
// pixels of a palette in `lanes`, at 16 or 32 bits a pixel.
inline __m128i shadePixels16(__m128i lanes, __m128i shades) {
    const __m128i twice = _mm_unpacklo_epi8(shades, shades);
    return shuffleBytes(lanes, _mm_or_si128(_mm_slli_epi16(twice, 1), _mm_set1_epi16(0x0100)));
}
inline void shadePixels32(__m128i lanes, __m128i shades, __m128i& low, __m128i& high) {
    const __m128i twice = _mm_unpacklo_epi8(shades, shades);
    const __m128i bytes = _mm_set1_epi32(0x03020100);
    low = shuffleBytes(lanes, _mm_or_si128(_mm_slli_epi16(_mm_unpacklo_epi16(twice, twice), 2), bytes));
    high = shuffleBytes(lanes, _mm_or_si128(_mm_slli_epi16(_mm_unpackhi_epi16(twice, twice), 2), bytes));
}
#endif

#if defined(__SSE2__)
// The four output pixels of a palette, one a lane (16-bit pixels fill the
// low half), for the byte shuffle.
template <class Pixel>
__m128i paletteLanes(const Pixel* lut, const uint16_t* colours) {
    alignas(16) Pixel pixels[16 / sizeof(Pixel)] = {};
    for (int n = 0; n < 4; ++n) pixels[n] = lut[colours[n]];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(pixels));
}

// The eight palettes of `words` (the Color background or sprite palette
// words) as output pixels, one palette a lane row for the byte shuffle; made
// again only when the words or the colour table changed since `ready` was
// last made.
const __m128i* readyPalettes(const ScreenState& screen, ScreenState::ReadyPalettes& ready,
                             const uint16_t* words);
#endif

// Where the pixels of the line being drawn go: colour values into the line
// buffer, or output pixels through the colour table into the frame buffer
// row of the pixel depth.
struct LineTarget {
    uint16_t* colours;
    uint16_t* out16;
    uint32_t* out32;
    const uint16_t* lut16;
    const uint32_t* lut32 = nullptr;

    void put(int x, uint16_t colour) const {
        if (colours) colours[x] = colour;
        else if (out32) out32[x] = lut32[colour];
        else out16[x] = lut16[colour];
    }
    // What put(x, colour) stores, and storing it.
    uint32_t pixel(uint16_t colour) const {
        if (colours) return colour;
        return out32 ? lut32[colour] : lut16[colour];
    }
    void putPixel(int x, uint32_t value) const {
        if (out32) out32[x] = value;
        else (colours ? colours : out16)[x] = static_cast<uint16_t>(value);
    }
};

// The sprites of line LY over the background and window already drawn;
// `fast` finds the sprites on the line sixteen OAM bytes at a time and
// visits only the opaque pixels of a row.
void drawSprites(Machine& machine, const LineTarget& target, bool fast);

// The sprites that line LY draws, in OAM order (before the limit of ten),
// from the lists kept in ScreenState::lineSprites; `known` false when OAM's
// positions changed since the previous line (the line then scans OAM).
struct LineSpriteList {
    const uint8_t* index;
    int count;
    bool known;
};
LineSpriteList findLineSprites(Machine& machine);

// drawSprites(fast) for the direct target with the line's list.
void drawSpritesDirect(Machine& machine, const LineTarget& target, LineSpriteList list);

}  // namespace velnor

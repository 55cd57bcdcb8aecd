// The LCD line renderer: one whole line per call, from video RAM, OAM, the
// LCD registers and the palettes, into the machine's render target.
#pragma once

#include <array>
#include <cstdint>

namespace velnor {

struct Machine;

// Tile numbers of the signed (0x8800) addressing mode as offsets from 0x8800.
inline constexpr std::array<uint8_t, 256> signedTileIndex = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i ^ 0x80);
    return t;
}();

// A byte with its bit order reversed (horizontal flip of a tile row).
inline constexpr std::array<uint8_t, 256> bitReverse = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b)) r |= 0x80 >> b;
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}();

void drawLine(Machine& machine);
void blankScreen(Machine& machine);

// Output pixel of the blank screen (LCD off, reset).
uint32_t blankPixel(const Machine& machine);

}  // namespace velnor

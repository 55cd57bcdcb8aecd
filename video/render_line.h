// Helpers shared by the renderer's files.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;
struct ScreenState;

// The game itself uses Color features (a Color-mode machine without it runs
// the game in compatibility mode).
bool isColorGame(const Machine& machine);
bool hasColorLut(const ScreenState& screen);
// The output pixel of a colour value (0 before video start-up).
uint32_t outputPixel(const ScreenState& screen, uint16_t colour);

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

}  // namespace velnor

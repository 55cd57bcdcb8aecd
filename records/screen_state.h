// The video output state: one instance in the program, serving both
// machines. Pixel depth, channel positions and the colour table are fixed by
// the display at start-up; the callbacks and filters are re-selected when a
// setting changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/display.h"

namespace velnor {

struct MachineShared;
struct Machine;

// dst: locked surface memory, pitch in pixels; src: width x height pixels
// without gaps; scale: the filter's enlargement (used by nearest neighbour).
using FilterFn = void (*)(void* dst, const void* src, int width, int height, int pitch,
                          int scale);
using PresentFn = void (*)(MachineShared& shared);
using PresentFrameFn = void (*)(MachineShared& shared, Machine& machine);

struct ScreenState {
    Display display;
    bool started = false;
    DisplaySurface* gameSurface = nullptr;    // 160 x gameScale by 144 x gameScale
    DisplaySurface* borderSurface = nullptr;  // 256 x borderScale by 224 x borderScale

    int pixelDepth = 16;  // bits of every frame buffer pixel, LUT entry and filter
    int redShift = 10, greenShift = 5, blueShift = 0;
    uint16_t mixMask = 0x0421;  // 16-bit depth: lowest bit of each channel

    std::unique_ptr<uint16_t[]> colorLut16;  // colour value -> pixel, 16-bit depth
    std::unique_ptr<uint32_t[]> colorLut32;  // 32-bit depth
    std::unique_ptr<uint8_t[]> mixBuffer;    // 23240 pixels
    std::unique_ptr<uint8_t[]> borderBuffer; // 256 x 224 pixels

    int surfacePitch = 0;  // pixels per row of the game surface
    int gameScale = 1, borderScale = 1;
    FilterFn gameFilterFn = nullptr;
    FilterFn borderFilterFn = nullptr;
    PresentFrameFn presentFrameCallback = nullptr;
    PresentFn presentBorderCallback = nullptr;

    std::string messageText;  // UTF-8
    int messageFrames = 0;    // presentations left that carry the message
    Machine* messageMachine = nullptr;
    int shakeApplied = 0;

    // Where the game picture goes in the window: the client area, its left
    // half with two machines, or the hole of the Super GB border.
    DisplayRect screenRect{0, 0, 160, 144};

    // Draw lines through the line buffer of colour values and convert it at
    // the end of the line (the reference for the direct drawing of output
    // pixels, which needs SSSE3; not a setting).
    bool plainLines = false;

    // Bumped whenever the colour table is rebuilt: converted pixels kept
    // from an older table are stale.
    uint32_t colorLutVersion = 0;
    // The eight Color background and the eight sprite palettes as output
    // pixels (four a 16-byte row, 16-bit pixels in its low half), kept from
    // line to line while the palette words they were made from and the
    // colour table stay the same.
    struct ReadyPalettes {
        alignas(16) uint16_t words[32] = {};
        uint32_t lutVersion = 0;  // 0: nothing made yet
        int pixelDepth = 0;
        alignas(16) uint8_t lanes[8][16] = {};
    };
    ReadyPalettes readyBg, readyObj;
    // The same for the four monochrome background colours.
    struct ReadyMonoPalette {
        uint64_t words = 0;       // the four colour values
        uint32_t lutVersion = 0;  // 0: nothing made yet
        int pixelDepth = 0;
        alignas(16) uint8_t lanes[16] = {};
    };
    ReadyMonoPalette readyMono;
    // The sprites of every line (OAM indexes of the entries that draw there,
    // in OAM order), found from OAM's Y and X bytes and the sprite height
    // and kept while those stay the same.
    struct LineSprites {
        alignas(16) uint8_t oam[160] = {};  // OAM as last seen (Y and X bytes count)
        bool tall = false;
        bool built = false;  // false: OAM changed on the last line seen; no lists yet
        uint8_t count[144] = {};
        uint8_t index[144][40] = {};
    };
    LineSprites lineSprites;

    // User layer switches: bit 0 background, bit 1 window, bit 2 sprites.
    int layerEnable = 7;
    // What each pixel of the line being drawn shows, for sprite priority:
    // 0-3 background colour n, 0x100 + n window, 0x200 + s sprite s,
    // 0x300 + n background or window with the map priority attribute.
    uint16_t lineOwner[160] = {};
    // Colour values of the line being drawn, converted to pixels at its end.
    uint16_t lineColors[160] = {};
};

}  // namespace velnor

// The display layer without a window: surfaces in memory, and a blit that
// records where it went and keeps a copy of the pixels, so tests and
// velnor-headless can read what would be on screen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display.h"

namespace velnor {

struct HeadlessSurface {
    int width = 0, height = 0;
    int pitchBytes = 0;
    std::vector<uint8_t> pixels;
};

struct HeadlessDisplay {
    DisplayFormat format;
    int extraPitchPixels = 0;  // row padding of new surfaces
    DisplayRect client{0, 0, 160, 144};
    std::vector<std::unique_ptr<HeadlessSurface>> surfaces;
    int loseBlits = 0;      // this many next blits report a lost surface
    int restoreCount = 0;
    int blitCount = 0;      // blits shown
    bool fontFileAdded = false;
    int fontHeight = 8;
    // The last shown blit: destination and, while keepShown is set, a copy
    // of the surface (runs that never look at it save the copy).
    bool keepShown = true;
    DisplayRect lastDest;
    HeadlessSurface shown;
    std::vector<DisplayRect> recentDests;  // the last 64 destinations, oldest first
    // What the window shows: every blit stretched into a client-sized
    // picture of display pixels, as a window keeps what was drawn on it.
    // Kept only while keepWindow is set.
    bool keepWindow = false;
    std::vector<uint32_t> window;  // client.width() x client.height(), row by row
};

// bits 15 (555), 16 (565) or 32 (8-8-8 with red highest).
std::unique_ptr<HeadlessDisplay> createHeadlessDisplay(int bits);
Display headlessDisplay(HeadlessDisplay& display);

// Pixel (x, y) of the last shown picture.
uint32_t shownPixel(const HeadlessDisplay& display, int x, int y);
uint32_t surfacePixel(const HeadlessSurface& surface, int bytesPerPixel, int x, int y);
// Pixel (x, y) of the window's picture as 0xRRGGBB (8 bits per channel,
// widened from the display's channel masks).
uint32_t windowRgb(const HeadlessDisplay& display, int x, int y);

}  // namespace velnor

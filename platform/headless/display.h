// The display layer without a window: surfaces in memory, and a blit that
// records where it went and keeps a copy of the pixels (a picture handed in
// without a surface where no copy is kept), so tests and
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
    // While keepWindow is set, every blit is also stretched into `window`,
    // the picture area as big as `client`: what a window would show.
    bool keepWindow = false;
    HeadlessSurface window;
};

// bits 15 (555), 16 (565) or 32 (8-8-8 with red highest).
std::unique_ptr<HeadlessDisplay> createHeadlessDisplay(int bits);
Display headlessDisplay(HeadlessDisplay& display);

// Gives `window` the size of `client` (black when it changed).
void fitWindowToClient(HeadlessDisplay& display);

// Pixel (x, y) of the last shown picture.
uint32_t shownPixel(const HeadlessDisplay& display, int x, int y);
uint32_t surfacePixel(const HeadlessSurface& surface, int bytesPerPixel, int x, int y);

}  // namespace velnor

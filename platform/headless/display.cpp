/*
 * Keeps surfaces as plain memory and answers the calls of a Display with free functions whose
 * context is a HeadlessDisplay. A caller creates a surface, writes pixels through lock, fill or
 * drawText, then blits it; the blit records its destination and, by the flags keepShown and
 * keepWindow, copies the surface or stretches it into the window picture. blitPicture does the
 * same for pixels without a surface, except that it refuses where a copy is kept. Pixel sizes come
 * from the display's format, so that must stay the same while surfaces exist.
 */
#include "platform/headless/display.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "platform/headless/bitmap_font.h"

namespace velnor {

namespace {

HeadlessDisplay& self(void* c) { return *static_cast<HeadlessDisplay*>(c); }
// DisplaySurface is only a handle: the pointers given out are HeadlessSurface pointers under
// another type, and must come from createSurface.
HeadlessSurface& surf(DisplaySurface* s) { return *reinterpret_cast<HeadlessSurface*>(s); }
int bytesOf(const HeadlessDisplay& d) { return d.format.bitsPerPixel / 8; }

bool queryFormat(void* c, DisplayFormat* f) {
    *f = self(c).format;
    return true;
}

DisplaySurface* createSurface(void* c, int width, int height) {
    HeadlessDisplay& d = self(c);
    auto s = std::make_unique<HeadlessSurface>();
    s->width = width;
    s->height = height;
    // Rows may be longer than the picture, so row steps must use the pitch: 160 pixels with 3
    // extra at 4 bytes give 652, not 640.
    s->pitchBytes = (width + d.extraPitchPixels) * bytesOf(d);
    s->pixels.assign(static_cast<size_t>(s->pitchBytes) * height, 0);
    d.surfaces.push_back(std::move(s));
    // The list owns the surface through a unique_ptr, so the handle stays good when the list grows
    // and ends with releaseSurface.
    return reinterpret_cast<DisplaySurface*>(d.surfaces.back().get());
}

void releaseSurface(void* c, DisplaySurface* s) {
    auto& list = self(c).surfaces;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [s](const auto& p) { return p.get() == &surf(s); }),
               list.end());
}

uint8_t* lock(void*, DisplaySurface* s, int* pitchBytes) {
    *pitchBytes = surf(s).pitchBytes;
    return surf(s).pixels.data();
}

void unlock(void*, DisplaySurface*) {}

void fill(void* c, DisplaySurface* s, uint32_t pixel) {
    HeadlessSurface& h = surf(s);
    const int b = bytesOf(self(c));
    for (int y = 0; y < h.height; ++y)
        for (int x = 0; x < h.width; ++x)
            std::memcpy(h.pixels.data() + y * h.pitchBytes + x * b, &pixel, b);
}

// Pixels to stretch: a surface, or a picture handed in without one.
struct Source {
    const uint8_t* pixels;
    int pitchBytes, width, height;
};

Source sourceOf(const HeadlessSurface& s) { return {s.pixels.data(), s.pitchBytes, s.width, s.height}; }

// Nearest-neighbour stretch of the whole source into dest, clipped to the
// window.
void stretchIntoWindow(HeadlessDisplay& d, const Source& from, const DisplayRect& dest) {
    // The client may have changed size since the last blit, so the window is fitted before its
    // size is read.
    fitWindowToClient(d);
    HeadlessSurface& w = d.window;
    const int b = bytesOf(d);
    const int width = w.width, height = w.height;
    if (dest.width() <= 0 || dest.height() <= 0) return;
    const int top = std::max(0, dest.top), bottom = std::min(height, dest.bottom);
    if (dest.width() == from.width && dest.height() == from.height) {
        // One to one (the RetroArch core's every frame): whole rows, the
        // same pixels as the stretch below picks.
        const int left = std::max(0, dest.left), right = std::min(width, dest.right);
        // A dest wholly left or right of the window would give a negative width, a huge count once
        // cast to size_t.
        if (right <= left) return;
        for (int y = top; y < bottom; ++y)
            std::memcpy(w.pixels.data() + y * w.pitchBytes + left * b,
                        from.pixels + (y - dest.top) * from.pitchBytes + (left - dest.left) * b,
                        static_cast<size_t>(right - left) * b);
        return;
    }
    for (int y = top; y < bottom; ++y) {
        // Offsets count from dest's own edge, not the clipped one, so a picture partly outside is
        // cut, not shifted. With 144 source rows in a dest 288 high, offsets 4 and 5 both pick row
        // 2; 64 bits keep the product from overflowing.
        const int sy = static_cast<int>(int64_t{y - dest.top} * from.height / dest.height());
        for (int x = std::max(0, dest.left); x < std::min(width, dest.right); ++x) {
            const int sx = static_cast<int>(int64_t{x - dest.left} * from.width / dest.width());
            std::memcpy(w.pixels.data() + y * w.pitchBytes + x * b,
                        from.pixels + sy * from.pitchBytes + sx * b, b);
        }
    }
}

void recordShown(HeadlessDisplay& d, const DisplayRect& dest) {
    ++d.blitCount;
    d.lastDest = dest;
    d.recentDests.push_back(dest);
    if (d.recentDests.size() > 64) d.recentDests.erase(d.recentDests.begin());
}

BlitResult blit(void* c, DisplaySurface* s, const DisplayRect& dest) {
    HeadlessDisplay& d = self(c);
    // A lost blit records nothing: with loseBlits at 2, two calls report the loss and the third
    // shows.
    if (d.loseBlits > 0) {
        --d.loseBlits;
        return BlitResult::SurfaceLost;
    }
    if (d.keepShown) d.shown = surf(s);
    if (d.keepWindow) stretchIntoWindow(d, sourceOf(surf(s)), dest);
    recordShown(d, dest);
    return BlitResult::Shown;
}

// A picture shown without a surface: what a blit of the surface holding it
// would record, taken only where no copy of that surface is kept. The
// nearest stretch of the picture picks the pixels the stretch of the
// surface repeating it scale times picks (x * w * k / W, divided by k, is
// x * w / W rounded down), so the scale plays no part.
bool blitPicture(void* c, const void* pixels, int width, int height, int, const DisplayRect& dest) {
    HeadlessDisplay& d = self(c);
    // Refuses without counting loseBlits down, so a blit of the surface still has the loss to
    // report.
    if (d.loseBlits > 0 || d.keepShown) return false;
    if (d.keepWindow)
        stretchIntoWindow(d, {static_cast<const uint8_t*>(pixels), width * bytesOf(d), width, height}, dest);
    recordShown(d, dest);
    return true;
}

void restore(void* c, DisplaySurface*) { ++self(c).restoreCount; }

DisplayRect clientRect(void* c) { return self(c).client; }

bool addFontFile(void* c, const std::string& path) {
    // The bitmap font stands in for any font file; a present file is only
    // noted.
    self(c).fontFileAdded = std::ifstream(path).good();
    return self(c).fontFileAdded;
}

void selectFont(void* c, int pixelHeight) { self(c).fontHeight = pixelHeight; }

uint32_t packRgb(const DisplayFormat& f, uint32_t rgb) {
    auto channel = [&](uint32_t mask, int value) -> uint32_t {
        // A zero mask has no set bit for the shift search to stop at.
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        // The mask moved down is the channel's highest value: 0xF800 gives shift 11 and 31, so 128
        // becomes 128 * 31 / 255 = 15 and lands as 0x7800.
        const uint32_t width = mask >> shift;
        return ((static_cast<uint32_t>(value) * width / 255) << shift) & mask;
    };
    return channel(f.redMask, (rgb >> 16) & 255) | channel(f.greenMask, (rgb >> 8) & 255) |
           channel(f.blueMask, rgb & 255);
}

void drawText(void* c, DisplaySurface* s, int x, int y, const std::string& text, uint32_t rgb) {
    HeadlessDisplay& d = self(c);
    HeadlessSurface& h = surf(s);
    const int b = bytesOf(d);
    const uint32_t pixel = packRgb(d.format, rgb);
    // A glyph cell is 8 font pixels high, so a font height of 20 draws at scale 2 and heights
    // below 8 still draw at 1.
    drawBitmapText(text, x, y, std::max(1, d.fontHeight / 8), [&](int px, int py) {
        if (px < 0 || py < 0 || px >= h.width || py >= h.height) return;
        std::memcpy(h.pixels.data() + py * h.pitchBytes + px * b, &pixel, b);
    });
}

}  // namespace

void fitWindowToClient(HeadlessDisplay& d) {
    HeadlessSurface& w = d.window;
    const int width = std::max(0, d.client.width()), height = std::max(0, d.client.height());
    // An unchanged size keeps the pixels, so areas a blit does not cover still show earlier ones.
    if (w.width == width && w.height == height) return;
    // A resized window starts black, as a resized window's picture area.
    w.width = width;
    w.height = height;
    w.pitchBytes = width * bytesOf(d);
    w.pixels.assign(static_cast<size_t>(w.pitchBytes) * height, 0);
}

std::unique_ptr<HeadlessDisplay> createHeadlessDisplay(int bits) {
    auto d = std::make_unique<HeadlessDisplay>();
    if (bits == 15) d->format = {16, 0x7C00, 0x03E0, 0x001F};
    else if (bits == 16) d->format = {16, 0xF800, 0x07E0, 0x001F};
    else d->format = {32, 0xFF0000, 0x00FF00, 0x0000FF};
    return d;
}

Display headlessDisplay(HeadlessDisplay& d) {
    Display out;
    // The Display keeps a bare pointer, so the HeadlessDisplay must outlive it.
    out.context = &d;
    out.queryFormat = queryFormat;
    out.createSurface = createSurface;
    out.releaseSurface = releaseSurface;
    out.lock = lock;
    out.unlock = unlock;
    out.fill = fill;
    out.blit = blit;
    out.blitPicture = blitPicture;
    out.restore = restore;
    out.clientRect = clientRect;
    out.addFontFile = addFontFile;
    out.selectFont = selectFont;
    out.drawText = drawText;
    return out;
}

uint32_t surfacePixel(const HeadlessSurface& s, int bytesPerPixel, int x, int y) {
    // Starts at zero because a 2-byte pixel fills only part of it. x and y must lie inside the
    // surface.
    uint32_t p = 0;
    std::memcpy(&p, s.pixels.data() + y * s.pitchBytes + x * bytesPerPixel, bytesPerPixel);
    return p;
}

uint32_t shownPixel(const HeadlessDisplay& d, int x, int y) {
    return surfacePixel(d.shown, bytesOf(d), x, y);
}

}  // namespace velnor

// The display layer frame output draws through: off-screen surfaces with
// direct pixel access in one 16- or 32-bit format, a colour fill, text on a
// surface for the status message, and a stretching copy of a surface into a
// rectangle of the window's picture.
#pragma once

#include <cstdint>
#include <string>

namespace velnor {

struct DisplayRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

// Pixel format of every surface of a display: bits per pixel and the
// channel masks (a 15-bit display reports 16 bits with 555 masks).
struct DisplayFormat {
    int bitsPerPixel = 0;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

struct DisplaySurface;  // owned by the layer

enum class BlitResult { Shown, SurfaceLost };

struct Display {
    void* context = nullptr;
    bool (*queryFormat)(void* context, DisplayFormat* format) = nullptr;
    DisplaySurface* (*createSurface)(void* context, int width, int height) = nullptr;
    void (*releaseSurface)(void* context, DisplaySurface* surface) = nullptr;
    // Null when the surface cannot be locked; pitch in bytes.
    uint8_t* (*lock)(void* context, DisplaySurface* surface, int* pitchBytes) = nullptr;
    void (*unlock)(void* context, DisplaySurface* surface) = nullptr;
    void (*fill)(void* context, DisplaySurface* surface, uint32_t pixel) = nullptr;
    // Stretches the whole surface into dest (window coordinates).
    BlitResult (*blit)(void* context, DisplaySurface* surface, const DisplayRect& dest) = nullptr;
    void (*restore)(void* context, DisplaySurface* surface) = nullptr;
    // Optional: shows a width x height picture (rows width pixels apart, the
    // surfaces' pixel format) exactly as blit shows a surface holding it
    // repeated scale x scale times, without that surface being drawn. False
    // when the layer cannot here: the caller then fills a surface and blits.
    bool (*blitPicture)(void* context, const void* pixels, int width, int height, int scale,
                        const DisplayRect& dest) = nullptr;
    DisplayRect (*clientRect)(void* context) = nullptr;
    // Makes a font file available (false when it cannot be loaded).
    bool (*addFontFile)(void* context, const std::string& path) = nullptr;
    // Selects the status font: "PCPaint Bold Small" when its file was added,
    // else the layer's fallback, pixelHeight pixels high.
    void (*selectFont)(void* context, int pixelHeight) = nullptr;
    // Draws UTF-8 text with its top-left corner at (x, y), colour 0xRRGGBB,
    // transparent background.
    void (*drawText)(void* context, DisplaySurface* surface, int x, int y, const std::string& text,
                     uint32_t rgb) = nullptr;
};

}  // namespace velnor

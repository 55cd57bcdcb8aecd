// The window's picture drawn straight from a frame is the one the filtered
// surface stretched by Qt gives, pixel for pixel, at whole and fractional
// scales, shaken past the left edge, beside another picture, and shrunk.
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <random>
#include <vector>

#include "platform/qt/display.h"
#include "video/filters.h"

using namespace velnor;

namespace {

struct Geometry {
    int width, height;
    DisplayRect dest;
};

bool samePixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.format() != b.format()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), a.width() * 4) != 0) return false;
    return true;
}

}  // namespace

TEST(DisplayStretch, PictureDrawnFromTheFrameIsTheFilteredSurfaceStretched) {
    const Geometry geometries[] = {
        {320, 288, {0, 0, 320, 288}},     {320, 288, {-5, 0, 315, 288}},  // rumble
        {480, 432, {0, 0, 480, 432}},     {500, 400, {10, 3, 487, 397}},
        {1024, 768, {86, 0, 939, 768}},   {640, 288, {320, 0, 640, 288}},  // second machine
        {100, 90, {0, 0, 100, 90}},       {320, 288, {200, 200, 520, 488}},
        {512, 448, {96, 80, 416, 368}},   {320, 288, {400, 0, 720, 288}},  // all outside
        {160, 144, {0, 0, 160, 144}},     {200, 144, {-3, 0, 157, 144}},  // the picture's own size
        {330, 288, {5, 0, 325, 288}},     {315, 288, {0, 0, 320, 288}},   // twice it, also cut on the right
    };
    std::mt19937 rng(23);
    std::vector<uint32_t> frame(160 * 144);
    // Colour-table pixels: the top byte is 0.
    for (uint32_t& p : frame) p = rng() & 0xF8F8F8;
    for (const int scale : {1, 2, 8}) {
        DisplayWidget widget;
        Display d = widget.display();
        DisplayFormat format;
        ASSERT_TRUE(d.queryFormat(d.context, &format));
        ASSERT_EQ(format.bitsPerPixel, 32);
        DisplaySurface* surface = d.createSurface(d.context, 160 * scale, 144 * scale);
        int pitchBytes = 0;
        uint8_t* pixels = d.lock(d.context, surface, &pitchBytes);
        (scale == 1 ? copyFilter32 : nearestFilter32)(pixels, frame.data(), 160, 144, pitchBytes / 4, scale);
        for (const Geometry& g : geometries) {
            SCOPED_TRACE(::testing::Message() << scale << "x into " << g.width << "x" << g.height << " at "
                                              << g.dest.left << "," << g.dest.top);
            widget.resize(g.width, g.height);
            widget.picture = QImage();
            ASSERT_EQ(d.blit(d.context, surface, g.dest), BlitResult::Shown);
            const QImage byQt = widget.picture.copy();
            widget.picture.fill(Qt::black);
            // Again through the map kept from the first time, onto a picture
            // drawn over since (the same frame is not skipped then), and the
            // same frame once more (on screen already).
            for (int i = 0; i < 3; ++i) {
                if (i == 1) widget.picture.fill(Qt::black);
                ASSERT_TRUE(d.blitPicture(d.context, frame.data(), 160, 144, scale, g.dest));
                EXPECT_TRUE(samePixels(widget.picture, byQt)) << i;
            }
        }
    }
}

TEST(DisplayStretch, SixteenBitPicturesAreLeftToTheSurface) {
    DisplayWidget widget;
    widget.resize(320, 288);
    Display d = widget.display();
    widget.format = QImage::Format_RGB16;
    std::vector<uint16_t> frame(160 * 144);
    EXPECT_FALSE(d.blitPicture(d.context, frame.data(), 160, 144, 2, {0, 0, 320, 288}));
}

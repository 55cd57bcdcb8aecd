/*
 * Checks the picture scaling filters on 16-bit and 32-bit pixels against results worked out
 * beforehand. Each test sends a source picture through run, which presets the whole target to
 * kPad, so skipped pixels and writes into the row padding both become visible. The templates take
 * the pixel type as parameter, and pick turns that type into the matching function of a kFilters
 * row. Several templates reach kFilters by index, so the order of its rows is part of their
 * meaning.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "video/filters.h"

using namespace velnor;

namespace {

constexpr uint32_t kPad = 0xABCDEF12;

// A picture through a filter into a surface `extra` pixels wider than the
// result; the padding is filled with kPad to catch writes past each row.
template <typename T>
struct Filtered {
    // pitch counts pixels, not bytes: at() multiplies it straight into the index of the typed
    // vector.
    int width, height, pitch;
    std::vector<T> pixels;
    T at(int x, int y) const { return pixels[y * pitch + x]; }
};

template <typename T>
Filtered<T> run(FilterFn fn, int scale, const std::vector<T>& src, int w, int h, int extra = 0) {
    Filtered<T> out{w * scale, h * scale, w * scale + extra, {}};
    // For 16-bit pixels the cast keeps only the low half of kPad, 0xEF12, so comparisons against
    // the padding must use the same cast.
    out.pixels.assign(static_cast<size_t>(out.pitch) * out.height, static_cast<T>(kPad));
    fn(out.pixels.data(), src.data(), w, h, out.pitch, scale);
    return out;
}

struct Named {
    FilterFn f16, f32;
    int scale;
};

// Rows are used by number further down: 1 and 2 are nearest at two and eight times, 3 and 4 are
// Scale2x plain and wide, 5 is Scale3x. Add new rows at the end.
const Named kFilters[] = {
    {copyFilter16, copyFilter32, 1},          {nearestFilter16, nearestFilter32, 2},
    {nearestFilter16, nearestFilter32, 8},    {scale2xFilter16, scale2xFilter32, 2},
    {scale2xWideFilter16, scale2xWideFilter32, 2}, {scale3xFilter16, scale3xFilter32, 3},
};

template <typename T>
FilterFn pick(const Named& n) {
    return sizeof(T) == 2 ? n.f16 : n.f32;
}

template <typename T>
void uniformAndPitch() {
    // Without edges in the source, each filter must return the same colour. It differs from kPad
    // at both depths (0x5A5A against 0xEF12), so a skipped pixel fails the first inner loop and an
    // overrun the second.
    const T c = static_cast<T>(0x5A5A5A5A);
    const std::vector<T> src(20 * 6, c);
    for (const Named& n : kFilters) {
        auto out = run<T>(pick<T>(n), n.scale, src, 20, 6, 7);
        for (int y = 0; y < out.height; ++y) {
            for (int x = 0; x < out.width; ++x) ASSERT_EQ(out.at(x, y), c) << n.scale;
            for (int x = out.width; x < out.pitch; ++x) ASSERT_EQ(out.at(x, y), static_cast<T>(kPad));
        }
    }
}

// Black square of `size` at (2, 2) on white, 8 x 8 picture.
template <typename T>
std::vector<T> square(int size) {
    // The picture is fixed at 64 pixels, so size may be 6 at most before the loops leave it.
    std::vector<T> p(64, static_cast<T>(0xFFFFFFFF));
    for (int y = 2; y < 2 + size; ++y)
        for (int x = 2; x < 2 + size; ++x) p[y * 8 + x] = 0;
    return p;
}

template <typename T>
void shapes() {
    const T white = static_cast<T>(0xFFFFFFFF);
    for (FilterFn f : {pick<T>(kFilters[3]), pick<T>(kFilters[4])}) {
        // 2 x 2 square: a 4 x 4 square with its outer corners white.
        auto out = run<T>(f, 2, square<T>(2), 8, 8);
        for (int y = 4; y < 8; ++y)
            for (int x = 4; x < 8; ++x) {
                // Source pixel (2, 2) has equal white neighbours above and to the left and black
                // ones opposite, so Scale2x turns its outer quarter, output (4, 4), white. The
                // other three corners follow by symmetry.
                const bool corner = (x == 4 || x == 7) && (y == 4 || y == 7);
                EXPECT_EQ(out.at(x, y), corner ? white : 0) << x << "," << y;
            }
        EXPECT_EQ(out.at(3, 5), white);
        EXPECT_EQ(out.at(8, 5), white);
        // One pixel: a 2 x 2 block.
        auto dot = run<T>(f, 2, square<T>(1), 8, 8);
        // The count covers the whole output, which has no padding here, so a stray black pixel
        // anywhere changes it.
        int black = 0;
        for (T p : dot.pixels) black += p == 0;
        EXPECT_EQ(black, 4);
        EXPECT_EQ(dot.at(4, 4), 0);
        EXPECT_EQ(dot.at(5, 5), 0);
    }
    // At three times, source pixel (2, 2) covers columns and rows 6 to 8, nine pixels.
    auto dot3 = run<T>(pick<T>(kFilters[5]), 3, square<T>(1), 8, 8);
    int black = 0;
    for (T p : dot3.pixels) black += p == 0;
    EXPECT_EQ(black, 9);
    EXPECT_EQ(dot3.at(6, 6), 0);
    EXPECT_EQ(dot3.at(8, 8), 0);
}

template <typename T>
void wideMatchesPlain() {
    std::mt19937 rng(1234);
    for (int w : {2, 3, 9, 17, 160, 256}) {
        for (int colours : {2, 3, 16}) {
            std::vector<T> src(w * 12);
            // Few colours make equal neighbours common, which is what triggers the Scale2x rule.
            // The odd multiplier keeps the colours distinct after the cut to 16 bits: index 2
            // gives 0x02468ACE, or 0x8ACE.
            for (T& p : src) p = static_cast<T>((rng() % colours) * 0x01234567u);
            auto plain = run<T>(pick<T>(kFilters[3]), 2, src, w, 12, 5);
            auto wide = run<T>(pick<T>(kFilters[4]), 2, src, w, 12, 5);
            ASSERT_EQ(plain.pixels, wide.pixels) << w << " " << colours;
        }
    }
}

// The nearest filter's fixed-scale rows against the plain definition:
// every pixel a scale x scale block, nothing written past a row; widths
// that do and do not fill whole vectors.
template <typename T>
void nearestMatchesDefinition() {
    std::mt19937 rng(99);
    for (int scale : {2, 3, 8}) {
        for (int w : {1, 3, 9, 17, 160}) {
            const int h = 5;
            std::vector<T> src(w * h);
            for (T& p : src) p = static_cast<T>(rng());
            // Rows 1 and 2 hold the same functions and the scale is passed separately, so scale 3
            // can use row 1.
            auto out = run<T>(pick<T>(kFilters[scale == 8 ? 2 : 1]), scale, src, w, h, 5);
            for (int y = 0; y < out.height; ++y) {
                for (int x = 0; x < out.width; ++x)
                    ASSERT_EQ(out.at(x, y), src[(y / scale) * w + x / scale]) << scale << " " << w;
                for (int x = out.width; x < out.pitch; ++x) ASSERT_EQ(out.at(x, y), static_cast<T>(kPad));
            }
        }
    }
}

}  // namespace

TEST(Filters, UniformPictureAndPitch) {
    uniformAndPitch<uint16_t>();
    uniformAndPitch<uint32_t>();
}

TEST(Filters, ScaleShapes) {
    shapes<uint16_t>();
    shapes<uint32_t>();
}

TEST(Filters, WideScale2xMatchesPlain) {
    wideMatchesPlain<uint16_t>();
    wideMatchesPlain<uint32_t>();
}

TEST(Filters, NearestAtEveryScaleRepeatsEachPixel) {
    nearestMatchesDefinition<uint16_t>();
    nearestMatchesDefinition<uint32_t>();
}

TEST(Filters, NearestRepeatsEachPixel) {
    const std::vector<uint32_t> src = {1, 2, 3, 4};  // 2 x 2
    auto out = run<uint32_t>(nearestFilter32, 8, src, 2, 2, 3);
    EXPECT_EQ(out.at(7, 7), 1u);
    EXPECT_EQ(out.at(8, 0), 2u);
    EXPECT_EQ(out.at(0, 8), 3u);
    EXPECT_EQ(out.at(15, 15), 4u);
}

TEST(Filters, ChoiceTable) {
    struct Case {
        int value, scale;
        FilterFn f16;
    };
    // Setting values are not in order of scale: 5 is nearest at eight times, while 3 gives the
    // plain copy, as 0 does.
    const Case cases[] = {{0, 1, copyFilter16}, {1, 2, nearestFilter16}, {5, 8, nearestFilter16},
                          {2, 2, scale2xFilter16}, {4, 3, scale3xFilter16}, {3, 1, copyFilter16}};
    for (const Case& c : cases) {
        EXPECT_EQ(chooseFilter(c.value, 16).fn, c.f16);
        EXPECT_EQ(chooseFilter(c.value, 16).scale, c.scale);
    }
    EXPECT_EQ(chooseFilter(2, 32).fn, scale2xFilter32);
    // The table itself names the plain Scale2x; the wide version replaces it only through
    // effectiveFilter with a true flag.
    EXPECT_EQ(effectiveFilter(scale2xFilter32, true), scale2xWideFilter32);
    EXPECT_EQ(effectiveFilter(scale2xFilter32, false), scale2xFilter32);
}

/*
 * Copies or enlarges a picture by repeating pixels or by the Scale2x and Scale3x rules. The work
 * is in templates on the pixel type, and thin 16- and 32-bit wrappers give them one signature so
 * that they can be passed as a FilterFn. chooseFilter turns a setting into a function and its
 * scale, and effectiveFilter may then swap in a faster equivalent. Pixels are only compared and
 * copied, never blended, so the colour layout does not matter. The destination needs room for
 * width * scale pixels in each of height * scale rows.
 */
#include "video/filters.h"

#include <cstdint>
#include <cstring>

#include "video/scale2x_row.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velnor {

namespace {

// pitch counts pixels, not bytes, because it is added to a T pointer. Pixels between the picture's
// width and the pitch are left alone.
template <typename T>
void copyRows(void* dst, const void* src, int width, int height, int pitch) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int y = 0; y < height; ++y)
        std::memcpy(d + static_cast<ptrdiff_t>(y) * pitch, s + y * width, width * sizeof(T));
}

#if defined(__SSE2__)
// One row with every pixel twice: a vector of pixels interleaved with
// itself gives two vectors of output.
template <typename T>
void repeatRow2(T* out, const T* row, int width) {
    // Eight 16-bit or four 32-bit pixels fit in one vector.
    constexpr int lanes = 16 / sizeof(T);
    int x = 0;
    for (; x + lanes <= width; x += lanes) {
        // Loads and stores are the unaligned kind, as rows may start at any pixel. Four pixels a b
        // c d become a a b b in lo and c c d d in hi.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        __m128i lo, hi;
        if constexpr (sizeof(T) == 2) {
            lo = _mm_unpacklo_epi16(v, v);
            hi = _mm_unpackhi_epi16(v, v);
        } else {
            lo = _mm_unpacklo_epi32(v, v);
            hi = _mm_unpackhi_epi32(v, v);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + lanes), hi);
    }
    // The pixels that do not fill a vector are done singly, so nothing is read or written past the
    // row.
    for (; x < width; ++x) out[2 * x] = out[2 * x + 1] = row[x];
}

// One row with every pixel eight times: each pixel spread over a vector,
// stored once (16 bits) or twice (32 bits).
template <typename T>
void repeatRow8(T* out, const T* row, int width) {
    // Each step writes exactly eight pixels, so even the last one stays within the enlarged row.
    for (int x = 0; x < width; ++x) {
        const __m128i v = sizeof(T) == 2 ? _mm_set1_epi16(static_cast<int16_t>(row[x]))
                                         : _mm_set1_epi32(static_cast<int32_t>(row[x]));
        auto* o = reinterpret_cast<__m128i*>(out + 8 * x);
        _mm_storeu_si128(o, v);
        if constexpr (sizeof(T) == 4) _mm_storeu_si128(o + 1, v);
    }
}
#else
template <typename T>
void repeatRow2(T* out, const T* row, int width) {
    for (int x = 0; x < width; ++x) out[2 * x] = out[2 * x + 1] = row[x];
}

template <typename T>
void repeatRow8(T* out, const T* row, int width) {
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < 8; ++k) out[8 * x + k] = row[x];
}
#endif

// The general form for a scale without its own routine; out simply moves on as pixels are written.
template <typename T>
void repeatRow(T* out, const T* row, int width, int scale) {
    for (int x = 0; x < width; ++x) {
        const T p = row[x];
        for (int k = 0; k < scale; ++k) *out++ = p;
    }
}

// Only the first output row of each block is computed. At scale 2 and pitch 400, source row 3
// starts at pixel 3 * 2 * 400 = 2400 and its copy at 2800.
template <typename T>
void nearest(void* dst, const void* src, int width, int height, int pitch, int scale) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int y = 0; y < height; ++y) {
        T* first = d + static_cast<ptrdiff_t>(y) * scale * pitch;
        const T* row = s + y * width;
        switch (scale) {
            case 2: repeatRow2(first, row, width); break;
            case 8: repeatRow8(first, row, width); break;
            default: repeatRow(first, row, width, scale); break;
        }
        // The other rows of the block repeat the first.
        for (int k = 1; k < scale; ++k)
            std::memcpy(first + static_cast<ptrdiff_t>(k) * pitch, first, width * scale * sizeof(T));
    }
}

template <typename T>
void scale2x(void* dst, const void* src, int width, int height, int pitch) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int y = 0; y < height; ++y) {
        const T* rowE = s + y * width;
        // At the top and bottom the row stands in for its missing neighbour, so no memory outside
        // the picture is read.
        const T* rowB = y > 0 ? rowE - width : rowE;
        const T* rowH = y < height - 1 ? rowE + width : rowE;
        scale2xRow(d + static_cast<ptrdiff_t>(2 * y) * pitch,
                   d + static_cast<ptrdiff_t>(2 * y + 1) * pitch, rowB, rowE, rowH, 0, width,
                   width);
    }
}

template <typename T>
void scale3x(void* dst, const void* src, int width, int height, int pitch) {
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    for (int y = 0; y < height; ++y) {
        const T* r1 = s + y * width;
        const T* r0 = y > 0 ? r1 - width : r1;
        const T* r2 = y < height - 1 ? r1 + width : r1;
        T* d0 = d + static_cast<ptrdiff_t>(3 * y) * pitch;
        T* d1 = d0 + pitch;
        T* d2 = d1 + pitch;
        for (int x = 0; x < width; ++x) {
            // At the left and right edges the pixel is its own neighbour.
            const int l = x > 0 ? x - 1 : x, r = x < width - 1 ? x + 1 : x;
            const T A = r0[l], B = r0[x], C = r0[r];
            const T D = r1[l], E = r1[x], F = r1[r];
            const T G = r2[l], H = r2[x], I = r2[r];
            T* o0 = d0 + 3 * x;
            T* o1 = d1 + 3 * x;
            T* o2 = d2 + 3 * x;
            // An edge is drawn only if the neighbours differ both vertically and horizontally;
            // otherwise the block is plain E. With B = D = 1 and the other pixels 0, only the top
            // left output becomes 1.
            if (B != H && D != F) {
                o0[0] = D == B ? D : E;
                // A middle output needs more than a corner does: the two neighbours must match and
                // the diagonal pixel at the far end must differ from E. In the example above, C =
                // 1 would turn this one to 1 as well.
                o0[1] = (D == B && E != C) || (B == F && E != A) ? B : E;
                o0[2] = B == F ? F : E;
                o1[0] = (D == B && E != G) || (D == H && E != A) ? D : E;
                o1[1] = E;
                o1[2] = (B == F && E != I) || (H == F && E != C) ? F : E;
                o2[0] = D == H ? D : E;
                o2[1] = (D == H && E != I) || (H == F && E != G) ? H : E;
                o2[2] = H == F ? F : E;
            } else {
                o0[0] = o0[1] = o0[2] = E;
                o1[0] = o1[1] = o1[2] = E;
                o2[0] = o2[1] = o2[2] = E;
            }
        }
    }
}

}  // namespace

// The unnamed last parameter is there for the shared signature; the copy and ScaleNx forms have a
// fixed scale.
void copyFilter16(void* d, const void* s, int w, int h, int pitch, int) { copyRows<uint16_t>(d, s, w, h, pitch); }
void copyFilter32(void* d, const void* s, int w, int h, int pitch, int) { copyRows<uint32_t>(d, s, w, h, pitch); }
void nearestFilter16(void* d, const void* s, int w, int h, int pitch, int scale) { nearest<uint16_t>(d, s, w, h, pitch, scale); }
void nearestFilter32(void* d, const void* s, int w, int h, int pitch, int scale) { nearest<uint32_t>(d, s, w, h, pitch, scale); }
void scale2xFilter16(void* d, const void* s, int w, int h, int pitch, int) { scale2x<uint16_t>(d, s, w, h, pitch); }
void scale2xFilter32(void* d, const void* s, int w, int h, int pitch, int) { scale2x<uint32_t>(d, s, w, h, pitch); }
void scale3xFilter16(void* d, const void* s, int w, int h, int pitch, int) { scale3x<uint16_t>(d, s, w, h, pitch); }
void scale3xFilter32(void* d, const void* s, int w, int h, int pitch, int) { scale3x<uint32_t>(d, s, w, h, pitch); }

// Must agree with the scales in chooseFilter, since a caller may size its surface from either.
// Unlisted values, 3 among them, give 1.
int filterScale(int value) {
    switch (value) {
        case 1: case 2: return 2;
        case 4: return 3;
        case 5: return 8;
        default: return 1;
    }
}

// Any depth other than 16 selects the 32-bit form.
FilterChoice chooseFilter(int value, int depth) {
    const bool w16 = depth == 16;
    switch (value) {
        case 1: case 5: return {w16 ? nearestFilter16 : nearestFilter32, filterScale(value)};
        case 2: return {w16 ? scale2xFilter16 : scale2xFilter32, 2};
        case 4: return {w16 ? scale3xFilter16 : scale3xFilter32, 3};
        default: return {w16 ? copyFilter16 : copyFilter32, 1};
    }
}

// Filters are recognised by address, so a new pixel-repeating filter has to be added here. The
// wide Scale2x forms give false, like the plain ones.
bool repeatsPixels(FilterFn fn) {
    return fn == copyFilter16 || fn == copyFilter32 || fn == nearestFilter16 || fn == nearestFilter32;
}

// The replacement has the same scale, so a FilterChoice's scale stays valid. The width is not
// checked here; the wide forms need at least 2.
FilterFn effectiveFilter(FilterFn fn, bool useMmx) {
    if (!useMmx) return fn;
    if (fn == scale2xFilter16) return scale2xWideFilter16;
    if (fn == scale2xFilter32) return scale2xWideFilter32;
    return fn;
}

}  // namespace velnor

// Scale2x with SSE2: a vector of E pixels and its D, F, B, H neighbours are
// compared at once and the four outputs selected with masks; the edge
// pixels of each row go through the plain routine.
#include <cstdint>

#include "video/filters.h"
#include "video/scale2x_row.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velnor {

namespace {

#if defined(__SSE2__)

// Picks bit by bit, so every lane of mask must be all ones or all zeros, as the comparisons
// produce. SSE2 has no blend instruction of its own.
inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The lane size must match the pixel: comparing 32-bit pixels as 16-bit halves could mix halves of
// two colours.
template <int Bytes>
inline __m128i equal(__m128i a, __m128i b) {
    if constexpr (Bytes == 2) return _mm_cmpeq_epi16(a, b);
    else return _mm_cmpeq_epi32(a, b);
}

template <typename T>
void scale2xWide(void* dst, const void* src, int width, int height, int pitch) {
    constexpr int lanes = 16 / sizeof(T);
    T* d = static_cast<T*>(dst);
    const T* s = static_cast<const T*>(src);
    // SSE2 compares integers for equality only; and-not with all ones inverts such a mask into
    // "differs".
    const __m128i ones = _mm_set1_epi32(-1);
    for (int y = 0; y < height; ++y) {
        const T* rowE = s + y * width;
        const T* rowB = y > 0 ? rowE - width : rowE;
        const T* rowH = y < height - 1 ? rowE + width : rowE;
        T* d0 = d + static_cast<ptrdiff_t>(2 * y) * pitch;
        T* d1 = d0 + pitch;
        // Pixel 0 goes alone because loading its left neighbours would start before the row.
        scale2xRow(d0, d1, rowB, rowE, rowH, 0, 1, width);
        // The last pixel read is x + lanes, for F, and must lie inside the row. With 16-bit pixels
        // and width 160, vectors start at 1, 9, up to 145, leaving pixels 153 to 159.
        int x = 1;
        // Vectors need a left and a right neighbour inside the row.
        for (; x + lanes + 1 <= width; x += lanes) {
            auto load = [](const T* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
            // D and F are the same row loaded one pixel earlier and later, so each lane lines up
            // with its own left and right neighbour.
            const __m128i E = load(rowE + x), D = load(rowE + x - 1), F = load(rowE + x + 1);
            const __m128i B = load(rowB + x), H = load(rowH + x);
            // All ones where B differs from H and D differs from F; elsewhere the four outputs
            // stay E.
            const __m128i cond = _mm_andnot_si128(
                _mm_or_si128(equal<sizeof(T)>(B, H), equal<sizeof(T)>(D, F)), ones);
            // e0 and e1 are the left and right pixels of the upper output row, e2 and e3 those of
            // the lower.
            const __m128i e0 = select(_mm_and_si128(cond, equal<sizeof(T)>(D, B)), D, E);
            const __m128i e1 = select(_mm_and_si128(cond, equal<sizeof(T)>(B, F)), F, E);
            const __m128i e2 = select(_mm_and_si128(cond, equal<sizeof(T)>(D, H)), D, E);
            const __m128i e3 = select(_mm_and_si128(cond, equal<sizeof(T)>(H, F)), F, E);
            __m128i* o0 = reinterpret_cast<__m128i*>(d0 + 2 * x);
            __m128i* o1 = reinterpret_cast<__m128i*>(d1 + 2 * x);
            if constexpr (sizeof(T) == 2) {
                // Interleaving puts each left output next to its right one: l0 r0 l1 r1 and so on.
                _mm_storeu_si128(o0, _mm_unpacklo_epi16(e0, e1));
                _mm_storeu_si128(o0 + 1, _mm_unpackhi_epi16(e0, e1));
                _mm_storeu_si128(o1, _mm_unpacklo_epi16(e2, e3));
                _mm_storeu_si128(o1 + 1, _mm_unpackhi_epi16(e2, e3));
            } else {
                _mm_storeu_si128(o0, _mm_unpacklo_epi32(e0, e1));
                _mm_storeu_si128(o0 + 1, _mm_unpackhi_epi32(e0, e1));
                _mm_storeu_si128(o1, _mm_unpacklo_epi32(e2, e3));
                _mm_storeu_si128(o1 + 1, _mm_unpackhi_epi32(e2, e3));
            }
        }
        // At least the last pixel always remains, as it has no right neighbour. In a row too short
        // for a vector, x is still 1 and everything after pixel 0 is done here.
        scale2xRow(d0, d1, rowB, rowE, rowH, x, width, width);
    }
}

#endif

}  // namespace

#if defined(__SSE2__)
// The scale argument is ignored, as the output is always twice the size.
void scale2xWideFilter16(void* d, const void* s, int w, int h, int pitch, int) {
    scale2xWide<uint16_t>(d, s, w, h, pitch);
}
void scale2xWideFilter32(void* d, const void* s, int w, int h, int pitch, int) {
    scale2xWide<uint32_t>(d, s, w, h, pitch);
}
#else
// Without SSE2 the wide form is the plain one.
void scale2xWideFilter16(void* d, const void* s, int w, int h, int pitch, int scale) {
    scale2xFilter16(d, s, w, h, pitch, scale);
}
void scale2xWideFilter32(void* d, const void* s, int w, int h, int pitch, int scale) {
    scale2xFilter32(d, s, w, h, pitch, scale);
}
#endif

}  // namespace velnor

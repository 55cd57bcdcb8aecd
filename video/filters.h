// Scaling filters from a picture (row-major, no gaps) into surface memory
// whose rows are `pitch` pixels apart. Each exists for 16- and 32-bit pixels.
#pragma once

#include "records/screen_state.h"

namespace velnor {

void copyFilter16(void* dst, const void* src, int width, int height, int pitch, int scale);
void copyFilter32(void* dst, const void* src, int width, int height, int pitch, int scale);
void nearestFilter16(void* dst, const void* src, int width, int height, int pitch, int scale);
void nearestFilter32(void* dst, const void* src, int width, int height, int pitch, int scale);
void scale2xFilter16(void* dst, const void* src, int width, int height, int pitch, int scale);
void scale2xFilter32(void* dst, const void* src, int width, int height, int pitch, int scale);
void scale3xFilter16(void* dst, const void* src, int width, int height, int pitch, int scale);
void scale3xFilter32(void* dst, const void* src, int width, int height, int pitch, int scale);

// Scale2x many pixels at a time ("Use MMX"); the same picture as the plain
// form. Width at least 2.
void scale2xWideFilter16(void* dst, const void* src, int width, int height, int pitch, int scale);
void scale2xWideFilter32(void* dst, const void* src, int width, int height, int pitch, int scale);

// The filter and its scale for a videoFilter / borderFilter value
// (0 copy, 1 nearest 2x, 5 nearest 8x, 2 Scale2x, 4 Scale3x; others copy).
struct FilterChoice {
    FilterFn fn;
    int scale;
};
FilterChoice chooseFilter(int value, int pixelDepth);
int filterScale(int value);

// True for the filters whose picture is every pixel repeated scale x scale
// times (copy and nearest).
bool repeatsPixels(FilterFn fn);

// The filter actually run: the wide Scale2x while filterUseMmx is on.
FilterFn effectiveFilter(FilterFn fn, bool useMmx);

}  // namespace velnor

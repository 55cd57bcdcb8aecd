// The inner loops of the sample runs: a square tone and the mixer over a
// stretch in which nothing but the phase moves. Each comes twice, as SSE2
// (the baseline of x86-64) and as a plain loop; both give the same bytes,
// and the plain one is what a build without SSE2 uses.
#pragma once

#include <cstdint>

namespace velnor {

constexpr uint32_t kPhaseMask = 0x1FFFFFFF;

// `count` samples of a square: the phase moves by `step` before each one
// (wrapping at 2^29); a phase below `high` gives +volume, the rest
// -volume. Returns the phase after the last sample. `volume` is 0..15.
uint32_t squareTonePlain(int8_t* out, int count, uint32_t phase, uint32_t step, uint32_t high,
                         int volume);
uint32_t squareToneVector(int8_t* out, int count, uint32_t phase, uint32_t step, uint32_t high,
                          int volume);

// The 32 levels of the wave RAM's 16 bytes (high nibble first) at an
// output level: 0 silent, 1-3 twice the nibble - 8 shifted right by
// level - 1 (rounded down); any other level gives the nibble - 8.
void waveLevelsPlain(const uint8_t ram[16], int outputLevel, int8_t levels[32]);
void waveLevelsVector(const uint8_t ram[16], int outputLevel, int8_t levels[32]);

// One side of the mixer: which channels it hears (channel 1 in bit 0) and
// what their sum is multiplied by (the side's volume x 60 x the sound
// volume, at most 32767). The sides go out left, right, left, ...,
// each saturated to 16 bits.
struct MixSide {
    int routing;
    int factor;
};
void mixRunPlain(const int8_t* const channels[4], int16_t* out, int count, MixSide left, MixSide right);
void mixRunVector(const int8_t* const channels[4], int16_t* out, int count, MixSide left, MixSide right);

// One step of the lowpass (level 1 or 2) over a side's five last values,
// newest first (h[0]); the history keeps the unfiltered values.
int lowpassFiltered(int16_t h[5], int value, int level);

// The mixer with the lowpass on (level 1 or 2): each side's value (its sum
// times `factor`, the side's volume x 60) goes into its history, newest
// first, as the 16-bit value it keeps; the filtered value, times `volume`
// (0..4), goes out saturated. The histories move on over the run.
struct LowpassSide {
    int routing;
    int factor;  // 0..420
    int16_t* history;
};
void mixRunLowpassPlain(const int8_t* const channels[4], int16_t* out, int count, LowpassSide left,
                        LowpassSide right, int level, int volume);
void mixRunLowpassVector(const int8_t* const channels[4], int16_t* out, int count, LowpassSide left,
                         LowpassSide right, int level, int volume);

}  // namespace velnor

// The sample runs' inner loops, plain and in SSE2.
#include "sound/runs.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace velnor {

uint32_t squareTonePlain(int8_t* out, int count, uint32_t phase, uint32_t step, uint32_t high,
                         int volume) {
    for (int i = 0; i < count; ++i) {
        phase = (phase + step) & kPhaseMask;
        out[i] = static_cast<int8_t>(phase < high ? volume : -volume);
    }
    return phase;
}

void waveLevelsPlain(const uint8_t ram[16], int outputLevel, int8_t levels[32]) {
    for (int e = 0; e < 32; ++e) {
        int s = ((e & 1) ? ram[e >> 1] & 0xF : ram[e >> 1] >> 4) - 8;
        if (outputLevel == 0) s = 0;
        else if (static_cast<unsigned>(outputLevel - 1) < 3u) s = (s * 2) >> (outputLevel - 1);
        levels[e] = static_cast<int8_t>(s);
    }
}

void mixRunPlain(const int8_t* const channels[4], int16_t* out, int count, MixSide left, MixSide right) {
    for (int i = 0; i < count; ++i) {
        int sumLeft = 0, sumRight = 0;
        for (int n = 0; n < 4; ++n) {
            sumLeft += channels[n][i] * (left.routing >> n & 1);
            sumRight += channels[n][i] * (right.routing >> n & 1);
        }
        out[2 * i] = static_cast<int16_t>(std::clamp(sumLeft * left.factor, -32768, 32767));
        out[2 * i + 1] = static_cast<int16_t>(std::clamp(sumRight * right.factor, -32768, 32767));
    }
}

int lowpassFiltered(int16_t h[5], int value, int level) {
    h[4] = h[3];
    h[3] = h[2];
    h[2] = h[1];
    h[1] = h[0];
    h[0] = static_cast<int16_t>(value);
    if (level == 2) return (h[4] + h[3] + 2 * h[2] + h[1] + h[0]) / 6;
    return (h[4] + 2 * h[3] + 8 * h[2] + 2 * h[1] + h[0]) / 14;
}

namespace {

int heardSum(const int8_t* const channels[4], int i, int routing) {
    int sum = 0;
    for (int n = 0; n < 4; ++n) sum += channels[n][i] * (routing >> n & 1);
    return sum;
}

}  // namespace

void mixRunLowpassPlain(const int8_t* const channels[4], int16_t* out, int count, LowpassSide left,
                        LowpassSide right, int level, int volume) {
    for (int i = 0; i < count; ++i) {
        const int l = lowpassFiltered(left.history, heardSum(channels, i, left.routing) * left.factor, level);
        const int r = lowpassFiltered(right.history, heardSum(channels, i, right.routing) * right.factor, level);
        out[2 * i] = static_cast<int16_t>(std::clamp(l * volume, -32768, 32767));
        out[2 * i + 1] = static_cast<int16_t>(std::clamp(r * volume, -32768, 32767));
    }
}

#ifdef __SSE2__

// Sixteen samples a turn: four lanes of phases, each lane `step` x 4 ahead
// of the last turn's. The phases stay below 2^29, so the signed compare
// orders them as the plain loop does.
uint32_t squareToneVector(int8_t* out, int count, uint32_t phase, uint32_t step, uint32_t high,
                          int volume) {
    const int whole = count & ~15;
    if (whole > 0) {
        const __m128i mask = _mm_set1_epi32(static_cast<int>(kPhaseMask));
        const __m128i highs = _mm_set1_epi32(static_cast<int>(high));
        const __m128i twice = _mm_set1_epi32(2 * volume);
        const __m128i low = _mm_set1_epi32(volume);
        const __m128i ahead = _mm_set1_epi32(static_cast<int>(4 * step));
        __m128i p = _mm_setr_epi32(static_cast<int>(phase + step), static_cast<int>(phase + 2 * step),
                                   static_cast<int>(phase + 3 * step), static_cast<int>(phase + 4 * step));
        auto four = [&]() {
            const __m128i below = _mm_cmpgt_epi32(highs, _mm_and_si128(p, mask));
            p = _mm_add_epi32(p, ahead);
            return _mm_sub_epi32(_mm_and_si128(below, twice), low);  // +volume or -volume
        };
        for (int i = 0; i < whole; i += 16) {
            const __m128i a = four(), b = four(), c = four(), d = four();
            const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
        }
        phase = (phase + static_cast<uint32_t>(whole) * step) & kPhaseMask;
    }
    return squareTonePlain(out + whole, count - whole, phase, step, high, volume);
}

// The nibbles in order as bytes, then each level in closed form: 2n - 16,
// n - 8, and (n - 8) / 2 rounded down = (n >> 1) - 4 (n is 0..15).
void waveLevelsVector(const uint8_t ram[16], int outputLevel, int8_t levels[32]) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ram));
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4), low = _mm_and_si128(bytes, low4);
    __m128i n[2] = {_mm_unpacklo_epi8(high, low), _mm_unpackhi_epi8(high, low)};
    for (__m128i& v : n) {
        switch (outputLevel) {
        case 0: v = _mm_setzero_si128(); break;
        case 1: v = _mm_sub_epi8(_mm_add_epi8(v, v), _mm_set1_epi8(16)); break;
        case 3: v = _mm_sub_epi8(_mm_and_si128(_mm_srli_epi16(v, 1), _mm_set1_epi8(0x7F)), _mm_set1_epi8(4)); break;
        default: v = _mm_sub_epi8(v, _mm_set1_epi8(8)); break;
        }
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels), n[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(levels + 16), n[1]);
}

namespace {

// Sixteen bytes of one channel as two vectors of eight 16-bit values.
inline void widen(const int8_t* p, __m128i& low, __m128i& high) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    low = _mm_srai_epi16(_mm_unpacklo_epi8(bytes, bytes), 8);
    high = _mm_srai_epi16(_mm_unpackhi_epi8(bytes, bytes), 8);
}

// All ones in each 16-bit lane when channel n is heard.
inline __m128i heard(int routing, int n) { return _mm_set1_epi16(static_cast<short>(-(routing >> n & 1))); }

// Eight sums times the factor, saturated: the products are built in 32
// bits from their low and high halves, and the pack saturates as the clamp.
inline __m128i scaled(__m128i sum, __m128i factor) {
    const __m128i lo = _mm_mullo_epi16(sum, factor), hi = _mm_mulhi_epi16(sum, factor);
    return _mm_packs_epi32(_mm_unpacklo_epi16(lo, hi), _mm_unpackhi_epi16(lo, hi));
}

// Adds channel n's sixteen samples to the sums of the sides that hear it.
// How the sides hear the channels: each its own, both the same ones, or
// both all four (as most games leave NR51).
enum class Routing { PerSide, Same, All };

struct SideSums {
    __m128i low = _mm_setzero_si128(), high = _mm_setzero_si128();
    void add(__m128i low16, __m128i high16) {
        low = _mm_add_epi16(low, low16);
        high = _mm_add_epi16(high, high16);
    }
    void add(__m128i low16, __m128i high16, __m128i heard) {
        add(_mm_and_si128(low16, heard), _mm_and_si128(high16, heard));
    }
};

inline void storeSides(int16_t* out, __m128i left, __m128i right) {
    auto* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o, _mm_unpacklo_epi16(left, right));
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(left, right));
}

// Sixteen samples a turn; one sum serves both sides when they hear the
// same channels, one product when their factors are the same too.
template <Routing R, bool SameFactor>
void mixWhole(const int8_t* const channels[4], int16_t* out, int whole, MixSide left, MixSide right) {
    const __m128i leftFactor = _mm_set1_epi16(static_cast<short>(left.factor));
    const __m128i rightFactor = _mm_set1_epi16(static_cast<short>(right.factor));
    const __m128i l0 = heard(left.routing, 0), l1 = heard(left.routing, 1), l2 = heard(left.routing, 2),
                  l3 = heard(left.routing, 3);
    const __m128i r0 = heard(right.routing, 0), r1 = heard(right.routing, 1),
                  r2 = heard(right.routing, 2), r3 = heard(right.routing, 3);
    for (int i = 0; i < whole; i += 16) {
        SideSums sumLeft, sumRight;
        auto add = [&](const int8_t* p, __m128i heardLeft, __m128i heardRight) {
            __m128i low, high;
            widen(p + i, low, high);
            if (R == Routing::All) {
                sumLeft.add(low, high);
                return;
            }
            sumLeft.add(low, high, heardLeft);
            if (R == Routing::PerSide) sumRight.add(low, high, heardRight);
        };
        add(channels[0], l0, r0);
        add(channels[1], l1, r1);
        add(channels[2], l2, r2);
        add(channels[3], l3, r3);
        if (R != Routing::PerSide) sumRight = sumLeft;
        for (int h = 0; h < 2; ++h) {
            const __m128i l = scaled(h ? sumLeft.high : sumLeft.low, leftFactor);
            const __m128i r = SameFactor ? l : scaled(h ? sumRight.high : sumRight.low, rightFactor);
            storeSides(out + 2 * i + 16 * h, l, r);
        }
    }
}

template <Routing R>
void mixWholeWith(const int8_t* const channels[4], int16_t* out, int whole, MixSide left, MixSide right) {
    if (left.factor == right.factor) mixWhole<R, true>(channels, out, whole, left, right);
    else mixWhole<R, false>(channels, out, whole, left, right);
}

}  // namespace

// The sums are 16 bits wide: four samples of -128..127 never overflow.
void mixRunVector(const int8_t* const channels[4], int16_t* out, int count, MixSide left, MixSide right) {
    const int whole = count & ~15;
    const int l = left.routing & 0xF, r = right.routing & 0xF;
    if (l == 0xF && r == 0xF) mixWholeWith<Routing::All>(channels, out, whole, left, right);
    else if (l == r) mixWholeWith<Routing::Same>(channels, out, whole, left, right);
    else mixWhole<Routing::PerSide, false>(channels, out, whole, left, right);
    const int rest = count - whole;
    if (rest == 0) return;
    // The last few samples through one more turn on copies.
    int8_t copies[4][16] = {};
    for (int n = 0; n < 4; ++n) std::memcpy(copies[n], channels[n] + whole, static_cast<size_t>(rest));
    const int8_t* const last[4] = {copies[0], copies[1], copies[2], copies[3]};
    int16_t mixed[32];
    mixRunVector(last, mixed, 16, left, right);
    std::memcpy(out + 2 * whole, mixed, sizeof(int16_t) * 2 * static_cast<size_t>(rest));
}

namespace {

// Up to this many samples of a run go through the lowpass at once.
constexpr int kLowpassChunk = 256;

// A side's values before the filter, as the history keeps them (the low
// 16 bits of sum x factor), into x[0..count).
void sideValues(const int8_t* const channels[4], int count, int routing, int factor, int16_t* x) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(factor));
    const __m128i h0 = heard(routing, 0), h1 = heard(routing, 1), h2 = heard(routing, 2), h3 = heard(routing, 3);
    const int whole = count & ~15;
    for (int i = 0; i < whole; i += 16) {
        SideSums sum;
        auto add = [&](const int8_t* p, __m128i heardHere) {
            __m128i low, high;
            widen(p + i, low, high);
            sum.add(low, high, heardHere);
        };
        add(channels[0], h0);
        add(channels[1], h1);
        add(channels[2], h2);
        add(channels[3], h3);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i), _mm_mullo_epi16(sum.low, f));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(x + i + 8), _mm_mullo_epi16(sum.high, f));
    }
    for (int i = whole; i < count; ++i) x[i] = static_cast<int16_t>(heardSum(channels, i, routing) * factor);
}

inline __m128i widenLow(__m128i v) { return _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16); }
inline __m128i widenHigh(__m128i v) { return _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16); }

// Four weighted sums divided by 6 or 14, rounded toward zero. The sums
// stay below 2^19, so a float holds them exactly, and a quotient is never
// nearer than 1/14 to an integer it is not, far beyond a float's error:
// the truncated float quotient is the integer one.
inline __m128i divided(__m128i sum, __m128 divisor) {
    return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), divisor));
}

template <int Level>
inline __m128i weighted(__m128i v0, __m128i v1, __m128i v2, __m128i v3, __m128i v4) {
    if (Level == 2) return _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(v0, v1), _mm_slli_epi32(v2, 1)), _mm_add_epi32(v3, v4));
    return _mm_add_epi32(_mm_add_epi32(_mm_add_epi32(v0, _mm_slli_epi32(v1, 1)), _mm_slli_epi32(v2, 3)),
                         _mm_add_epi32(_mm_slli_epi32(v3, 1), v4));
}

// One side over up to kLowpassChunk samples: its values after the four of
// the history (oldest first), the filter over each window of five, the
// history taken from the last five.
template <int Level>
void lowpassSide(const int8_t* const channels[4], int count, LowpassSide side, int volume, int16_t* y) {
    alignas(16) int16_t b[4 + kLowpassChunk + 8] = {};
    b[0] = side.history[3];
    b[1] = side.history[2];
    b[2] = side.history[1];
    b[3] = side.history[0];
    sideValues(channels, count, side.routing, side.factor, b + 4);
    const __m128 divisor = _mm_set1_ps(Level == 2 ? 6.0f : 14.0f);
    const __m128i v = _mm_set1_epi16(static_cast<short>(volume));
    for (int i = 0; i < count; i += 8) {
        __m128i w[5];
        for (int k = 0; k < 5; ++k) w[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + k));
        const __m128i low = divided(weighted<Level>(widenLow(w[0]), widenLow(w[1]), widenLow(w[2]), widenLow(w[3]), widenLow(w[4])), divisor);
        const __m128i high = divided(weighted<Level>(widenHigh(w[0]), widenHigh(w[1]), widenHigh(w[2]), widenHigh(w[3]), widenHigh(w[4])), divisor);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + i), scaled(_mm_packs_epi32(low, high), v));
    }
    for (int k = 0; k < 5; ++k) side.history[k] = b[count + 3 - k];
}

template <int Level>
void mixRunLowpassLevel(const int8_t* const channels[4], int16_t* out, int count, LowpassSide left,
                        LowpassSide right, int volume) {
    for (int start = 0; start < count; start += kLowpassChunk) {
        const int n = std::min(count - start, kLowpassChunk);
        const int8_t* const chunk[4] = {channels[0] + start, channels[1] + start, channels[2] + start,
                                       channels[3] + start};
        alignas(16) int16_t l[kLowpassChunk + 8], r[kLowpassChunk + 8];
        lowpassSide<Level>(chunk, n, left, volume, l);
        lowpassSide<Level>(chunk, n, right, volume, r);
        int16_t* o = out + 2 * start;
        const int whole = n & ~7;
        for (int i = 0; i < whole; i += 8) {
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(l + i));
            const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(r + i));
            storeSides(o + 2 * i, a, c);
        }
        for (int i = whole; i < n; ++i) {
            o[2 * i] = l[i];
            o[2 * i + 1] = r[i];
        }
    }
}

}  // namespace

void mixRunLowpassVector(const int8_t* const channels[4], int16_t* out, int count, LowpassSide left,
                         LowpassSide right, int level, int volume) {
    if (level == 2) mixRunLowpassLevel<2>(channels, out, count, left, right, volume);
    else mixRunLowpassLevel<1>(channels, out, count, left, right, volume);
}

#else

void mixRunLowpassVector(const int8_t* const channels[4], int16_t* out, int count, LowpassSide left,
                         LowpassSide right, int level, int volume) {
    mixRunLowpassPlain(channels, out, count, left, right, level, volume);
}

void waveLevelsVector(const uint8_t ram[16], int outputLevel, int8_t levels[32]) {
    waveLevelsPlain(ram, outputLevel, levels);
}

uint32_t squareToneVector(int8_t* out, int count, uint32_t phase, uint32_t step, uint32_t high,
                          int volume) {
    return squareTonePlain(out, count, phase, step, high, volume);
}

void mixRunVector(const int8_t* const channels[4], int16_t* out, int count, MixSide left, MixSide right) {
    mixRunPlain(channels, out, count, left, right);
}

#endif

}  // namespace velnor

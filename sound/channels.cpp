// The four generators, one output sample per call. A square or wave period
// is 2^29 phase units; the top five phase bits pick the duty entry or the
// wave nibble.
#include <algorithm>
#include <cstring>

#include "records/io_register.h"
#include "records/machine.h"
#include "sound/runs.h"
#include "sound/sound.h"

namespace velnor {

namespace {

// Length: a disabled length keeps counting into negative values, which
// still count as time left; it ends the channel only when enabled.
template <class Channel>
[[gnu::always_inline]] inline void stepLength(Machine& m, Channel& c, uint8_t statusBit) {
    if (c.length == 0) return;
    c.length -= 1;
    if (c.length < 1 && c.lengthEnabled) {
        m.memory[NR52] &= static_cast<uint8_t>(~statusBit);
        c.on = 0;
    }
}

template <class Channel>
[[gnu::always_inline]] inline void stepEnvelope(Channel& c) {
    if (c.envelopeCountdown == 0) return;
    c.envelopeCountdown -= 1;
    if (c.envelopeCountdown >= 1) return;
    if (!c.envelopeUp && c.volume != 0) c.volume -= 1;
    if (c.envelopeUp && c.volume < 15) c.volume += 1;
    c.envelopeCountdown += c.envelopePeriod;
}

// The sweep reads the frequency back from NR13/NR14 and writes the new one
// there, so a game sees its own sweep; the step divides by 2048 - x here.
// The record goes in and out by value: a run's copy of it then never has
// its address taken, and stays in registers.
[[gnu::noinline]] SquareChannel sweepDue(Machine& m, SquareChannel c) {
    uint8_t* mem = m.memory;
    int f = mem[NR13] | (mem[NR14] & 7) << 8;
    int next = f;
    if (c.sweepShift == 0) {
        c.on = 0;
    } else {
        int delta = f / (1 << c.sweepShift);
        next = c.sweepDown ? f - delta : f + delta;
        if (next == f) next = 0;
    }
    if (next < 0) {
        c.sweepCountdown += c.sweepPeriod;
    } else if (next > 0x7FF) {
        c.sweepCountdown = 0;
        c.on = 0;
        mem[NR52] &= ~1;
    } else {
        c.sweepCountdown += c.sweepPeriod;
        c.step = 0x60000000 / (2048 - next);
        mem[NR13] = static_cast<uint8_t>(next);
        mem[NR14] = static_cast<uint8_t>((mem[NR14] & ~7) | next >> 8);
    }
    return c;
}

// The countdown inline, its end out of line: a run of samples then keeps the
// channel in registers.
[[gnu::always_inline]] inline void stepSweep(Machine& m, SquareChannel& c) {
    if (c.sweepCountdown == 0) return;
    c.sweepCountdown -= 1;
    if (c.sweepCountdown >= 1) return;
    c = sweepDue(m, c);
}

[[gnu::always_inline]] inline int8_t squareSample(SquareChannel& c) {
    if (!c.on || (c.length == 0 && c.lengthEnabled)) return 0;
    c.phase = (c.phase + static_cast<uint32_t>(c.step)) & kPhaseMask;
    return static_cast<int8_t>(dutyTables[c.duty][c.phase >> 24] * c.volume);
}


// Each generator's sample: the channel record and the slot for its sample
// are given, so that a run of samples can work on a copy in locals.
[[gnu::always_inline]] inline void square1Sample(Machine& m, SquareChannel& c, int8_t& out) {
    out = squareSample(c);
    if (!c.on) return;
    stepLength(m, c, 1);
    stepEnvelope(c);
    stepSweep(m, c);
}

[[gnu::always_inline]] inline void square2Sample(Machine& m, SquareChannel& c, int8_t& out) {
    out = squareSample(c);
    if (!c.on) return;
    stepLength(m, c, 2);
    stepEnvelope(c);
}

// A silent wave channel holds its last level instead of returning to 0.
[[gnu::always_inline]] inline void waveSample(Machine& m, WaveChannel& c, int8_t& out) {
    int s = c.lastSample;
    if (c.on && (c.length != 0 || !c.lengthEnabled)) {
        c.phase = (c.phase + static_cast<uint32_t>(c.step)) & kPhaseMask;
        uint8_t b = m.memory[WAVE_RAM + (c.phase >> 25)];
        int nibble = (c.phase & 0x1000000) ? b & 0xF : b >> 4;
        s = nibble - 8;
        // Output levels 1-3 are 2x, 1x and 1/2x (rounded down): twice the
        // value shifted right by level - 1. Level 0 is silent.
        const int level = c.outputLevel;
        if (level == 0) s = 0;
        else if (static_cast<unsigned>(level - 1) < 3u) s = (s * 2) >> (level - 1);
        c.lastSample = s;
    }
    out = static_cast<int8_t>(s);
    if (c.on) stepLength(m, c, 4);
}


// `clocks` clocks of the shift register at once. Within `width` - 1 clocks
// of a register `width` bits wide, bits 0 and 1 still hold bits of the
// starting value, so a chunk of feedback bits is one xor, and they enter
// the top in order. Bits above the top (a 7-bit trigger loads 0x7FFF, and
// the width can change without a trigger) shift down and merge with the
// feedback exactly as clock by clock.
int clockShiftRegister(int lfsr, int narrow, int clocks) {
    const int width = narrow ? 7 : 15;
    while (clocks > 0) {
        const int k = clocks < width - 1 ? clocks : width - 1;
        const int feedback = (lfsr ^ (lfsr >> 1)) & ((1 << k) - 1);
        lfsr = (lfsr >> k) | (feedback << (width - k));
        clocks -= k;
    }
    return lfsr;
}


// The accumulator wraps at 0x200000; each wrap clocks the shift register.
[[gnu::always_inline]] inline void noiseSample(Machine& m, NoiseChannel& c, int8_t& out) {
    int8_t sample = 0;
    if (c.shiftClock < 13 && c.on && !(c.length == 0 && c.lengthEnabled)) {
        c.accumulator += c.step;
        if (c.accumulator > 0x1FFFFF) c.lfsr = clockShiftRegister(c.lfsr, c.narrow, c.accumulator >> 21);
        c.accumulator &= 0x1FFFFF;
        sample = static_cast<int8_t>((c.lfsr & 1 ? 1 : -1) * c.volume);
    }
    out = sample;
    if (!c.on) return;
    stepLength(m, c, 8);
    stepEnvelope(c);
}

// The sample at channelSamplePos, in the channel's own record.
template <int N, class Channel, class Sample>
[[gnu::always_inline]] inline void sampleAtPos(Machine& m, Channel& c, Sample sample) {
    sample(m, c, m.sound.channelSamples[N][m.sound.channelSamplePos]);
}

[[gnu::always_inline]] inline void square1Step(Machine& m) { sampleAtPos<0>(m, m.sound.square1, square1Sample); }
[[gnu::always_inline]] inline void square2Step(Machine& m) { sampleAtPos<1>(m, m.sound.square2, square2Sample); }
[[gnu::always_inline]] inline void waveStep(Machine& m) { sampleAtPos<2>(m, m.sound.wave, waveSample); }
[[gnu::always_inline]] inline void noiseStep(Machine& m) { sampleAtPos<3>(m, m.sound.noise, noiseSample); }

// A run of one generator cuts at every sample on which a counter ends
// (length, envelope, sweep): those, and any channel in a state the quiet
// stretches do not cover, take the sample-by-sample step above; the
// stretches between them move only the phase (and the noise's shift
// register) and count the counters down at once.

// Samples from here on whose counter step ends nothing: a running counter
// stays at 1 or above. 0 for a counter below 0 (a state only a loaded
// state can hold): those go sample by sample.
[[gnu::always_inline]] inline int quietFor(int counter, int limit) {
    if (counter < 0) return 0;
    return counter > 0 && counter - 1 < limit ? counter - 1 : limit;
}

[[gnu::always_inline]] inline int countDown(int counter, int samples) {
    return counter > 0 ? counter - samples : counter;
}

// A length of 0 with the length on is silent but still steps the
// envelope: sample by sample.
template <class Channel>
[[gnu::always_inline]] inline int quietLength(const Channel& c, int limit) {
    if (c.length == 0 && c.lengthEnabled) return 0;
    return quietFor(c.length, limit);
}

// The phase from which each duty table gives -1.
constexpr uint32_t kDutyHigh[4] = {4u << 24, 8u << 24, 16u << 24, 24u << 24};

template <bool Sweep>
[[gnu::always_inline]] inline int squareQuiet(const SquareChannel& c, int limit) {
    if (static_cast<unsigned>(c.volume) > 15u || static_cast<unsigned>(c.duty) > 3u) return 0;
    int q = quietLength(c, limit);
    q = quietFor(c.envelopeCountdown, q);
    if (Sweep) q = quietFor(c.sweepCountdown, q);
    return q;
}

// A slow square (64 samples or more a period, so 8 or more on its shortest
// half): each half's samples filled at once, counted by one division as
// the phase cannot wrap inside a half.
uint32_t squareFill(int8_t* out, int q, uint32_t phase, uint32_t step, uint32_t high, int volume) {
    const uint32_t advance = step & kPhaseMask;
    int k = 0;
    while (k < q) {
        const uint32_t next = (phase + step) & kPhaseMask;
        const bool up = next < high;
        uint32_t n = static_cast<uint32_t>(q - k);
        if (advance != 0) n = std::min(n, ((up ? high : kPhaseMask + 1) - 1 - next) / advance + 1);
        std::memset(out + k, static_cast<int8_t>(up ? volume : -volume), n);
        phase = next + (n - 1) * advance;
        k += static_cast<int>(n);
    }
    return phase;
}

template <bool Sweep>
[[gnu::always_inline]] inline void squareQuietRun(SquareChannel& c, int8_t* out, int q) {
    const uint32_t step = static_cast<uint32_t>(c.step);
    if (c.volume == 0) {
        std::memset(out, 0, static_cast<size_t>(q));
        c.phase = (c.phase + static_cast<uint32_t>(q) * step) & kPhaseMask;
    } else if ((step & kPhaseMask) < (1u << 23)) {
        c.phase = squareFill(out, q, c.phase, step, kDutyHigh[c.duty], c.volume);
    } else {
        c.phase = squareToneVector(out, q, c.phase, step, kDutyHigh[c.duty], c.volume);
    }
    c.length = countDown(c.length, q);
    c.envelopeCountdown = countDown(c.envelopeCountdown, q);
    if (Sweep) c.sweepCountdown = countDown(c.sweepCountdown, q);
}

// Channel 1 (with its sweep) or channel 2.
template <bool Sweep>
void squareRun(Machine& m, SquareChannel& record, int8_t* out, int count) {
    if (!record.on) {
        std::memset(out, 0, static_cast<size_t>(count));
        return;
    }
    SquareChannel c = record;
    int i = 0;
    while (i < count) {
        if (!c.on) {
            std::memset(out + i, 0, static_cast<size_t>(count - i));
            break;
        }
        const int q = squareQuiet<Sweep>(c, count - i);
        if (q > 0) {
            squareQuietRun<Sweep>(c, out + i, q);
            i += q;
            if (i == count) break;
        }
        if constexpr (Sweep) square1Sample(m, c, out[i++]);
        else square2Sample(m, c, out[i++]);
    }
    record = c;
}

// `q` samples of phase + table. A slow wave, 8 samples or more on each of
// its 32 levels, fills the samples of each level at once: within one level
// the phase cannot wrap, so it moves by the step taken below 2^29.
uint32_t waveStretch(int8_t* out, int q, uint32_t phase, uint32_t step, const int8_t levels[32]) {
    const uint32_t advance = step & kPhaseMask;
    if (advance >= (1u << 21)) {
        for (int k = 0; k < q; ++k) {
            phase = (phase + step) & kPhaseMask;
            out[k] = levels[phase >> 24];
        }
        return phase;
    }
    int k = 0;
    while (k < q) {
        const uint32_t next = (phase + step) & kPhaseMask;
        const uint32_t entry = next >> 24;
        uint32_t n = static_cast<uint32_t>(q - k);
        if (advance != 0) n = std::min(n, (((entry + 1) << 24) - 1 - next) / advance + 1);
        std::memset(out + k, levels[entry], n);
        phase = next + (n - 1) * advance;
        k += static_cast<int>(n);
    }
    return phase;
}

// The wave RAM cannot change inside a run (its accesses end the run).
void waveRun(Machine& m, WaveChannel& record, int8_t* out, int count) {
    if (!record.on) {
        std::memset(out, record.lastSample, static_cast<size_t>(count));
        return;
    }
    WaveChannel c = record;
    int8_t levels[32];
    bool levelsReady = false;
    int i = 0;
    while (i < count) {
        if (!c.on) {
            std::memset(out + i, c.lastSample, static_cast<size_t>(count - i));
            break;
        }
        const int q = quietLength(c, count - i);
        if (q > 0) {
            if (!levelsReady) waveLevelsVector(m.memory + WAVE_RAM, c.outputLevel, levels);
            levelsReady = true;
            c.phase = waveStretch(out + i, q, c.phase, static_cast<uint32_t>(c.step), levels);
            c.lastSample = out[i + q - 1];
            c.length = countDown(c.length, q);
            i += q;
            if (i == count) break;
        }
        waveSample(m, c, out[i++]);
    }
    record = c;
}

// `clocks` clocks of a register `width` bits wide, as clockShiftRegister.
[[gnu::always_inline]] constexpr int clockWidth(int lfsr, int width, int clocks) {
    while (clocks > 0) {
        const int k = clocks < width - 1 ? clocks : width - 1;
        const int feedback = (lfsr ^ (lfsr >> 1)) & ((1 << k) - 1);
        lfsr = (lfsr >> k) | (feedback << (width - k));
        clocks -= k;
    }
    return lfsr;
}

// A register with no bit above its width shifts linearly (over GF(2)):
// the state after n clocks is the xor of what each set bit becomes. The
// table holds, for every power of two 2^j, what each single bit becomes
// after 2^j clocks, so n clocks take one row per bit set in n.
template <int Width>
struct ShiftJumps {
    int after[31][Width];
};

template <int Width>
constexpr int jumpRow(const int (&row)[Width], int lfsr) {
    int out = 0;
    for (int i = 0; i < Width; ++i) out ^= row[i] & -((lfsr >> i) & 1);
    return out;
}

template <int Width>
constexpr ShiftJumps<Width> makeShiftJumps() {
    ShiftJumps<Width> t{};
    for (int i = 0; i < Width; ++i) t.after[0][i] = clockWidth(1 << i, Width, 1);
    for (int j = 1; j < 31; ++j)
        for (int i = 0; i < Width; ++i) t.after[j][i] = jumpRow(t.after[j - 1], t.after[j - 1][i]);
    return t;
}

constexpr ShiftJumps<7> kNarrowJumps = makeShiftJumps<7>();
constexpr ShiftJumps<15> kWideJumps = makeShiftJumps<15>();

template <int Width>
int jumpClocks(const ShiftJumps<Width>& t, int lfsr, int clocks) {
    for (int j = 0; clocks > 0; ++j, clocks >>= 1)
        if (clocks & 1) lfsr = jumpRow(t.after[j], lfsr);
    return lfsr;
}

// Many clocks at once, as clockWidth. A narrow register just loaded with
// bits above its top has them gone after 8 clocks (each clock moves them
// down one place); a state from elsewhere with such bits clocks one by one.
int clockMany(int lfsr, int width, int clocks) {
    if (width == 7 && lfsr >> 7) {
        const int first = clocks < 8 ? clocks : 8;
        lfsr = clockWidth(lfsr, 7, first);
        clocks -= first;
    }
    if (lfsr >> width) return clockWidth(lfsr, width, clocks);
    return width == 7 ? jumpClocks(kNarrowJumps, lfsr, clocks) : jumpClocks(kWideJumps, lfsr, clocks);
}

[[gnu::always_inline]] inline int noiseQuiet(const NoiseChannel& c, int limit) {
    if (static_cast<unsigned>(c.volume) > 15u || static_cast<unsigned>(c.accumulator) > 0x1FFFFFu ||
        static_cast<unsigned>(c.step) > 0x0FFFFFFFu)
        return 0;
    return quietFor(c.envelopeCountdown, quietLength(c, limit));
}

// Shift clocks 13-15 stand the generator still (silent); at volume 0 only
// the shift register moves, and all its clocks of the stretch go at once.
void noiseQuietRun(NoiseChannel& c, int8_t* out, int q) {
    const int width = c.narrow ? 7 : 15;
    if (c.shiftClock >= 13) {
        std::memset(out, 0, static_cast<size_t>(q));
    } else if (c.volume == 0) {
        std::memset(out, 0, static_cast<size_t>(q));
        const int64_t total = c.accumulator + static_cast<int64_t>(q) * c.step;
        c.lfsr = clockMany(c.lfsr, width, static_cast<int>(total >> 21));
        c.accumulator = static_cast<int>(total & 0x1FFFFF);
    } else {
        int accumulator = c.accumulator, lfsr = c.lfsr;
        const int step = c.step;
        const int8_t levels[2] = {static_cast<int8_t>(-c.volume), static_cast<int8_t>(c.volume)};
        for (int k = 0; k < q; ++k) {
            accumulator += step;
            if (accumulator > 0x1FFFFF) {
                lfsr = clockWidth(lfsr, width, accumulator >> 21);
                accumulator &= 0x1FFFFF;
            }
            out[k] = levels[lfsr & 1];
        }
        c.accumulator = accumulator;
        c.lfsr = lfsr;
    }
    c.length = countDown(c.length, q);
    c.envelopeCountdown = countDown(c.envelopeCountdown, q);
}

void noiseRun(Machine& m, NoiseChannel& record, int8_t* out, int count) {
    if (!record.on) {
        std::memset(out, 0, static_cast<size_t>(count));
        return;
    }
    NoiseChannel c = record;
    int i = 0;
    while (i < count) {
        if (!c.on) {
            std::memset(out + i, 0, static_cast<size_t>(count - i));
            break;
        }
        const int q = noiseQuiet(c, count - i);
        if (q > 0) {
            noiseQuietRun(c, out + i, q);
            i += q;
            if (i == count) break;
        }
        noiseSample(m, c, out[i++]);
    }
    record = c;
}

}  // namespace

// The generators never see one another's state (each keeps its own record
// and its own NR52 bit), so one after the other over the run gives what
// the four in turn give sample by sample.
void stepChannelsRun(Machine& m, int count) {
    SoundState& s = m.sound;
    const int pos = s.channelSamplePos;
    squareRun<true>(m, s.square1, s.channelSamples[0] + pos, count);
    squareRun<false>(m, s.square2, s.channelSamples[1] + pos, count);
    waveRun(m, s.wave, s.channelSamples[2] + pos, count);
    noiseRun(m, s.noise, s.channelSamples[3] + pos, count);
}

// One call for the four: they are inlined here, as this runs for every
// output sample.
void stepChannels(Machine& m) {
    square1Step(m);
    square2Step(m);
    waveStep(m);
    noiseStep(m);
}

void stepSquare1(Machine& m) { square1Step(m); }
void stepSquare2(Machine& m) { square2Step(m); }
void stepWave(Machine& m) { waveStep(m); }
void stepNoise(Machine& m) { noiseStep(m); }

}  // namespace velnor

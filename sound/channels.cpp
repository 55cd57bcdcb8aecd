// The four generators, one output sample per call. A square or wave period
// is 2^29 phase units; the top five phase bits pick the duty entry or the
// wave nibble.
#include <cstring>

#include "records/io_register.h"
#include "records/machine.h"
#include "sound/sound.h"

namespace velnor {

namespace {

constexpr uint32_t kPhaseMask = 0x1FFFFFFF;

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

// `count` samples of one generator into `out`, sample by sample as above,
// on a copy of the record (the samples' bytes cannot then alias it). A
// channel that is off stays as it is and gives `silence` throughout.
template <class Channel, class Sample>
[[gnu::always_inline]] inline void channelRun(Machine& m, Channel& record, int8_t* out, int count,
                                              int silence, Sample sample) {
    if (!record.on) {
        std::memset(out, silence, static_cast<size_t>(count));
        return;
    }
    Channel c = record;
    for (int i = 0; i < count; ++i) sample(m, c, out[i]);
    record = c;
}

}  // namespace

// The generators never see one another's state (each keeps its own record
// and its own NR52 bit), so one after the other over the run gives what
// the four in turn give sample by sample.
void stepChannelsRun(Machine& m, int count) {
    SoundState& s = m.sound;
    const int pos = s.channelSamplePos;
    channelRun(m, s.square1, s.channelSamples[0] + pos, count, 0, square1Sample);
    channelRun(m, s.square2, s.channelSamples[1] + pos, count, 0, square2Sample);
    channelRun(m, s.wave, s.channelSamples[2] + pos, count, s.wave.lastSample, waveSample);
    channelRun(m, s.noise, s.channelSamples[3] + pos, count, 0, noiseSample);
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

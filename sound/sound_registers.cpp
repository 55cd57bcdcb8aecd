// Sound register writes. Every value the generators need is worked out here,
// divisions included, so that the per-sample steps stay additions and
// shifts. Lengths, envelopes and sweeps are counted in output samples.
#include <cstring>

#include "records/shared.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "sound/sound.h"

namespace velnor {

const int8_t dutyTables[4][32] = {
    {1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1,
     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
     -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
     1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1},
};

const int32_t noiseBaseFrequency[8] = {1048576, 524288, 262144, 174763,
                                       131072,  104858, 87381,  74898};

namespace {

constexpr int kLengthUnit = 172;    // samples per 1/256 s
constexpr int kEnvelopeUnit = 689;  // samples per 1/64 s
constexpr int kSweepUnit = 344;     // samples per 1/128 s

// x = 2047 stands still (the sweep divides by 2048 - x instead).
int32_t squareStep(int x) { return x == 2047 ? 0 : 0x60000000 / (2047 - x); }
int32_t waveStep(int x) { return x == 2047 ? 0 : 0x30000000 / (2047 - x); }
int squareLength(uint8_t nrx1) { return 0x2B00 - (nrx1 & 0x3F) * kLengthUnit; }
int waveLength(uint8_t nr31) { return 0xAC00 - nr31 * kLengthUnit; }

// Shift clocks 14 and 15 divide by 1; the channel is silent for them.
int32_t noiseStep(uint8_t nr43) {
    int shift = nr43 >> 4;
    int32_t divisor = shift < 14 ? (1 << (shift + 1)) : 1;
    return ((noiseBaseFrequency[nr43 & 7] / divisor) << 8) / 5;
}

template <class Channel>
void setEnvelope(Channel& c, uint8_t nrx2) {
    c.volume = nrx2 >> 4;
    c.envelopeUp = nrx2 & 8;
    c.envelopePeriod = c.envelopeCountdown = (nrx2 & 7) * kEnvelopeUnit;
}

void setSweep(SquareChannel& c, uint8_t nr10) {
    c.sweepPeriod = c.sweepCountdown = ((nr10 >> 4) & 7) * kSweepUnit;
    c.sweepDown = nr10 & 8;
    c.sweepShift = nr10 & 7;
}

// NRx0 .. NRx4 of a square channel are base + 0 .. base + 4 (NR10 or
// NR20); the status bit in NR52 is `bit`.
void triggerSquare(Machine& m, SquareChannel& c, uint16_t base, uint8_t bit) {
    uint8_t* mem = m.memory;
    mem[NR52] |= bit;
    setEnvelope(c, mem[base + 2]);
    c.length = squareLength(mem[base + 1]);
    if (base == NR10) setSweep(c, mem[NR10]);
    c.phase = 0;
    c.on = 1;
}

// NRx2 with volume 0: a playing channel whose length has run out is turned
// off with its status bit; channel 1 also turns off (status kept) when its
// old volume was 0 or 15.
void writeEnvelopeRegister(Machine& m, SquareChannel& c, uint8_t value, uint8_t bit,
                           bool oldVolumeRule) {
    if ((value >> 4) == 0 && c.on && c.length < 1) {
        m.memory[NR52] &= static_cast<uint8_t>(~bit);
        c.on = 0;
        return;
    }
    if (oldVolumeRule && (c.volume == 0 || c.volume == 15) && (value >> 4) == 0) c.on = 0;
    setEnvelope(c, value);
}

void writeSquareRegister(Machine& m, SquareChannel& c, uint16_t base, int reg, uint8_t value) {
    uint8_t* mem = m.memory;
    uint8_t bit = base == NR10 ? 1 : 2;
    switch (reg) {
    case 0: setSweep(c, value); break;
    case 1:
        c.duty = value >> 6;
        c.length = squareLength(value);
        break;
    case 2: writeEnvelopeRegister(m, c, value, bit, base == NR10); break;
    case 3:
        c.length = squareLength(mem[base + 1]);
        c.step = squareStep(value | (mem[base + 4] & 7) << 8);
        break;
    case 4:
        c.length = squareLength(mem[base + 1]);
        c.lengthEnabled = value & 0x40;
        c.step = squareStep(mem[base + 3] | (value & 7) << 8);
        if (value & 0x80) triggerSquare(m, c, base, bit);
        break;
    }
}

void writeWaveRegister(Machine& m, int reg, uint8_t value) {
    WaveChannel& c = m.sound.wave;
    uint8_t* mem = m.memory;
    switch (reg) {
    case 0:
        if (!(value & 0x80)) {
            mem[NR52] &= ~4;
            c.on = 0;
        }
        break;
    case 1: c.length = waveLength(value); break;
    case 2: c.outputLevel = (value >> 5) & 3; break;
    case 3: c.step = waveStep((mem[NR34] & 7) << 8 | value); break;
    case 4:
        c.step = waveStep((value & 7) << 8 | mem[NR33]);
        c.lengthEnabled = value & 0x40;
        // A trigger while the DAC bit (NR30 bit 7) is off does nothing.
        if ((value & 0x80) && (mem[NR30] & 0x80)) {
            mem[NR52] |= 4;
            c.length = waveLength(mem[NR31]);
            c.phase = 0;
            c.on = 1;
        }
        break;
    }
}

void writeNoiseRegister(Machine& m, int reg, uint8_t value) {
    NoiseChannel& c = m.sound.noise;
    uint8_t* mem = m.memory;
    switch (reg) {
    case 0: c.length = squareLength(value); break;
    case 1: setEnvelope(c, value); break;
    case 2:
        c.narrow = value & 8;
        c.shiftClock = value >> 4;
        c.step = noiseStep(value);
        break;
    case 3:
        c.lengthEnabled = value & 0x40;
        if (value & 0x80) {
            mem[NR52] |= 8;
            setEnvelope(c, mem[NR42]);
            c.length = squareLength(mem[NR41]);
            c.on = 1;
            c.accumulator = 0;
            c.narrow = mem[NR43] & 8;
            c.step = noiseStep(mem[NR43]);
            c.lfsr = c.narrow ? 0x7FFF : 0x7F;
        }
        break;
    }
}

}  // namespace

bool waveChannelOn(const Machine& m) { return m.sound.wave.on != 0; }

void writeSoundRegister(Machine& m, uint16_t address, uint8_t value) {
    SoundState& s = m.sound;
    if (address >= NR10 && address <= NR14) {
        writeSquareRegister(m, s.square1, NR10, address - NR10, value);
    } else if (address >= NR21 && address <= NR24) {
        writeSquareRegister(m, s.square2, NR20, address - NR20, value);
    } else if (address >= NR30 && address <= NR34) {
        writeWaveRegister(m, address - NR30, value);
    } else if (address >= NR41 && address <= NR44) {
        writeNoiseRegister(m, address - NR41, value);
    } else if (address == NR50) {
        s.so1Volume = value & 7;
        s.so2Volume = (value >> 4) & 7;
    } else if (address == NR51) {
        s.nr51 = value;
    } else if (address == NR52) {
        // Only the master bit is kept; switching it off stops every channel.
        s.soundMasterOn = value & 0x80;
        m.memory[NR52] = value & 0x80;
        if (!s.soundMasterOn) s.square1.on = s.square2.on = s.wave.on = s.noise.on = 0;
        return;
    } else {
        return;
    }
    m.memory[address] = value;
}

void resetSound(Machine& m) {
    MachineShared& shared = *m.shared;
    SoundState& s = m.sound;
    shared.sound.cyclesPerSample = 94;
    m.soundClock = 94;

    s.soundMasterOn = 1;
    s.channelSamplePos = 0;
    s.outputPos = 0;
    s.so1Volume = s.so2Volume = 7;
    shared.sound.soundWritePos = 0;

    s.square1 = SquareChannel{};
    s.square2 = SquareChannel{};
    s.wave = WaveChannel{};
    s.noise = NoiseChannel{};
    s.square1.duty = s.square2.duty = 2;
    s.noise.lfsr = 0x7F;

    static const struct {
        IoRegister address;
        uint8_t value;
    } writes[] = {
        {NR10, 0x80}, {NR11, 0xBF}, {NR12, 0xF3}, {NR14, 0xBF}, {NR21, 0x3F}, {NR22, 0x00},
        {NR24, 0xBF}, {NR30, 0x7F}, {NR31, 0xFF}, {NR32, 0x9F}, {NR34, 0xBF}, {NR41, 0xFF},
        {NR42, 0x00}, {NR43, 0x00}, {NR44, 0xBF}, {NR50, 0x77}, {NR51, 0xF3}, {NR52, 0xF0},
    };
    for (const auto& w : writes) writeSoundRegister(m, w.address, w.value);
    // The triggers among those writes leave every channel silent.
    s.square1.on = s.square2.on = s.wave.on = s.noise.on = 0;

    static const uint8_t dmgWave[16] = {0x06, 0xFE, 0x0E, 0x7F, 0x00, 0xFF, 0x58, 0xDF,
                                        0x00, 0xEC, 0x00, 0xBF, 0x0C, 0xED, 0x03, 0xF7};
    for (int i = 0; i < 16; ++i)
        m.memory[WAVE_RAM + i] = m.cgbMode ? (i & 1 ? 0xFF : 0x00) : dmgWave[i];

    std::memset(s.outputBlock, 0, sizeof s.outputBlock);
}

}  // namespace velnor

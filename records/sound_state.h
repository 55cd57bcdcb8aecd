// Sound state of one machine, in the order the save-state layout writes it.
// Generator counters count output samples at 44100 Hz, not CPU clocks.
#pragma once

#include <cstdint>

namespace velnor {

constexpr int kSamplesPerBlock = 735;  // 1/60 s at 44100 Hz
constexpr int kBlockBytes = kSamplesPerBlock * 4;  // 2940: one block of the stream sample

// Both square channels use this record; channel 2 has no sweep and leaves
// the sweep fields at 0, but they keep their place in the save-state layout.

struct SquareChannel {
    int on = 0;
    int length = 0;             // samples left
    int32_t step = 0;           // phase increment per sample
    int lengthEnabled = 0;      // 0x40 or 0
    int sweepCountdown = 0;     // samples
    int sweepPeriod = 0;        // samples
    int sweepDown = 0;          // 8 or 0
    int sweepShift = 0;         // 0..7
    int volume = 0;             // 0..15
    int envelopeCountdown = 0;  // samples
    int envelopePeriod = 0;     // samples
    int envelopeUp = 0;         // 8 or 0
    uint32_t phase = 0;         // 29 significant bits
    int duty = 0;               // which duty table; not in save states
};

struct WaveChannel {
    int on = 0;
    int lengthEnabled = 0;
    int length = 0;
    int32_t step = 0;
    uint32_t phase = 0;
    int lastSample = 0;   // held while the channel is silent
    int outputLevel = 0;  // 0..3
};

struct NoiseChannel {
    int on = 0;
    int shiftClock = 0;  // NR43 bits 4-7
    int length = 0;
    int lfsr = 0;
    int step = 0;         // accumulator increment per sample
    int accumulator = 0;
    int narrow = 0;       // 8 or 0: 7-bit mode
    int lengthEnabled = 0;
    int volume = 0;
    int envelopeCountdown = 0;
    int envelopeUp = 0;
    int envelopePeriod = 0;
};

struct SoundState {
    int8_t channelSamples[4][kSamplesPerBlock] = {};
    int16_t outputBlock[kSamplesPerBlock * 2] = {};
    int16_t lowpassHistoryLeft[5] = {};
    int16_t lowpassHistoryRight[5] = {};
    int soundMasterOn = 0;     // 0x80 or 0
    int channelSamplePos = 0;  // 0..734
    int outputPos = 0;         // int16 values written into outputBlock
    int nr51 = 0;
    int so1Volume = 0;
    int so2Volume = 0;
    SquareChannel square1;
    SquareChannel square2;
    WaveChannel wave;
    NoiseChannel noise;
};

// The int32 fields a save state holds, in record order from soundMasterOn
// to the end of the noise record (the duty of each square excluded: a load
// takes it from NR11 / NR21).
constexpr int kSavedSoundFieldCount = 51;
void saveSoundFields(const SoundState& sound, int32_t fields[kSavedSoundFieldCount]);
void loadSoundFields(SoundState& sound, const int32_t fields[kSavedSoundFieldCount]);

}  // namespace velnor

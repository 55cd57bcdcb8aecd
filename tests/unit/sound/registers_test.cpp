#include <cstring>

#include "records/io_register.h"
#include "tests/unit/sound/sound_fixture.h"

namespace velnor::test {

namespace {

using SoundRegisters = SoundFixture;

TEST_F(SoundRegisters, ResetLeavesChannelsSilentAndMasterBitOnly) {
    EXPECT_EQ(app.sound.cyclesPerSample, 94);
    EXPECT_EQ(m->soundClock, 94);
    resetSound(*m);  // the fixture's own 0xFF26 write undone
    EXPECT_EQ(nr52(), 0x80);
    EXPECT_EQ(sound().soundMasterOn, 0x80);
    EXPECT_FALSE(sound().square1.on || sound().square2.on || sound().wave.on || sound().noise.on);
    EXPECT_EQ(sound().square1.duty, 2);
    EXPECT_EQ(m->memory[WAVE_RAM], 0x06);
    EXPECT_EQ(m->memory[WAVE_RAM_END], 0xF7);
    m->cgbMode = 1;
    resetSound(*m);
    EXPECT_EQ(m->memory[WAVE_RAM], 0x00);
    EXPECT_EQ(m->memory[WAVE_RAM + 1], 0xFF);
}

// NR12 with volume 0: whether the status bit goes too depends on the length.
TEST_F(SoundRegisters, Nr12VolumeZeroTurnsChannelOff) {
    struct Case { int length; bool statusAfter; };
    for (Case c : {Case{100, true}, Case{0, false}}) {
        write(NR12, 0x08);
        write(NR14, 0x80);  // trigger with volume 0 still turns the channel on
        ASSERT_EQ(sound().square1.on, 1);
        ASSERT_EQ(nr52() & 1, 1);
        sound().square1.length = c.length;
        write(NR12, 0x08);
        EXPECT_EQ(sound().square1.on, 0) << c.length;
        EXPECT_EQ((nr52() & 1) != 0, c.statusAfter) << c.length;
        EXPECT_EQ(m->memory[NR12], 0x08);
    }
}

TEST_F(SoundRegisters, Frequency2047HoldsOneLevel) {
    write(NR12, 0xF0);
    write(NR14, 0x07);
    write(NR13, 0xFF);
    EXPECT_EQ(sound().square1.step, 0);
    write(NR14, 0x87);
    for (int i = 0; i < 200; ++i) {
        sound().channelSamplePos = i;
        stepSquare1(*m);
        ASSERT_EQ(sound().channelSamples[0][i], 15) << i;
    }
    write(NR13, 0xFE);  // x = 2046: one period in a third of a sample
    EXPECT_EQ(sound().square1.step, 0x60000000);
}

TEST_F(SoundRegisters, LengthAndEnvelopeCountSamples) {
    write(NR11, 0x3F);  // 1 length unit: 172 samples
    write(NR12, 0xF1);  // volume 15, down, 689 samples per step
    write(NR14, 0xC0);
    for (int i = 0; i < 171; ++i) stepSquare1(*m);
    EXPECT_EQ(sound().square1.on, 1);
    stepSquare1(*m);
    EXPECT_EQ(sound().square1.on, 0);
    EXPECT_EQ(nr52() & 1, 0);

    write(NR14, 0x80);  // length disabled: keeps playing past its length
    for (int i = 0; i < 689; ++i) stepSquare1(*m);
    EXPECT_EQ(sound().square1.on, 1);
    EXPECT_EQ(sound().square1.volume, 14);
    EXPECT_EQ(sound().square1.length, 0);
}

TEST_F(SoundRegisters, SweepOverflowEndsChannelAtFirstStep) {
    write(NR10, 0x12);  // 344 samples per sweep step, up, shift 2
    write(NR13, 0x00);
    write(NR14, 0x87);  // x = 0x700; 0x700 + 0x1C0 > 0x7FF
    for (int i = 0; i < 343; ++i) stepSquare1(*m);
    EXPECT_EQ(sound().square1.on, 1);
    stepSquare1(*m);
    EXPECT_EQ(sound().square1.on, 0);
    EXPECT_EQ(nr52() & 1, 0);
}

TEST_F(SoundRegisters, SweepWritesNewFrequencyBack) {
    struct Case { uint8_t nr10; int x; int expected; };
    const Case cases[] = {
        {0x11, 0x400, 0x600},  // up by x / 2
        {0x19, 0x400, 0x200},  // down by x / 2
        {0x13, 5, 0},          // 5 >> 3 leaves x unchanged: frequency 0
    };
    for (const Case& c : cases) {
        write(NR10, c.nr10);
        write(NR13, static_cast<uint8_t>(c.x));
        write(NR14, static_cast<uint8_t>(0x80 | c.x >> 8));
        for (int i = 0; i < 344; ++i) stepSquare1(*m);
        int f = m->memory[NR13] | (m->memory[NR14] & 7) << 8;
        EXPECT_EQ(f, c.expected) << c.x;
        EXPECT_EQ(m->memory[NR14] & 0xF8, 0x80);
        EXPECT_EQ(sound().square1.step, 0x60000000 / (2048 - c.expected));
        EXPECT_EQ(sound().square1.on, 1);
    }
}

TEST_F(SoundRegisters, WaveTriggerNeedsNr30) {
    write(NR30, 0x00);
    write(NR34, 0x80);
    EXPECT_EQ(sound().wave.on, 0);
    EXPECT_EQ(nr52() & 4, 0);
    EXPECT_FALSE(waveChannelOn(*m));
    write(NR30, 0x80);
    write(NR34, 0x80);
    EXPECT_EQ(sound().wave.on, 1);
    EXPECT_EQ(nr52() & 4, 4);
    EXPECT_TRUE(waveChannelOn(*m));
    write(NR30, 0x00);  // the DAC bit off stops it
    EXPECT_FALSE(waveChannelOn(*m));
    EXPECT_EQ(nr52() & 4, 0);
}

TEST_F(SoundRegisters, WaveReadsNibblesHighFirstAndHoldsLastLevel) {
    std::memset(m->memory + WAVE_RAM, 0, 16);
    m->memory[WAVE_RAM] = 0xF3;
    write(NR30, 0x80);
    write(NR32, 0x20);  // level 1: nibble - 8, doubled
    write(NR33, 0x00);
    write(NR34, 0x80);
    sound().wave.step = 0;  // phase 0: high nibble of 0xFF30
    stepWave(*m);
    EXPECT_EQ(sound().channelSamples[2][0], 14);
    sound().wave.phase = 0x1000000 - 1;
    sound().wave.step = 1;  // phase bit 24: the low nibble
    stepWave(*m);
    EXPECT_EQ(sound().channelSamples[2][0], -10);
    write(NR30, 0x00);
    stepWave(*m);
    EXPECT_EQ(sound().channelSamples[2][0], -10);
}

// NR32 levels: silent, 2x, 1x and 1/2x, the half rounded down (toward
// minus infinity for the negative half of the wave).
TEST_F(SoundRegisters, WaveOutputLevelsScaleTheNibble) {
    struct Case { uint8_t nibbles; uint8_t nr32; int high, low; };
    for (Case c : {Case{0xF0, 0x00, 0, 0}, Case{0xF0, 0x20, 14, -16},
                   Case{0xF0, 0x40, 7, -8}, Case{0xF0, 0x60, 3, -4},
                   Case{0x97, 0x60, 0, -1}, Case{0x97, 0x40, 1, -1}}) {
        std::memset(m->memory + WAVE_RAM, 0, 16);
        m->memory[WAVE_RAM] = c.nibbles;
        write(NR30, 0x80);
        write(NR32, c.nr32);
        write(NR33, 0x00);
        write(NR34, 0x80);
        sound().wave.phase = 0;
        sound().wave.step = 0;
        stepWave(*m);
        EXPECT_EQ(sound().channelSamples[2][0], c.high) << std::hex << int(c.nr32);
        sound().wave.phase = 0x1000000 - 1;
        sound().wave.step = 1;
        stepWave(*m);
        EXPECT_EQ(sound().channelSamples[2][0], c.low) << std::hex << int(c.nr32);
    }
}

TEST_F(SoundRegisters, NoiseShiftClock14IsSilent) {
    write(NR42, 0xF0);
    for (uint8_t nr43 : {uint8_t{0xE0}, uint8_t{0x00}}) {
        write(NR43, nr43);
        write(NR44, 0x80);
        int nonZero = 0;
        for (int i = 0; i < 500; ++i) {
            stepNoise(*m);
            nonZero += sound().channelSamples[3][0] != 0;
        }
        EXPECT_EQ(nonZero != 0, nr43 == 0x00) << int(nr43);
    }
    EXPECT_EQ(sound().noise.step, (524288 << 8) / 5);
}

TEST_F(SoundRegisters, NoiseShiftRegisterWidths) {
    write(NR42, 0xF0);
    write(NR43, 0x08);
    write(NR44, 0x80);
    EXPECT_EQ(sound().noise.lfsr, 0x7FFF);
    write(NR43, 0x00);
    write(NR44, 0x80);
    EXPECT_EQ(sound().noise.lfsr, 0x7F);
    // 15-bit mode: the feedback enters at bit 14.
    sound().noise.lfsr = 1;
    sound().noise.accumulator = 0x1FFFFF;
    sound().noise.step = 1;
    stepNoise(*m);
    EXPECT_EQ(sound().noise.lfsr, 0x4000);
}

// Fast noise clocks the shift register many times per sample; the result
// must be the clock-by-clock rule's, in both widths, from the trigger
// values, and after a width change without a trigger (stray high bits in
// 7-bit mode).
TEST_F(SoundRegisters, NoiseManyClocksPerSampleFollowTheOneByOneRule) {
    auto reference = [](int lfsr, int narrow, int clocks) {
        for (; clocks > 0; --clocks)
            lfsr = (((lfsr ^ (lfsr >> 1)) & 1) << (narrow ? 6 : 14)) | (lfsr >> 1);
        return lfsr;
    };
    write(NR42, 0xF0);
    for (uint8_t nr43 : {0x00, 0x08, 0x01, 0x09, 0x17, 0x1F, 0x30, 0x3C}) {
        write(NR43, nr43);
        write(NR44, 0x80);
        NoiseChannel& c = sound().noise;
        for (int i = 0; i < 3000; ++i) {
            // Halfway, the other width without a trigger.
            if (i == 1500) write(NR43, static_cast<uint8_t>(nr43 ^ 0x08));
            const int clocks = (c.accumulator + c.step) >> 21;
            const int expected = reference(c.lfsr, c.narrow, clocks);
            stepNoise(*m);
            ASSERT_EQ(c.lfsr, expected) << "NR43 " << int(nr43) << " sample " << i;
            ASSERT_EQ(sound().channelSamples[3][0], (c.lfsr & 1 ? 1 : -1) * c.volume);
        }
    }
}

TEST_F(SoundRegisters, MasterOffStopsChannelsButWritesStillTakeEffect) {
    write(NR14, 0x80);
    write(NR24, 0x80);
    write(NR52, 0x00);
    EXPECT_EQ(nr52(), 0x00);
    EXPECT_FALSE(sound().square1.on || sound().square2.on);
    write(NR14, 0x80);
    EXPECT_EQ(sound().square1.on, 1);
    write(NR52, 0xFF);
    EXPECT_EQ(nr52(), 0x80);  // status bits are not written
}

TEST(SoundState, SavedFieldsAreFiftyOneInRecordOrder) {
    SoundState s;
    s.soundMasterOn = 0x80;
    s.square1.on = 11;
    s.square2.sweepShift = 22;
    s.noise.envelopePeriod = 33;
    int32_t fields[kSavedSoundFieldCount + 1];
    fields[kSavedSoundFieldCount] = -7;
    saveSoundFields(s, fields);
    EXPECT_EQ(fields[0], 0x80);
    EXPECT_EQ(fields[6], 11);                           // square1 follows the six master fields
    EXPECT_EQ(fields[6 + 13 + 7], 22);                  // square2 keeps the sweep fields
    EXPECT_EQ(fields[kSavedSoundFieldCount - 1], 33);   // noise ends the list
    EXPECT_EQ(fields[kSavedSoundFieldCount], -7);
    SoundState back;
    loadSoundFields(back, fields);
    int32_t again[kSavedSoundFieldCount];
    saveSoundFields(back, again);
    EXPECT_EQ(std::memcmp(fields, again, sizeof again), 0);
}

}  // namespace

}  // namespace velnor::test

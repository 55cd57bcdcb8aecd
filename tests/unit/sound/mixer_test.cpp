/*
 * Checks how four channel samples become one stereo frame, and how frames become blocks in the
 * ring. The level, switch and filter tests put samples straight into the channel buffers and mix a
 * single frame; the others run soundSampleStep, so the channels, the master bit and the block
 * flush take part. Settings and registers live in the fixture's app and machine and stay as set
 * within a test, so later checks there build on earlier ones.
 */
#include <vector>

#include "records/io_register.h"
#include "tests/unit/sound/sound_fixture.h"

namespace velnor::test {

namespace {

struct Mixer : SoundFixture {
    // Mixes one frame from the given channel samples; returns {left, right}.
    std::pair<int, int> mix(std::vector<int> samples) {
        SoundState& s = sound();
        // Both positions go back to the start, so the samples stored at index 0 are the ones mixed
        // and the result is at the front of outputBlock. The filter history is left alone, which
        // lets LowpassFilters follow an impulse over several calls.
        s.channelSamplePos = 0;
        s.outputPos = 0;
        for (int n = 0; n < 4; ++n) s.channelSamples[n][0] = static_cast<int8_t>(samples[n]);
        mixSample(*m);
        EXPECT_EQ(s.outputPos, 2);
        return {s.outputBlock[0], s.outputBlock[1]};
    }
};

// The left output takes NR50 bits 0-2, the right one bits 4-6.
TEST_F(Mixer, EachSideTakesTheOtherSidesVolumeField) {
    // A side's value is the sum of its channels times its volume field times 60. With 0x31 and
    // 0x0F, all four channels go right at volume 3: 4 * 10 * 3 * 60 = 7200. A field of 0 is
    // silence, as in the second case.
    struct Case { uint8_t nr50, nr51; bool reverse; int left, right; };
    const Case cases[] = {
        {0x07, 0x10, false, 10 * 7 * 60, 0},
        {0x70, 0x10, false, 0, 0},
        {0x70, 0x01, false, 0, 10 * 7 * 60},
        {0x77, 0xF0, true, 0, 4 * 10 * 7 * 60},  // reverse stereo: all-left plays right
        {0x31, 0x0F, false, 0, 4 * 10 * 3 * 60},
    };
    for (const Case& c : cases) {
        write(NR50, c.nr50);
        write(NR51, c.nr51);
        app.settings.reverseStereo = c.reverse;
        auto [left, right] = mix({10, 10, 10, 10});
        EXPECT_EQ(left, c.left) << std::hex << int(c.nr50) << " " << int(c.nr51);
        EXPECT_EQ(right, c.right) << std::hex << int(c.nr50) << " " << int(c.nr51);
    }
}

TEST_F(Mixer, ChannelSwitchesAndVolumeClipping) {
    write(NR50, 0x77);
    write(NR51, 0xFF);
    app.sound.channelEnableMask = 0xE;  // channel 1 muted
    // The loud channel 1 is left out before the sum, so only channel 2's sample of 1 remains: 420.
    EXPECT_EQ(mix({15, 1, 0, 0}).first, 1 * 7 * 60);
    app.sound.channelEnableMask = 0xF;
    app.settings.soundVolume = 4;
    // The sum 59 * 4 * 7 * 60 is 99120, far beyond 16 bits; it must stop at the limit and not wrap
    // round to the other sign.
    EXPECT_EQ(mix({15, 15, 14, 15}), std::make_pair(32767, 32767));
    EXPECT_EQ(mix({-15, -15, -16, -15}), std::make_pair(-32768, -32768));
    EXPECT_EQ(mix({1, 0, 0, 0}).first, 4 * 7 * 60);
}

// Impulses through both filters; the division truncates toward zero.
TEST_F(Mixer, LowpassFilters) {
    // Volume 1 and channel 1 alone on both sides make an impulse of 1 enter the filter as 60.
    // Level 2 spreads it as 1, 1, 2, 1, 1 sixths; level 1 as 1, 2, 8, 2, 1 fourteenths, where 60 /
    // 14 gives 4 and -60 / 14 gives -4, not -5.
    write(NR50, 0x11);
    write(NR51, 0x11);
    struct Case { int level; int impulse; std::vector<int> out; };
    const Case cases[] = {
        {2, 1, {10, 10, 20, 10, 10, 0}},
        {1, 1, {4, 8, 34, 8, 4, 0}},
        {1, -1, {-4, -8, -34, -8, -4, 0}},
        {0, 1, {60, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        app.settings.lowpassFilter = c.level;
        // Each case must start from silence, or the tail of the last one could add to its first
        // outputs.
        for (int16_t& h : sound().lowpassHistoryLeft) h = 0;
        for (int16_t& h : sound().lowpassHistoryRight) h = 0;
        for (size_t i = 0; i < c.out.size(); ++i) {
            auto [left, right] = mix({i == 0 ? c.impulse : 0, 0, 0, 0});
            EXPECT_EQ(left, c.out[i]) << c.level << " at " << i;
            EXPECT_EQ(right, c.out[i]) << c.level << " at " << i;
        }
    }
}

TEST_F(Mixer, MasterOffWritesZerosAndStandsStill) {
    write(NR12, 0xF0);
    write(NR14, 0x80);
    write(NR52, 0x00);
    write(NR14, 0x80);  // triggered while the master bit is off
    // Taken after the second trigger, so it holds the phase the channel must still have ten
    // samples later.
    SquareChannel before = sound().square1;
    for (int16_t& v : sound().outputBlock) v = 1234;
    for (int i = 0; i < 10; ++i) soundSampleStep(*m);
    // Ten stereo frames fill 20 values; the 1234 behind them shows that nothing more was written.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(sound().outputBlock[i], 0) << i;
    EXPECT_EQ(sound().outputBlock[20], 1234);
    EXPECT_EQ(sound().channelSamplePos, 10);
    EXPECT_EQ(sound().square1.phase, before.phase);
    write(NR52, 0x80);
    soundSampleStep(*m);
    // The channel triggered while the master bit was off is heard from the first sample after it
    // comes back.
    EXPECT_NE(sound().outputBlock[20], 0);
}

TEST_F(Mixer, OnlyTheFirstMachineIsHeard) {
    Machine* second = createMachine(app);
    ASSERT_NE(second, nullptr);
    resetSound(*second);
    soundSampleStep(*second);
    // The second machine's step must not write output, although it has been reset like the first.
    EXPECT_EQ(second->sound.outputPos, 0);
    soundSampleStep(*m);
    EXPECT_EQ(sound().outputPos, 2);
    app.settings.soundOn = 0;
    soundSampleStep(*m);
    EXPECT_EQ(sound().outputPos, 2);
    destroyMachine(second);
}

// 735 samples make one block; blocks go round the ten slots of the sample.
TEST_F(Mixer, BlocksFillTheRing) {
    openHeadlessAudioStream(app.host.soundStream);
    // Eleven blocks are needed to see the ring close: the tenth brings the position back to 0 and
    // the eleventh to one block again.
    for (int block = 1; block <= 11; ++block) {
        for (int i = 0; i < kSamplesPerBlock; ++i) soundSampleStep(*m);
        EXPECT_EQ(sound().outputPos, 0);
        EXPECT_EQ(sound().channelSamplePos, 0);
        EXPECT_EQ(app.sound.soundWritePos, block % 10 * kBlockBytes) << block;
    }
    closeAudioStream(app.host.soundStream);
    for (int i = 0; i < kSamplesPerBlock; ++i) soundSampleStep(*m);
    // The position is still the one the eleventh block left.
    EXPECT_EQ(app.sound.soundWritePos, kBlockBytes);  // no library: the block is dropped
}

}  // namespace

}  // namespace velnor::test

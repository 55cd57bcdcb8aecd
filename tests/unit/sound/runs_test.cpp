// Sound made in runs (stretches cut at each counter's end, vector loops)
// against the same samples made one at a time: every sample byte, every
// channel record and every register byte the generators write must agree.
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "sound/runs.h"
#include "tests/unit/sound/sound_fixture.h"

namespace velnor::test {

namespace {

// What making samples may change.
struct Snapshot {
    SoundState sound;
    std::array<uint8_t, 0x30> registers;  // 0xFF10-0xFF3F
    SoundOutput output;
};

template <class Record>
bool sameRecord(const Record& a, const Record& b) {
    // The bytes are compared whole, so a field added to a record is checked without any change
    // here.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first difference, or "".
std::string difference(const Snapshot& want, const Snapshot& got) {
    std::ostringstream out;
    for (int n = 0; n < 4; ++n)
        for (int i = 0; i < kSamplesPerBlock; ++i)
            if (want.sound.channelSamples[n][i] != got.sound.channelSamples[n][i]) {
                // The casts print the sample levels as numbers, since a byte-sized type would come
                // out as a character.
                out << "channel " << n + 1 << " sample " << i << ": " << int(want.sound.channelSamples[n][i])
                    << " vs " << int(got.sound.channelSamples[n][i]);
                return out.str();
            }
    // Each sample has two values here, so output value 7 belongs to sample 3.
    for (int i = 0; i < kSamplesPerBlock * 2; ++i)
        if (want.sound.outputBlock[i] != got.sound.outputBlock[i]) {
            out << "output value " << i << ": " << want.sound.outputBlock[i] << " vs " << got.sound.outputBlock[i];
            return out.str();
        }
    if (!sameRecord(want.sound.square1, got.sound.square1)) return "square 1 record";
    if (!sameRecord(want.sound.square2, got.sound.square2)) return "square 2 record";
    if (!sameRecord(want.sound.wave, got.sound.wave)) return "wave record";
    if (!sameRecord(want.sound.noise, got.sound.noise)) return "noise record";
    // Comes after the four channel records so that the message names a channel where it can. What
    // is left for this check is the rest of the state, channelSamplePos among it.
    if (!sameRecord(want.sound, got.sound)) return "sound record";
    for (size_t i = 0; i < want.registers.size(); ++i)
        if (want.registers[i] != got.registers[i]) {
            // std::hex stays in force for the rest of the stream, so both register values are
            // printed in hex too. Index 0x16, for example, is reported as 0xFF26.
            out << "register 0x" << std::hex << 0xFF10 + i << ": " << int(want.registers[i]) << " vs "
                << int(got.registers[i]);
            return out.str();
        }
    if (!sameRecord(want.output, got.output)) return "sound output record";
    return {};
}

struct Write {
    uint16_t address;
    uint8_t value;
};

// Register writes, then `samples` samples made both ways.
struct Step {
    // May be empty: the channels then play on from where the step before left them.
    std::vector<Write> writes;
    int samples;
};

// Every block flushed, in order.
struct Blocks {
    std::vector<uint8_t> bytes;
    uint8_t block[kBlockBytes] = {};
};

// Stands in for an audio device with a stream that records. The callbacks capture nothing and
// reach `blocks` through the context pointer.
struct SoundRuns : SoundFixture {
    Blocks blocks;

    void SetUp() override {
        SoundFixture::SetUp();
        AudioStream s;
        s.context = &blocks;
        // The offset is ignored and the same block is lent each time, so what gets recorded
        // follows the order of the flushes and not their place in the ring. A request larger than
        // one block is refused.
        s.lock = [](void* context, int, int bytes, AudioLock& lock) {
            auto* b = static_cast<Blocks*>(context);
            lock = AudioLock{};
            lock.first = b->block;
            lock.firstBytes = bytes;
            return bytes <= kBlockBytes;
        };
        // The block is copied out at unlock, when the mixer has filled it; the next lock lends the
        // same memory again.
        s.unlock = [](void* context, const AudioLock& lock) {
            auto* b = static_cast<Blocks*>(context);
            b->bytes.insert(b->bytes.end(), b->block, b->block + lock.firstBytes);
        };
        app.host.soundStream = s;
    }
    void TearDown() override {
        // The recording stream goes first, because the base TearDown closes whatever stream the
        // application record holds.
        app.host.soundStream = AudioStream{};
        SoundFixture::TearDown();
    }

    Snapshot take() const {
        Snapshot s{m->sound, {}, app.sound};
        // The 0x30 bytes take in the channel registers, the control registers up to NR52 with its
        // status bits, and wave RAM.
        std::memcpy(s.registers.data(), m->memory + 0xFF10, s.registers.size());
        return s;
    }
    // Must restore all that take() saves. Anything the sample code changes outside these three
    // parts would carry over from the first pass into the second and spoil the comparison.
    void put(const Snapshot& s) {
        m->sound = s.sound;
        app.sound = s.output;
        std::memcpy(m->memory + 0xFF10, s.registers.data(), s.registers.size());
    }

    // The generators over `count` samples from channelSamplePos: one at a
    // time, then as one run from the same start.
    std::string compareGenerators(int count) {
        // The caller must keep channelSamplePos + count within kSamplesPerBlock. The machine is
        // left in the state the run produced, which is where the next comparison starts.
        const Snapshot start = take();
        const int pos = sound().channelSamplePos;
        for (int k = 0; k < count; ++k) {
            sound().channelSamplePos = pos + k;
            stepChannels(*m);
        }
        // The loop leaves the position at pos + count - 1, while the run is expected to leave it
        // at its start. The position is part of the compared state, so it is set back before the
        // reference is taken.
        sound().channelSamplePos = pos;
        const Snapshot reference = take();
        put(start);
        stepChannelsRun(*m, count);
        return difference(reference, take());
    }

    // The whole sample step (generators, mixer, master switch, block
    // flushes) `count` times, then as one run.
    std::string compareMixed(int count) {
        const Snapshot start = take();
        // Blocks from earlier calls stay in the record; only the bytes beyond this mark belong to
        // this comparison.
        const size_t flushed = blocks.bytes.size();
        for (int k = 0; k < count; ++k) soundSampleStep(*m);
        const Snapshot reference = take();
        const std::vector<uint8_t> referenceBlocks(blocks.bytes.begin() + static_cast<long>(flushed),
                                                   blocks.bytes.end());
        // Drops the blocks of the first pass, so that the second appends its own from the same
        // mark.
        blocks.bytes.resize(flushed);
        put(start);
        soundSampleSteps(*m, count);
        // With both ends given, std::equal also compares the lengths, so a block too many or too
        // few fails as well as a wrong byte.
        if (!std::equal(referenceBlocks.begin(), referenceBlocks.end(), blocks.bytes.begin() + static_cast<long>(flushed),
                        blocks.bytes.end()))
            return "flushed blocks";
        return difference(reference, take());
    }

    // Runs the steps through the generators; the samples' position moves
    // on and starts again at 0 where a run would pass the block's end.
    std::string runGenerators(const std::vector<Step>& steps) {
        for (size_t n = 0; n < steps.size(); ++n) {
            for (const Write& w : steps[n].writes) writeOrStore(w);
            int left = steps[n].samples;
            // Cuts a step at the block's end. With blocks of 735 samples, a step of 3000 from
            // position 0 becomes four runs of 735 and one of 60.
            while (left > 0) {
                if (sound().channelSamplePos >= kSamplesPerBlock) sound().channelSamplePos = 0;
                const int count = std::min(left, kSamplesPerBlock - sound().channelSamplePos);
                const std::string d = compareGenerators(count);
                // Stops at the first difference, since later runs would start from a state that is
                // already wrong.
                if (!d.empty()) return "step " + std::to_string(n) + ": " + d;
                sound().channelSamplePos += count;
                left -= count;
            }
        }
        return {};
    }

    // Wave RAM bytes are stored; the rest go through the register write.
    void writeOrStore(const Write& w) {
        if (w.address >= WAVE_RAM) m->memory[w.address] = w.value;
        else write(w.address, w.value);
    }
};

// Each byte holds two 4-bit levels. The first eight bytes climb through all sixteen levels in
// order; the rest mostly jump between high and low ones.
const std::vector<Write> kWaveRam = {
    {0xFF30, 0x01}, {0xFF31, 0x23}, {0xFF32, 0x45}, {0xFF33, 0x67}, {0xFF34, 0x89}, {0xFF35, 0xAB},
    {0xFF36, 0xCD}, {0xFF37, 0xEF}, {0xFF38, 0xF0}, {0xFF39, 0x0F}, {0xFF3A, 0x80}, {0xFF3B, 0x7F},
    {0xFF3C, 0xFF}, {0xFF3D, 0x00}, {0xFF3E, 0x5A}, {0xFF3F, 0xA5},
};

std::vector<Write> withWaveRam(std::vector<Write> writes) {
    // Wave RAM goes in front so that the pattern is in place before the trigger among the given
    // writes starts the channel.
    writes.insert(writes.begin(), kWaveRam.begin(), kWaveRam.end());
    return writes;
}

struct Corner {
    const char* name;
    std::vector<Step> steps;
    std::function<void(SoundState&)> poke = nullptr;  // a state only a loaded state holds
};

// The values are chosen so that events fall inside runs. In the first corner NR11's low six bits
// are 63, leaving 64 - 63 = 1 length step of 1/256 second, and 0xC7 in NR14 triggers with the
// length enabled. At 44100 samples a second that is about 172 samples, past the first step's 100
// and inside the next 300.
std::vector<Corner> corners() {
    // The upward sweep starts at frequency 0x400 with shift 2, so each step adds a quarter: 1024,
    // 1280, 1600, 2000, then 2500, which is over the limit of 2047 and stops the channel.
    return {
        {"square 1 length ends inside a run",
         {{{{NR11, 0xBF}, {NR12, 0xF0}, {NR13, 0x00}, {NR14, 0xC7}}, 100}, {{}, 300}}},
        {"square 2 envelope steps down, then up from volume 0",
         {{{{NR21, 0x40}, {NR22, 0xF1}, {NR23, 0x10}, {NR24, 0x87}}, 3000},
          {{{NR22, 0x0A}, {NR24, 0x87}}, 3000}}},
        {"square 2 at the highest frequencies and standing still",
         {{{{NR21, 0xC0}, {NR22, 0xF0}, {NR23, 0xFE}, {NR24, 0x87}}, 500},
          {{{NR23, 0xFF}}, 300},
          {{{NR23, 0xF0}, {NR24, 0x07}}, 300}}},
        {"sweep up overflows after some steps",
         {{{{NR10, 0x12}, {NR11, 0x80}, {NR12, 0xF0}, {NR13, 0x00}, {NR14, 0x84}}, 2000}}},
        {"sweep down at every period",
         {{{{NR10, 0x1B}, {NR11, 0x00}, {NR12, 0xF3}, {NR13, 0xFF}, {NR14, 0x87}}, 3000},
          {{{NR10, 0x7E}, {NR14, 0x86}}, 3000}}},
        {"sweep of shift 0 stops the channel and keeps its status bit",
         {{{{NR10, 0x10}, {NR12, 0xF0}, {NR14, 0x85}}, 700}}},
        {"wave length ends inside a run, at every output level",
         {{withWaveRam({{NR30, 0x80}, {NR31, 0xFF}, {NR32, 0x20}, {NR33, 0x00}, {NR34, 0xC7}}), 100},
          {{}, 200},
          {{{NR32, 0x40}, {NR31, 0xF0}, {NR34, 0xC6}}, 2000},
          {{{NR32, 0x60}, {NR34, 0x86}}, 500},
          {{{NR32, 0x00}}, 300}}},
        {"wave DAC off holds the last level, a new trigger plays again",
         {{withWaveRam({{NR30, 0x80}, {NR32, 0x20}, {NR33, 0x40}, {NR34, 0x87}}), 57},
          {{{NR30, 0x00}}, 100},
          {{{NR34, 0x87}}, 50},
          {{{NR30, 0x80}, {NR34, 0x87}}, 200}}},
        {"noise wide and narrow, fast, slow and standing still",
         {{{{NR42, 0xF0}, {NR43, 0x00}, {NR44, 0x80}}, 700},
          {{{NR43, 0x08}}, 300},  // narrow without a trigger
          {{{NR44, 0x80}}, 300},  // a narrow trigger loads bits above the top
          {{{NR43, 0x77}}, 700},
          {{{NR43, 0xE1}}, 100},
          {{{NR43, 0x30}}, 700}}},
        {"noise at volume 0 keeps clocking its register, then sounds",
         {{{{NR42, 0x00}, {NR43, 0x00}, {NR44, 0x80}}, 735},
          {{{NR43, 0x18}, {NR44, 0x80}}, 735},
          {{{NR42, 0xF0}}, 300},
          {{{NR42, 0x09}, {NR43, 0x21}}, 2000}}},
        {"noise length ends inside a run",
         {{{{NR41, 0x3F}, {NR42, 0xF0}, {NR43, 0x11}, {NR44, 0xC0}}, 400}}},
        {"master off stops every channel",
         {{withWaveRam({{NR12, 0xF0}, {NR14, 0x87}, {NR22, 0xF0}, {NR24, 0x87}, {NR30, 0x80},
                        {NR34, 0x87}, {NR42, 0xF0}, {NR44, 0x80}}), 100},
          {{{NR52, 0x00}}, 100}}},
        {"states only a loaded state holds",
         {{withWaveRam({{NR12, 0xF0}, {NR14, 0x87}, {NR22, 0xF2}, {NR24, 0x87}, {NR30, 0x80},
                        {NR34, 0x87}, {NR42, 0xF0}, {NR44, 0x80}}), 2000}},
         [](SoundState& s) {
             s.square1.length = 0;  // silent with the length on, envelope still stepping
             s.square1.lengthEnabled = 0x40;
             s.square1.envelopeCountdown = 5;
             s.square1.envelopePeriod = 7;
             // From here on come values outside the registers' ranges: a volume has four bits, so
             // 20 is above its top of 15, and a count below 0 shows whether both ways treat it
             // alike.
             s.square2.length = -3;
             s.square2.volume = 20;
             s.wave.length = 0;
             s.wave.lengthEnabled = 0x40;
             s.noise.envelopeCountdown = -2;
             s.noise.accumulator = 0x300000;
         }},
    };
}

TEST_F(SoundRuns, GeneratorRunsMatchSampleBySampleAtEveryCorner) {
    for (const Corner& c : corners()) {
        resetSound(*m);
        // On the hardware the channel registers ignore writes while the master switch is off, so
        // it goes on before the corner's own writes.
        write(NR52, 0x80);
        sound().channelSamplePos = 0;
        if (c.poke) {
            // The writes of the first step come first, the poke after them.
            for (const Write& w : c.steps[0].writes) writeOrStore(w);
            // A trigger reloads counters and volume, so a poke made before the writes would be
            // lost.
            c.poke(sound());
            std::vector<Step> rest = c.steps;
            // The first step's writes are already done; making them again would trigger the
            // channels and undo the poke. Its samples are still run.
            rest[0].writes.clear();
            EXPECT_EQ(runGenerators(rest), "") << c.name;
        } else {
            // EXPECT and not ASSERT, so one failing corner does not hide the others.
            EXPECT_EQ(runGenerators(c.steps), "") << c.name;
        }
    }
}

// NR50, NR51 and NR52 are left out: random writes never touch the mixer's settings or the master
// switch, which the mixed test draws for itself.
const uint16_t kGeneratorRegisters[] = {NR10, NR11, NR12, NR13, NR14, NR21, NR22, NR23, NR24, NR30,
                                        NR31, NR32, NR33, NR34, NR41, NR42, NR43, NR44};

Write randomWrite(std::mt19937& rng) {
    const uint16_t address = rng() % 8 == 0 ? static_cast<uint16_t>(WAVE_RAM + rng() % 16)
                                            : kGeneratorRegisters[rng() % std::size(kGeneratorRegisters)];
    uint8_t value = static_cast<uint8_t>(rng());
    // Short lengths and periods now and then, so that they end inside runs.
    if (rng() % 3 == 0) value |= address == NR31 ? 0xF0 : 0x38;
    return {address, value};
}

TEST_F(SoundRuns, GeneratorRunsMatchSampleBySampleForRandomRegisters) {
    std::mt19937 rng(23);
    for (int scenario = 0; scenario < 300; ++scenario) {
        resetSound(*m);
        write(NR52, 0x80);
        // A random start makes the first cut at the block's end fall at a different place in each
        // scenario.
        sound().channelSamplePos = static_cast<int>(rng() % kSamplesPerBlock);
        std::vector<Step> steps;
        for (int n = 0; n < 8; ++n) {
            Step step;
            const int writes = static_cast<int>(rng() % 6);
            for (int w = 0; w < writes; ++w) step.writes.push_back(randomWrite(rng));
            // Half the steps are at most 40 samples, for short runs; the others reach 2500 and can
            // span several blocks.
            step.samples = 1 + static_cast<int>(rng() % (rng() % 2 ? 40 : 2500));
            steps.push_back(step);
        }
        const std::string d = runGenerators(steps);
        ASSERT_EQ(d, "") << "scenario " << scenario;
    }
}

// The mixer's run against its samples one at a time, with every setting
// the output depends on, the master switch and the blocks' ends.
TEST_F(SoundRuns, MixedRunsMatchSampleBySample) {
    std::mt19937 rng(2023);
    for (const Write& w : kWaveRam) writeOrStore(w);
    // Nothing is reset between rounds, so channel states, the filter's past and the position in
    // the block carry over from one round to the next.
    for (int round = 0; round < 400; ++round) {
        app.settings.lowpassFilter = static_cast<int>(rng() % 3);
        app.settings.reverseStereo = rng() % 2;
        app.settings.soundVolume = 1 + static_cast<int>(rng() % 4);
        app.sound.channelEnableMask = rng() % 4 == 0 ? static_cast<int>(rng() % 16) : 0xF;
        write(NR50, static_cast<uint8_t>(rng()));
        write(NR51, rng() % 3 == 0 ? 0xFF : static_cast<uint8_t>(rng()));
        // A master switch turned off stays off until a later round draws 0x80, so whole rounds are
        // also mixed with the sound off.
        if (rng() % 10 == 0) write(NR52, rng() % 2 ? 0x80 : 0x00);
        for (int w = static_cast<int>(rng() % 4); w > 0; --w) writeOrStore(randomWrite(rng));
        // Bit 7 is forced on because it is the trigger. Without fresh triggers, channels whose
        // length or envelope has run out would stay silent.
        for (const uint16_t trigger : {NR14, NR24, NR34, NR44})
            if (rng() % 4 == 0) write(trigger, static_cast<uint8_t>(0x80 | rng()));
        const int count = 1 + static_cast<int>(rng() % (rng() % 2 ? 50 : 3000));
        const std::string d = compareMixed(count);
        ASSERT_EQ(d, "") << "round " << round << ", " << count << " samples";
    }
}

// The SSE2 loops against the plain ones, byte for byte, over lengths that
// end inside and at the edge of a vector turn.
TEST(SoundRunKernels, VectorLoopsGiveThePlainLoopsBytes) {
    std::mt19937 rng(7);
    // As parts of 1u << 29, the middle four are an eighth, a quarter, a half and three quarters,
    // the hardware's duty cycles. 0 and the whole are the two ends.
    const uint32_t highs[] = {0, 4u << 24, 8u << 24, 16u << 24, 24u << 24, 1u << 29};
    for (int round = 0; round < 2000; ++round) {
        const int count = static_cast<int>(rng() % 80);
        // One step in four is any 32-bit value, so the phase also wraps past 32 bits within a few
        // samples.
        const uint32_t phase = rng(), step = rng() % 4 == 0 ? rng() : rng() % 0x600000;
        const uint32_t high = highs[rng() % std::size(highs)];
        const int volume = static_cast<int>(rng() % 16);
        int8_t plain[80], vector[80];
        const uint32_t p = squareTonePlain(plain, count, phase, step, high, volume);
        const uint32_t v = squareToneVector(vector, count, phase, step, high, volume);
        // The returned phase is compared too, because the next run goes on from it.
        ASSERT_EQ(p, v) << round;
        ASSERT_EQ(std::memcmp(plain, vector, static_cast<size_t>(count)), 0) << round;
    }
    for (int round = 0; round < 200; ++round) {
        uint8_t ram[16];
        for (uint8_t& b : ram) b = static_cast<uint8_t>(rng());
        // The register's level has two bits, 0 to 3; -1, 4 and 5 check that both loops agree
        // outside that range as well.
        for (int level = -1; level <= 5; ++level) {
            int8_t plain[32], vector[32];
            waveLevelsPlain(ram, level, plain);
            waveLevelsVector(ram, level, vector);
            ASSERT_EQ(std::memcmp(plain, vector, sizeof plain), 0) << round << " at level " << level;
        }
    }
    for (int round = 0; round < 2000; ++round) {
        const int count = static_cast<int>(rng() % 80);
        int8_t samples[4][80];
        for (auto& channel : samples)
            for (int8_t& s : channel) s = static_cast<int8_t>(rng() % 4 == 0 ? rng() : rng() % 31 - 15);
        const int8_t* const channels[4] = {samples[0], samples[1], samples[2], samples[3]};
        auto side = [&] {
            // Usually a side volume of 0 to 7, times 60, times a setting of 1 to 4, so 1680 at
            // most. One in eight is 32767, the largest signed 16-bit factor.
            const int factor = rng() % 8 == 0 ? 32767 : static_cast<int>(rng() % 8) * 60 * (1 + static_cast<int>(rng() % 4));
            return MixSide{static_cast<int>(rng() % 16), factor};
        };
        const MixSide left = side(), right = rng() % 2 ? left : side();
        int16_t plain[160], vector[160];
        mixRunPlain(channels, plain, count, left, right);
        mixRunVector(channels, vector, count, left, right);
        ASSERT_EQ(std::memcmp(plain, vector, sizeof(int16_t) * 2 * static_cast<size_t>(count)), 0) << round;
    }
    // The vector lowpass divides in floats: over every sum its weights can
    // make of 16-bit values, the truncated quotient is the integer one.
    for (int sum = -14 * 32768; sum <= 14 * 32767; ++sum) {
        ASSERT_EQ(static_cast<int>(static_cast<float>(sum) / 14.0f), sum / 14) << sum;
        ASSERT_EQ(static_cast<int>(static_cast<float>(sum) / 6.0f), sum / 6) << sum;
    }
    // The lowpass over runs longer than its chunk too, with histories of
    // any 16-bit values and sums whose products wrap in 16 bits.
    for (int round = 0; round < 600; ++round) {
        const int count = static_cast<int>(rng() % (round % 4 == 0 ? 700 : 40));
        std::vector<int8_t> samples[4];
        for (auto& channel : samples) {
            // The extra element gives data() real storage even when count is 0.
            channel.resize(static_cast<size_t>(count) + 1);
            for (int8_t& s : channel) s = static_cast<int8_t>(rng() % 4 == 0 ? rng() : rng() % 31 - 15);
        }
        const int8_t* const channels[4] = {samples[0].data(), samples[1].data(), samples[2].data(),
                                           samples[3].data()};
        int16_t history[2][2][5];
        for (auto& h : history[0])
            for (int16_t& v : h) v = static_cast<int16_t>(rng());
        // Both ways must start from the same past samples, and each gets its own copy because the
        // filter updates it.
        std::memcpy(history[1], history[0], sizeof history[0]);
        const int level = 1 + static_cast<int>(rng() % 2), volume = static_cast<int>(rng() % 5);
        const int leftRouting = static_cast<int>(rng() % 16), rightRouting = static_cast<int>(rng() % 16);
        // No volume setting is multiplied in here, unlike the factors above: the lowpass loops
        // take it as a separate argument.
        const int leftFactor = static_cast<int>(rng() % 8) * 60, rightFactor = static_cast<int>(rng() % 8) * 60;
        std::vector<int16_t> out[2];
        for (int way = 0; way < 2; ++way) {
            out[way].assign(2 * static_cast<size_t>(count), 0);
            const LowpassSide left{leftRouting, leftFactor, history[way][0]};
            const LowpassSide right{rightRouting, rightFactor, history[way][1]};
            if (way == 0) mixRunLowpassPlain(channels, out[way].data(), count, left, right, level, volume);
            else mixRunLowpassVector(channels, out[way].data(), count, left, right, level, volume);
        }
        ASSERT_EQ(out[0], out[1]) << round;
        // The history left behind is where the filter goes on in the next run, so a difference
        // there would be heard only later.
        ASSERT_EQ(std::memcmp(history[0], history[1], sizeof history[0]), 0) << round;
    }
}

}  // namespace

}  // namespace velnor::test

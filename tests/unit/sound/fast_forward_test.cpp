// Fast forward at a set speed: the stream keeps its own rate, each output
// frame the average of `speed` machine frames, so a slow wave stays a
// continuous (higher) wave across block boundaries.
#include <vector>

#include "tests/unit/sound/sound_fixture.h"

namespace velnor::test {

namespace {

struct Captured {
    std::vector<int16_t> samples;  // every block the mixer wrote, in order
    int16_t buffer[kSoundSampleBytes / 2] = {};
};

bool captureLock(void* c, int offset, int bytes, AudioLock& lock) {
    auto& cap = *static_cast<Captured*>(c);
    lock = AudioLock{};
    lock.first = reinterpret_cast<uint8_t*>(cap.buffer) + offset;
    lock.firstBytes = bytes;
    return true;
}

void captureUnlock(void* c, const AudioLock& lock) {
    auto& cap = *static_cast<Captured*>(c);
    const auto* p = static_cast<const int16_t*>(lock.first);
    cap.samples.insert(cap.samples.end(), p, p + lock.firstBytes / 2);
}

struct FastForwardSound : SoundFixture {
    Captured cap;
    void SetUp() override {
        SoundFixture::SetUp();
        app.host.soundStream = AudioStream{};
        app.host.soundStream.context = &cap;
        app.host.soundStream.lock = captureLock;
        app.host.soundStream.unlock = captureUnlock;
    }
    void TearDown() override {
        app.host.soundStream = AudioStream{};
        SoundFixture::TearDown();
    }
    // Flushes `blocks` blocks whose left side counts machine frames and
    // whose right side is the negated count.
    void flush(int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kSamplesPerBlock; ++i) {
                const int n = b * kSamplesPerBlock + i;
                m->sound.outputBlock[2 * i] = static_cast<int16_t>(n);
                m->sound.outputBlock[2 * i + 1] = static_cast<int16_t>(-n);
            }
            flushSoundBlock(*m);
        }
    }
};

TEST_F(FastForwardSound, EachSpeedAveragesItsFramesIntoWholeBlocks) {
    for (int speed : {2, 3, 4, 8}) {
        cap.samples.clear();
        app.speedupActive = 1;
        app.fastForwardSpeed = speed;
        flush(speed * 2);
        ASSERT_EQ(cap.samples.size(), size_t(2 * 2 * kSamplesPerBlock)) << speed;  // two blocks out
        for (int i = 0; i < 2 * kSamplesPerBlock; ++i) {
            // Frames i*speed .. i*speed+speed-1 averaged: a ramp of step `speed`, unbroken.
            const int expected = (i * speed * 2 + speed - 1) / 2;
            ASSERT_EQ(cap.samples[2 * i], expected) << speed << " at " << i;
            ASSERT_EQ(cap.samples[2 * i + 1], -expected) << speed << " at " << i;
        }
    }
}

TEST_F(FastForwardSound, NormalAndUnlimitedSpeedWriteEveryBlockAsMixed) {
    for (int active : {0, 1}) {
        cap.samples.clear();
        app.speedupActive = active;
        app.fastForwardSpeed = active ? 0 : 4;  // without speedup the speed does not matter
        flush(3);
        ASSERT_EQ(cap.samples.size(), size_t(3 * 2 * kSamplesPerBlock));
        for (int n = 0; n < 3 * kSamplesPerBlock; ++n) ASSERT_EQ(cap.samples[2 * n], n);
    }
}

}  // namespace

}  // namespace velnor::test

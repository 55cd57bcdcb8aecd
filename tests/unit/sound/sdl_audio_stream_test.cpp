// The SDL back end on SDL's drivers without hardware: "disk" writes what the
// callback produced to a file, "dummy" only paces the callback.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/audio_stream.h"
#include "records/io_register.h"
#include "tests/unit/sound/sound_fixture.h"

namespace velnor::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// SDL's drivers pace themselves in real time: a test waits for what the
// callback did, up to a minute on a loaded machine.
bool waitFor(const std::function<bool()>& done) {
    const Clock::time_point end = Clock::now() + 60s;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct SdlStream : SoundFixture {
    std::string rawPath = ::testing::TempDir() + "velnor_sdl_" + std::to_string(getpid()) + ".raw";

    bool open(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", rawPath.c_str(), 1);
        return openSdlAudioStream(app.host.soundStream);
    }
    void TearDown() override {
        SoundFixture::TearDown();
        std::remove(rawPath.c_str());
    }
    // Fills block `b` of the sample with frames whose both values are v.
    void fillBlock(int b, int16_t v) {
        AudioLock lock;
        ASSERT_TRUE(audioLock(app.host.soundStream, b * kBlockBytes, kBlockBytes, lock));
        ASSERT_EQ(lock.firstBytes, kBlockBytes);
        ASSERT_EQ(lock.second, nullptr);
        auto* p = static_cast<int16_t*>(lock.first);
        for (int i = 0; i < kBlockBytes / 2; ++i) p[i] = v;
        audioUnlock(app.host.soundStream, lock);
    }
};

// What was written into the ring comes out of the callback, looping, from
// the start of the sample; stopping silences it.
TEST_F(SdlStream, PlaysTheRingFromItsStart) {
    if (!open("disk")) GTEST_SKIP() << "no SDL disk audio driver";
    for (int b = 0; b < 10; ++b) fillBlock(b, static_cast<int16_t>(100 * (b + 1)));
    EXPECT_FALSE(audioIsPlaying(app.host.soundStream));
    audioPlay(app.host.soundStream);
    EXPECT_TRUE(audioIsPlaying(app.host.soundStream));
    auto stats = [&] { return sdlAudioStats(app.host.soundStream); };
    // More than two turns of the ring; the callback after the one that
    // began the third turn finds that one on disk.
    ASSERT_TRUE(waitFor([&] { return stats().blocksPlayed > 2 * 10; }));
    const int calls = stats().callbacks;
    ASSERT_TRUE(waitFor([&] { return stats().callbacks > calls; }));
    audioStop(app.host.soundStream);
    EXPECT_FALSE(audioIsPlaying(app.host.soundStream));
    int stoppedAt = audioPosition(app.host.soundStream);
    const int stoppedCalls = stats().callbacks;
    ASSERT_TRUE(waitFor([&] { return stats().callbacks > stoppedCalls + 1; }));
    EXPECT_EQ(audioPosition(app.host.soundStream), stoppedAt);
    closeAudioStream(app.host.soundStream);

    std::vector<int16_t> out;
    if (std::FILE* f = std::fopen(rawPath.c_str(), "rb")) {
        int16_t buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 2, 4096, f)) > 0) out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    size_t start = 0;
    while (start < out.size() && out[start] == 0) ++start;
    ASSERT_LT(start + 2 * kSoundSampleFrames * 2, out.size()) << "played less than two turns";
    for (size_t i = 0; i < 2 * kSoundSampleFrames * 2; ++i) {
        int frame = static_cast<int>(i / 2) % kSoundSampleFrames;
        ASSERT_EQ(out[start + i], 100 * (frame / 735 + 1)) << "value " << i;
    }
    EXPECT_EQ(out.back(), 0);  // stopped: silence
}

// The mixer's wait keeps the writer just behind the play position: blocks
// are not written faster than they play (30 blocks written, three turns
// of the ring, need at least 20 played) and every block the callback
// reaches is a fresh one. Held speedup does not wait: a stream that stands
// still takes three turns at once.
TEST_F(SdlStream, FlushWaitsForThePlayPosition) {
    if (!open("dummy")) GTEST_SKIP() << "no SDL dummy audio driver";
    audioPlay(app.host.soundStream);
    audioSetMute(app.host.soundStream, true);  // muted, the sample still plays
    // Position 0 lets the writer through; the desktop program starts
    // playback long before a game runs.
    ASSERT_TRUE(waitFor([&] { return audioPosition(app.host.soundStream) != 0; }));
    write(NR12, 0xF0);
    write(NR14, 0x84);
    auto block = [&] {
        for (int i = 0; i < kSamplesPerBlock; ++i) soundSampleStep(*m);
    };
    for (int i = 0; i < 15; ++i) block();  // the writer settles behind the play position
    resetSdlAudioStats(app.host.soundStream);
    for (int i = 0; i < 30; ++i) block();
    SdlAudioStats stats = sdlAudioStats(app.host.soundStream);
    EXPECT_GE(stats.blocksPlayed, 20);
    EXPECT_EQ(stats.underruns, 0);

    holdSdlAudio(app.host.soundStream, true);
    const int played = sdlAudioStats(app.host.soundStream).blocksPlayed;
    app.speedupActive = 1;
    auto writes = std::async(std::launch::async, [&] {
        for (int i = 0; i < 30; ++i) block();
    });
    const bool finished = writes.wait_for(60s) == std::future_status::ready;
    holdSdlAudio(app.host.soundStream, false);  // a waiting writer goes on
    writes.get();
    EXPECT_TRUE(finished) << "speedup waited for the play position";
    EXPECT_EQ(sdlAudioStats(app.host.soundStream).blocksPlayed, played);
}

TEST(SdlStreamStartup, NoDeviceRunsSilent) {
    App app;
    std::vector<std::string> shown;
    app.host.messages.context = &shown;
    app.host.messages.show = [](void* c, const std::string& text) {
        static_cast<std::vector<std::string>*>(c)->push_back(text);
    };
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    bool opened = openSdlAudioStream(app.host.soundStream);
    EXPECT_FALSE(opened);
    startSoundOutput(app, opened);
    EXPECT_EQ(app.settings.soundOn, -1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "FSOUND_Init failed!");
    EXPECT_FALSE(audioIsPlaying(app.host.soundStream));
}

}  // namespace

}  // namespace velnor::test

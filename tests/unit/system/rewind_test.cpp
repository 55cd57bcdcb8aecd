// Rewind: the packing of a state against its key, and the ring on the
// three free games: run 600 frames with input, go back 300, play the same
// input again, and frame 600 is the first run's frame 600.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>

#include <zlib.h>

#include "system/rewind.h"
#include "system/run_frame.h"
#include "system/save_state.h"
#include "system/snapshot.h"
#include "tools/headless/session.h"
#include "video/frame_output.h"

namespace velnor {
namespace {

TEST(RewindPacking, RoundTripsAgainstAKeyOrZerosAndRefusesDamage) {
    std::mt19937 random(7);
    std::vector<uint8_t> key(100000), state;
    for (auto& b : key) b = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
    state = key;
    for (int i = 0; i < 300; ++i) state[random() % state.size()] ^= 0x5A;  // a few frames later
    state[0] ^= 1;
    state.back() ^= 1;
    const std::vector<uint8_t> zeros;
    for (bool againstKey : {true, false}) {
        const std::vector<uint8_t>& b = againstKey ? key : zeros;
        const std::vector<uint8_t> packed = packDifference(state, b);
        std::vector<uint8_t> back;
        ASSERT_TRUE(unpackDifference(packed, static_cast<uint32_t>(state.size()), b, back));
        EXPECT_EQ(back, state);
        if (againstKey) {
            EXPECT_LT(packed.size(), state.size() / 20);  // the difference is small
        }
        // Cut short, or told another size: refused, never read past the end.
        std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
        EXPECT_FALSE(unpackDifference(cut, static_cast<uint32_t>(state.size()), b, back));
        if (!againstKey) {
            EXPECT_FALSE(unpackDifference(packed, static_cast<uint32_t>(state.size() - 1), b, back));
        }
    }
}

// The runs as a byte-by-byte scan makes them, compressed as the ring does:
// the word-at-a-time scan must give these very bytes.
std::vector<uint8_t> packedByBytes(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base) {
    auto at = [&](size_t k) -> uint8_t { return base.empty() ? 0 : base[k]; };
    auto count = [](std::vector<uint8_t>& out, size_t v) {
        for (; v >= 0x80; v >>= 7) out.push_back(static_cast<uint8_t>(v | 0x80));
        out.push_back(static_cast<uint8_t>(v));
    };
    std::vector<uint8_t> runs;
    const size_t n = state.size();
    for (size_t i = 0; i < n;) {
        size_t same = i;
        while (same < n && state[same] == at(same)) ++same;
        size_t differ = same;
        while (differ < n) {
            size_t k = differ;
            while (k < n && k < differ + 4 && state[k] == at(k)) ++k;
            if (k == differ + 4 || k == n) break;
            differ = k + 1;
        }
        count(runs, same - i);
        count(runs, differ - same);
        for (size_t k = same; k < differ; ++k) runs.push_back(state[k] ^ at(k));
        i = differ;
    }
    uLongf size = compressBound(static_cast<uLong>(runs.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, runs.data(), static_cast<uLong>(runs.size()), 1);
    out.resize(size);
    return out;
}

// Differences at every offset within a word, at both ends, one byte long
// and longer; sizes that do and do not end on a whole word.
TEST(RewindPacking, WordScanPacksTheBytesAByteScanPacks) {
    std::mt19937 random(11);
    const std::vector<uint8_t> zeros;
    for (size_t size : {size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{4099}, size_t{65536}}) {
        std::vector<uint8_t> key(size);
        for (auto& b : key) b = static_cast<uint8_t>(random() % 3 == 0 ? random() : 0);
        for (int changes : {0, 1, 5, 200}) {
            std::vector<uint8_t> state = key;
            for (int c = 0; c < changes; ++c) {
                const size_t at = random() % size;
                for (size_t k = at; k < std::min(size, at + 1 + random() % 6); ++k) state[k] ^= 0x81;
            }
            if (changes == 5) state[0] ^= 1, state.back() ^= 2;
            // A picture's stretch: long differences broken by 1-6 equal bytes.
            if (changes == 200)
                for (size_t k = size / 3; k < size; k += 1 + random() % 13)
                    for (size_t g = 0; g < random() % 7 && k < size; ++g, ++k) state[k] = ~key[k];
            for (const std::vector<uint8_t>* base : {&std::as_const(key), &zeros})
                ASSERT_EQ(packDifference(state, *base), packedByBytes(state, *base)) << size << " " << changes;
        }
    }
}

std::string gamePath(const char* name) {
    const char* dir = std::getenv("VELNOR_GAMES");
    return (std::filesystem::path(dir && *dir ? dir : VELNOR_DEFAULT_GAMES) / name).string();
}

uint64_t fnv1a(const uint8_t* bytes, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// Registers, every memory, the picture shown and the sound the machine is
// about to hand out.
std::string frameTrace(headless::Session& s) {
    const Machine& m = *s.machine;
    const HeadlessSurface& shown = s.display->shown;
    return headless::registerLine(m) + " " + headless::memoryHashLine(m) +
           " picture=" + std::to_string(fnv1a(shown.pixels.data(), shown.pixels.size())) +
           " sound=" + std::to_string(fnv1a(reinterpret_cast<const uint8_t*>(m.sound.outputBlock),
                                             sizeof m.sound.outputBlock));
}

void runRecorded(headless::Session& s, RewindRing& ring, int untilFrame) {
    while (s.framesRun < untilFrame) {
        headless::runFrames(s, s.framesRun + 1, false);
        rewindRecord(ring, s.app);
    }
}

TEST(RewindRing, BackThreeHundredFramesAndForwardAgainGivesTheSameFrame) {
    if (!kSessionSnapshotExact) GTEST_SKIP() << "the session snapshot is not exact yet";
    struct Game { const char* file; int system; };
    for (const Game g : {Game{"tobu.gb", 0}, Game{"tobudx.gb", SystemSgb}, Game{"ucity.gbc", 0}}) {
        SCOPED_TRACE(g.file);
        headless::Session s;
        s.app.settings.mixFrames = 0;  // blends in the screen's earlier pictures, not the machine's
        selectPresentCallbacks(s.app);
        if (!headless::openRom(s, gamePath(g.file), g.system)) {
            GTEST_SKIP() << g.file << " not available";
        }
        ASSERT_TRUE(headless::parseInputScript(
                        "30:start,36:-,90:a,96:-,120:right,200:right+a,230:left,300:start,306:-,"
                        "330:up+b,400:down,450:a,460:-,520:right,580:-",
                        s.input).empty());
        RewindRing ring;
        setRewindSeconds(ring, 60);
        runRecorded(s, ring, 600);
        const std::string first = frameTrace(s);

        while (ring.framesRecorded > 300) ASSERT_TRUE(rewindBack(ring, s.app));
        ASSERT_EQ(ring.framesRecorded, 300);
        s.framesRun = 300;
        runRecorded(s, ring, 600);
        EXPECT_EQ(frameTrace(s), first);
    }
}

TEST(RewindRing, HoldsItsLengthAndDropsWholeGroups) {
    headless::Session s;
    if (!headless::openRom(s, gamePath("ucity.gbc"), 0)) GTEST_SKIP() << "ucity.gbc not available";
    RewindRing ring;
    setRewindSeconds(ring, 10);  // 150 states
    for (int f = 0; f < 1200; ++f) {
        headless::runFrames(s, s.framesRun + 1, false);
        rewindRecord(ring, s.app);
        ASSERT_LE(ring.entries.size(), ring.maxStates);
        if (!ring.entries.empty()) {
            ASSERT_TRUE(ring.entries.front().key) << f;
        }
    }
    EXPECT_GT(ring.entries.size(), ring.maxStates - size_t(ring.keyEvery));
    size_t held = 0;
    for (const RewindEntry& e : ring.entries) held += e.packed.size();
    EXPECT_EQ(held, ring.bytesHeld);
    // Back to the oldest state kept, then nothing more.
    const int64_t oldest = ring.entries.front().frame;
    while (rewindBack(ring, s.app)) {}
    EXPECT_EQ(ring.framesRecorded, oldest);
    EXPECT_EQ(ring.bytesHeld, 0u);
}

}  // namespace
}  // namespace velnor

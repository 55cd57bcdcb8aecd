// Rewind: the packing of a state against the next, and the ring on the
// three free games: run 600 frames with input, go back 300, play the same
// input again, and frame 600 is the first run's frame 600; every state
// gone back to is the state taken at its frame, byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <utility>

#include <lz4.h>

#include "system/rewind.h"
#include "system/run_frame.h"
#include "system/save_state.h"
#include "system/snapshot.h"
#include "tools/headless/session.h"
#include "video/frame_output.h"

namespace velnor {
namespace {

// The runs as a byte-by-byte scan makes them: a stretch of bytes equal to
// the base, then bytes that differ up to the first four equal ones in a row
// (or the end), each count in seven-bit groups, then the XOR of the
// differing bytes.
std::vector<uint8_t> runsByBytes(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base) {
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
    return runs;
}

// The runs a block holds: as they are, or through LZ4.
std::vector<uint8_t> runsOfBlock(const std::vector<uint8_t>& block) {
    if (block.size() < 5) return {};
    const size_t size = block[1] | block[2] << 8 | block[3] << 16 | size_t{block[4]} << 24;
    if (block[0] == 0) return std::vector<uint8_t>(block.begin() + 5, block.end());
    std::vector<uint8_t> runs(size);
    const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(block.data() + 5),
                                        reinterpret_cast<char*>(runs.data()), static_cast<int>(block.size() - 5),
                                        static_cast<int>(size));
    if (got != static_cast<int>(size)) return {};
    return runs;
}

// Differences at every offset within a word and a 64-byte block, at both
// ends, one byte long and longer, picture-like stretches broken by 1-6
// equal bytes, noise that LZ4 cannot shrink; sizes that do and do not end
// on a whole word or block. Every block unpacks to the state it was made
// from, against its base or against zeros, also into the base itself.
TEST(RewindPacking, RunsAreTheByteScansAndEveryBlockUnpacksToItsState) {
    std::mt19937 random(11);
    const std::vector<uint8_t> zeros;
    for (size_t size : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{63}, size_t{64},
                        size_t{65}, size_t{4099}, size_t{65536}}) {
        std::vector<uint8_t> key(size);
        for (auto& b : key) b = static_cast<uint8_t>(random() % 3 == 0 ? random() : 0);
        for (int changes : {0, 1, 5, 200, -1}) {
            if (size == 0 && changes > 0) continue;
            std::vector<uint8_t> state = key;
            for (int c = 0; c < changes; ++c) {
                const size_t at = random() % size;
                for (size_t k = at; k < std::min(size, at + 1 + random() % 6); ++k) state[k] ^= 0x81;
            }
            if (changes == 5) state[0] ^= 1, state.back() ^= 2;
            if (changes == 200)
                for (size_t k = size / 3; k < size; k += 1 + random() % 13)
                    for (size_t g = 0; g < random() % 7 && k < size; ++g, ++k) state[k] = ~key[k];
            if (changes == -1)
                for (auto& b : state) b = static_cast<uint8_t>(random());
            for (const std::vector<uint8_t>* base : {&std::as_const(key), &zeros}) {
                SCOPED_TRACE(testing::Message() << size << " bytes, " << changes << " changes, "
                                                << (base->empty() ? "zeros" : "key"));
                const std::vector<uint8_t> block = packDifference(state, *base);
                EXPECT_EQ(runsOfBlock(block), runsByBytes(state, *base));
                if (changes == -1 && size > 1000) {
                    EXPECT_EQ(block[0], 0) << "noise kept as it is";
                }
                std::vector<uint8_t> back{1, 2, 3};
                ASSERT_TRUE(unpackDifference(block, static_cast<uint32_t>(size), *base, back));
                EXPECT_TRUE(back == state);
                if (!base->empty()) {
                    std::vector<uint8_t> inPlace = *base;
                    ASSERT_TRUE(unpackDifference(block, static_cast<uint32_t>(size), inPlace, inPlace));
                    EXPECT_TRUE(inPlace == state);
                }
            }
        }
    }
}

// A block cut short, grown, told another size, of an unknown kind, with a
// wrong runs size, or with any one byte changed: refused, or (a changed
// XOR byte) a state of the right size; never a read or write outside the
// buffers (the sanitizer build), and a refused unpack leaves the state as
// it was.
TEST(RewindPacking, DamagedBlocksAreRefusedWithoutTouchingTheState) {
    std::mt19937 random(5);
    std::vector<uint8_t> key(20000), state;
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 % 13 == 0 ? i : 0);
    state = key;
    for (int i = 0; i < 300; ++i) state[random() % state.size()] ^= 0x5A;
    // Both kinds of block: compressed runs, and noise kept as it is.
    for (int kind : {1, 0}) {
        std::vector<uint8_t> noisy = state;
        if (kind == 0)
            for (auto& b : noisy) b = static_cast<uint8_t>(random());
        const std::vector<uint8_t> block = packDifference(noisy, key);
        ASSERT_EQ(block[0], kind);
        const uint32_t size = static_cast<uint32_t>(noisy.size());
        std::vector<uint8_t> back = key;
        auto refused = [&](const std::vector<uint8_t>& damaged, uint32_t rawSize) {
            std::vector<uint8_t> into = key;
            const bool ok = unpackDifference(damaged, rawSize, key, into);
            if (!ok) {
                EXPECT_TRUE(into == key) << "a refused block left the state alone";
            }
            return !ok;
        };
        EXPECT_TRUE(refused(std::vector<uint8_t>(block.begin(), block.begin() + 4), size));
        for (size_t cut : {size_t{1}, size_t{7}, block.size() / 2})
            EXPECT_TRUE(refused(std::vector<uint8_t>(block.begin(), block.end() - cut), size)) << cut;
        std::vector<uint8_t> grown = block;
        grown.push_back(0);
        EXPECT_TRUE(refused(grown, size));
        EXPECT_TRUE(refused(block, size - 1));
        EXPECT_FALSE(unpackDifference(block, size + 1, {}, back));
        for (uint8_t kind : {uint8_t{2}, uint8_t{0xFF}}) {
            std::vector<uint8_t> other = block;
            other[0] = kind;
            EXPECT_TRUE(refused(other, size));
        }
        for (int delta : {-1, 1, 0x1000000}) {
            std::vector<uint8_t> other = block;
            uint32_t runs = other[1] | other[2] << 8 | other[3] << 16 | uint32_t{other[4]} << 24;
            runs += static_cast<uint32_t>(delta);
            for (int b = 0; b < 4; ++b) other[1 + b] = static_cast<uint8_t>(runs >> (8 * b));
            EXPECT_TRUE(refused(other, size)) << delta;
        }
        for (size_t at = 5; at < block.size(); ++at) {
            std::vector<uint8_t> other = block;
            other[at] ^= static_cast<uint8_t>(1 + random() % 255);
            std::vector<uint8_t> into = key;
            if (unpackDifference(other, size, key, into)) {
                EXPECT_EQ(into.size(), noisy.size());
            } else {
                EXPECT_TRUE(into == key);
            }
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

// Runs and records up to `untilFrame`; with `states`, keeps every state
// taken as the ring took it, by its frame.
void runRecorded(headless::Session& s, RewindRing& ring, int untilFrame,
                 std::map<int64_t, std::vector<uint8_t>>* states = nullptr) {
    while (s.framesRun < untilFrame) {
        headless::runFrames(s, s.framesRun + 1, false);
        rewindRecord(ring, s.app);
        if (states && ring.framesSinceState == 0) (*states)[ring.framesRecorded] = captureSession(s.app);
    }
}

// Every state gone back to is, byte for byte, the state taken at its frame;
// and played on with the same input, frame 600 is the first run's.
TEST(RewindRing, EveryStateGoneBackToIsTheStateTakenAtItsFrame) {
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
        runRecorded(s, ring, 300);
        std::map<int64_t, std::vector<uint8_t>> states;
        runRecorded(s, ring, 600, &states);
        const std::string first = frameTrace(s);

        while (ring.framesRecorded > 300) {
            ASSERT_TRUE(rewindBack(ring, s.app));
            if (ring.framesRecorded == 300) break;
            ASSERT_TRUE(states.count(ring.framesRecorded)) << ring.framesRecorded;
            ASSERT_TRUE(captureSession(s.app) == states[ring.framesRecorded]) << "frame " << ring.framesRecorded;
        }
        ASSERT_EQ(ring.framesRecorded, 300);
        s.framesRun = 300;
        runRecorded(s, ring, 600);
        EXPECT_EQ(frameTrace(s), first);
    }
}

// The ring keeps exactly its length, counts the bytes it holds, and goes
// back through a change of the state's size (a second machine linked, then
// put away): the states before it are packed against zeros and come back
// whole once the session has one machine again.
TEST(RewindRing, HoldsItsLengthAndGoesBackThroughAChangeOfSize) {
    headless::Session s;
    if (!headless::openRom(s, gamePath("ucity.gbc"), 0)) GTEST_SKIP() << "ucity.gbc not available";
    RewindRing ring;
    setRewindSeconds(ring, 10);  // 150 states
    for (int f = 0; f < 1200; ++f) {
        headless::runFrames(s, s.framesRun + 1, false);
        rewindRecord(ring, s.app);
        ASSERT_LE(ring.entries.size(), ring.maxStates);
    }
    EXPECT_EQ(ring.entries.size(), ring.maxStates);
    EXPECT_EQ(ring.entries.front().frame, 1200 - int64_t(ring.maxStates - 1) * ring.interval);
    auto heldBytes = [&] {
        size_t held = 0;
        for (const RewindEntry& e : ring.entries) held += e.packed.size();
        return held;
    };
    EXPECT_EQ(heldBytes(), ring.bytesHeld);
    EXPECT_TRUE(ring.entries.back().packed.empty());  // the newest is held whole

    const std::vector<uint8_t> lastAlone = captureSession(s.app);
    ASSERT_TRUE(headless::openLinkedRom(s, gamePath("ucity.gbc")));
    std::map<int64_t, std::vector<uint8_t>> linked;
    runRecorded(s, ring, 1240, &linked);
    EXPECT_TRUE(ring.entries[ring.entries.size() - 11].againstZeros);
    EXPECT_EQ(heldBytes(), ring.bytesHeld);
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(rewindBack(ring, s.app));
        ASSERT_TRUE(captureSession(s.app) == linked[ring.framesRecorded]) << ring.framesRecorded;
    }
    ASSERT_TRUE(rewindBack(ring, s.app));  // the first state with two machines
    EXPECT_FALSE(rewindBack(ring, s.app)) << "a state of one machine into a session of two";
    s.app.secondMachineActive = 0;
    ASSERT_TRUE(rewindBack(ring, s.app));
    EXPECT_EQ(ring.framesRecorded, 1200);
    EXPECT_TRUE(captureSession(s.app) == lastAlone);
    // Back to the oldest state kept, then nothing more.
    const int64_t oldest = ring.entries.front().frame;
    while (rewindBack(ring, s.app)) {}
    EXPECT_EQ(ring.framesRecorded, oldest);
    EXPECT_EQ(ring.bytesHeld, 0u);
    EXPECT_TRUE(ring.entries.empty());
}

}  // namespace
}  // namespace velnor

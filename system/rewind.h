// Rewind: a ring of the session's states, one every few frames, each kept
// as its difference from the key state before it (a key every 30 states),
// with the runs of unchanged bytes packed and the rest compressed by zlib.
// Going back restores the newest state and drops it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace velnor {

struct App;

struct RewindEntry {
    std::vector<uint8_t> packed;  // zlib of the zero-run packing of (state XOR key)
    uint32_t rawSize = 0;
    bool key = false;     // a key is packed against zeros
    int64_t frame = 0;    // frames recorded before this state was taken
};

struct RewindRing {
    int interval = 4;     // frames between two states
    int keyEvery = 30;    // states from one key to the next
    size_t maxStates = 900;  // 60 s of states at 60 frames a second
    std::deque<RewindEntry> entries;
    std::vector<uint8_t> key;     // the raw bytes of the newest key state
    int64_t framesRecorded = 0;
    int framesSinceState = 0;
    size_t bytesHeld = 0;  // packed bytes of every entry
};

// How far back the ring reaches; older states are dropped a key group at
// a time.
void setRewindSeconds(RewindRing& ring, int seconds);
void clearRewind(RewindRing& ring);

// After every frame run forward: every `interval` frames the session's
// state joins the ring.
void rewindRecord(RewindRing& ring, App& app);

// Restores the newest state of the ring and drops it; false (nothing
// changed) when the ring is empty or the state is refused.
bool rewindBack(RewindRing& ring, App& app);

// The packing on its own, for tests: `state` against `base` (same size, or
// empty for zeros) and back.
std::vector<uint8_t> packDifference(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base);
bool unpackDifference(const std::vector<uint8_t>& packed, uint32_t rawSize, const std::vector<uint8_t>& base,
                      std::vector<uint8_t>& state);

}  // namespace velnor

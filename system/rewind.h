// Rewind: a ring of the session's states, one every few frames. The newest
// is held whole; every older one as its difference from the state after it
// (the runs of unchanged bytes packed, the rest compressed with LZ4), so a
// state recorded costs one difference and going back one state undoes one.
// Going back restores the newest state and drops it. The ring lives in
// memory only: its blocks are never written to a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace velnor {

struct App;

struct RewindEntry {
    // The block of (this state XOR the next newer one), or of this state
    // alone when the next newer one has another size; empty for the newest.
    std::vector<uint8_t> packed;
    uint32_t rawSize = 0;
    bool againstZeros = false;  // the block is packed against zeros
    int64_t frame = 0;          // frames recorded before this state was taken
};

// Buffers the packing reuses from one state to the next.
struct RewindScratch {
    std::vector<uint64_t> differs;  // bit k: byte k differs from the base
    std::vector<uint8_t> runs;      // the run packing before compression
    std::vector<uint8_t> block;     // the compressed runs
};

struct RewindRing {
    int interval = 4;     // frames between two states
    size_t maxStates = 900;  // 60 s of states at 60 frames a second
    std::deque<RewindEntry> entries;  // oldest first; the last is `newest`
    // The raw bytes of the newest state, taken without their check value
    // (captureUncheckedSession), which a restore writes in.
    std::vector<uint8_t> newest;
    std::vector<uint8_t> fresh;   // the state being taken (a reused buffer)
    RewindScratch scratch;
    int64_t framesRecorded = 0;
    int framesSinceState = 0;
    size_t bytesHeld = 0;  // packed bytes of every entry
};

// How far back the ring reaches; the oldest states are dropped first.
void setRewindSeconds(RewindRing& ring, int seconds);
void clearRewind(RewindRing& ring);

// After every frame run forward: every `interval` frames the session's
// state joins the ring.
void rewindRecord(RewindRing& ring, App& app);

// Restores the newest state of the ring and drops it; false (nothing
// changed) when the ring is empty or the state is refused.
bool rewindBack(RewindRing& ring, App& app);

// The packing on its own, for tests: `state` against `base` (same size, or
// empty for zeros) and back. unpackDifference refuses (false) a block that
// is damaged, cut short or made for another size, and never reads or
// writes outside its buffers.
std::vector<uint8_t> packDifference(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base,
                                    RewindScratch& scratch);
std::vector<uint8_t> packDifference(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base);
bool unpackDifference(const std::vector<uint8_t>& packed, uint32_t rawSize, const std::vector<uint8_t>& base,
                      std::vector<uint8_t>& state);

}  // namespace velnor

#include "system/rewind.h"

#include <lz4.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "system/snapshot.h"

namespace velnor {

namespace {

// A block: one byte saying how the runs are kept, their size (u32
// little-endian), then the runs as they are or compressed by LZ4. Runs that
// LZ4 cannot make smaller (dense noise) are kept as they are.
enum BlockKind : uint8_t { BlockRuns = 0, BlockLz4 = 1 };
constexpr size_t kBlockHeader = 5;

uint8_t* putCount(uint8_t* out, size_t n) {
    while (n >= 0x80) {
        *out++ = static_cast<uint8_t>(n | 0x80);
        n >>= 7;
    }
    *out++ = static_cast<uint8_t>(n);
    return out;
}

bool getCount(const uint8_t* in, size_t size, size_t& at, size_t& n) {
    n = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= size) return false;
        const uint8_t b = in[at++];
        n |= static_cast<size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// Bit k of the map is set where byte k of the state differs from the base
// (zeros when there is none); two zero words follow the last, so the scans
// below may look one word ahead. Sixteen bytes a compare: a state is about
// a megabyte, and a game that scrolls changes a quarter of its picture's
// bytes in short runs, where a byte or word loop spent most of the time.
template <bool kBase>
void markDifferences(const uint8_t* a, const uint8_t* b, size_t n, std::vector<uint64_t>& bits) {
    const size_t whole = n / 64;
    bits.resize(whole + 3);
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i < whole * 64; i += 64) {
        uint64_t equal = 0;
        for (int q = 0; q < 4; ++q) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + 16 * q));
            const __m128i y = kBase ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 16 * q)) : zero;
            equal |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)))) << (16 * q);
        }
        bits[i / 64] = ~equal;
    }
#endif
    for (size_t w = i / 64; w < bits.size(); ++w) bits[w] = 0;
    for (; i < n; ++i)
        if (a[i] != (kBase ? b[i] : 0)) bits[i / 64] |= uint64_t{1} << (i % 64);
}

// The first differing byte from `from` on, or n.
size_t nextDifference(const std::vector<uint64_t>& bits, size_t from, size_t n) {
    size_t w = from / 64;
    uint64_t word = bits[w] & (~uint64_t{0} << (from % 64));
    while (word == 0) {
        if (++w >= bits.size()) return n;
        word = bits[w];
    }
    const size_t at = w * 64 + static_cast<size_t>(std::countr_zero(word));
    return at < n ? at : n;
}

// The first index from `from` on where four bytes in a row equal the base
// (bytes past the end count as equal): where a difference run ends.
size_t nextQuiet(const std::vector<uint64_t>& bits, size_t from) {
    size_t w = from / 64;
    uint64_t mask = ~uint64_t{0} << (from % 64);
    for (;; ++w, mask = ~uint64_t{0}) {
        const uint64_t d = bits[w], next = bits[w + 1];
        const uint64_t four = ~(d | (d >> 1 | next << 63) | (d >> 2 | next << 62) | (d >> 3 | next << 61));
        if (four & mask) return w * 64 + static_cast<size_t>(std::countr_zero(four & mask));
    }
}

// Pairs of (bytes equal to the base, bytes that differ followed by their
// XOR), into `out` (grown, never shrunk); returns the bytes written. A
// state a few frames on from the next is mostly the first kind.
template <bool kBase>
size_t zeroRuns(const uint8_t* a, const uint8_t* b, size_t n, RewindScratch& scratch) {
    markDifferences<kBase>(a, b, n, scratch.differs);
    // Every difference run but the last is followed by four equal bytes:
    // at most n / 5 + 2 pairs of counts of up to five bytes each.
    const size_t room = n + 10 * (n / 5 + 2);
    if (scratch.runs.size() < room) scratch.runs.resize(room);
    uint8_t* const start = scratch.runs.data();
    uint8_t* o = start;
    size_t i = 0;
    size_t same = nextDifference(scratch.differs, 0, n);
    while (i < n) {
        const size_t differ = same < n ? nextQuiet(scratch.differs, same + 1) : same;
        o = putCount(o, same - i);
        o = putCount(o, differ - same);
        for (size_t k = same; k < differ; ++k) *o++ = kBase ? a[k] ^ b[k] : a[k];
        i = differ;
        if (i < n) same = nextDifference(scratch.differs, i, n);
    }
    return static_cast<size_t>(o - start);
}

// Whether the runs describe exactly `rawSize` bytes.
bool runsFit(const uint8_t* runs, size_t size, size_t rawSize) {
    size_t at = 0, pos = 0;
    while (at < size) {
        size_t same, differ;
        if (!getCount(runs, size, at, same) || !getCount(runs, size, at, differ)) return false;
        if (same > rawSize - pos || differ > rawSize - pos - same || differ > size - at) return false;
        pos += same + differ;
        at += differ;
    }
    return pos == rawSize;
}

// XORs runs that fit (runsFit) into the state.
void applyRuns(const uint8_t* runs, size_t size, uint8_t* state) {
    size_t at = 0, pos = 0;
    while (at < size) {
        size_t same, differ;
        getCount(runs, size, at, same);
        getCount(runs, size, at, differ);
        pos += same;
        for (size_t k = 0; k < differ; ++k) state[pos + k] ^= runs[at + k];
        pos += differ;
        at += differ;
    }
}

const std::vector<uint8_t> kNoBase;  // a state packed against zeros

}  // namespace

std::vector<uint8_t> packDifference(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base,
                                    RewindScratch& scratch) {
    const size_t n = state.size();
    const size_t runs = base.empty() ? zeroRuns<false>(state.data(), nullptr, n, scratch)
                                     : zeroRuns<true>(state.data(), base.data(), n, scratch);
    uint8_t header[kBlockHeader] = {BlockRuns, uint8_t(runs), uint8_t(runs >> 8), uint8_t(runs >> 16),
                                    uint8_t(runs >> 24)};
    int packed = 0;
    if (runs > 0 && runs <= static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) {
        const int bound = LZ4_compressBound(static_cast<int>(runs));
        if (scratch.block.size() < static_cast<size_t>(bound)) scratch.block.resize(static_cast<size_t>(bound));
        packed = LZ4_compress_default(reinterpret_cast<const char*>(scratch.runs.data()),
                                      reinterpret_cast<char*>(scratch.block.data()), static_cast<int>(runs), bound);
    }
    const bool compressed = packed > 0 && static_cast<size_t>(packed) < runs;
    const uint8_t* body = compressed ? scratch.block.data() : scratch.runs.data();
    const size_t bodySize = compressed ? static_cast<size_t>(packed) : runs;
    if (compressed) header[0] = BlockLz4;
    std::vector<uint8_t> out(kBlockHeader + bodySize);
    std::memcpy(out.data(), header, kBlockHeader);
    if (bodySize) std::memcpy(out.data() + kBlockHeader, body, bodySize);
    return out;
}

std::vector<uint8_t> packDifference(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base) {
    RewindScratch scratch;
    return packDifference(state, base, scratch);
}

bool unpackDifference(const std::vector<uint8_t>& packed, uint32_t rawSize, const std::vector<uint8_t>& base,
                      std::vector<uint8_t>& state) {
    if (!base.empty() && base.size() != rawSize) return false;
    if (packed.size() < kBlockHeader) return false;
    const size_t runsSize = size_t{packed[1]} | size_t{packed[2]} << 8 | size_t{packed[3]} << 16 |
                            size_t{packed[4]} << 24;
    const uint8_t* body = packed.data() + kBlockHeader;
    const size_t bodySize = packed.size() - kBlockHeader;
    std::vector<uint8_t> unpacked;
    const uint8_t* runs = body;
    if (packed[0] == BlockRuns) {
        if (bodySize != runsSize) return false;
    } else if (packed[0] == BlockLz4) {
        // No packing of rawSize bytes makes more runs than this.
        if (runsSize == 0 || runsSize > size_t{rawSize} + 10 * (size_t{rawSize} / 5 + 2) ||
            bodySize > static_cast<size_t>(LZ4_compressBound(static_cast<int>(runsSize))))
            return false;
        unpacked.resize(runsSize);
        const int got = LZ4_decompress_safe(reinterpret_cast<const char*>(body), reinterpret_cast<char*>(unpacked.data()),
                                            static_cast<int>(bodySize), static_cast<int>(runsSize));
        if (got < 0 || static_cast<size_t>(got) != runsSize) return false;
        runs = unpacked.data();
    } else {
        return false;
    }
    if (!runsFit(runs, runsSize, rawSize)) return false;
    // `state` may be `base` itself: the runs are XORed in place.
    if (&state != &base) {
        if (base.empty()) state.assign(rawSize, 0);
        else state = base;
    }
    applyRuns(runs, runsSize, state.data());
    return true;
}

void setRewindSeconds(RewindRing& ring, int seconds) {
    ring.maxStates = static_cast<size_t>(seconds) * 60 / static_cast<size_t>(ring.interval);
}

void clearRewind(RewindRing& ring) {
    ring.entries.clear();
    std::vector<uint8_t>().swap(ring.newest);
    std::vector<uint8_t>().swap(ring.fresh);
    ring.scratch = RewindScratch{};
    ring.framesSinceState = 0;
    ring.bytesHeld = 0;
}

void rewindRecord(RewindRing& ring, App& app) {
    ring.framesRecorded += 1;
    if (++ring.framesSinceState < ring.interval) return;
    ring.framesSinceState = 0;
    captureUncheckedSession(app, ring.fresh);
    if (!ring.entries.empty()) {
        // The state that was newest becomes its difference from this one.
        RewindEntry& previous = ring.entries.back();
        previous.againstZeros = ring.newest.size() != ring.fresh.size();
        previous.packed = packDifference(ring.newest, previous.againstZeros ? kNoBase : ring.fresh, ring.scratch);
        ring.bytesHeld += previous.packed.size();
    }
    std::swap(ring.newest, ring.fresh);
    RewindEntry e;
    e.rawSize = static_cast<uint32_t>(ring.newest.size());
    e.frame = ring.framesRecorded;
    ring.entries.push_back(std::move(e));
    // Each state depends only on the newer ones: the oldest go first.
    while (ring.entries.size() > ring.maxStates && !ring.entries.empty()) {
        ring.bytesHeld -= ring.entries.front().packed.size();
        ring.entries.pop_front();
    }
    if (ring.entries.empty()) ring.newest.clear();
}

bool rewindBack(RewindRing& ring, App& app) {
    if (ring.entries.empty()) return false;
    // The check value each state was taken without is written in first; the
    // older state's field, undone against this one, is written over again.
    if (!restoreUncheckedSession(app, ring.newest)) return false;
    ring.framesRecorded = ring.entries.back().frame;
    ring.framesSinceState = 0;
    ring.entries.pop_back();
    if (ring.entries.empty()) {
        ring.newest.clear();
        return true;
    }
    // The state before becomes the newest: its difference undone.
    RewindEntry& older = ring.entries.back();
    if (!unpackDifference(older.packed, older.rawSize, older.againstZeros ? kNoBase : ring.newest, ring.newest)) {
        clearRewind(ring);
        return true;
    }
    ring.bytesHeld -= older.packed.size();
    std::vector<uint8_t>().swap(older.packed);
    return true;
}

}  // namespace velnor

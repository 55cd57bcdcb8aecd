#include "system/rewind.h"

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "system/snapshot.h"

namespace velnor {

namespace {

void putCount(std::vector<uint8_t>& out, size_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<uint8_t>(n));
}

bool getCount(const std::vector<uint8_t>& in, size_t& at, size_t& n) {
    n = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        if (at >= in.size()) return false;
        const uint8_t b = in[at++];
        n |= static_cast<size_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) return true;
    }
    return false;
}

// The first index from i on where the state and the base (zeros when there
// is none) differ, or n. Eight bytes at a time: a state is mostly equal to
// its key, and a byte loop over it was most of a state's packing time.
size_t firstDifference(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base, size_t i) {
    const size_t n = state.size();
    const uint8_t* a = state.data();
    const uint8_t* b = base.empty() ? nullptr : base.data();
    // Equal blocks first, through the library's compare (vectors); the
    // word loop then finds the byte inside the block that differs.
    constexpr size_t kBlock = 256;
    static const uint8_t kZeros[kBlock] = {};
    for (; i + kBlock <= n; i += kBlock)
        if (std::memcmp(a + i, b ? b + i : kZeros, kBlock) != 0) break;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= n; i += 8) {
            uint64_t x, y = 0;
            std::memcpy(&x, a + i, 8);
            if (b) std::memcpy(&y, b + i, 8);
            if (x != y) return i + static_cast<size_t>(std::countr_zero(x ^ y) / 8);
        }
    }
    while (i < n && a[i] == (b ? b[i] : 0)) ++i;
    return i;
}

// The end of the difference run that starts at `same` (a differing byte):
// the first index after it where four bytes in a row (or all that are
// left) equal the base. A frame buffer changes in long stretches, so the
// words are read eight bytes at a time: a zero byte of (state XOR base) is
// an equal byte, and four of them in a row show up in the AND of the
// zero-byte marks shifted by one, two and three bytes.
size_t differenceEnd(const uint8_t* a, const uint8_t* b, size_t n, size_t same) {
    size_t z = same + 1;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
        for (; z + 8 <= n; z += 5) {
            uint64_t x, y = 0;
            std::memcpy(&x, a + z, 8);
            if (b) std::memcpy(&y, b + z, 8);
            x ^= y;
            const uint64_t zeroBytes = ~(((x & kLow7) + kLow7) | x | kLow7);  // 0x80 in each zero byte
            const uint64_t four = zeroBytes & (zeroBytes >> 8) & (zeroBytes >> 16) & (zeroBytes >> 24);
            if (four) return z + static_cast<size_t>(std::countr_zero(four) / 8);
        }
    }
    for (;; ++z) {
        bool equal = true;
        for (size_t k = z; k < n && k < z + 4; ++k) equal = equal && a[k] == (b ? b[k] : 0);
        if (equal) return z;
    }
}

// Pairs of (bytes equal to the base, bytes that differ followed by their
// XOR): a state a few frames on from its key is mostly the first kind.
std::vector<uint8_t> zeroRuns(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base) {
    std::vector<uint8_t> out;
    out.reserve(state.size() / 8);
    const size_t n = state.size();
    const uint8_t* a = state.data();
    const uint8_t* b = base.empty() ? nullptr : base.data();
    size_t i = 0;
    size_t found = firstDifference(state, base, 0);  // the first difference from i on
    while (i < n) {
        const size_t same = found;
        size_t differ = same;
        if (same < n) {
            differ = differenceEnd(a, b, n, same);
            found = firstDifference(state, base, differ);
        }
        putCount(out, same - i);
        putCount(out, differ - same);
        const size_t at = out.size();
        out.resize(at + (differ - same));
        uint8_t* o = out.data() + at;
        if (b)
            for (size_t k = same; k < differ; ++k) o[k - same] = a[k] ^ b[k];
        else
            std::memcpy(o, a + same, differ - same);
        i = differ;
    }
    return out;
}

}  // namespace

std::vector<uint8_t> packDifference(const std::vector<uint8_t>& state, const std::vector<uint8_t>& base) {
    const std::vector<uint8_t> runs = zeroRuns(state, base);
    uLongf size = compressBound(static_cast<uLong>(runs.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, runs.data(), static_cast<uLong>(runs.size()), 1) != Z_OK) return {};
    out.resize(size);
    out.shrink_to_fit();
    return out;
}

bool unpackDifference(const std::vector<uint8_t>& packed, uint32_t rawSize, const std::vector<uint8_t>& base,
                      std::vector<uint8_t>& state) {
    if (!base.empty() && base.size() != rawSize) return false;
    // The run packing never grows a state by more than its counts.
    std::vector<uint8_t> runs(static_cast<size_t>(rawSize) * 2 + 64);
    uLongf size = static_cast<uLongf>(runs.size());
    if (uncompress(runs.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK) return false;
    runs.resize(size);
    state.assign(rawSize, 0);
    if (!base.empty()) state = base;
    size_t at = 0, pos = 0;
    while (at < runs.size()) {
        size_t same, differ;
        if (!getCount(runs, at, same) || !getCount(runs, at, differ)) return false;
        if (same > rawSize - pos || differ > rawSize - pos - same || differ > runs.size() - at) return false;
        pos += same;
        for (size_t k = 0; k < differ; ++k, ++pos) state[pos] ^= runs[at++];
    }
    return pos == rawSize;
}

void setRewindSeconds(RewindRing& ring, int seconds) {
    ring.maxStates = static_cast<size_t>(seconds) * 60 / static_cast<size_t>(ring.interval);
}

void clearRewind(RewindRing& ring) {
    ring.entries.clear();
    ring.key.clear();
    ring.framesSinceState = 0;
    ring.bytesHeld = 0;
}

void rewindRecord(RewindRing& ring, App& app) {
    ring.framesRecorded += 1;
    if (++ring.framesSinceState < ring.interval) return;
    ring.framesSinceState = 0;
    std::vector<uint8_t> state = captureSession(app);
    RewindEntry e;
    e.rawSize = static_cast<uint32_t>(state.size());
    e.frame = ring.framesRecorded;
    // A key starts each group, and wherever the size changed (another mode).
    size_t sinceKey = 0;
    for (auto it = ring.entries.rbegin(); it != ring.entries.rend() && !it->key; ++it) ++sinceKey;
    e.key = ring.entries.empty() || ring.key.size() != state.size() ||
            sinceKey + 1 >= static_cast<size_t>(ring.keyEvery);
    static const std::vector<uint8_t> kNoBase;  // a key packs against zeros
    e.packed = packDifference(state, e.key ? kNoBase : ring.key);
    if (e.packed.empty()) return;
    if (e.key) ring.key = std::move(state);
    ring.bytesHeld += e.packed.size();
    ring.entries.push_back(std::move(e));
    // Whole groups leave from the old end, so no difference loses its key.
    while (ring.entries.size() > ring.maxStates) {
        do {
            ring.bytesHeld -= ring.entries.front().packed.size();
            ring.entries.pop_front();
        } while (!ring.entries.empty() && !ring.entries.front().key);
    }
}

bool rewindBack(RewindRing& ring, App& app) {
    if (ring.entries.empty()) return false;
    // ring.key is always the newest key of the ring, the one the newest
    // entry was packed against.
    const RewindEntry& newest = ring.entries.back();
    std::vector<uint8_t> state;
    if (newest.key) state = ring.key;
    else if (!unpackDifference(newest.packed, newest.rawSize, ring.key, state)) return false;
    if (!restoreSession(app, state.data(), state.size())) return false;
    ring.framesRecorded = newest.frame;
    ring.framesSinceState = 0;
    ring.bytesHeld -= newest.packed.size();
    const bool wasKey = newest.key;
    ring.entries.pop_back();
    if (wasKey) {
        ring.key.clear();
        if (!ring.entries.empty()) {
            auto k = ring.entries.end() - 1;
            while (!k->key && k != ring.entries.begin()) --k;
            if (!unpackDifference(k->packed, k->rawSize, {}, ring.key)) clearRewind(ring);
        }
    }
    return true;
}

}  // namespace velnor

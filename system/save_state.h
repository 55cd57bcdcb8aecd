// Save states: a snapshot of one machine (and, in Super GB mode, of the
// Super GB state) as raw little-endian values in a fixed order with no
// header, in ten slots per machine. Which sections follow the fixed part
// depends on the cartridge and the mode; the reader decides the same way
// from the machine it loads into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velnor {

struct Machine;

// Bytes of the fixed part every state starts with.
constexpr size_t kStateFixedBytes = 36069;

// romFileName + ".st<slot>" for the first machine, ".s2<slot>" for the
// second, in the state directory.
std::string stateFilePath(const Machine& machine, int slot);

// The state of the machine as it is now.
std::vector<uint8_t> encodeState(Machine& machine);
// The same bytes appended to `out`.
void encodeState(Machine& machine, std::vector<uint8_t>& out);

// All or nothing: either the whole state is taken over (and the page table,
// the sound duties and the tile bases recomputed), or the machine and the
// Super GB state are left exactly as they were and false is returned. A
// state is refused when it does not have the length this cartridge and
// mode give, or when it holds a value no running machine can hold and that
// would become an out-of-range index, shift or loop bound.
bool decodeState(Machine& machine, const uint8_t* bytes, size_t size);

// Where each stored field sits in the state encodeState gives for this
// machine as it is now: `count` values of `width` bytes from `offset`, in
// file order (the sound block is one run of 4-byte values). For tools that
// edit single fields of a valid state.
struct StateFieldSpan {
    size_t offset;
    uint32_t width;
    uint32_t count;
};
std::vector<StateFieldSpan> stateFieldSpans(Machine& machine);

// The file forms of the two; the write replaces `path` only when complete.
bool writeStateFile(Machine& machine, const std::string& path);
bool readStateFile(Machine& machine, const std::string& path);

// The slot commands: "Save slot N OK!" / "... failed!" (and "Load slot")
// over the machine's picture for 60 frames. Saving creates the state
// directory; loading does not.
bool saveState(Machine& machine, int slot);
bool loadState(Machine& machine, int slot);

}  // namespace velnor

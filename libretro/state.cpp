// RetroArch's save states, rewind, run-ahead and netplay all go through
// one buffer of a size fixed for the loaded game: a header, the session's
// exact state (the save-state bytes and the section of every field later
// running depends on, so a load at any frame resumes the run as it was)
// and zeros up to the largest state the cartridge can have (Color and
// Super GB sections included, as modes change while a game runs).
#include "libretro/core.h"

#include <cstring>

#include <zlib.h>

#include "records/sgb_state.h"
#include "system/exact_state.h"
#include "video/palette.h"

namespace velnor::libretro {

namespace {

// "VLNR", then four u32 little-endian: the layout version, the length and
// CRC-32 of the exact state, the CRC-32 of the cartridge header.
constexpr uint8_t kMagic[4] = {'V', 'L', 'N', 'R'};
constexpr uint32_t kLayoutVersion = 2;
// The session's random generator is written as decimal text, whose
// length varies by a few bytes from state to state.
constexpr size_t kVaryingBytes = 64;

void put32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{in[i]} << (8 * i);
    return v;
}

uint32_t crcOf(const uint8_t* bytes, size_t size) {
    return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size)));
}

}  // namespace

size_t largestStateBytes(Core& c) {
    Machine& m = *c.machine;
    SgbState& sgb = c.app.sgb;
    const int32_t cgbMode = m.cgbMode, superGb = sgb.superGbActive;
    m.cgbMode = 1;
    sgb.superGbActive = 1;
    const size_t largest = encodeExactState(c.app).size();
    m.cgbMode = cgbMode;
    sgb.superGbActive = superGb;
    return kStateHeaderBytes + largest + kVaryingBytes;
}

bool serializeCore(Core& c, uint8_t* out, size_t size) {
    if (size < c.stateBytes) return false;
    const std::vector<uint8_t> state = encodeExactState(c.app);
    if (kStateHeaderBytes + state.size() > size) return false;
    std::memcpy(out, kMagic, 4);
    put32(out + 4, kLayoutVersion);
    put32(out + 8, static_cast<uint32_t>(state.size()));
    put32(out + 12, crcOf(state.data(), state.size()));
    put32(out + 16, c.romIdentity);
    std::memcpy(out + kStateHeaderBytes, state.data(), state.size());
    std::memset(out + kStateHeaderBytes + state.size(), 0, size - kStateHeaderBytes - state.size());
    return true;
}

// All or nothing: every check comes before the machine is touched, and
// the exact state's own load refuses what it cannot take whole.
bool unserializeCore(Core& c, const uint8_t* in, size_t size) {
    // The front end hands back exactly the buffer it was given.
    if (!in || size != c.stateBytes || std::memcmp(in, kMagic, 4) != 0) return false;
    if (get32(in + 4) != kLayoutVersion || get32(in + 16) != c.romIdentity) return false;
    const uint32_t payload = get32(in + 8);
    if (payload > size - kStateHeaderBytes) return false;
    const uint8_t* state = in + kStateHeaderBytes;
    if (crcOf(state, payload) != get32(in + 12)) return false;
    for (size_t i = kStateHeaderBytes + payload; i < size; ++i)
        if (in[i] != 0) return false;
    const int form = colourForm(c.app);
    if (!decodeExactState(c.app, state, payload)) return false;
    // A state of the other mode (the Super GB before, Color after, the
    // switch of "GBC with Initial SGB Border") needs the other colours.
    if (colourForm(c.app) != form) buildColorLut(c.app);
    c.audioSent = c.machine->sound.outputPos;
    fitPictureToModes(c);
    return true;
}

}  // namespace velnor::libretro

// RetroArch's save states, rewind, run-ahead and netplay all go through
// one buffer of a size fixed for the loaded game: a header, the machine's
// state and zeros up to the largest state the cartridge can have (Color
// and Super GB sections included, as modes change while a game runs).
#include "libretro/core.h"

#include <cstring>

#include <zlib.h>

#include "system/save_state.h"
#include "records/sgb_state.h"

namespace velnor::libretro {

namespace {

// "VLNR", the layout version, then the fields below, little-endian.
constexpr uint8_t kMagic[4] = {'V', 'L', 'N', 'R'};
constexpr uint32_t kLayoutVersion = 1;
constexpr size_t kHeaderBytes = 40;

struct Header {
    uint32_t version;
    uint32_t payloadBytes;
    uint32_t payloadCrc;   // CRC-32 of the machine's state
    uint32_t romIdentity;  // CRC-32 of the cartridge header
    uint64_t frames;       // frames run, for the emulated clock
    int64_t clockStart;    // its second 0
};

void put(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint64_t get(const uint8_t* in, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint64_t{in[i]} << (8 * i);
    return v;
}

void writeHeader(uint8_t* out, const Header& h) {
    std::memcpy(out, kMagic, 4);
    put(out + 4, h.version, 4);
    put(out + 8, h.payloadBytes, 4);
    put(out + 12, h.payloadCrc, 4);
    put(out + 16, h.romIdentity, 4);
    put(out + 20, h.frames, 8);
    put(out + 28, static_cast<uint64_t>(h.clockStart), 8);
    put(out + 36, 0, 4);
}

Header readHeader(const uint8_t* in) {
    Header h{};
    h.version = static_cast<uint32_t>(get(in + 4, 4));
    h.payloadBytes = static_cast<uint32_t>(get(in + 8, 4));
    h.payloadCrc = static_cast<uint32_t>(get(in + 12, 4));
    h.romIdentity = static_cast<uint32_t>(get(in + 16, 4));
    h.frames = get(in + 20, 8);
    h.clockStart = static_cast<int64_t>(get(in + 28, 8));
    return h;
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
    const size_t largest = encodeState(m).size();
    m.cgbMode = cgbMode;
    sgb.superGbActive = superGb;
    return kHeaderBytes + largest;
}

bool serializeCore(Core& c, uint8_t* out, size_t size) {
    if (size < c.stateBytes) return false;
    const std::vector<uint8_t> state = encodeState(*c.machine);
    if (kHeaderBytes + state.size() > size) return false;
    Header h{kLayoutVersion, static_cast<uint32_t>(state.size()), crcOf(state.data(), state.size()),
             c.romIdentity, c.frames, c.clockStart};
    writeHeader(out, h);
    std::memcpy(out + kHeaderBytes, state.data(), state.size());
    std::memset(out + kHeaderBytes + state.size(), 0, size - kHeaderBytes - state.size());
    return true;
}

// All or nothing: every check comes before the machine is touched, and
// the machine's own load refuses what it cannot take whole.
bool unserializeCore(Core& c, const uint8_t* in, size_t size) {
    // The front end hands back exactly the buffer it was given.
    if (!in || size != c.stateBytes || std::memcmp(in, kMagic, 4) != 0) return false;
    const Header h = readHeader(in);
    if (h.version != kLayoutVersion || h.romIdentity != c.romIdentity) return false;
    if (h.payloadBytes > size - kHeaderBytes) return false;
    const uint8_t* state = in + kHeaderBytes;
    if (crcOf(state, h.payloadBytes) != h.payloadCrc) return false;
    for (size_t i = kHeaderBytes + h.payloadBytes; i < size; ++i)
        if (in[i] != 0) return false;
    if (!decodeState(*c.machine, state, h.payloadBytes)) return false;
    c.frames = h.frames;
    c.clockStart = h.clockStart;
    c.audioSent = c.machine->sound.outputPos;
    fitPictureToModes(c);
    return true;
}

}  // namespace velnor::libretro

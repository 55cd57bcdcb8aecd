#include "system/save_state.h"
#include "system/save_state_parts.h"
#include "system/exact_state.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "cart/rom_window.h"
#include "common/file_writer.h"
#include "system/app.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "core/event_deadline.h"
#include "common/messages.h"
#include "common/text.h"
#include "video/frame_output.h"

namespace velnor {

namespace {

static_assert(sizeof(int) == 4, "the Super GB and sound records keep int32 values");

// Everything a state holds: one machine, the Super GB state (one in the
// program) and the tilt readings of the MBC7 sensor.
struct StateRecords {
    Machine& m;
    SgbState& sgb;
    int32_t& tiltX;
    int32_t& tiltY;
};

// How a value sits in the file and in its record.
enum class Cell : uint8_t {
    Byte,       // `count` uint8_t values, one byte each
    IntAsByte,  // an int32 field as its low 8 bits, read back as 0-255
    Word,       // `count` uint16_t values, two bytes each
    IntAsWord,  // an int32 field as its low 16 bits, read back as 0-65535
    Int,        // `count` int32 values, four bytes each
    Sound,      // the 51 int32 sound fields in record order
    CartRam,    // the first (RAM size) bytes of cartRam
};

struct Field {
    Cell cell;
    uint32_t count;
    void* (*at)(StateRecords&);
};

#define ONE(cell, field) Field{Cell::cell, 1, [](StateRecords& r) -> void* { return &(field); }}
#define MANY(cell, n, start) Field{Cell::cell, n, [](StateRecords& r) -> void* { return (start); }}

constexpr int kSoundFieldBytes = kSavedSoundFieldCount * 4;

constexpr size_t fileBytes(const Field& f) {
    switch (f.cell) {
    case Cell::Byte: return f.count;
    case Cell::IntAsByte: return 1;
    case Cell::Word: return 2 * size_t{f.count};
    case Cell::IntAsWord: return 2;
    case Cell::Int: return 4 * size_t{f.count};
    case Cell::Sound: return kSoundFieldBytes;
    case Cell::CartRam: return 0;  // depends on the cartridge
    }
    return 0;
}

template <size_t N>
constexpr size_t fileBytes(const Field (&fields)[N]) {
    size_t total = 0;
    for (const Field& f : fields) total += fileBytes(f);
    return total;
}

// The fixed part, in file order. romBankLow is kept twice (the second copy
// is the one a load leaves in place).
constexpr Field kFixedPart[] = {
    ONE(IntAsByte, r.m.cgbMode),
    ONE(Byte, r.m.regA),
    ONE(Byte, r.m.regF),
    ONE(Word, r.m.regBC),
    ONE(Word, r.m.regDE),
    ONE(Word, r.m.regHL),
    ONE(Word, r.m.regSP),
    ONE(Word, r.m.regPC),
    ONE(IntAsByte, r.m.ime),
    ONE(IntAsByte, r.m.haltState),
    ONE(IntAsByte, r.m.imePending),
    ONE(IntAsByte, r.m.flagC),
    ONE(IntAsByte, r.m.flagH),
    ONE(IntAsByte, r.m.flagZ),
    ONE(IntAsByte, r.m.flagN),
    ONE(IntAsByte, r.m.doubleSpeed),
    ONE(Int, r.m.divClock),
    ONE(Int, r.m.lcdClock),
    ONE(Int, r.m.timerClock),
    ONE(Int, r.m.timerPeriod),
    ONE(Int, r.m.serialClock),
    ONE(Int, r.m.soundClock),
    ONE(Int, r.m.timerEnabled),
    ONE(Int, r.m.lcdEnabled),
    ONE(Int, r.m.hdmaActive),
    ONE(Int, r.m.hdmaSource),
    ONE(Int, r.m.hdmaDest),
    ONE(Int, r.m.hdmaLength),
    ONE(Int, r.m.romBank),
    ONE(Int, r.m.ramBank),
    ONE(Int, r.m.wramBank),
    ONE(Int, r.m.vramBank),
    ONE(Int, r.m.mbcMode),
    ONE(Int, r.m.ramEnabled),
    ONE(Word, r.m.romBankHigh),
    ONE(Word, r.m.romBankLow),
    ONE(Word, r.m.romBankLow),
    ONE(IntAsWord, r.m.mbc3.clockSelected),
    ONE(Sound, r.m.sound),
    ONE(Int, r.m.buttonUp),
    ONE(Int, r.m.buttonDown),
    ONE(Int, r.m.buttonLeft),
    ONE(Int, r.m.buttonRight),
    ONE(Int, r.m.buttonA),
    ONE(Int, r.m.buttonB),
    ONE(Int, r.m.buttonSelect),
    ONE(Int, r.m.buttonStart),
    ONE(Int, r.m.serialProgress),
    ONE(Int, r.m.vblankPending),
    ONE(Int, r.m.windowLineMarker),
    MANY(Byte, 4, r.m.bgpShades),
    MANY(Byte, 4, r.m.obp0Shades),
    MANY(Byte, 4, r.m.obp1Shades),
    MANY(Byte, 0x8000, r.m.memory + 0x8000),
    MANY(Byte, kBlockBytes, reinterpret_cast<uint8_t*>(r.m.sound.channelSamples)),
};
static_assert(fileBytes(kFixedPart) == kStateFixedBytes);

constexpr Field kColorSection[] = {
    MANY(Byte, 0x4000, r.m.vram),
    MANY(Byte, 0x8000, r.m.wram),
    MANY(Word, 32, r.m.bgPaletteRam),
    MANY(Word, 32, r.m.objPaletteRam),
};

constexpr Field kBigRamSection[] = {
    MANY(CartRam, 1, r.m.cartRam),
};

constexpr Field kClockSection[] = {
    ONE(Int, r.m.rtc.seconds),
    ONE(Int, r.m.rtc.minutes),
    ONE(Int, r.m.rtc.hours),
    ONE(Int, r.m.rtc.days),
    ONE(Int, r.m.rtc.control),
    ONE(Int, r.m.rtc.baseTime),
    MANY(Int, 5, r.m.mbc3.latched),  // seconds to control
    ONE(Int, r.m.mbc3.latched[6]),   // base time
};
static_assert(fileBytes(kClockSection) == 48);

constexpr Field kHuC3Section[] = {
    ONE(Int, r.m.huc3.clock),
    ONE(Int, r.m.huc3.baseTime),
    ONE(Int, r.m.rtc.seconds),
    ONE(Int, r.m.huc3.value),
    ONE(Int, r.m.huc3.mode),
};

constexpr Field kMbc7Section[] = {
    ONE(Int, r.m.mbc7.cs),
    ONE(Int, r.m.mbc7.clk),
    ONE(Int, r.m.mbc7.state),
    ONE(Int, r.m.mbc7.buffer),
    ONE(Int, r.m.mbc7.idle),
    ONE(Int, r.m.mbc7.count),
    ONE(Int, r.m.mbc7.code),
    ONE(Int, r.m.mbc7.address),
    ONE(Int, r.m.mbc7.writeEnable),
    ONE(Int, r.m.mbc7.dataOut),
    ONE(Int, r.tiltX),
    ONE(Int, r.tiltY),
};

constexpr Field kTama5RegisterSection[] = {
    ONE(Int, r.m.tama5.selected),
};

// After its flag byte.
constexpr Field kSuperGbSection[] = {
    ONE(Int, r.sgb.sgbCurrentBit),
    ONE(Int, r.sgb.sgbBitCount),
    ONE(Int, r.sgb.sgbPacketCount),
    ONE(Int, r.sgb.sgbReceiveState),
    ONE(Int, r.sgb.sgbByteIndex),
    ONE(Int, r.sgb.sgbMultiplayer),
    ONE(Int, r.sgb.sgbFourPlayers),
    ONE(Int, r.sgb.sgbPlayerId),
    ONE(Int, r.sgb.sgbHandshake),
    ONE(Int, r.sgb.sgbMaskMode),
    MANY(Word, 128, r.sgb.sgbColors),
    MANY(Word, 2048, r.sgb.sgbSystemPalettes),
    MANY(Byte, 112, r.sgb.sgbPacketBuffer),
    MANY(Byte, 360, r.sgb.sgbAttrMap),
    MANY(Byte, 16200, r.sgb.sgbAttrFiles),
    MANY(Byte, 2048, r.sgb.sgbBorderMap),
    MANY(Byte, 8192, r.sgb.sgbBorderTiles),
    MANY(Word, 256 * 224, r.sgb.sgbBorderImage),
};
constexpr size_t kSuperGbSectionBytes = 1 + fileBytes(kSuperGbSection);

constexpr Field kTama5ClockSection[] = {
    ONE(Int, r.m.rtc.seconds),
    ONE(Int, r.m.rtc.minutes),
    ONE(Int, r.m.rtc.hours),
    ONE(Int, r.m.rtc.days),
    ONE(Int, r.m.rtc.control),
    ONE(Int, r.m.rtc.baseTime),
    ONE(Byte, r.m.tama5.lastSeconds),
    ONE(Int, r.m.tama5.addressHigh),
    ONE(Int, r.m.tama5.addressLow),
    ONE(Int, r.m.tama5.dataLow),
    ONE(Int, r.m.tama5.dataHigh),
    ONE(Int, r.m.tama5.writeCount),
    ONE(Int, r.m.tama5.month),
    ONE(Int, r.m.tama5.clockUnlock),
};
static_assert(fileBytes(kTama5ClockSection) == 53);

#undef ONE
#undef MANY

struct FieldList {
    const Field* fields;
    size_t count;
};

template <size_t N>
constexpr FieldList listOf(const Field (&fields)[N]) {
    return {fields, N};
}

// The sections between the fixed part and the Super GB section, in file
// order, each with the condition under which it is present.
struct Section {
    bool (*present)(const Machine& m);
    FieldList list;
};

bool isTama5(const Machine& m) { return m.cartInfo->mbcFamily == FamilyTama5; }

bool colorSectionWritten(const Machine& m) { return m.cgbMode != 0 && m.cartInfo->cgbSupport != 0; }

// The Color section comes first; a load decides it from the length (see
// colorSectionFollows).
const Section kSectionsBeforeSuperGb[] = {
    {colorSectionWritten, listOf(kColorSection)},
    {[](const Machine& m) { return m.cartInfo->ramSizeCode > 2; }, listOf(kBigRamSection)},
    {[](const Machine& m) { return m.cartInfo->hasClock != 0; }, listOf(kClockSection)},
    {[](const Machine& m) { return m.cartInfo->mbcFamily == FamilyHuC3; }, listOf(kHuC3Section)},
    {[](const Machine& m) { return m.cartInfo->mbcFamily == FamilyMbc7; }, listOf(kMbc7Section)},
    {isTama5, listOf(kTama5RegisterSection)},
};

// Code 3: 32 KiB, 4: 128 KiB, 5 and up: 64 KiB (the cartRam buffer holds
// 128 KiB).
size_t bigRamBytes(const Machine& m) {
    switch (m.cartInfo->ramSizeCode) {
    case 3: return 0x8000;
    case 4: return 0x20000;
    default: return 0x10000;
    }
}

void putValue(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putField(std::vector<uint8_t>& out, const Field& f, StateRecords& r) {
    void* at = f.at(r);
    switch (f.cell) {
    case Cell::Byte: {
        // The border buffers exist only where the shell allocated them.
        if (!at) {
            out.insert(out.end(), f.count, 0);
            break;
        }
        const auto* p = static_cast<const uint8_t*>(at);
        out.insert(out.end(), p, p + f.count);
        break;
    }
    case Cell::IntAsByte: putValue(out, static_cast<uint32_t>(*static_cast<int32_t*>(at)), 1); break;
    case Cell::IntAsWord: putValue(out, static_cast<uint32_t>(*static_cast<int32_t*>(at)), 2); break;
    case Cell::Word:
        for (uint32_t i = 0; i < f.count; ++i) putValue(out, static_cast<uint16_t*>(at)[i], 2);
        break;
    case Cell::Int:
        for (uint32_t i = 0; i < f.count; ++i)
            putValue(out, static_cast<uint32_t>(static_cast<int32_t*>(at)[i]), 4);
        break;
    case Cell::Sound: {
        int32_t fields[kSavedSoundFieldCount];
        saveSoundFields(*static_cast<SoundState*>(at), fields);
        for (int32_t v : fields) putValue(out, static_cast<uint32_t>(v), 4);
        break;
    }
    case Cell::CartRam: {
        const auto* p = static_cast<const uint8_t*>(at);
        out.insert(out.end(), p, p + bigRamBytes(r.m));
        break;
    }
    }
}

void putFields(std::vector<uint8_t>& out, FieldList list, StateRecords& r) {
    for (size_t i = 0; i < list.count; ++i) putField(out, list.fields[i], r);
}

// Reads never pass the end of the file.
struct Reader {
    const uint8_t* bytes;
    size_t size;
    size_t pos = 0;

    size_t left() const { return size - pos; }
    bool has(size_t n) const { return n <= left(); }
    uint32_t value(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v |= uint32_t{bytes[pos + i]} << (8 * i);
        pos += n;
        return v;
    }
};

bool getField(Reader& in, const Field& f, StateRecords& r) {
    size_t need = f.cell == Cell::CartRam ? bigRamBytes(r.m) : fileBytes(f);
    if (!in.has(need)) return false;
    void* at = f.at(r);
    switch (f.cell) {
    case Cell::Byte:
    case Cell::CartRam:
        std::memcpy(at, in.bytes + in.pos, need);
        in.pos += need;
        break;
    case Cell::IntAsByte: *static_cast<int32_t*>(at) = static_cast<int32_t>(in.value(1)); break;
    case Cell::IntAsWord: *static_cast<int32_t*>(at) = static_cast<int32_t>(in.value(2)); break;
    case Cell::Word:
        for (uint32_t i = 0; i < f.count; ++i)
            static_cast<uint16_t*>(at)[i] = static_cast<uint16_t>(in.value(2));
        break;
    case Cell::Int:
        for (uint32_t i = 0; i < f.count; ++i)
            static_cast<int32_t*>(at)[i] = static_cast<int32_t>(in.value(4));
        break;
    case Cell::Sound: {
        int32_t fields[kSavedSoundFieldCount];
        for (int32_t& v : fields) v = static_cast<int32_t>(in.value(4));
        loadSoundFields(*static_cast<SoundState*>(at), fields);
        break;
    }
    }
    return true;
}

bool getFields(Reader& in, FieldList list, StateRecords& r) {
    for (size_t i = 0; i < list.count; ++i)
        if (!getField(in, list.fields[i], r)) return false;
    return true;
}

// A copy of everything a load may change, read into first and taken over
// only when the whole file proved sound.
struct Scratch {
    std::unique_ptr<Machine> m;
    std::unique_ptr<uint8_t[]> memory, vram, wram, cartRam;
    std::unique_ptr<SgbState> sgb;
    std::unique_ptr<uint8_t[]> borderTiles, borderMap;
    int32_t tiltX = 0, tiltY = 0;

    Scratch(const Machine& machine, const App& app)
        : m(new Machine(machine)),
          memory(copyOf(machine.memory, 0x10000)),
          vram(copyOf(machine.vram, 0x4000)),
          wram(copyOf(machine.wram, 0x8000)),
          cartRam(copyOf(machine.cartRam, 0x20000)),
          sgb(new SgbState(app.sgb)),
          borderTiles(copyOf(app.sgb.sgbBorderTiles, 8192)),
          borderMap(copyOf(app.sgb.sgbBorderMap, 2048)),
          tiltX(app.input.tiltX),
          tiltY(app.input.tiltY) {
        m->memory = memory.get();
        m->vram = vram.get();
        m->wram = wram.get();
        m->cartRam = cartRam.get();
        sgb->sgbBorderTiles = borderTiles.get();
        sgb->sgbBorderMap = borderMap.get();
    }

    StateRecords records() { return {*m, *sgb, tiltX, tiltY}; }

    static std::unique_ptr<uint8_t[]> copyOf(const uint8_t* source, size_t size) {
        std::unique_ptr<uint8_t[]> copy(new uint8_t[size]());
        if (source) std::memcpy(copy.get(), source, size);
        return copy;
    }
};

struct Range {
    int32_t value, low, high;
};

bool allInRange(std::initializer_list<Range> ranges) {
    for (const Range& r : ranges)
        if (r.value < r.low || r.value > r.high) return false;
    return true;
}

// Clock counters count down and get their period added once they reach 0;
// far outside these bounds the step would stall for minutes or overflow.
constexpr int32_t kCounterLow = -65536, kCounterHigh = 1 << 20;
// HDMA addresses grow by at most 2048 bytes per transfer from below 0x10000.
constexpr int32_t kHdmaAddressHigh = 1 << 24;

bool validTimerPeriod(int32_t period) {
    return period == 16 || period == 64 || period == 256 || period == 1024;
}

bool validShades(const uint8_t shades[4]) {
    for (int i = 0; i < 4; ++i)
        if (shades[i] > 3) return false;
    return true;
}

// Values that become an index, a shift or a loop bound and that no running
// machine can hold. Banks are not among them: the page windows are
// re-pointed inside the buffers whatever the bank number.
// The sound generators count in samples: a length counts on into negative
// values while its channel plays with the length off, and must not reach
// the end of the int range within minutes; envelope and sweep countdowns
// restart from a period of at most 7 units.
constexpr int32_t kLengthLow = INT32_MIN + (1 << 24);
constexpr int32_t kCountdownHigh = 8192;

template <class Channel>
bool channelPlausible(const Channel& c) {
    return allInRange({
        {c.length, kLengthLow, INT32_MAX},
        {c.volume, 0, 15},
        {c.envelopeCountdown, 0, kCountdownHigh},
        {c.envelopePeriod, 0, kCountdownHigh},
    });
}

bool soundPlausible(const SoundState& s) {
    return channelPlausible(s.square1) && channelPlausible(s.square2) &&
           channelPlausible(s.noise) &&
           allInRange({
               {s.channelSamplePos, 0, kSamplesPerBlock - 1},
               {s.so1Volume, 0, 7},
               {s.so2Volume, 0, 7},
               {s.square1.sweepShift, 0, 7},
               {s.square1.sweepCountdown, 0, kCountdownHigh},
               {s.square1.sweepPeriod, 0, kCountdownHigh},
               {s.square2.sweepShift, 0, 7},
               {s.square2.sweepCountdown, 0, kCountdownHigh},
               {s.square2.sweepPeriod, 0, kCountdownHigh},
               {s.wave.length, kLengthLow, INT32_MAX},
               {s.wave.outputLevel, 0, 3},  // NR32 bits 5-6: a shift count
               {s.noise.accumulator, 0, 0x1FFFFF},
               {s.noise.step, 0, 0x2000000},
           });
}

bool machinePlausible(const Machine& m) {
    if (!soundPlausible(m.sound)) return false;
    if (!validTimerPeriod(m.timerPeriod)) return false;
    if (!validShades(m.bgpShades) || !validShades(m.obp0Shades) || !validShades(m.obp1Shades))
        return false;
    return allInRange({
        {m.doubleSpeed, 0, 1},
        {m.divClock, kCounterLow, kCounterHigh},
        {m.lcdClock, kCounterLow, kCounterHigh},
        {m.timerClock, kCounterLow, kCounterHigh},
        {m.serialClock, kCounterLow, kCounterHigh},
        {m.soundClock, kCounterLow, kCounterHigh},
        {m.hdmaSource, 0, kHdmaAddressHigh},
        {m.hdmaDest, 0, kHdmaAddressHigh},
        {m.hdmaLength, 0, 2048},
        {m.wramBank, 0, 7},
        {m.vramBank, 0, 1},
        {m.windowLineMarker, -1, 154},
    });
}

bool controllerPlausible(const Machine& m) {
    switch (m.cartInfo->mbcFamily) {
    case FamilyMbc7:
        return allInRange({
            {m.mbc7.state, 0, 5},
            {m.mbc7.count, 0, 16},
            {m.mbc7.code, 0, 3},
            {m.mbc7.address, 0, 255},
        });
    case FamilyTama5:
        return allInRange({
            {m.tama5.selected, 0, 255},
            {m.tama5.addressHigh, 0, 255},
            {m.tama5.addressLow, 0, 255},
            {m.tama5.writeCount, 0, 16},
            {m.tama5.clockUnlock, 0, 3},
        });
    default: return true;
    }
}

// The receiver indexes the 7 x 16 byte packet buffer with these.
bool superGbPlausible(const SgbState& s) {
    return (s.sgbCurrentBit == 0 || s.sgbCurrentBit == 0x80) &&
           allInRange({
               {s.sgbReceiveState, 0, 2},
               {s.sgbBitCount, 0, 128},
               {s.sgbByteIndex, 0, 16},
               {s.sgbPacketCount, 0, 6},
               {s.sgbPlayerId, 12, 15},
               {s.sgbHandshake, 0, 7},
               {s.sgbMaskMode, 0, 3},
           });
}

// What the file does not hold. In monochrome mode video and work RAM are
// the memory image itself, so a monochrome state loaded over a machine
// that ran in Color mode reads from where it was written.
void recomputeAfterLoad(Machine& m) {
    uint8_t* mem = m.memory;
    mapRomBank(m, uint64_t{static_cast<uint32_t>(m.romBank)} * 0x4000);
    if (m.cartInfo->ramSizeCode > 2) mapRamBank(m, m.ramBank);
    if (m.cgbMode) {
        m.readPage[8] = m.vram + m.vramBank * 0x2000;
        m.readPage[9] = m.readPage[8] + 0x1000;
        m.readPage[13] = m.wram + m.wramBank * 0x1000;
    } else {
        m.readPage[8] = mem + 0x8000;
        m.readPage[9] = mem + 0x9000;
        m.readPage[13] = mem + 0xD000;
    }
    SoundState& s = m.sound;
    s.outputPos = s.channelSamplePos * 2;
    s.square1.duty = mem[NR11] >> 6;
    s.square2.duty = mem[NR21] >> 6;
    const uint8_t lcdc = mem[LCDC];
    m.bgMapBase = (lcdc & 0x08) ? 0x1C00 : 0x1800;
    m.winMapBase = (lcdc & 0x40) ? 0x1C00 : 0x1800;
    m.tileDataBase = (lcdc & 0x10) ? 0 : 0x800;
}

}  // namespace

void adoptCheckedMachine(Machine& m, Machine& next, const uint8_t* memory, const uint8_t* vram,
                         const uint8_t* wram, const uint8_t* cartRam) {
    std::memcpy(m.memory, memory, 0x10000);
    std::memcpy(m.vram, vram, 0x4000);
    std::memcpy(m.wram, wram, 0x8000);
    std::memcpy(m.cartRam, cartRam, 0x20000);
    next.memory = m.memory;
    next.vram = m.vram;
    next.wram = m.wram;
    next.cartRam = m.cartRam;
    m = next;
}

namespace {

void commit(Machine& m, Scratch& s, bool withSuperGb) {
    App& app = *m.app;
    adoptCheckedMachine(m, *s.m, s.memory.get(), s.vram.get(), s.wram.get(), s.cartRam.get());
    app.input.tiltX = s.tiltX;
    app.input.tiltY = s.tiltY;
    recomputeAfterLoad(m);
    // The loaded RAM and clock replace what the battery file would get.
    if (m.cartInfo->hasBattery) markBatteryDirty(m);
    if (!withSuperGb) return;

    const bool wasSuperGb = app.sgb.superGbActive != 0;
    uint8_t* tiles = app.sgb.sgbBorderTiles;
    uint8_t* map = app.sgb.sgbBorderMap;
    if (tiles) std::memcpy(tiles, s.borderTiles.get(), 8192);
    if (map) std::memcpy(map, s.borderMap.get(), 2048);
    app.sgb = *s.sgb;
    app.sgb.sgbBorderTiles = tiles;
    app.sgb.sgbBorderMap = map;
    // Super GB mode switched on by the load takes the border's window size,
    // as a reset into Super GB mode does.
    if (!wasSuperGb && app.sgb.superGbActive && app.host.screenSizeChanged)
        app.host.screenSizeChanged(app, 256, 224);
    presentBorder(app);
}

size_t sectionBytes(FieldList list, const Machine& m) {
    size_t total = 0;
    for (size_t i = 0; i < list.count; ++i)
        total += list.fields[i].cell == Cell::CartRam ? bigRamBytes(m) : fileBytes(list.fields[i]);
    return total;
}

constexpr size_t kColorSectionBytes = fileBytes(kColorSection);
constexpr size_t kTama5ClockSectionBytes = fileBytes(kTama5ClockSection);

// A monochrome cartridge that wrote BCPS in Color mode has Color palettes
// (cgbSupport 1) and its states carry the Color section, but after the ROM
// is loaded again cgbSupport comes from the header. So a load in Color mode
// takes the section exactly when the length after the fixed part says so:
// the other sections have lengths this cartridge fixes, with or without
// the Super GB section.
bool colorSectionFollows(const Machine& m, size_t left) {
    if (m.cgbMode == 0) return false;
    size_t others = isTama5(m) ? kTama5ClockSectionBytes : 0;
    for (const Section& section : kSectionsBeforeSuperGb)
        if (section.list.fields != kColorSection && section.present(m))
            others += sectionBytes(section.list, m);
    return left == others + kColorSectionBytes ||
           left == others + kColorSectionBytes + kSuperGbSectionBytes;
}

// What the header says, before any BCPS write promoted the cartridge.
int32_t headerCgbSupport(const Machine& m) {
    if (!m.rom || m.romBufferBytes <= 0x143) return 0;
    const uint8_t cgb = m.rom[0x143];
    return cgb == 0x80 ? 1 : cgb == 0xC0 ? 2 : 0;
}

bool decodeInto(Machine& m, const uint8_t* bytes, size_t size) {
    Scratch scratch(m, *m.app);
    StateRecords r = scratch.records();
    Reader in{bytes, size};
    if (!getFields(in, listOf(kFixedPart), r)) return false;
    // The sections' conditions see the mode just read and this cartridge.
    const bool withColor = colorSectionFollows(*scratch.m, in.left());
    for (const Section& section : kSectionsBeforeSuperGb) {
        const bool present =
            section.list.fields == kColorSection ? withColor : section.present(*scratch.m);
        if (present && !getFields(in, section.list, r)) return false;
    }

    // The Super GB section exists exactly when Super GB mode was on at
    // saving, and it has a fixed length: what is left of the file tells
    // (a TAMA5 state otherwise has its clock section where the flag byte
    // would be). Anything else is a damaged file or another cartridge's.
    const size_t tail = isTama5(*scratch.m) ? kTama5ClockSectionBytes : 0;
    bool withSuperGb;
    if (in.left() == tail) {
        withSuperGb = false;
    } else if (in.left() == tail + kSuperGbSectionBytes && in.bytes[in.pos] != 0xFF) {
        withSuperGb = true;
        scratch.sgb->superGbActive = static_cast<int8_t>(in.value(1));
        if (!getFields(in, listOf(kSuperGbSection), r)) return false;
    } else {
        return false;
    }
    if (tail && !getFields(in, listOf(kTama5ClockSection), r)) return false;

    if (!machinePlausible(*scratch.m) || !controllerPlausible(*scratch.m)) return false;
    if (withSuperGb && !superGbPlausible(*scratch.sgb)) return false;
    commit(m, scratch, withSuperGb);
    // The Color palettes follow the section, as they did at saving.
    CartridgeInfo& info = *m.cartInfo;
    if (withColor && info.cgbSupport == 0) info.cgbSupport = 1;
    if (!withColor && m.cgbMode && info.cgbSupport == 1 && headerCgbSupport(m) == 0)
        info.cgbSupport = 0;
    return true;
}

// The largest state (or exact section): fixed part, Color memory, 128 KiB of RAM, the clock,
// the Super GB section and the TAMA5 clock, with room to spare.
constexpr size_t kLargestState = 2 << 20;

bool isSecondMachine(const Machine& m) {
    const App* app = m.app;
    return app && app->secondMachine == &m && app->firstMachine != &m;
}

void showSlotMessage(Machine& m, MessageId what, int slot, bool ok) {
    std::string text = std::string(message(what)) + " " + std::to_string(slot) + " " +
                       message(ok ? MsgOk : MsgFailed);
    showScreenMessage(*m.app, text, 60, &m);
}

// The save-state bytes appended to `out`.
void appendStateOf(std::vector<uint8_t>& out, Machine& m, SgbState& sgb, int32_t& tiltX, int32_t& tiltY) {
    StateRecords r{m, sgb, tiltX, tiltY};
    out.reserve(out.size() + kStateFixedBytes);
    putFields(out, listOf(kFixedPart), r);
    for (const Section& section : kSectionsBeforeSuperGb)
        if (section.present(m)) putFields(out, section.list, r);
    if (sgb.superGbActive) {
        putValue(out, static_cast<uint32_t>(sgb.superGbActive), 1);
        putFields(out, listOf(kSuperGbSection), r);
    }
    if (isTama5(m)) putFields(out, listOf(kTama5ClockSection), r);
}

}  // namespace

std::vector<uint8_t> encodeStateOf(Machine& m, SgbState& sgb, int32_t& tiltX, int32_t& tiltY) {
    std::vector<uint8_t> out;
    appendStateOf(out, m, sgb, tiltX, tiltY);
    return out;
}

bool stateValuesPlausible(const Machine& m) { return machinePlausible(m) && controllerPlausible(m); }

bool superGbValuesPlausible(const SgbState& s) { return superGbPlausible(s); }

std::vector<uint8_t> encodeState(Machine& m) {
    std::vector<uint8_t> out;
    encodeState(m, out);
    return out;
}

void encodeState(Machine& m, std::vector<uint8_t>& out) {
    App& app = *m.app;
    syncCounters(m);
    appendStateOf(out, m, app.sgb, app.input.tiltX, app.input.tiltY);
}

std::vector<StateFieldSpan> stateFieldSpans(Machine& m) {
    App& app = *m.app;
    StateRecords r{m, app.sgb, app.input.tiltX, app.input.tiltY};
    std::vector<StateFieldSpan> spans;
    size_t offset = 0;
    auto add = [&](uint32_t width, uint32_t count) {
        spans.push_back({offset, width, count});
        offset += size_t{width} * count;
    };
    auto addList = [&](FieldList list) {
        for (size_t i = 0; i < list.count; ++i) {
            const Field& f = list.fields[i];
            switch (f.cell) {
            case Cell::Byte: add(1, f.count); break;
            case Cell::IntAsByte: add(1, 1); break;
            case Cell::Word: add(2, f.count); break;
            case Cell::IntAsWord: add(2, 1); break;
            case Cell::Int: add(4, f.count); break;
            case Cell::Sound: add(4, kSavedSoundFieldCount); break;
            case Cell::CartRam: add(1, static_cast<uint32_t>(bigRamBytes(r.m))); break;
            }
        }
    };
    addList(listOf(kFixedPart));
    for (const Section& section : kSectionsBeforeSuperGb)
        if (section.present(m)) addList(section.list);
    if (app.sgb.superGbActive) {
        add(1, 1);
        addList(listOf(kSuperGbSection));
    }
    if (isTama5(m)) addList(listOf(kTama5ClockSection));
    return spans;
}

bool decodeState(Machine& m, const uint8_t* bytes, size_t size) {
    syncCounters(m);
    try {
        return decodeInto(m, bytes, size);
    } catch (const std::bad_alloc&) {
        return false;  // nothing was changed yet
    }
}

std::string stateFilePath(const Machine& m, int slot) {
    std::string name = utf16ToUtf8(m.romFileName) + (isSecondMachine(m) ? ".s2" : ".st") +
                       std::to_string(slot);
    const std::string dir = m.app ? m.app->settings.stateDirectory : std::string();
    if (dir.empty()) return name;
    return (std::filesystem::path(dir) / name).string();
}

// Reads a whole file of at most kLargestState bytes.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bytes.resize(kLargestState + 1);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError || got > kLargestState) return false;
    bytes.resize(got);
    return true;
}

bool writeStateFile(Machine& m, const std::string& path) {
    std::vector<uint8_t> bytes = encodeState(m);
    if (!writeFileSafely(path, bytes)) return false;
    // The exact section beside it; a load uses it only while it belongs to
    // these bytes, so a failed write loses nothing but the exactness.
    writeFileSafely(exactSidecarPath(path), encodeMachineSection(m, bytes));
    return true;
}

bool readStateFile(Machine& m, const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return false;
    std::vector<uint8_t> section;
    if (readWholeFile(exactSidecarPath(path), section) &&
        decodeMachineSection(m, bytes.data(), bytes.size(), section.data(), section.size()))
        return true;
    return decodeState(m, bytes.data(), bytes.size());
}

bool saveState(Machine& m, int slot) {
    const std::string dir = m.app->settings.stateDirectory;
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);  // a failure shows at the write
    bool ok = writeStateFile(m, stateFilePath(m, slot));
    showSlotMessage(m, MsgSaveSlot, slot, ok);
    return ok;
}

bool loadState(Machine& m, int slot) {
    bool ok = readStateFile(m, stateFilePath(m, slot));
    showSlotMessage(m, MsgLoadSlot, slot, ok);
    return ok;
}

}  // namespace velnor

/*
 * Writes a running session as a save state followed by a section with the fuller values, and reads
 * it back. Shared field lists are driven by three visitors: Count sizes them, Out writes them and
 * In reads them, so the order of a list is the format. A section runs header, first machine, Super
 * GB and session values, an optional second machine, then a footer whose total lets a reader find
 * the section from the end. Decoding fills scratch copies, checks them, encodes the save state
 * again from them to compare, and only then commits to the live session.
 */
#include "system/exact_state.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <sstream>
#include <type_traits>

#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "cart/rom_window.h"
#include "core/event_deadline.h"
#include "video/frame_output.h"
#include "system/app.h"
#include "records/machine.h"
#include "system/save_state.h"
#include "system/save_state_parts.h"

namespace velnor {

namespace {

// The two markers frame a section: this one opens it and kEndMagic is its last four bytes, so data
// cut at either end is refused.
constexpr char kMagic[8] = {'V', 'L', 'N', 'X', 'S', 'T', 'A', 'T'};
constexpr char kEndMagic[4] = {'V', 'L', 'N', 'X'};
// Flag bits for the optional parts. A first machine's section carries 1 | 2 = 3, or 7 with a
// second machine inside; any other machine's own section carries 0.
constexpr uint32_t kWithSession = 1, kWithSuperGb = 2, kWithSecondMachine = 4;
// The magic, then version, flags, length and CRC at four bytes each: 28 bytes.
constexpr size_t kHeaderBytes = 8 + 5 * 4;
// The section's total size in four bytes, then the end marker's four.
constexpr size_t kFooterBytes = 8;
constexpr int kFramePixels = 160 * 144;

// Whole arrays of integers whose bytes, on this host, are already the
// little-endian bytes written element by element.
template <class T>
constexpr bool kPlainBytes = std::is_integral_v<std::remove_all_extents_t<T>> &&
                             !std::is_same_v<std::remove_all_extents_t<T>, bool> &&
                             std::endian::native == std::endian::little;

// Writes every value little-endian, whatever its type; arrays element by
// element. Reading and writing go through the same lists of fields below.
struct Out {
    // Held by reference, so each write may move the caller's vector and leave earlier pointers
    // into it dangling.
    std::vector<uint8_t>& bytes;

    template <class T>
    void operator()(T& v) {
        // A shortcut for speed only: one insert gives the same bytes as the element loop, so hosts
        // of either byte order write the same format.
        if constexpr (std::is_array_v<T> && kPlainBytes<T>) {
            raw(reinterpret_cast<const uint8_t*>(&v), sizeof v);
        } else if constexpr (std::is_array_v<T>) {
            for (auto& e : v) (*this)(e);
        } else if constexpr (std::is_enum_v<T>) {
            auto u = static_cast<std::underlying_type_t<T>>(v);
            (*this)(u);
        } else {
            // A bool passes this test but make_unsigned rejects it, so a bool field does not
            // compile here; flags in the lists have to be wider integers or enums.
            static_assert(std::is_integral_v<T>);
            // Made unsigned so that negative values go out as their two's complement bytes: an
            // int32_t of -2 becomes FE FF FF FF.
            const auto u = static_cast<std::make_unsigned_t<T>>(v);
            for (size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
        }
    }
    // Buffers a session may not have (the border's) are written as zeros.
    void raw(const uint8_t* p, size_t n) {
        if (p) bytes.insert(bytes.end(), p, p + n);
        else bytes.insert(bytes.end(), n, 0);
    }
};

// The bytes Out would write, so the section's room is taken once.
struct Count {
    size_t bytes = 0;

    template <class T>
    void operator()(T&) {
        bytes += sizeof(T);  // every element's bytes, no padding: integers and enums only
    }
    // The pointer is ignored: a null buffer counts in full, because Out writes zeros in its place.
    void raw(const uint8_t*, size_t n) { bytes += n; }
};

// Reads never pass the end; a short section leaves `ok` false.
struct In {
    const uint8_t* bytes;
    size_t size;
    // Never passes size, which keeps the subtraction in take from wrapping.
    size_t pos = 0;
    bool ok = true;

    bool take(size_t n) {
        // Comparing n with what is left avoids the overflow that pos + n could have. Once ok is
        // false each later read also fails, so a caller can run a long list of fields and test ok
        // once at the end.
        if (!ok || n > size - pos) return ok = false;
        pos += n;
        return true;
    }
    template <class T>
    void operator()(T& v) {
        if constexpr (std::is_array_v<T> && kPlainBytes<T>) {
            raw(reinterpret_cast<uint8_t*>(&v), sizeof v);
        } else if constexpr (std::is_array_v<T>) {
            for (auto& e : v) (*this)(e);
        } else if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> u{};
            (*this)(u);
            // The cast accepts any stored number, named by the enum or not; the range checks on
            // the scratch copy have to catch the rest.
            v = static_cast<T>(u);
        } else {
            static_assert(std::is_integral_v<T>);
            // On a short section the field keeps the value it had.
            if (!take(sizeof(T))) return;
            std::make_unsigned_t<T> u = 0;
            // take has already moved pos past the value, so its first byte lies at pos -
            // sizeof(T).
            for (size_t i = 0; i < sizeof(T); ++i)
                u = static_cast<decltype(u)>(u | (static_cast<decltype(u)>(bytes[pos - sizeof(T) + i]) << (8 * i)));
            v = static_cast<T>(u);
        }
    }
    void raw(uint8_t* p, size_t n) {
        if (!take(n)) return;
        // With a null destination the bytes are skipped but still consumed, so the fields after
        // them stay in step.
        if (p) std::memcpy(p, bytes + pos - n, n);
    }
};

// Every value of the machine record; the buffers, the page table and the
// pictures follow separately. Left out: what belongs to the host (the ROM,
// its name, the battery bookkeeping) and the pointers.
template <class IO>
void machineValues(IO& io, Machine& m) {
    // The comma operator fixes the order from left to right, and that order is the layout. Adding,
    // removing, moving or retyping a field shifts all that follows it, and the version number is
    // what tells a reader of the old layout from the new, so the two change together.
    io(m.regA), io(m.regF), io(m.regBC), io(m.regDE), io(m.regHL), io(m.regSP), io(m.regPC);
    io(m.flagC), io(m.flagH), io(m.flagZ), io(m.flagN);
    io(m.systemKind), io(m.frameCounter);
    io(m.buttonUp), io(m.buttonDown), io(m.buttonLeft), io(m.buttonRight);
    io(m.buttonA), io(m.buttonB), io(m.buttonSelect), io(m.buttonStart);
    io(m.prevButtonUp), io(m.prevButtonDown), io(m.prevButtonLeft), io(m.prevButtonRight);
    io(m.prevButtonA), io(m.prevButtonB), io(m.prevButtonSelect), io(m.prevButtonStart);
    io(m.mbcMode), io(m.ramEnabled), io(m.romBank), io(m.ramBank), io(m.wramBank), io(m.vramBank);
    io(m.romBankHigh), io(m.romBankLow), io(m.mbc3.clockSelected);
    io(m.lcdJustDisabled), io(m.lcdWarmupFrames), io(m.lcdOffLineClock);
    io(m.serialProgress), io(m.vblankPending), io(m.statIrqDelay), io(m.lineRenderDelay);
    io(m.totalFrames), io(m.mode3Length), io(m.pendingWy);
    io(m.ime), io(m.haltState), io(m.doubleSpeed), io(m.lastStatIrqLine), io(m.timerPeriod);
    io(m.cgbMode), io(m.divClock), io(m.timerClock), io(m.lcdClock), io(m.serialPeriod);
    io(m.serialClock), io(m.soundClock), io(m.imePending), io(m.timerEnabled), io(m.lcdEnabled);
    io(m.hdmaSource), io(m.hdmaDest), io(m.hdmaLength), io(m.hdmaActive), io(m.dmaStall);
    io(m.bgMapBase), io(m.winMapBase), io(m.tileDataBase);
    io(m.bgpShades), io(m.obp0Shades), io(m.obp1Shades), io(m.lineSpriteCount);
    io(m.bgPaletteRam), io(m.objPaletteRam), io(m.windowLineMarker);
    io(m.mapperReadKind), io(m.mapperWriteKind);
    io(m.rtc.seconds), io(m.rtc.minutes), io(m.rtc.hours), io(m.rtc.days), io(m.rtc.control);
    io(m.mbc3.clockRegister), io(m.rtc.baseTime), io(m.mbc3.latched), io(m.mbc3.latchToggle);
    io(m.camera.registersSelected);
    io(m.huc3.mode), io(m.huc3.writing), io(m.huc3.shift), io(m.huc3.value), io(m.huc3.clock);
    io(m.huc3.baseTime);
    io(m.mbc7.cs), io(m.mbc7.clk), io(m.mbc7.state), io(m.mbc7.buffer), io(m.mbc7.idle);
    io(m.mbc7.count), io(m.mbc7.code), io(m.mbc7.address), io(m.mbc7.writeEnable);
    io(m.mbc7.dataOut), io(m.multicart.latchCount);
    io(m.tama5.selected), io(m.tama5.dataLow), io(m.tama5.dataHigh), io(m.tama5.addressHigh);
    io(m.tama5.addressLow), io(m.tama5.writeCount), io(m.tama5.lastSeconds), io(m.tama5.month);
    io(m.tama5.clockUnlock), io(m.rumbleFrames);
    io(m.sintax.mode), io(m.sintax.xorValues), io(m.sintax.romXor);
}

template <class IO>
void squareValues(IO& io, SquareChannel& c) {
    // One list serves both square channels, sweep fields included, so each takes the same room in
    // a section.
    io(c.on), io(c.length), io(c.step), io(c.lengthEnabled), io(c.sweepCountdown);
    io(c.sweepPeriod), io(c.sweepDown), io(c.sweepShift), io(c.volume);
    io(c.envelopeCountdown), io(c.envelopePeriod), io(c.envelopeUp), io(c.phase), io(c.duty);
}

template <class IO>
void soundValues(IO& io, SoundState& s) {
    io(s.channelSamples), io(s.outputBlock), io(s.lowpassHistoryLeft), io(s.lowpassHistoryRight);
    io(s.soundMasterOn), io(s.channelSamplePos), io(s.outputPos), io(s.nr51);
    io(s.so1Volume), io(s.so2Volume);
    squareValues(io, s.square1);
    squareValues(io, s.square2);
    WaveChannel& w = s.wave;
    io(w.on), io(w.lengthEnabled), io(w.length), io(w.step), io(w.phase), io(w.lastSample);
    io(w.outputLevel);
    NoiseChannel& n = s.noise;
    io(n.on), io(n.shiftClock), io(n.length), io(n.lfsr), io(n.step), io(n.accumulator);
    io(n.narrow), io(n.lengthEnabled), io(n.volume), io(n.envelopeCountdown), io(n.envelopeUp);
    io(n.envelopePeriod);
}

// The Super GB state, its two border buffers included.
template <class IO>
void superGbValues(IO& io, SgbState& s) {
    io(s.superGbActive), io(s.sgbColors), io(s.sgbSystemPalettes), io(s.sgbAttrMap);
    io(s.sgbAttrFiles), io(s.sgbPacketBuffer), io(s.sgbTransferBuffer), io(s.sgbBorderImage);
    io(s.sgbBorderParts), io(s.sgbBorderReceived), io(s.sgbBorderUsesColor0), io(s.sgbMaskMode);
    io(s.sgbPacketsEnabled), io(s.sgbReceiveState), io(s.sgbBitCount), io(s.sgbByteIndex);
    io(s.sgbPacketCount), io(s.sgbCurrentBit), io(s.sgbTimer), io(s.sgbMultiplayer);
    io(s.sgbFourPlayers), io(s.sgbPlayerId), io(s.sgbHandshake), io(s.sgbMultiplayerFresh);
    // These are pointers, so the sizes have to be given: 8192 bytes of tiles and 2048 of map, the
    // same as SuperGbScratch allocates. A session without the buffers still writes 10240 bytes,
    // all zero, and the layout does not change.
    io.raw(s.sgbBorderTiles, 8192);
    io.raw(s.sgbBorderMap, 2048);
}

// What the session holds beside its machines. Host choices (settings,
// cheats, the device on the port, the sound stream's position, keys held)
// stay as they are.
struct SessionValues {
    // Copied whole from the live session, but singleStep is not in the field list, so it never
    // reaches a section.
    StepValues step;
    LinkCable link;
    int32_t barcodePosition = 0, barcodeState = 0, barcodeReady = 0;
    uint8_t barcodeDigits[18] = {};
    // Its length varies, so sessionValues leaves it out; it follows that list through putString
    // and getString.
    std::string random;  // the Barcode Boy's generator, as the library writes it
    int32_t cyclesPerSample = 0;
    int32_t a100MenuEnabled = 0;
    int32_t emulationRunning = 0;
    int32_t autofireCounters[4][4] = {};
    int32_t softResetRequest = 0;
    int32_t tiltX = 0, tiltY = 0;
    int32_t shakeApplied = 0;
    CartridgeClock clock;
};

template <class IO>
void sessionValues(IO& io, SessionValues& v) {
    // Same rule as for the machine's list: the order here is the layout, and a change to it needs
    // a new version.
    io(v.step.currentOpcode), io(v.step.stepClocks), io(v.step.stepClocksUnscaled);
    io(v.step.frameClock), io(v.step.ldBbHit);
    io(v.link.linkByte), io(v.link.linkByteWaiting);
    io(v.barcodePosition), io(v.barcodeState), io(v.barcodeReady), io(v.barcodeDigits);
    io(v.cyclesPerSample), io(v.a100MenuEnabled), io(v.emulationRunning);
    io(v.autofireCounters), io(v.softResetRequest), io(v.tiltX), io(v.tiltY), io(v.shakeApplied);
    io(v.clock.source), io(v.clock.seconds), io(v.clock.clocks);
}

// Gives the writer its values and the reader its starting point. When a section has no session
// part, decoding keeps these live values, and its comparison of the save state then uses the live
// tilt.
SessionValues sessionOf(const App& app) {
    SessionValues v;
    v.step = app.step;
    v.link = app.link;
    v.barcodePosition = app.serial.barcodePosition;
    v.barcodeState = app.serial.barcodeState;
    v.barcodeReady = app.serial.barcodeReady;
    std::memcpy(v.barcodeDigits, app.serial.barcodeDigits, sizeof v.barcodeDigits);
    std::ostringstream random;
    // The standard stream operators write an engine's whole state as text; an engine that reads it
    // back goes on with the same sequence.
    random << app.serial.random;
    v.random = random.str();
    v.cyclesPerSample = app.sound.cyclesPerSample;
    v.a100MenuEnabled = app.a100MenuEnabled;
    v.emulationRunning = app.emulationRunning;
    std::memcpy(v.autofireCounters, app.input.autofireCounters, sizeof v.autofireCounters);
    v.softResetRequest = app.input.softResetRequest;
    v.tiltX = app.input.tiltX;
    v.tiltY = app.input.tiltY;
    v.shakeApplied = app.screen.shakeApplied;
    v.clock = app.clock;
    return v;
}

template <class O>
void putString(O& out, const std::string& s) {
    // Four bytes of length, then the characters with no terminator: a generator text of "123"
    // takes 7 bytes.
    uint32_t n = static_cast<uint32_t>(s.size());
    out(n);
    out.raw(reinterpret_cast<const uint8_t*>(s.data()), n);
}

bool getString(In& in, std::string& s) {
    uint32_t n = 0;
    in(n);
    // The cap of 4096 and the test against the bytes left both come before assign, so a false
    // length can neither allocate much nor read past the end. This failure does not clear in.ok,
    // so the caller has to test the result.
    if (!in.ok || n > 4096 || n > in.size - in.pos) return false;
    s.assign(reinterpret_cast<const char*>(in.bytes + in.pos), n);
    in.pos += n;
    return true;
}

// The buffers a page of the table may point into, by number.
enum PageBuffer : uint8_t { PageMemory, PageVram, PageWram, PageCartRam, PageRom, PageBlank, PageBuffers };

// Zero means the buffer cannot be used. An id read from a section may be any byte, and zero is
// what makes scratchPlausible refuse an unknown number, or a ROM page when no ROM is loaded.
size_t pageBufferSize(const Machine& m, int id) {
    switch (id) {
    case PageMemory: return 0x10000;
    case PageVram: return 0x4000;
    case PageWram: return 0x8000;
    case PageCartRam: return 0x20000;
    case PageRom: return m.rom ? m.romBufferBytes : 0;
    case PageBlank: return 0x10000;
    default: return 0;
    }
}

// Works both ways: the writer subtracts the base from a page's address to get its offset, and
// commitMachine adds the offset to the live machine's base to get a pointer again.
const uint8_t* pageBufferBase(const Machine& m, int id) {
    switch (id) {
    case PageMemory: return m.memory;
    case PageVram: return m.vram;
    case PageWram: return m.wram;
    case PageCartRam: return m.cartRam;
    case PageRom: return m.rom;
    case PageBlank: return blankRomImage();
    default: return nullptr;
    }
}

// Which buffer a page points into and where; the ROM is searched before the
// blank image only because it is the commoner.
void pageLocation(const Machine& m, const uint8_t* page, uint8_t& id, uint32_t& offset) {
    for (int b = 0; b < PageBuffers; ++b) {
        const uint8_t* base = pageBufferBase(m, b);
        const size_t size = pageBufferSize(m, b);
        // A page is 0x1000 bytes and has to lie wholly inside the buffer. A page at wram + 0x3000
        // becomes id 2 with offset 0x3000.
        if (base && page >= base && page + 0x1000 <= base + size) {
            id = static_cast<uint8_t>(b);
            offset = static_cast<uint32_t>(page - base);
            return;
        }
    }
    // A page in none of the buffers, a null one included, is stored as the start of the blank
    // image, so the reader still gets a place it can check and point to.
    id = PageBlank;
    offset = 0;
}

uint32_t frameBytes(const Machine& m) {
    // Zero stands for a machine without picture buffers. Otherwise it is 23040 pixels times the
    // bytes of a pixel: 46080 at a depth of 16, 92160 at 32. The reader demands the same number,
    // so a section written at one depth does not load at another.
    return m.frameBuffers[0] ? static_cast<uint32_t>(kFramePixels * (m.app->screen.pixelDepth / 8)) : 0;
}

// The header bytes that tell one game from another, and the buffer's size.
uint32_t romIdentity(const Machine& m) {
    // The checksum below covers 0x100 to 0x14F, so a ROM shorter than 0x150 bytes gives 0, the
    // same as no ROM at all.
    if (!m.rom || m.romBufferBytes < 0x150) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, m.rom + 0x100, 0x50);
    const uint32_t size = m.romBufferBytes;
    // Spelled out byte by byte so that the checksum does not depend on the host's byte order.
    uint8_t sizeBytes[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    crc = crc32(crc, sizeBytes, 4);
    return static_cast<uint32_t>(crc);
}

uint32_t crcOf(const uint8_t* p, size_t n) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (n > 0) {
        // zlib takes a uInt length, which can be narrower than size_t, so long input goes through
        // in pieces of at most 1 GiB with crc carried from one to the next.
        const uInt chunk = static_cast<uInt>(n > (1u << 30) ? (1u << 30) : n);
        crc = crc32(crc, p, chunk);
        p += chunk;
        n -= chunk;
    }
    return static_cast<uint32_t>(crc);
}

template <class O>
void putMachine(O& out, Machine& m) {
    // Goes first so that getMachine can refuse another game before it reads any value.
    uint32_t identity = romIdentity(m);
    out(identity);
    machineValues(out, m);
    soundValues(out, m.sound);
    out.raw(m.memory, 0x10000);
    out.raw(m.vram, 0x4000);
    out.raw(m.wram, 0x8000);
    out.raw(m.cartRam, 0x20000);
    // Host addresses mean nothing in another run, so each page goes out as a buffer number and an
    // offset, five bytes in all.
    for (uint8_t* page : m.readPage) {
        uint8_t id;
        uint32_t offset;
        pageLocation(m, page, id, offset);
        out(id);
        out(offset);
    }
    uint32_t bytes = frameBytes(m);
    out(bytes);
    // Without pictures the machine's part ends here; getMachine stops at the same point.
    if (bytes == 0) return;
    // The ring holds pointers to the four picture buffers in some order, and it is that order
    // which is stored: buffers 2, 0, 1, 3 go out as the bytes 2, 0, 1, 3.
    for (uint8_t* entry : m.frameBufferRing) {
        uint8_t index = 0;
        for (uint8_t i = 0; i < 4; ++i)
            if (m.frameBuffers[i] == entry) index = i;
        out(index);
    }
    for (uint8_t* buffer : m.frameBuffers) out.raw(buffer, bytes);
}

// One machine read into a copy with buffers of its own, taken over only
// when everything proved sound.
struct MachineScratch {
    // Read for the ROM's identity, the buffer sizes and the picture size; written by commitMachine
    // alone.
    Machine& live;
    std::unique_ptr<Machine> m;
    std::vector<uint8_t> memory, vram, wram, cartRam;
    // Pages stay as numbers until the commit. The readPage table in the copy still holds the live
    // machine's pointers and is not updated by reading.
    uint8_t pageId[16] = {};
    uint32_t pageOffset[16] = {};
    uint32_t frameBytes = 0;
    uint8_t ring[4] = {};
    std::vector<uint8_t> frames[4];
    std::vector<uint8_t> stateBytes;

    explicit MachineScratch(Machine& machine)
        : live(machine),
          m(new Machine(machine)),
          memory(0x10000),
          vram(0x4000),
          wram(0x8000),
          cartRam(0x20000) {
        // The copy brings along what a section does not hold, such as the ROM pointer, but also
        // the live buffers' addresses. These four have to be replaced before any read, or loading
        // would write over the running machine.
        m->memory = memory.data();
        m->vram = vram.data();
        m->wram = wram.data();
        m->cartRam = cartRam.data();
    }
};

bool getMachine(In& in, MachineScratch& s) {
    uint32_t identity = 0;
    in(identity);
    // Compared with the live machine, whose ROM stays loaded: a section carries the ROM's
    // checksum, not its contents.
    if (!in.ok || identity != romIdentity(s.live)) return false;
    Machine& m = *s.m;
    machineValues(in, m);
    soundValues(in, m.sound);
    in.raw(s.memory.data(), 0x10000);
    in.raw(s.vram.data(), 0x4000);
    in.raw(s.wram.data(), 0x8000);
    in.raw(s.cartRam.data(), 0x20000);
    for (int i = 0; i < 16; ++i) {
        in(s.pageId[i]);
        in(s.pageOffset[i]);
    }
    in(s.frameBytes);
    // Has to come before the frames are resized: once the size equals the live one, a false number
    // in the section cannot ask for a huge allocation.
    if (!in.ok || s.frameBytes != frameBytes(s.live)) return false;
    if (s.frameBytes == 0) return true;
    // One read of a four-byte array matches the four single bytes putMachine wrote.
    in(s.ring);
    for (auto& f : s.frames) {
        f.resize(s.frameBytes);
        in.raw(f.data(), s.frameBytes);
    }
    return in.ok;
}

// Both ends are included. The three arguments share one type T, which is why the mapper kinds are
// cast to int before the call.
template <class T>
bool inRange(T v, T low, T high) {
    return v >= low && v <= high;
}

// Beyond the checks of a save state: the fields it does not hold that
// become an index, a shift or a loop bound.
bool scratchPlausible(const MachineScratch& s) {
    const Machine& m = *s.m;
    // Runs on the scratch copy, as do the tests below, so a refusal leaves the live machine's
    // values in place.
    if (!stateValuesPlausible(m)) return false;
    const SoundState& snd = m.sound;
    const bool valuesOk =
        inRange(m.systemKind, 0, 6) && inRange(m.cgbMode, 0, 1) && inRange(m.ime, 0, 1) &&
        inRange(m.imePending, 0, 1) &&
        inRange(static_cast<int>(m.mapperReadKind), 0, kMapperKindCount - 1) &&
        inRange(static_cast<int>(m.mapperWriteKind), 0, kMapperKindCount - 1) &&
        inRange(m.lineSpriteCount, 0, 40) && inRange(m.lastStatIrqLine, -1, 153) &&
        // The renderer indexes video RAM with these: only what LCDC selects.
        (m.bgMapBase == 0x1800 || m.bgMapBase == 0x1C00) &&
        (m.winMapBase == 0x1800 || m.winMapBase == 0x1C00) &&
        (m.tileDataBase == 0 || m.tileDataBase == 0x800) &&
        inRange(m.huc3.shift, 0, 28) && inRange(m.statIrqDelay, 0, 1 << 20) &&
        inRange(m.lineRenderDelay, 0, 1 << 20) && inRange(m.dmaStall, 0, 1 << 20) &&
        inRange(m.serialPeriod, 1, 1 << 20) && inRange(m.mode3Length, 0, 1 << 20) &&
        inRange(snd.square1.duty, 0, 3) && inRange(snd.square2.duty, 0, 3) &&
        inRange(snd.wave.outputLevel, 0, 3) && inRange(snd.noise.shiftClock, 0, 15) &&
        inRange(snd.outputPos, 0, kSamplesPerBlock * 2);
    if (!valuesOk) return false;
    // Sizes come from the live machine because its buffers are the ones the pages will point into.
    // Testing size first keeps size - 0x1000 from wrapping. For video RAM the highest offset
    // accepted is 0x3000, a page that ends exactly at 0x4000.
    for (int i = 0; i < 16; ++i) {
        const size_t size = pageBufferSize(s.live, s.pageId[i]);
        if (size < 0x1000 || s.pageOffset[i] > size - 0x1000) return false;
    }
    if (s.frameBytes) {
        // The ring has to name each buffer once. With 0, 1, 1, 3 two entries would share a picture
        // and buffer 2 would drop out of the ring.
        bool seen[4] = {};
        for (uint8_t r : s.ring) {
            if (r > 3 || seen[r]) return false;
            seen[r] = true;
        }
    }
    return true;
}

// Tests nothing itself: page ids, offsets and ring entries are used as indexes right away, so
// scratchPlausible must have accepted this scratch first.
void commitMachine(MachineScratch& s) {
    Machine& m = s.live;
    // The scratch record was copied from this one: only its buffers differ.
    adoptCheckedMachine(m, *s.m, s.memory.data(), s.vram.data(), s.wram.data(), s.cartRam.data());
    // Built on the live buffers' bases, because the scratch vectors are freed when decoding ends
    // and a pointer into them would dangle.
    for (int i = 0; i < 16; ++i)
        m.readPage[i] = const_cast<uint8_t*>(pageBufferBase(m, s.pageId[i])) + s.pageOffset[i];
    if (s.frameBytes) {
        // The pixels are copied into the live picture buffers, whose addresses stay the same; the
        // ring is then rebuilt from the stored order.
        for (int i = 0; i < 4; ++i) {
            std::memcpy(m.frameBuffers[i], s.frames[i].data(), s.frameBytes);
            m.frameBufferRing[i] = m.frameBuffers[s.ring[i]];
        }
    }
    // The loaded RAM and clock replace what the battery file would get.
    if (m.cartInfo->hasBattery) markBatteryDirty(m);
}

// The Super GB state read into a copy with border buffers of its own.
struct SuperGbScratch {
    std::unique_ptr<SgbState> sgb;
    std::vector<uint8_t> tiles, map;

    explicit SuperGbScratch(const SgbState& live) : sgb(new SgbState(live)), tiles(8192), map(2048) {
        // The copied pointers still lead to the live border, so they are turned to the scratch
        // vectors before superGbValues reads through them.
        sgb->sgbBorderTiles = tiles.data();
        sgb->sgbBorderMap = map.data();
    }
};

void commitSuperGb(App& app, SuperGbScratch& s) {
    // Taken before the assignment below replaces it, to tell whether the screen's size changes.
    const bool wasSuperGb = app.sgb.superGbActive != 0;
    // The live border pointers are set aside because assigning the whole record would put the
    // scratch's in their place, and those are freed after the load.
    uint8_t* tiles = app.sgb.sgbBorderTiles;
    uint8_t* map = app.sgb.sgbBorderMap;
    // A session without border buffers drops the border that was read and keeps its null pointers.
    if (tiles) std::memcpy(tiles, s.tiles.data(), 8192);
    if (map) std::memcpy(map, s.map.data(), 2048);
    app.sgb = *s.sgb;
    app.sgb.sgbBorderTiles = tiles;
    app.sgb.sgbBorderMap = map;
    const bool isSuperGb = app.sgb.superGbActive != 0;
    // The host hears of it only when the mode really changed and it has set a callback: 256 by 224
    // with the border, 160 by 144 without.
    if (wasSuperGb != isSuperGb && app.host.screenSizeChanged)
        app.host.screenSizeChanged(app, isSuperGb ? 256 : 160, isSuperGb ? 224 : 144);
    // Done even when the mode stayed the same, because the border's contents may have been
    // replaced.
    if (isSuperGb) presentBorder(app);
}

bool sessionPlausible(const SessionValues& v) {
    // The clock's remainder has to be below kClockHz, as advanceCartridgeClock leaves it. A
    // barcode position of 18 is allowed, one past the last of the 18 digits, and frameClock may be
    // negative.
    return inRange(v.clock.source, 0, 1) && inRange(v.clock.clocks, 0, kClockHz - 1) &&
           inRange(v.cyclesPerSample, 1, 1 << 16) && inRange(v.barcodePosition, 0, 18) &&
           inRange(v.softResetRequest, 0, 2) && inRange(v.step.frameClock, -(1 << 20), 1 << 20);
}

// The generator arrives already parsed, since parsing its text can fail and by this point the
// machines have been replaced.
void commitSession(App& app, const SessionValues& v, std::minstd_rand random) {
    const bool singleStep = app.step.singleStep;  // a host choice
    app.step = v.step;
    app.step.singleStep = singleStep;
    app.link = v.link;
    app.serial.barcodePosition = v.barcodePosition;
    app.serial.barcodeState = v.barcodeState;
    app.serial.barcodeReady = v.barcodeReady;
    std::memcpy(app.serial.barcodeDigits, v.barcodeDigits, sizeof v.barcodeDigits);
    app.serial.random = random;
    app.sound.cyclesPerSample = v.cyclesPerSample;
    app.a100MenuEnabled = v.a100MenuEnabled;
    app.emulationRunning = v.emulationRunning;
    std::memcpy(app.input.autofireCounters, v.autofireCounters, sizeof v.autofireCounters);
    app.input.softResetRequest = v.softResetRequest;
    app.input.tiltX = v.tiltX;
    app.input.tiltY = v.tiltY;
    app.screen.shakeApplied = v.shakeApplied;
    app.clock = v.clock;
}

bool isFirstMachine(const Machine& m) {
    const App* app = m.app;
    // With no first machine set, whichever machine is asked about counts as the first, so one
    // running alone still gets the session and Super GB parts.
    return app->firstMachine == nullptr || app->firstMachine == &m;
}

// Everything of a section up to the second machine's part.
template <class O>
void writeFirstPart(O& out, Machine& m, uint32_t length, uint32_t crc, uint32_t flags) {
    App& app = *m.app;
    // Count and Out both pass through this function, so the size reserved and the bytes written
    // follow the same path.
    out.raw(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
    uint32_t version = kExactStateVersion;
    // decodeSection reads these in the same order, and kCrcAt relies on the CRC coming right after
    // the length.
    out(version), out(flags), out(length), out(crc);
    putMachine(out, m);
    if (flags & kWithSuperGb) superGbValues(out, app.sgb);
    if (flags & kWithSession) {
        SessionValues v = sessionOf(app);
        sessionValues(out, v);
        putString(out, v.random);
    }
}

// Where the CRC-32 sits in a section: after the magic, the version, the
// flags and the length.
constexpr size_t kCrcAt = sizeof kMagic + 3 * 4;

void appendSection(std::vector<uint8_t>& bytes, Machine& m, const uint8_t* state, size_t stateSize,
                   uint32_t flags, bool withCrc = true) {
    App& app = *m.app;
    const size_t start = bytes.size();
    // Taken first: `state` may lie in `bytes`, which the writes below grow.
    const uint32_t length = static_cast<uint32_t>(stateSize);
    // Without a CRC the field holds 0 until sealExactState fills it in.
    const uint32_t crc = withCrc ? crcOf(state, stateSize) : 0;
    // Most of a section is its buffers: grown value by value, the vector
    // would be copied again at every doubling.
    Count count;
    // A dry run that only adds up sizes; no buffer is read or copied.
    writeFirstPart(count, m, length, crc, flags);
    // The second machine's part is not in the count, so with one present the vector may still have
    // to grow.
    bytes.reserve(start + count.bytes + kFooterBytes);
    Out out{bytes};
    writeFirstPart(out, m, length, crc, flags);
    if (flags & kWithSecondMachine) {
        Machine& second = *app.secondMachine;
        // The save state ahead of the section covers the first machine alone, so the second one's
        // goes inside, with its length in front and its full record after it.
        const std::vector<uint8_t> secondState = encodeState(second);
        uint32_t secondLength = static_cast<uint32_t>(secondState.size());
        out(secondLength);
        out.raw(secondState.data(), secondState.size());
        putMachine(out, second);
    }
    // Counts the whole section, these last 8 bytes included: a reader steps back this far from the
    // end to reach the magic.
    uint32_t total = static_cast<uint32_t>(bytes.size() - start + kFooterBytes);
    out(total);
    out.raw(reinterpret_cast<const uint8_t*>(kEndMagic), sizeof kEndMagic);
}

// Reads and checks everything first; changes the session only at the end.
bool decodeSection(Machine& m, const uint8_t* state, size_t stateSize, const uint8_t* section,
                   size_t sectionSize, bool wholeSession) {
    App& app = *m.app;
    // The counters' lag goes into the counters first, as for a save state.
    syncCounters(m);
    if (app.secondMachine) syncCounters(*app.secondMachine);
    if (sectionSize < kHeaderBytes + kFooterBytes) return false;
    // The footer is judged before the header, so a section whose stated size does not match is
    // dropped before the state's checksum is computed.
    In footer{section + sectionSize - kFooterBytes, kFooterBytes};
    uint32_t total = 0;
    footer(total);
    if (total != sectionSize || std::memcmp(section + sectionSize - 4, kEndMagic, 4) != 0) return false;
    if (std::memcmp(section, kMagic, sizeof kMagic) != 0) return false;

    // Begins after the magic and stops short of the footer, so a body that is too short cannot
    // take the footer's bytes for values.
    In in{section, sectionSize - kFooterBytes, sizeof kMagic};
    uint32_t version = 0, flags = 0, length = 0, crc = 0;
    in(version), in(flags), in(length), in(crc);
    // Length and CRC tie the section to exactly these save-state bytes; a save state changed or
    // replaced since then is refused.
    if (!in.ok || version != kExactStateVersion || length != stateSize || crc != crcOf(state, stateSize))
        return false;
    const bool first = isFirstMachine(m);
    // A first machine's section must have both the session and the Super GB part, any other
    // machine's neither. Bits beyond the three known ones fail the same comparison.
    const uint32_t want = first ? kWithSession | kWithSuperGb : 0;
    // The file and the session have to agree both ways: a linked section does not load into a
    // single machine, nor a single one into a linked session. When one machine is read by itself,
    // a second machine in the section is always refused.
    const bool linked = wholeSession && app.secondMachineActive && app.secondMachine;
    if ((flags & ~kWithSecondMachine) != want) return false;
    if (((flags & kWithSecondMachine) != 0) != linked) return false;

    MachineScratch machine(m);
    if (!getMachine(in, machine)) return false;
    // Made even when the section has no Super GB part, because the plausibility test and the
    // encoding below use it, then with the live values.
    SuperGbScratch sgb(app.sgb);
    if (flags & kWithSuperGb) superGbValues(in, *sgb.sgb);
    SessionValues session = sessionOf(app);
    // Parsed into a copy, so text that fails halfway leaves the live generator alone.
    std::minstd_rand random = app.serial.random;
    if (flags & kWithSession) {
        sessionValues(in, session);
        if (!getString(in, session.random)) return false;
        std::istringstream text(session.random);
        text >> random;
        if (text.fail()) return false;
    }
    std::unique_ptr<MachineScratch> second;
    const uint8_t* secondState = nullptr;
    uint32_t secondLength = 0;
    if (linked) {
        in(secondLength);
        // The address is noted before take moves past the bytes; it is used only once take has
        // confirmed they are there.
        secondState = in.bytes + in.pos;
        if (!in.take(secondLength)) return false;
        second.reset(new MachineScratch(*app.secondMachine));
        if (!getMachine(in, *second)) return false;
    }
    // The body must be used up exactly. Bytes left over mean a layout other than the one these
    // lists describe.
    if (!in.ok || in.pos != in.size) return false;

    // Both machines are judged before either is committed, so a bad second machine cannot leave
    // the first one replaced.
    if (!scratchPlausible(machine) || (second && !scratchPlausible(*second))) return false;
    if (!superGbValuesPlausible(*sgb.sgb) || !sessionPlausible(session)) return false;
    // The save-state bytes must be what these values give: the section
    // belongs to them and they hold nothing the section does not.
    auto encodesTo = [&](Machine& m, const uint8_t* bytes, size_t size) {
        const std::vector<uint8_t> encoded = encodeStateOf(m, *sgb.sgb, session.tiltX, session.tiltY);
        // Sizes first: this form of std::equal reads as many bytes as encoded holds and would run
        // past a shorter input.
        return encoded.size() == size && std::equal(encoded.begin(), encoded.end(), bytes);
    };
    if (!encodesTo(*machine.m, state, stateSize)) return false;
    if (second && !encodesTo(*second->m, secondState, secondLength)) return false;

    // Every check lies behind and no step below can refuse, so a section is taken as a whole or
    // not at all.
    commitMachine(machine);
    if (second) commitMachine(*second);
    if (flags & kWithSuperGb) commitSuperGb(app, sgb);
    if (flags & kWithSession) commitSession(app, session, random);
    return true;
}

// app.firstMachine must be set, as it is used without a test. Clearing a vector keeps its
// capacity, so a caller that hands in the same one each time saves most of the allocation.
void encodeSession(App& app, std::vector<uint8_t>& bytes, bool withCrc) {
    Machine& first = *app.firstMachine;
    bytes.clear();
    encodeState(first, bytes);
    const size_t stateSize = bytes.size();
    uint32_t flags = kWithSession | kWithSuperGb;
    // The same condition decodeSection uses to decide whether it expects a second machine.
    if (app.secondMachineActive && app.secondMachine) flags |= kWithSecondMachine;
    appendSection(bytes, first, bytes.data(), stateSize, flags, withCrc);
}

}  // namespace

void encodeExactState(App& app, std::vector<uint8_t>& bytes) { encodeSession(app, bytes, true); }

// Saves the pass over the state bytes. Decoding compares the CRC field, here left at 0, so the
// result has to go through sealExactState before it is loaded.
void encodeUncheckedExactState(App& app, std::vector<uint8_t>& bytes) { encodeSession(app, bytes, false); }

// Needs no session and changes only the four CRC bytes, in place. It finds the section by stepping
// back the footer's total from the end.
bool sealExactState(uint8_t* bytes, size_t size) {
    if (size < kHeaderBytes + kFooterBytes) return false;
    In footer{bytes + size - kFooterBytes, kFooterBytes};
    uint32_t total = 0;
    footer(total);
    // The upper bound keeps section inside the buffer, and the lower one guarantees that a full
    // header can be read there.
    if (total > size || total < kHeaderBytes + kFooterBytes) return false;
    uint8_t* section = bytes + size - total;
    if (std::memcmp(section, kMagic, sizeof kMagic) != 0) return false;
    // The length field sits just before the CRC: kCrcAt is 8 + 12 = 20, so reading starts at byte
    // 16.
    In header{section, kHeaderBytes, kCrcAt - 4};
    uint32_t length = 0;
    header(length);
    // The save state has to be everything ahead of the section, since those are the bytes the CRC
    // covers.
    if (length != size - total) return false;
    const uint32_t crc = crcOf(bytes, length);
    // Lowest byte first, as Out writes a uint32_t, so a sealed section equals one written with its
    // CRC from the start.
    for (int i = 0; i < 4; ++i) section[kCrcAt + i] = static_cast<uint8_t>(crc >> (8 * i));
    return true;
}

std::vector<uint8_t> encodeExactState(App& app) {
    std::vector<uint8_t> bytes;
    encodeExactState(app, bytes);
    return bytes;
}

bool decodeExactState(App& app, const uint8_t* bytes, size_t size) {
    if (!app.firstMachine || size < kFooterBytes) return false;
    In footer{bytes + size - kFooterBytes, kFooterBytes};
    uint32_t total = 0;
    footer(total);
    // Keeps size - total from wrapping. With 1000 bytes and a total of 700, the save state is the
    // first 300 bytes and the section starts at offset 300.
    if (total > size || total < kHeaderBytes + kFooterBytes) return false;
    try {
        return decodeSection(*app.firstMachine, bytes, size - total, bytes + size - total, total, true);
    } catch (const std::bad_alloc&) {
        return false;  // nothing was changed yet
    }
}

// For a save state kept apart: the section holds only its length and CRC, so the two must be
// stored and loaded as a pair. The flag for a second machine is never set here; each machine gets
// a section of its own.
std::vector<uint8_t> encodeMachineSection(Machine& m, const std::vector<uint8_t>& stateBytes) {
    std::vector<uint8_t> bytes;
    appendSection(bytes, m, stateBytes.data(), stateBytes.size(),
                  isFirstMachine(m) ? kWithSession | kWithSuperGb : 0);
    return bytes;
}

bool decodeMachineSection(Machine& m, const uint8_t* stateBytes, size_t stateSize,
                          const uint8_t* section, size_t sectionSize) {
    try {
        // The false says that only this machine is read, so the section must not contain a second
        // one even while two are linked.
        return decodeSection(m, stateBytes, stateSize, section, sectionSize, false);
    } catch (const std::bad_alloc&) {
        // The scratch copies are allocated before any commit, so running out of memory there
        // counts as an ordinary refusal.
        return false;
    }
}

// The suffix is added after any existing extension: "slot1.st" gives "slot1.st.x".
std::string exactSidecarPath(const std::string& statePath) { return statePath + ".x"; }

}  // namespace velnor

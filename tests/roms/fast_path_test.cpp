// The halted fast-forward against single steps: the same ROM runs in two
// sessions, one taking every halted step on its own, and after every frame
// the whole machine, the application state the step touches, the picture
// and every sound byte written must be the same.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <vector>

#include "system/run_frame.h"
#include "core/halted_steps.h"
#include "core/serial.h"
#include "core/step.h"
#include "rom_harness.h"
#include "support/fixtures.h"
#include "tools/headless/session.h"

namespace velnor::roms {
namespace {

// Every block the mixer flushes, in order.
struct SoundCapture {
    std::vector<uint8_t> bytes;
    uint8_t block[kBlockBytes] = {};
};

void captureSound(App& app, SoundCapture& capture) {
    AudioStream s;
    s.context = &capture;
    s.lock = [](void* context, int, int bytes, AudioLock& lock) {
        auto* c = static_cast<SoundCapture*>(context);
        if (bytes > kBlockBytes) return false;
        lock.first = c->block;
        lock.firstBytes = bytes;
        return true;
    };
    s.unlock = [](void* context, const AudioLock& lock) {
        auto* c = static_cast<SoundCapture*>(context);
        c->bytes.insert(c->bytes.end(), c->block, c->block + lock.firstBytes);
    };
    app.host.soundStream = s;
}

// A fixed wall clock, so cartridge clocks read the same in both runs.
int64_t fixedClock(void*) { return 1700000000; }

struct SteppedRun {
    headless::Session session;
    SoundCapture sound;
    explicit SteppedRun(bool singleStep) {
        App& app = session.app;
        app.host.messages = {};
        app.step.singleStep = singleStep;
        // The reference also draws its lines through the line buffer of
        // colour values, so every picture compares the two ways of drawing.
        app.screen.plainLines = singleStep;
        app.host.nowSeconds = fixedClock;
        app.settings.soundOn = 1;
        captureSound(app, sound);
    }
};

// The pointer fields of a machine differ between two sessions; their
// targets are compared on their own.
struct Range {
    const char* name;
    size_t offset, size;
};
#define VELNOR_FIELD(f) Range{#f, offsetof(Machine, f), sizeof(Machine::f)}
const Range kMachinePointers[] = {
    VELNOR_FIELD(memory), VELNOR_FIELD(cartRam), VELNOR_FIELD(vram),
    VELNOR_FIELD(wram),   VELNOR_FIELD(readPage), VELNOR_FIELD(rom),
    VELNOR_FIELD(cartInfo), VELNOR_FIELD(linkPeerMemory), VELNOR_FIELD(frameBuffers),
    VELNOR_FIELD(frameBufferRing), VELNOR_FIELD(app), VELNOR_FIELD(shared),
};
// Names for the report of a difference (the rest is named by its offset).
const Range kMachineNames[] = {
    VELNOR_FIELD(regA), VELNOR_FIELD(regF), VELNOR_FIELD(regBC), VELNOR_FIELD(regDE),
    VELNOR_FIELD(regHL), VELNOR_FIELD(regSP), VELNOR_FIELD(regPC), VELNOR_FIELD(frameCounter),
    VELNOR_FIELD(lcdJustDisabled), VELNOR_FIELD(lcdWarmupFrames), VELNOR_FIELD(lcdOffLineClock),
    VELNOR_FIELD(serialProgress), VELNOR_FIELD(vblankPending), VELNOR_FIELD(statIrqDelay),
    VELNOR_FIELD(lineRenderDelay), VELNOR_FIELD(totalFrames), VELNOR_FIELD(ime),
    VELNOR_FIELD(haltState), VELNOR_FIELD(doubleSpeed), VELNOR_FIELD(lastStatIrqLine),
    VELNOR_FIELD(divClock), VELNOR_FIELD(timerClock), VELNOR_FIELD(lcdClock),
    VELNOR_FIELD(serialClock), VELNOR_FIELD(soundClock), VELNOR_FIELD(imePending),
    VELNOR_FIELD(dmaStall), VELNOR_FIELD(hdmaActive), VELNOR_FIELD(windowLineMarker),
    VELNOR_FIELD(sound),
};
#undef VELNOR_FIELD

std::string fieldAt(size_t offset) {
    for (const Range& r : kMachineNames)
        if (offset >= r.offset && offset < r.offset + r.size)
            return std::string(r.name) + " (byte " + std::to_string(offset - r.offset) + ")";
    return "machine byte " + std::to_string(offset);
}

bool isPointerByte(size_t offset) {
    for (const Range& r : kMachinePointers)
        if (offset >= r.offset && offset < r.offset + r.size) return true;
    return false;
}

// The first difference as text, or "".
std::string compareBytes(const char* what, const void* a, const void* b, size_t size) {
    if (std::memcmp(a, b, size) == 0) return {};
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    size_t i = 0;
    while (x[i] == y[i]) ++i;
    std::ostringstream out;
    out << what << " byte " << i << ": " << int(x[i]) << " vs " << int(y[i]);
    return out.str();
}

// Where a page of the table points: the buffer and the offset in it.
std::string pageTarget(const Machine& m, int page) {
    const uint8_t* p = m.readPage[page];
    const std::pair<const char*, std::pair<const uint8_t*, size_t>> buffers[] = {
        {"memory", {m.memory, 0x10000}}, {"cartRam", {m.cartRam, 0x20000}},
        {"vram", {m.vram, 0x4000}},      {"wram", {m.wram, 0x8000}},
        {"rom", {m.rom, m.romBufferBytes}},
    };
    for (const auto& [name, range] : buffers)
        if (p >= range.first && p < range.first + range.second)
            return std::string(name) + "+" + std::to_string(p - range.first);
    return "elsewhere";
}

int ringIndex(const Machine& m, int entry) {
    for (int k = 0; k < 4; ++k)
        if (m.frameBufferRing[entry] == m.frameBuffers[k]) return k;
    return -1;
}

std::string compareMachines(const Machine& a, const Machine& b) {
    const auto* x = reinterpret_cast<const uint8_t*>(&a);
    const auto* y = reinterpret_cast<const uint8_t*>(&b);
    for (size_t i = 0; i < sizeof(Machine); ++i)
        if (x[i] != y[i] && !isPointerByte(i))
            return fieldAt(i) + ": " + std::to_string(x[i]) + " vs " + std::to_string(y[i]);
    std::string d;
    if (!(d = compareBytes("memory", a.memory, b.memory, 0x10000)).empty()) return d;
    if (!(d = compareBytes("vram", a.vram, b.vram, 0x4000)).empty()) return d;
    if (!(d = compareBytes("wram", a.wram, b.wram, 0x8000)).empty()) return d;
    if (!(d = compareBytes("cartRam", a.cartRam, b.cartRam, 0x20000)).empty()) return d;
    for (int page = 0; page < 16; ++page)
        if (pageTarget(a, page) != pageTarget(b, page)) return "readPage " + std::to_string(page);
    const size_t frameBytes = 160 * 144 * static_cast<size_t>(a.app->screen.pixelDepth / 8);
    for (int k = 0; k < 4; ++k) {
        if (ringIndex(a, k) != ringIndex(b, k)) return "frameBufferRing " + std::to_string(k);
        if (!(d = compareBytes("frame buffer", a.frameBuffers[k], b.frameBuffers[k], frameBytes))
                 .empty())
            return d;
    }
    return {};
}

std::string compareSgb(const SgbState& a, const SgbState& b) {
#define VELNOR_SAME(f)                                                  \
    if (std::memcmp(&a.f, &b.f, sizeof a.f) != 0) return "sgb " #f;
    VELNOR_SAME(superGbActive) VELNOR_SAME(sgbColors) VELNOR_SAME(sgbSystemPalettes)
    VELNOR_SAME(sgbAttrMap) VELNOR_SAME(sgbAttrFiles) VELNOR_SAME(sgbPacketBuffer)
    VELNOR_SAME(sgbTransferBuffer) VELNOR_SAME(sgbBorderImage) VELNOR_SAME(sgbBorderParts)
    VELNOR_SAME(sgbBorderReceived) VELNOR_SAME(sgbBorderUsesColor0) VELNOR_SAME(sgbMaskMode)
    VELNOR_SAME(sgbPacketsEnabled) VELNOR_SAME(sgbReceiveState) VELNOR_SAME(sgbBitCount)
    VELNOR_SAME(sgbByteIndex) VELNOR_SAME(sgbPacketCount) VELNOR_SAME(sgbCurrentBit)
    VELNOR_SAME(sgbTimer) VELNOR_SAME(sgbMultiplayer) VELNOR_SAME(sgbFourPlayers)
    VELNOR_SAME(sgbPlayerId) VELNOR_SAME(sgbHandshake) VELNOR_SAME(sgbMultiplayerFresh)
#undef VELNOR_SAME
    if ((a.sgbBorderTiles == nullptr) != (b.sgbBorderTiles == nullptr)) return "sgb border tiles";
    if (a.sgbBorderTiles && std::memcmp(a.sgbBorderTiles, b.sgbBorderTiles, 8192) != 0)
        return "sgb border tiles";
    if ((a.sgbBorderMap == nullptr) != (b.sgbBorderMap == nullptr)) return "sgb border map";
    if (a.sgbBorderMap && std::memcmp(a.sgbBorderMap, b.sgbBorderMap, 2048) != 0)
        return "sgb border map";
    return {};
}

std::string compareApps(const App& a, const App& b) {
#define VELNOR_SAME(f) \
    if (a.f != b.f) return #f ": " + std::to_string(a.f) + " vs " + std::to_string(b.f);
    VELNOR_SAME(step.currentOpcode) VELNOR_SAME(step.stepClocks)
    VELNOR_SAME(step.stepClocksUnscaled) VELNOR_SAME(step.frameClock) VELNOR_SAME(step.ldBbHit)
    VELNOR_SAME(sound.cyclesPerSample) VELNOR_SAME(sound.soundWritePos)
    VELNOR_SAME(link.linkByte) VELNOR_SAME(link.linkByteWaiting)
    VELNOR_SAME(serial.externalDevice) VELNOR_SAME(serial.barcodePosition)
    VELNOR_SAME(serial.barcodeState) VELNOR_SAME(serial.barcodeReady)
    VELNOR_SAME(emulationRunning)
#undef VELNOR_SAME
    if (a.serial.random != b.serial.random) return "serial.random";
    return compareSgb(a.sgb, b.sgb);
}

std::string compareRuns(SteppedRun& fast, SteppedRun& single) {
    std::string d = compareMachines(*fast.session.machine, *single.session.machine);
    if (d.empty()) d = compareApps(fast.session.app, single.session.app);
    const HeadlessDisplay& x = *fast.session.display;
    const HeadlessDisplay& y = *single.session.display;
    if (d.empty() && x.blitCount != y.blitCount) d = "blits shown";
    if (d.empty() && x.shown.pixels != y.shown.pixels) d = "picture shown";
    if (d.empty() && fast.sound.bytes != single.sound.bytes) d = "sound written";
    if (d.empty() && fast.session.serialText != single.session.serialText) d = "serial text";
    return d;
}

// Runs both to `frames` frames, comparing after every one; the first
// difference, or "".
std::string runSideBySide(SteppedRun& fast, SteppedRun& single, int frames) {
    for (int frame = 1; frame <= frames; ++frame) {
        headless::StopReason a = headless::runFrames(fast.session, frame, false);
        headless::StopReason b = headless::runFrames(single.session, frame, false);
        std::string d = compareRuns(fast, single);
        if (!d.empty()) return "frame " + std::to_string(frame) + ": " + d;
        if (a != b) return "frame " + std::to_string(frame) + ": the runs stopped apart";
        if (a != headless::StopReason::Frames) break;
    }
    if (fast.sound.bytes.empty()) return "no sound was written";
    return {};
}

// --- The public ROMs and the games ---

struct RomCase {
    std::string path;  // below the test-ROM folder, or ../games/...
    int systemKind;    // 0 auto, 1 gb, 4 color, 5 sgb
    int frames;
    std::string input;
    int externalDevice = 0;
};

void PrintTo(const RomCase& c, std::ostream* out) { *out << c.path << " system " << c.systemKind; }

// Gets the games past their title screens and into play.
const char* const kGameScript =
    "100:start,110:-,200:a,210:-,300:start,310:-,400:a,405:right,500:left+a,600:-,"
    "700:start,710:-,800:up+b,900:down,1000:-";

std::vector<RomCase> romCases() {
    std::vector<RomCase> cases;
    for (const Expectation& e : loadExpectations(VELNOR_EXPECTATIONS))
        cases.push_back({e.rom, e.systemKind, e.frames, ""});
    for (int system : {1, 4}) cases.push_back({"acid2/dmg-acid2.gb", system, 300, ""});
    cases.push_back({"acid2/cgb-acid2.gbc", 4, 300, ""});
    // tobu: monochrome; tobudx: Color and Super GB packets; ucity: double speed.
    for (const char* game : {"tobu.gb", "tobudx.gb", "ucity.gbc"})
        for (int system : {0, 1}) cases.push_back({std::string("../games/") + game, system, 1500, kGameScript});
    cases.push_back({"../games/tobudx.gb", 5, 1500, kGameScript});
    cases.push_back({"../games/tobu.gb", 1, 600, kGameScript, 1});  // Barcode Boy on the port
    return cases;
}

class FastPath : public ::testing::TestWithParam<RomCase> {};

TEST_P(FastPath, MatchesSingleStepsAfterEveryFrame) {
    const RomCase& c = GetParam();
    const std::string dir = testRomDirectory();
    if (dir.empty()) GTEST_SKIP() << "test ROMs not found";
    const std::string path = dir + "/" + c.path;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << path << " not found";
    auto fast = std::make_unique<SteppedRun>(false);
    auto single = std::make_unique<SteppedRun>(true);
    for (SteppedRun* r : {fast.get(), single.get()}) {
        r->session.app.serial.externalDevice = c.externalDevice;
        selectSerialDevice(r->session.app);
        headless::parseInputScript(c.input, r->session.input);
        ASSERT_TRUE(headless::openRom(r->session, path, c.systemKind));
    }
    EXPECT_EQ(runSideBySide(*fast, *single, c.frames), "");
}

std::string caseName(const ::testing::TestParamInfo<RomCase>& info) {
    std::string name;
    for (char c : info.param.path) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Roms, FastPath, ::testing::ValuesIn(romCases()), caseName);

// --- Small programs for the corners games never reach ---

struct ProgramCase {
    const char* name;
    bool color;
    std::vector<uint8_t> code;  // placed at 0x0150; the entry jumps there
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> handlers;
    int frames;
    bool superGb = false;  // a Super GB header (the machine chooses Super GB mode)
    bool halts = true;     // the CPU waits in HALT, so halted steps come in runs
    int unlicensedMode = 0;   // 3: a Sintax cartridge (its switchable bank read through a XOR)
    std::vector<Cheat> codes = {};  // Game Genie codes on for the whole run
    // Work RAM bytes the program leaves (what the codes and the XOR made).
    std::vector<std::pair<uint16_t, uint8_t>> leaves = {};
};

void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }

std::vector<uint8_t> programImage(const ProgramCase& c) {
    testing::HeaderFields fields;
    fields.cgb = c.color ? 0x80 : 0x00;
    if (c.superGb) {
        fields.sgb = 0x03;
        fields.oldLicensee = 0x33;
    }
    std::vector<uint8_t> image = testing::makeRomImage(fields);
    const uint8_t entry[] = {0x00, 0xC3, 0x50, 0x01};  // NOP; JP 0x0150
    std::memcpy(&image[0x100], entry, sizeof entry);
    std::copy(c.code.begin(), c.code.end(), image.begin() + 0x150);
    for (const auto& [address, bytes] : c.handlers)
        std::copy(bytes.begin(), bytes.end(), image.begin() + address);
    return image;
}

// Sound for both runs to make: channel 1 and the noise channel, all
// routed, NR43 varied by the caller from A.
const std::vector<uint8_t> kTriggerNoiseFromA = {
    0xE0, 0x22,        // LDH (NR43),A
    0x3E, 0xF1,        // LD A,0xF1
    0xE0, 0x21,        // LDH (NR42),A
    0x3E, 0x80,        // LD A,0x80
    0xE0, 0x23,        // LDH (NR44),A: trigger
};

std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::vector<uint8_t> kSoundOn = {
    0x3E, 0x77, 0xE0, 0x24,  // NR50 := 0x77
    0x3E, 0xFF, 0xE0, 0x25,  // NR51 := 0xFF
    0x3E, 0x80, 0xE0, 0x11,  // NR11: duty 2
    0x3E, 0xF7, 0xE0, 0x12,  // NR12: full volume, slow decay
    0x3E, 0x00, 0xE0, 0x13,  // NR13
    0x3E, 0x87, 0xE0, 0x14,  // NR14: trigger, x = 0x700
};

const uint8_t RETI = 0xD9;

// Channel 2 triggered with the shortest length (1/256 s).
const std::vector<uint8_t> kTriggerShortTone = {
    0x3E, 0x3F, 0xE0, 0x16,  // NR21 := 0x3F
    0x3E, 0xC7, 0xE0, 0x19,  // NR24: trigger with the length on
};

// B times 256 clocks, touching no register.
const std::vector<uint8_t> kWaitB = {
    0x48,              // LD C,B
    0x16, 0x10,        // LD D,16
    0x15, 0x20, 0xFD,  // DEC D; JR NZ
    0x0D, 0x20, 0xF8,  // DEC C; JR NZ (to LD D)
};

// `setup`, then `body` repeated for ever (a JR back to its start).
std::vector<uint8_t> loop(std::initializer_list<std::vector<uint8_t>> setup,
                          std::initializer_list<std::vector<uint8_t>> body) {
    std::vector<uint8_t> code = join(setup), repeated = join(body);
    code.insert(code.end(), repeated.begin(), repeated.end());
    code.push_back(0x18);  // JR
    code.push_back(static_cast<uint8_t>(-static_cast<int>(repeated.size() + 2)));
    return code;
}

const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> kTimerAndVblank = {
    {0x40, {RETI}}, {0x50, {RETI}}};

std::vector<uint8_t> countersReadWhileRunning(bool speedSwitch, bool lcdSwitched = false) {
    std::vector<uint8_t> body = {
        0x04,                                      // INC B
        0x78, 0xE6, 0x03, 0xF6, 0x04, 0xE0, 0x07,  // TAC := 4 | (B & 3)
        0x78, 0xE6, 0x07, 0x3C, 0x4F,              // C := (B & 7) + 1
        0x0D, 0x20, 0xFD,                          // DEC C; JR NZ: the wait
        0xF0, 0x41, 0x22,                          // (HL+) := STAT
        0xF0, 0x44, 0x22,                          // (HL+) := LY
        0xF0, 0x04, 0x22,                          // (HL+) := DIV
        0xF0, 0x05, 0x22,                          // (HL+) := TIMA
        0xF0, 0x26, 0x22,                          // (HL+) := NR52
        0x7C, 0xE6, 0x1F, 0xF6, 0xC0, 0x67,        // H := 0xC0 | (H & 0x1F)
    };
    if (speedSwitch) body.insert(body.end(), {0x3E, 0x01, 0xE0, 0x4D, 0x10, 0x00});  // KEY1 := 1; STOP
    if (lcdSwitched)
        body.insert(body.end(), {0x78, 0xE6, 0x80, 0xF6, 0x11, 0xE0, 0x40,  // LCDC := 0x11 | (B & 0x80)
                                 0xF0, 0x41, 0xE0, 0x41});  // STAT := STAT: its mode bits kept
    return loop({kSoundOn,
                 {0x21, 0x00, 0xC0,   // LD HL,0xC000
                  0x3E, 0x05, 0xE0, 0xFF,   // IE := vblank + timer
                  0x3E, 0xF0, 0xE0, 0x06,   // TMA := 0xF0
                  0xFB}},                   // EI
                {body});
}

Cheat gameGenie(uint16_t address, uint8_t value, int compare = -1) {
    Cheat cheat{};
    cheat.address = address;
    cheat.newValue = value;
    cheat.hasCompare = compare >= 0;
    cheat.compareValue = static_cast<uint8_t>(compare);
    return cheat;
}

// A Sintax cartridge whose switchable bank holds its code through the XOR
// byte: the main loop (bank 0, with a Game Genie code on one of its
// immediates) calls into the bank (a page with the XOR and no code) for a
// data read, a word operand and a call to the next page, whose immediate a
// code with a compare patches, and reads a patched work RAM byte;
// vertical-blank HALTs between passes.
ProgramCase scrambledBankWithCodes() {
    constexpr uint8_t kXor = 0x5C;
    const std::vector<uint8_t> bank = {
        0xFA, 0x00, 0x41,  // LD A,(0x4100): through the XOR
        0xEA, 0x01, 0xC0,  // LD (0xC001),A
        0xCD, 0x00, 0x50,  // CALL 0x5000: LD A,0x33, made 0x44 by a code
        0xEA, 0x02, 0xC0,  // LD (0xC002),A
        0x01, 0x34, 0x12,  // LD BC,0x1234: both bytes through the XOR
        0x78, 0xEA, 0x03, 0xC0,  // LD A,B; LD (0xC003),A
        0x79, 0xEA, 0x04, 0xC0,  // LD A,C; LD (0xC004),A
        0xC9,              // RET
    };
    const std::vector<uint8_t> patched = {0x3E, 0x33, 0xC9};  // LD A,0x33; RET
    auto scrambled = [](const std::vector<uint8_t>& code) {
        std::vector<uint8_t> stored;
        for (uint8_t b : code) stored.push_back(b ^ kXor);
        return stored;
    };
    ProgramCase c{"ScrambledBankAndGameGenieCodes", false,
                  loop({{0x3E, kXor, 0xEA, 0x20, 0x70,  // XOR key 0 := kXor, taken at once
                         0x3E, 0x01, 0xE0, 0xFF,        // IE := vblank
                         0xFB}},                        // EI
                       {{0x3E, 0x11,                    // LD A,0x11 at 0x015A: the code makes it 0x22
                         0xEA, 0x00, 0xC0,              // LD (0xC000),A
                         0xCD, 0x00, 0x40,              // CALL 0x4000
                         0xFA, 0x00, 0xC1,              // LD A,(0xC100): a code answers
                         0xEA, 0x05, 0xC0,              // LD (0xC005),A
                         0x76, 0x00}}),                 // HALT; NOP
                  {{0x40, {RETI}},
                   {0x4000, scrambled(bank)},
                   {0x4100, scrambled({0x5A})},
                   {0x5000, scrambled(patched)}},
                  120};
    c.unlicensedMode = 3;
    c.codes = {gameGenie(0x015B, 0x22), gameGenie(0x5001, 0x44, 0x33 ^ kXor), gameGenie(0xC100, 0x77)};
    c.leaves = {{0xC000, 0x22}, {0xC001, 0x5A}, {0xC002, 0x44},
                {0xC003, 0x12}, {0xC004, 0x34}, {0xC005, 0x77}};
    return c;
}

// A running CPU changing what decides whether an interrupt is taken, from
// one instruction to the next: requests written to IF with IME on, after
// DI and EI, IE cleared and set with a request waiting, a STAT request
// from an LYC write and from a STAT write, HALT with IME off and a request
// pending (the next byte runs twice), LD (0xFFFE),SP writing IE behind the
// register's back, and RETI with a request waiting (the vertical-blank
// handler requests the timer's). Each handler records its tag, DIV and LY
// in work RAM; a wait of 1-8 loops moves all of it across the timer's
// increments and wraps and the LCD events.
std::vector<uint8_t> interruptsChangedWhileRunning(bool speedSwitch) {
    std::vector<uint8_t> body = {
        0x04,                          // INC B
        0x3E, 0x04, 0xE0, 0x0F,        // IF := timer, IME on: taken at the end of the step
        0xF3,                          // DI
        0x3E, 0x04, 0xE0, 0x0F,        // IF := timer
        0xFB, 0x0C,                    // EI; INC C: taken after INC C
        0xF3,                          // DI
        0x3E, 0x04, 0xE0, 0x0F,        // IF := timer
        0xAF, 0xE0, 0xFF,              // IE := 0
        0xFB, 0x00,                    // EI; NOP: nothing enabled
        0x3E, 0x0F, 0xE0, 0xFF,        // IE := 0x0F: taken at the end of the write
        0xF0, 0x44, 0xE0, 0x45,        // LYC := LY: a STAT request
        0x3E, 0x40, 0xE0, 0x41,        // STAT := 0x40: a request in vertical blank
        0xF3,                          // DI
        0x3E, 0x04, 0xE0, 0x0F,        // IF := timer
        0x76, 0x14,                    // HALT; INC D, run twice
        0xFB,                          // EI
        0x3E, 0x01, 0xE0, 0xFF,        // IE := vertical blank
        0x3E, 0x04, 0xE0, 0x0F,        // IF := timer, not enabled
        0x08, 0xFE, 0xFF,              // LD (0xFFFE),SP: IE := 0xFF, the timer taken
        0x3E, 0x0F, 0xE0, 0xFF,        // IE := 0x0F
        0x78, 0xE6, 0x07, 0x3C, 0x5F,  // E := (B & 7) + 1
        0x1D, 0x20, 0xFD,              // DEC E; JR NZ: the wait
    };
    if (speedSwitch) body.insert(body.end(), {0x3E, 0x01, 0xE0, 0x4D, 0x10, 0x00});  // KEY1 := 1; STOP
    return loop({{0x31, 0xFE, 0xFF,          // LD SP,0xFFFE
                  0x21, 0x00, 0xC0,          // LD HL,0xC000
                  0x3E, 0x0F, 0xE0, 0xFF,    // IE := vblank, STAT, timer, serial
                  0x3E, 0x06, 0xE0, 0x07,    // TAC := 6 (64 clocks; 16 would leave no deadline)
                  0x3E, 0x40, 0xE0, 0x41,    // STAT := LYC interrupt
                  0xFB}},                    // EI
                {body});
}

// The STAT sources (every combination of the mode 0, mode 2 and LY=LYC
// ones) and LYC (0-3 lines below LY, so the vertical blank's lines and line
// 0 match too) rewritten from one pass to the next, an HDMA block started
// on Color machines every fourth pass, then a wait of 1-8 loops (writing
// to work RAM, the block's source) and every
// other pass a HALT until the next STAT or vertical-blank request; STAT
// and LY read into work RAM after each wait. The LCD mode events that may
// be taken late (and the ones that may not) fall on every clock around the
// reads and the writes.
std::vector<uint8_t> statSourcesChangedWhileRunning(bool color) {
    std::vector<uint8_t> body = {
        0x04,                          // INC B
        0x78, 0xE6, 0x68, 0xE0, 0x41,  // STAT := B & 0x68
        0x78, 0xE6, 0x03, 0x4F,        // C := B & 3
        0xF0, 0x44, 0x81, 0xE0, 0x45,  // LYC := LY + C
    };
    // The block's source is where the wait writes, so a block copied late
    // copies other bytes.
    if (color)
        body.insert(body.end(), {0x78, 0xE6, 0x03,          // LD A,B; AND 3
                                 0x20, 0x0A,                // JR NZ: past the HDMA
                                 0x7C, 0xE0, 0x51,          // HDMA1 := H
                                 0x7D, 0xE0, 0x52,          // HDMA2 := L
                                 0x3E, 0x80, 0xE0, 0x55});  // HDMA5 := 0x80: one block in horizontal blank
    body.insert(body.end(), {
        0x78, 0xE6, 0x07, 0x3C, 0x5F,  // E := (B & 7) + 1
        0x73, 0x1D, 0x20, 0xFC,        // LD (HL),E; DEC E; JR NZ: the wait
        0x78, 0xE6, 0x08,              // LD A,B; AND 8
        0x28, 0x01,                    // JR Z: past the HALT
        0x76, 0x00,                    // HALT; NOP
        0xF0, 0x41, 0x22,              // (HL+) := STAT
        0xF0, 0x44, 0x22,              // (HL+) := LY
        0x7C, 0xE6, 0x1F, 0xF6, 0xC0, 0x67,  // H := 0xC0 | (H & 0x1F)
    });
    return loop({{0x31, 0xFE, 0xFF,          // LD SP,0xFFFE
                  0x21, 0x00, 0xC0,          // LD HL,0xC000
                  0x3E, 0x10, 0xE0, 0x53,    // HDMA3 := 0x10: to 0x9000
                  0xAF, 0xE0, 0x54,          // HDMA4 := 0
                  0x3E, 0x03, 0xE0, 0xFF,    // IE := vblank + STAT
                  0xFB}},                    // EI
                {body});
}

// HALT until the timer (every TAC rate in turn) or the
// vertical blank, so halted stretches run through lines, with the window
// low on the screen and LYC on its top line (its drawing starts later),
// WX moving, a row of the background's tile rewritten on every pass, and on Color machines a
// speed switch every pass (halted steps of 2 clocks).
// The timer's handler scrolls at once (SCX := DIV), so a line drawn a step
// early or late inside a halted stretch shows.
const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> kScrollOnTheTimer = {
    {0x40, {RETI}}, {0x50, {0xF0, 0x04, 0xE0, 0x43, RETI}}};

std::vector<uint8_t> haltedThroughLines(bool speedSwitch) {
    std::vector<uint8_t> body = {
        0x04,                          // INC B
        0x78, 0xE6, 0x03, 0xF6, 0x04, 0xE0, 0x07,  // TAC := 4 | (B & 3)
        0x78, 0xE6, 0x0F, 0xC6, 0x83, 0xE0, 0x4A,  // WY := 131 + (B & 15)
        0xE0, 0x45,                    // LYC := WY
        0x78, 0xC6, 0x07, 0xE0, 0x4B,  // WX := B + 7
        0x78, 0x22, 0x22,              // (HL+) := B, twice: a row of tile 0, which fills the map
        0x7D, 0xE6, 0x0F, 0x6F,        // L := L & 15
        0x76, 0x00,                    // HALT; NOP
    };
    if (speedSwitch) body.insert(body.end(), {0x3E, 0x01, 0xE0, 0x4D, 0x10, 0x00});  // KEY1 := 1; STOP
    return loop({kSoundOn,
                 {0x21, 0x00, 0x80,          // LD HL,0x8000
                  0x3E, 0xF3, 0xE0, 0x40,    // LCDC := 0xF3: window and sprites on
                  0x3E, 0xF0, 0xE0, 0x06,    // TMA := 0xF0: a wake every 16 increments
                  0x3E, 0x05, 0xE0, 0xFF,    // IE := vblank + timer
                  0xFB}},                    // EI
                {body});
}

// Each vector: PUSH AF; LD A,tag; on to the shared part at 0x68, which
// stores the tag, the low byte of the return address (the instruction the
// interrupt came after), DIV and LY at (HL+) (kept in 0xC000-0xDFFF), then
// POP AF; RETI. The vertical blank's tag is a timer request written to IF
// first.
const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> kRecordingHandlers = {
    {0x40, {0xF5, 0x3E, 0x04, 0xE0, 0x0F, 0x18, 0x21}},
    {0x48, {0xF5, 0x3E, 0x48, 0x18, 0x1B}},
    {0x50, {0xF5, 0x3E, 0x50, 0x18, 0x13}},
    {0x58, {0xF5, 0x3E, 0x58, 0x18, 0x0B}},
    {0x60, {0xF5, 0x3E, 0x60, 0x18, 0x03}},
    {0x68, {0x22,                    // LD (HL+),A: the tag
            0xE5, 0xF8, 0x04, 0x7E,  // PUSH HL; LD HL,SP+4; LD A,(HL)
            0xE1, 0x22,              // POP HL; LD (HL+),A
            0xF0, 0x04, 0x22,        // (HL+) := DIV
            0xF0, 0x44, 0x22,        // (HL+) := LY
            0xCB, 0xAC,              // RES 5,H
            0xF1, RETI}},
};

std::vector<ProgramCase> programCases() {
    return {
        // HALT with TIMA a few increments short of its wrap, at every TAC
        // rate in turn (TIMA from DIV, so the distance to the wrap varies),
        // with the vertical blank also waking the CPU.
        {"HaltWithTheTimerAboutToWrap", false,
         loop({kSoundOn,
               {0x3E, 0x05, 0xE0, 0xFF,   // IE := vblank + timer
                0x3E, 0xF0, 0xE0, 0x06,   // TMA := 0xF0
                0xFB}},                   // EI
              {{0x04,                     // INC B
                0x78, 0xE6, 0x03, 0xF6, 0x04, 0xE0, 0x07,  // TAC := 4 | (B & 3)
                0xF0, 0x04, 0xF6, 0xF8, 0xE0, 0x05,        // TIMA := DIV | 0xF8
                0x76, 0x00,                                // HALT; NOP
                0xF0, 0x04},                               // LDH A,(DIV)
               kTriggerNoiseFromA}),
         {{0x40, {RETI}}, {0x50, {RETI}}},
         240},
        // HALT while a transfer runs on the internal clock, at both speeds
        // of the Color serial clock; each wake sends DIV, so a late wake
        // shows in the bytes sent.
        {"HaltWithASerialTransferRunning", true,
         loop({{0x3E, 0x09, 0xE0, 0xFF,   // IE := vblank + serial
                0xFB}},                   // EI
              {{0x04,                     // INC B
                0xF0, 0x04, 0xE0, 0x01,   // SB := DIV
                0x78, 0xE6, 0x02, 0xF6, 0x81,  // A := 0x81 | (B & 2): internal clock, speed
                0xE0, 0x02,               // SC := A
                0x76, 0x00}}),            // HALT; NOP
         {{0x40, {RETI}}, {0x58, {RETI}}},
         240},
        // STOP with a prepared speed switch on every wake, so halted time
        // alternates between the two speeds; timer and vertical blank wake.
        {"StopWithASpeedSwitch", true,
         loop({kSoundOn,
               {0x3E, 0x05, 0xE0, 0xFF,   // IE := vblank + timer
                0x3E, 0x04, 0xE0, 0x07,   // TAC := 4 (1024 clocks)
                0xFB}},                   // EI
              {{0x3E, 0x01, 0xE0, 0x4D,   // KEY1 := 1
                0x10, 0x00,               // STOP
                0x76, 0x00,               // HALT; NOP
                0xF0, 0x05},              // LDH A,(TIMA)
               kTriggerNoiseFromA}),
         {{0x40, {RETI}}, {0x50, {RETI}}},
         240},
        // The LCD switched off and on while the CPU waits for the timer:
        // halted time with the LCD off, its frame clock and STAT mode bits.
        {"HaltWithTheLcdSwitchedOff", false,
         loop({kSoundOn,
               {0x3E, 0x04, 0xE0, 0xFF,   // IE := timer
                0x3E, 0x05, 0xE0, 0x07,   // TAC := 5 (16 clocks)
                0xFB}},                   // EI
              {{0x04, 0x78, 0xE6, 0x80, 0xF6, 0x11, 0xE0, 0x40,  // LCDC := 0x11 | (B & 0x80)
                0x76, 0x00,                                      // HALT; NOP
                0xF0, 0x41},                                     // LDH A,(STAT)
               kTriggerNoiseFromA}),
         {{0x50, {RETI}}},
         300},
        // HALT in Super GB mode with the packet receiver's timer running:
        // each wake starts a packet (reset pulse, one bit) and waits for
        // the timer at a rate from 4096 to 262144 clocks, so the receiver
        // times out (and its timer repeats) inside some waits only.
        {"HaltWithTheSuperGbReceiverTimerRunning", false,
         loop({{0x3E, 0x04, 0xE0, 0xFF,   // IE := timer
                0xFB}},                   // EI
              {{0x04,                     // INC B
                0x78, 0xE6, 0x03, 0xF6, 0x04, 0xE0, 0x07,  // TAC := 4 | (B & 3)
                0x3E, 0x00, 0xE0, 0x00,   // P1 := 0x00: reset pulse
                0x3E, 0x30, 0xE0, 0x00,   // P1 := 0x30
                0x3E, 0x20, 0xE0, 0x00,   // P1 := 0x20: a 0 bit
                0x3E, 0x30, 0xE0, 0x00,   // P1 := 0x30
                0x76, 0x00}}),            // HALT; NOP
         {{0x50, {RETI}}},
         300, true},
        // A running CPU reading the counters' registers (STAT, LY, DIV,
        // TIMA, NR52) into work RAM, after a wait of 1-8 short loops, so
        // the reads fall on every clock around the LCD events, the timer's
        // increments and wraps (every TAC rate in turn) and the sound
        // samples; the timer and vertical-blank interrupts come in between.
        {"CountersReadWhileRunning", false, countersReadWhileRunning(false), kTimerAndVblank, 240,
         false, false},
        // The same in Color mode with a speed switch on every pass.
        {"CountersReadWhileRunningAcrossSpeedSwitches", true, countersReadWhileRunning(true),
         kTimerAndVblank, 240, false, false},
        // The same with the LCD switched off for 128 passes and on for 128,
        // the off time's STAT mode bits (from the line clock) read and
        // written back.
        {"CountersReadWhileRunningWithTheLcdSwitchedOff", false,
         countersReadWhileRunning(false, true), kTimerAndVblank, 300, false, false},
        scrambledBankWithCodes(),
        // Sound made in runs while channel 2 keeps running out of length
        // (its NR52 bit falling after a wait of 256-65280 clocks), with the
        // register bytes then seen behind the registers' backs: LD (nn),SP
        // over DIV and TIMA and over NR51 and NR52, and an OAM copy from
        // 0xFF00.
        {"InterruptsChangedWhileRunning", false, interruptsChangedWhileRunning(false),
         kRecordingHandlers, 240, false, false},
        {"InterruptsChangedWhileRunningAcrossSpeedSwitches", true,
         interruptsChangedWhileRunning(true), kRecordingHandlers, 240, false, false},
        {"HaltedThroughLinesWithTheWindowLow", false, haltedThroughLines(false), kScrollOnTheTimer, 240},
        {"HaltedThroughLinesAcrossSpeedSwitches", true, haltedThroughLines(true), kScrollOnTheTimer, 240},
        {"StatSourcesChangedWhileRunning", false, statSourcesChangedWhileRunning(false),
         kRecordingHandlers, 240, false, false},
        {"StatSourcesChangedWhileRunningWithHdma", true, statSourcesChangedWhileRunning(true),
         kRecordingHandlers, 240, false, false},
        // Code fetched from the registers: LD A,n at 0xFF03 takes DIV as
        // its operand and TIMA (the timer stopped) holds a RET, after a
        // wait of 1-16 loops; the fetched DIV values go to work RAM.
        {"CodeFetchedFromTheRegisters", false,
         loop({{0xAF, 0xE0, 0x07,          // TAC := 0
                0x3E, 0xC9, 0xE0, 0x05,    // TIMA := RET
                0x3E, 0x3E, 0xE0, 0x03,    // (0xFF03) := LD A,n
                0x21, 0x00, 0xC0}},        // LD HL,0xC000
              {{0x04,                      // INC B
                0xCD, 0x03, 0xFF,          // CALL 0xFF03
                0x22, 0xCB, 0xAC,          // LD (HL+),A; RES 5,H
                0x78, 0xE6, 0x0F, 0x3C, 0x5F,  // E := (B & 15) + 1
                0x1D, 0x20, 0xFD}}),       // DEC E; JR NZ: the wait
         {}, 60, false, false},
        {"RegistersOverwrittenWhileSoundRuns", false,
         loop({kSoundOn,
               {0x3E, 0x04, 0xE0, 0x07,   // TAC := 4
                0x3E, 0xF0, 0xE0, 0x17}}, // NR22: full volume
              {{0x04},                    // INC B
               kTriggerShortTone, kWaitB,
               {0x60, 0x68, 0xF9,         // LD H,B; LD L,B; LD SP,HL
                0x08, 0x04, 0xFF,         // LD (DIV),SP: DIV and TIMA
                0x08, 0x25, 0xFF,         // LD (NR51),SP: NR51 and NR52
                0xF0, 0x26, 0xEA, 0x01, 0xC0},  // (0xC001) := NR52
               kTriggerShortTone, kWaitB,
               {0x3E, 0xFF, 0xE0, 0x46,   // DMA := 0xFF: OAM from 0xFF00
                0xFA, 0x26, 0xFE, 0xEA, 0x00, 0xC0}}),  // (0xC000) := the copy of NR52
         {}, 240, false, false},
        // Sound runs cut inside by the generators' own counters: channel 3
        // runs out of length (about two frames) and channel 1's sweep
        // overflows and its envelope steps while the CPU waits 256-65280
        // clocks; the wave RAM is read while channel 3 plays (0xFF) and
        // after its DAC is switched off, NR52 after each wait, and every
        // fourth pass the master switch goes off and on.
        {"SoundCountersEndInsideRuns", false,
         loop({kSoundOn,
               {0x0E, 0x30,              // LD C,0x30
                0x79, 0x07, 0xE2,        // LD A,C; RLCA; LD (C),A: the wave RAM
                0x0C, 0x79, 0xFE, 0x40,  // INC C; LD A,C; CP 0x40
                0x20, 0xF7,              // JR NZ (to LD A,C)
                0x21, 0x00, 0xC0}},      // LD HL,0xC000
              {{0x04,                    // INC B
                0x3E, 0x80, 0xE0, 0x1A,  // NR30 := 0x80: DAC on
                0x3E, 0xF8, 0xE0, 0x1B,  // NR31: 1376 samples of length
                0x3E, 0x20, 0xE0, 0x1C,  // NR32: full level
                0x3E, 0x40, 0xE0, 0x1D,  // NR33
                0x3E, 0xC6, 0xE0, 0x1E,  // NR34: trigger with the length on
                0x3E, 0x11, 0xE0, 0x10,  // NR10: sweep up, shortest period
                0x3E, 0xF1, 0xE0, 0x12,  // NR12: envelope down, shortest period
                0x78, 0xE0, 0x13,        // NR13 := B
                0x3E, 0x85, 0xE0, 0x14}, // NR14: trigger, x = 0x500 + B
               kWaitB,
               {0xF0, 0x30, 0x22,        // (HL+) := wave RAM byte 0
                0xF0, 0x26, 0x22,        // (HL+) := NR52
                0x3E, 0x00, 0xE0, 0x1A,  // NR30 := 0: DAC off
                0xF0, 0x35, 0x22},       // (HL+) := wave RAM byte 5
               kWaitB,
               {0xF0, 0x26, 0x22,        // (HL+) := NR52
                0x78, 0xE6, 0x03,        // LD A,B; AND 3
                0x20, 0x08,              // JR NZ: past the switch
                0x3E, 0x00, 0xE0, 0x26,  // NR52 := 0
                0x3E, 0x80, 0xE0, 0x26,  // NR52 := 0x80
                0x7C, 0xE6, 0x1F, 0xF6, 0xC0, 0x67}}),  // H := 0xC0 | (H & 0x1F)
         {}, 240, false, false},
    };
}

// Calls of the step and steps taken over one frame.
std::pair<int64_t, int64_t> callsAndSteps(App& app) {
    int64_t calls = 0;
    FrameRun run;
    run.context = &calls;
    run.stopAfterStep = [](App&, void* context) {
        ++*static_cast<int64_t*>(context);
        return false;
    };
    runFrame(app, &run);
    return {calls, run.steps};
}

class FastPathCorner : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(FastPathCorner, MatchesSingleStepsAfterEveryFrame) {
    const ProgramCase& c = GetParam();
    const std::vector<uint8_t> image = programImage(c);
    auto fast = std::make_unique<SteppedRun>(false);
    auto single = std::make_unique<SteppedRun>(true);
    for (SteppedRun* r : {fast.get(), single.get()}) {
        App& app = r->session.app;
        app.settings.unlicensedMode = c.unlicensedMode;
        for (const Cheat& code : c.codes) app.cheats.cheats[app.cheats.cheatCount++] = code;
        testing::installRom(*r->session.machine, image);
        ASSERT_EQ(app.sgb.superGbActive, c.superGb ? 1 : 0);
    }
    EXPECT_EQ(runSideBySide(*fast, *single, c.frames), "");
    for (const auto& [address, value] : c.leaves)
        EXPECT_EQ(fast->session.machine->memory[address], value) << std::hex << address;
    if (!c.halts) return;
    // The fast path was taken: halted steps came in runs.
    auto [fastCalls, fastSteps] = callsAndSteps(fast->session.app);
    auto [singleCalls, singleSteps] = callsAndSteps(single->session.app);
    EXPECT_LT(fastCalls * 2, fastSteps);
    EXPECT_EQ(singleCalls, singleSteps);
    EXPECT_EQ(fastSteps, singleSteps);
}

INSTANTIATE_TEST_SUITE_P(Programs, FastPathCorner, ::testing::ValuesIn(programCases()),
                         [](const ::testing::TestParamInfo<ProgramCase>& info) {
                             return std::string(info.param.name);
                         });

// A halted stretch cut after any number of steps leaves the machine as that
// many single steps do: the CPU halts for good (no interrupt enabled) with
// the window low on the screen and LYC on its top line, and stretches of
// 1-700 steps alternate with single steps over many frames, in single and
// (Color) double speed.
TEST(HaltedStretch, EndsOnAnyStepAsSingleStepsLeaveIt) {
    for (const bool color : {false, true}) {
        SCOPED_TRACE(color ? "double speed" : "single speed");
        std::vector<uint8_t> code = {
            0x3E, 0x5A, 0xEA, 0x00, 0x80,  // a row of tile 0, which fills the map, := 0x5A
            0x3E, 0xF3, 0xE0, 0x40,        // LCDC := 0xF3: window and sprites on
            0x3E, 0x87, 0xE0, 0x4A,        // WY := 135
            0xE0, 0x45,                    // LYC := 135
            0x3E, 0x30, 0xE0, 0x4B,        // WX := 48
            0xAF, 0xE0, 0xFF,              // IE := 0
        };
        if (color) code.insert(code.end(), {0x3E, 0x01, 0xE0, 0x4D, 0x10, 0x00});  // KEY1 := 1; STOP
        code.insert(code.end(), {0xFB, 0x76, 0x18, 0xFE});  // EI; HALT for good
        ProgramCase c{"halted", color, code, {}, 0};
        const std::vector<uint8_t> image = programImage(c);
        auto fast = std::make_unique<SteppedRun>(true);
        auto single = std::make_unique<SteppedRun>(true);
        for (SteppedRun* r : {fast.get(), single.get()}) testing::installRom(*r->session.machine, image);
        ASSERT_EQ(runSideBySide(*fast, *single, 2), "");
        Machine& a = *fast->session.machine;
        Machine& b = *single->session.machine;
        ASSERT_EQ(a.haltState, HaltHalted);
        const int32_t clocks = 4 >> a.doubleSpeed;
        int64_t stretched = 0;
        for (int i = 0; i < 6000; ++i) {
            const int32_t steps = takeHaltedStretch(a, clocks, 1 + (i * 37) % 700);
            for (int32_t n = 0; n < steps; ++n) stepMachine(b, 1);
            stretched += steps;
            const std::string d = compareMachines(a, b);
            ASSERT_EQ(d, "") << "after stretch " << i << " of " << steps << " steps";
            stepMachine(a, 1);
            stepMachine(b, 1);
        }
        // Stretches ran through many frames' lines.
        EXPECT_GT(stretched, 20 * 17556 / (4 / clocks));
    }
}

}  // namespace
}  // namespace velnor::roms

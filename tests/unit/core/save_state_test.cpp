// Save states: the layout and its sections, the round trip on real and
// synthetic cartridges, slot files, and loads of damaged files.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cart/cartridge_info.h"
#include "core/io_registers.h"
#include "records/io_register.h"
#include "system/save_state.h"
#include "support/fixtures.h"
#include "tools/headless/session.h"
#include "video/frame_output.h"

namespace velnor {
namespace {

namespace fs = std::filesystem;
using testing::HeaderFields;
using testing::TempDir;
using testing::TestApp;
using testing::installRom;
using testing::makeRomImage;

// A program that fills four 8 KiB RAM banks with a running count, bank
// after bank, for ever: RAM enable, then bank select (B & 3), store C,
// next address, and at 0xC000 back to 0xA000 with the next bank.
std::vector<uint8_t> ramWriterImage(uint8_t type, uint8_t ramSize) {
    HeaderFields f;
    f.title = "RAMWRITER";
    f.type = type;
    f.ramSize = ramSize;
    f.romSize = 1;
    std::vector<uint8_t> image = makeRomImage(f, 0x10000);
    const uint8_t entry[] = {0xC3, 0x50, 0x01};  // JP 0x0150
    std::memcpy(&image[0x100], entry, sizeof entry);
    const uint8_t program[] = {
        0x3E, 0x0A, 0xEA, 0x00, 0x00,  // LD A,0x0A; LD (0x0000),A
        0x21, 0x00, 0xA0,              // LD HL,0xA000
        0x0E, 0x00, 0x06, 0x00,        // LD C,0; LD B,0
        0x78, 0xE6, 0x03,              // loop: LD A,B; AND 3
        0xEA, 0x00, 0x40,              // LD (0x4000),A
        0x79, 0x77, 0x0C, 0x23,        // LD A,C; LD (HL),A; INC C; INC HL
        0x7C, 0xFE, 0xC0, 0x20, 0x05,  // LD A,H; CP 0xC0; JR NZ,+5
        0x21, 0x00, 0xA0, 0x04, 0x00,  // LD HL,0xA000; INC B; NOP
        0x18, 0xEA,                    // JR loop
    };
    std::memcpy(&image[0x150], program, sizeof program);
    return image;
}

uint64_t fnv1a(const uint8_t* bytes, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

// Every block the mixer hands to the sound stream, in order.
struct AudioCapture {
    std::vector<uint8_t> block = std::vector<uint8_t>(kSoundSampleBytes);
    std::vector<uint8_t> heard;

    void attach(App& app) {
        AudioStream s;
        s.context = this;
        s.lock = [](void* context, int, int bytes, AudioLock& lock) {
            auto* self = static_cast<AudioCapture*>(context);
            lock.first = self->block.data();
            lock.firstBytes = bytes;
            return true;
        };
        s.unlock = [](void* context, const AudioLock& lock) {
            auto* self = static_cast<AudioCapture*>(context);
            const auto* p = static_cast<const uint8_t*>(lock.first);
            self->heard.insert(self->heard.end(), p, p + lock.firstBytes);
        };
        app.host.soundStream = s;
    }
};

// Registers, memory and the shown picture after every frame; the sound
// of the whole run.
struct Trace {
    std::vector<std::string> frames;
    std::vector<uint8_t> sound;
};

struct RoundTripRun {
    headless::Session session;
    AudioCapture audio;

    // Frame mixing blends in the pictures of the frames before, which are
    // the screen's and not the machine's: off, as in velnor-headless.
    RoundTripRun() {
        audio.attach(session.app);
        session.app.settings.mixFrames = 0;
        selectPresentCallbacks(session.app);
    }
    Machine& m() { return *session.machine; }

    void run(int frames) { headless::runFrames(session, session.framesRun + frames, false); }
    Trace record(int frames) {
        Trace t;
        audio.heard.clear();
        for (int i = 0; i < frames; ++i) {
            run(1);
            const HeadlessSurface& shown = session.display->shown;
            t.frames.push_back(headless::registerLine(m()) + " " + headless::memoryHashLine(m()) +
                               " picture=" +
                               std::to_string(fnv1a(shown.pixels.data(), shown.pixels.size())));
        }
        t.sound = audio.heard;
        return t;
    }
};

std::string gamePath(const char* name) {
    const char* dir = std::getenv("VELNOR_GAMES");
    return (fs::path(dir && *dir ? dir : VELNOR_DEFAULT_GAMES) / name).string();
}

struct RoundTripCase {
    const char* name;
    std::function<bool(RoundTripRun&)> start;      // false: skip (no such game here)
    std::function<void(Machine&)> checkAtSave;     // what this row is about
};

// Runs N frames, saves, records M frames; loads, records M frames again.
// The pictures, registers and memory agree frame by frame. The sound
// agrees from the first block completed after the save on: the samples of
// the block in progress at the save were mixed into outputBlock before it,
// and outputBlock is not part of a state. Carrying that one field over
// makes the sound agree from the first sample.
void checkRoundTrip(const RoundTripCase& c) {
    constexpr int kBefore = 150, kAfter = 120;
    RoundTripRun r;
    if (!c.start(r)) GTEST_SKIP() << c.name << ": not available";
    r.run(kBefore);
    c.checkAtSave(r.m());
    const std::vector<uint8_t> state = encodeState(r.m());
    const SoundState soundAtSave = r.m().sound;
    const Trace first = r.record(kAfter);

    ASSERT_TRUE(decodeState(r.m(), state.data(), state.size())) << c.name;
    const Trace again = r.record(kAfter);
    ASSERT_EQ(first.frames.size(), again.frames.size());
    for (size_t i = 0; i < first.frames.size(); ++i)
        ASSERT_EQ(first.frames[i], again.frames[i]) << c.name << " frame " << i;
    ASSERT_EQ(first.sound.size(), again.sound.size()) << c.name;
    ASSERT_GT(first.sound.size(), size_t{kBlockBytes});
    EXPECT_TRUE(std::equal(first.sound.begin() + kBlockBytes, first.sound.end(),
                           again.sound.begin() + kBlockBytes))
        << c.name;

    ASSERT_TRUE(decodeState(r.m(), state.data(), state.size()));
    std::memcpy(r.m().sound.outputBlock, soundAtSave.outputBlock, sizeof soundAtSave.outputBlock);
    const Trace carried = r.record(kAfter);
    EXPECT_EQ(carried.frames, first.frames) << c.name;
    EXPECT_EQ(carried.sound, first.sound) << c.name;
}

int64_t fixedClock(void*) { return 1700000000; }

TEST(SaveStateRoundTrip, EveryCartridgeKindRunsOnIdentically) {
    const RoundTripCase cases[] = {
        {"monochrome game",
         [](RoundTripRun& r) { return headless::openRom(r.session, gamePath("tobu.gb"), 0); },
         [](Machine& m) { EXPECT_EQ(m.cgbMode, 0); }},
        {"Color game in double speed",
         [](RoundTripRun& r) { return headless::openRom(r.session, gamePath("ucity.gbc"), 0); },
         [](Machine& m) {
             EXPECT_EQ(m.cgbMode, 1);
             EXPECT_EQ(m.doubleSpeed, 1);
         }},
        {"Super GB game",
         [](RoundTripRun& r) {
             return headless::openRom(r.session, gamePath("tobudx.gb"), SystemSgb);
         },
         [](Machine& m) {
             EXPECT_EQ(m.app->sgb.superGbActive, 1);
             EXPECT_TRUE(m.app->sgb.sgbBorderReceived);
         }},
        {"battery cartridge with 32 KiB of RAM",
         [](RoundTripRun& r) {
             installRom(r.m(), ramWriterImage(0x1B, 3), u"RAM");
             return true;
         },
         [](Machine& m) {
             // All four banks written: the RAM section carries them all.
             EXPECT_NE(m.cartRam[0x0000], 0xFF);
             EXPECT_NE(m.cartRam[0x6000], 0xFF);
         }},
        {"MBC3 clock cartridge",
         [](RoundTripRun& r) {
             r.session.app.host.nowSeconds = fixedClock;
             installRom(r.m(), ramWriterImage(0x10, 3), u"CLOCK");
             Machine& m = r.m();
             m.rtc.seconds = 12, m.rtc.minutes = 34, m.rtc.hours = 5, m.rtc.days = 300;
             m.rtc.control = 1;
             return true;
         },
         [](Machine& m) { EXPECT_EQ(m.rtc.days, 300); }},
        // The same program on the special controllers: on HuC3 it writes
        // RAM, on MBC7 it drives the EEPROM lines at 0xA080, on TAMA5 it
        // selects and writes registers through 0xA000/0xA001.
        {"HuC3 cartridge",
         [](RoundTripRun& r) {
             r.session.app.host.nowSeconds = fixedClock;
             installRom(r.m(), ramWriterImage(0xFE, 3), u"HUC3");
             r.m().huc3.clock = 0x012345;
             return true;
         },
         [](Machine& m) { EXPECT_EQ(m.huc3.mode, 0x0A); }},
        {"MBC7 cartridge",
         [](RoundTripRun& r) {
             installRom(r.m(), ramWriterImage(0x22, 0), u"MBC7");
             return true;
         },
         [](Machine& m) { EXPECT_EQ(m.cartInfo->mbcFamily, FamilyMbc7); }},
        {"TAMA5 cartridge",
         [](RoundTripRun& r) {
             r.session.app.host.nowSeconds = fixedClock;
             installRom(r.m(), ramWriterImage(0xFD, 0), u"TAMA5");
             return true;
         },
         [](Machine& m) { EXPECT_NE(m.tama5.writeCount + m.tama5.selected, 0); }},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        checkRoundTrip(c);
    }
}

// ---------------------------------------------------------------------------

struct SizeCase {
    const char* name;
    uint8_t type, ramSize, cgb;
    bool superGb;
    size_t extra;  // bytes after the fixed part
};

constexpr size_t kColorBytes = 0x4000 + 0x8000 + 64 + 64;
constexpr size_t kSuperGbBytes = 1 + 40 + 256 + 4096 + 112 + 360 + 16200 + 2048 + 8192 + 114688;
constexpr size_t kTama5Bytes = 4 + 53;

TEST(SaveStateLayout, EachSectionHasItsSize) {
    const SizeCase cases[] = {
        {"plain monochrome", 0x00, 0, 0x00, false, 0},
        {"MBC1, 8 KiB RAM in the memory image", 0x03, 2, 0x00, false, 0},
        {"Color game", 0x00, 0, 0x80, false, kColorBytes},
        {"MBC5, 32 KiB RAM", 0x1B, 3, 0x00, false, 0x8000},
        {"MBC5, 128 KiB RAM", 0x1B, 4, 0x00, false, 0x20000},
        {"MBC5, 64 KiB RAM", 0x1B, 5, 0x00, false, 0x10000},
        {"MBC3 clock", 0x0F, 0, 0x00, false, 48},
        {"HuC3", 0xFE, 0, 0x00, false, 20},
        {"MBC7", 0x22, 0, 0x00, false, 48},
        {"TAMA5", 0xFD, 0, 0x00, false, kTama5Bytes},
        {"Super GB", 0x00, 0, 0x00, true, kSuperGbBytes},
        {"TAMA5 in Super GB mode", 0xFD, 0, 0x00, true, kTama5Bytes + kSuperGbBytes},
        {"Color MBC3 clock with 32 KiB RAM", 0x10, 3, 0x80, false, kColorBytes + 0x8000 + 48},
    };
    for (const SizeCase& c : cases) {
        TestApp t;
        HeaderFields f;
        f.type = c.type, f.ramSize = c.ramSize, f.cgb = c.cgb;
        installRom(*t.machine, makeRomImage(f));
        t.app.sgb.superGbActive = c.superGb;
        EXPECT_EQ(encodeState(*t.machine).size(), kStateFixedBytes + c.extra) << c.name;
    }
}

TEST(SaveStateLayout, FixedPartOffsets) {
    TestApp t;
    installRom(*t.machine, makeRomImage({}));
    Machine& m = *t.machine;
    m.regBC = 0x1234, m.regSP = 0xABCD, m.regPC = 0x0150, m.doubleSpeed = 1;
    m.divClock = 0x11223344, m.ramEnabled = 7;
    m.romBankHigh = 0x0102, m.romBankLow = 0x0304, m.mbc3.clockSelected = 0x7FFF0001;
    m.sound.soundMasterOn = 0x80, m.buttonUp = 0, m.windowLineMarker = 9;
    m.bgpShades[3] = 2, m.memory[0x8000] = 0xAA, m.memory[IE] = 0x1F;
    m.sound.channelSamples[3][734] = -5;
    const std::vector<uint8_t> s = encodeState(m);
    const auto at = [&](size_t offset, size_t n) {
        return std::vector<uint8_t>(s.begin() + offset, s.begin() + offset + n);
    };
    EXPECT_EQ(at(3, 2), (std::vector<uint8_t>{0x34, 0x12}));  // C, B
    EXPECT_EQ(at(9, 4), (std::vector<uint8_t>{0xCD, 0xAB, 0x50, 0x01}));
    EXPECT_EQ(s[20], 1);
    EXPECT_EQ(at(21, 4), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(s[89], 7);  // ramEnabled, the last of the 18
    // romBankLow twice, and only the low half of mbc3.clockSelected.
    EXPECT_EQ(at(93, 8), (std::vector<uint8_t>{0x02, 0x01, 0x04, 0x03, 0x04, 0x03, 0x01, 0x00}));
    EXPECT_EQ(s[101], 0x80);
    EXPECT_EQ(s[305], 0);  // buttonUp
    EXPECT_EQ(s[345], 9);
    EXPECT_EQ(s[352], 2);
    EXPECT_EQ(s[361], 0xAA);
    EXPECT_EQ(s[361 + 0x7FFF], 0x1F);
    EXPECT_EQ(s[kStateFixedBytes - 1], 0xFB);
}

// ---------------------------------------------------------------------------

TEST(SaveStateFiles, SlotNamesAndTheStateDirectory) {
    TempDir dir;
    TestApp t;
    t.app.settings.stateDirectory = (dir.path / "state" / "deeper").string();
    installRom(*t.machine, makeRomImage({}), u"Game");
    Machine* second = createMachine(t.app);
    ASSERT_NE(second, nullptr);
    t.app.secondMachine = second;
    installRom(*second, makeRomImage({}), u"Game");

    const fs::path folder = t.app.settings.stateDirectory;
    EXPECT_EQ(stateFilePath(*t.machine, 3), (folder / "Game.st3").string());
    EXPECT_EQ(stateFilePath(*second, 3), (folder / "Game.s23").string());

    // Loading never creates the folder.
    EXPECT_FALSE(loadState(*t.machine, 3));
    EXPECT_EQ(t.app.screen.messageText, "Load slot 3 failed!");
    EXPECT_FALSE(fs::exists(dir.path / "state"));

    ASSERT_TRUE(saveState(*second, 3));
    EXPECT_EQ(t.app.screen.messageText, "Save slot 3 OK!");
    EXPECT_EQ(t.app.screen.messageFrames, 60);
    EXPECT_EQ(t.app.screen.messageMachine, second);
    EXPECT_TRUE(fs::exists(folder / "Game.s23"));
    EXPECT_FALSE(fs::exists(folder / "Game.st3"));

    second->regPC = 0x4321;
    ASSERT_TRUE(loadState(*second, 3));
    EXPECT_EQ(t.app.screen.messageText, "Load slot 3 OK!");
    EXPECT_EQ(second->regPC, 0x0100);
    EXPECT_TRUE(t.messages.empty());
    destroyMachine(second);
}

TEST(SaveStateFiles, AFailedSaveKeepsTheSlot) {
    TempDir dir;
    TestApp t;
    t.app.settings.stateDirectory = dir.path.string();
    installRom(*t.machine, makeRomImage({}), u"Game");
    ASSERT_TRUE(saveState(*t.machine, 0));
    const std::vector<uint8_t> good = testing::readFile(dir.file("Game.st0"));
    // The disk fills half-way through the new copy.
    t.machine->regPC = 0x2222;
    {
        testing::FileSizeLimit full(good.size() / 2);
        EXPECT_FALSE(saveState(*t.machine, 0));
    }
    EXPECT_EQ(t.app.screen.messageText, "Save slot 0 failed!");
    EXPECT_EQ(testing::readFile(dir.file("Game.st0")), good);
    // The exact section of the good save is still beside it.
    const std::vector<std::string> files = {"Game.st0", "Game.st0.x"};
    EXPECT_EQ(testing::folderEntries(dir.path.string()), files);
}

// A process saving one slot over and over is killed at random moments; the
// slot always holds one whole state (its program counter and the work-RAM
// byte written with it agree).
TEST(SaveStateFiles, AKilledSaveLeavesACompleteState) {
    TempDir dir;
    TestApp t;
    t.app.settings.stateDirectory = dir.path.string();
    HeaderFields f;
    f.type = 0x1B, f.ramSize = 4;  // 128 KiB of RAM: a state of 164 KiB
    installRom(*t.machine, makeRomImage(f), u"Kill");
    const std::string slot = stateFilePath(*t.machine, 0);
    std::mt19937 random(12345);
    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (uint32_t i = round * 100000u;; ++i) {
                t.machine->regPC = static_cast<uint16_t>(0x4000 + (i & 0xFFF));
                t.machine->memory[0xC000] = static_cast<uint8_t>(i);
                std::memset(t.machine->cartRam, static_cast<int>(i), 0x20000);
                saveState(*t.machine, 0);
            }
        }
        // Let it save at least once (after the first round the slot exists).
        for (int wait = 0; wait < 12000 && !fs::exists(slot); ++wait) usleep(5000);
        ASSERT_TRUE(fs::exists(slot)) << "no save within a minute";
        usleep(1000 + random() % 40000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        TestApp reader;
        installRom(*reader.machine, makeRomImage(f), u"Kill");
        ASSERT_TRUE(readStateFile(*reader.machine, slot)) << "round " << round;
        const Machine& m = *reader.machine;
        EXPECT_EQ((m.regPC - 0x4000) & 0xFF, m.memory[0xC000]) << round;
        EXPECT_EQ(m.cartRam[0x1FFFF], m.memory[0xC000]) << round;
    }
}

// ---------------------------------------------------------------------------

// Everything a load may touch, byte for byte.
struct Snapshot {
    std::vector<uint8_t> bytes;

    explicit Snapshot(const Machine& m) {
        add(&m, sizeof m);
        add(m.memory, 0x10000);
        add(m.vram, 0x4000);
        add(m.wram, 0x8000);
        add(m.cartRam, 0x20000);
        add(&m.app->sgb, sizeof m.app->sgb);
        add(&m.app->input.tiltX, sizeof(int32_t));
        add(&m.app->input.tiltY, sizeof(int32_t));
    }
    void add(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    bool operator==(const Snapshot&) const = default;
};

void putInt(std::vector<uint8_t>& s, size_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) s[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
}

struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
};

// A machine to load into, and a state of a different moment of the same
// cartridge to load from.
struct LoadTarget {
    TestApp t;
    std::vector<uint8_t> state;

    LoadTarget(uint8_t type, uint8_t ramSize, uint8_t cgb, bool superGb) {
        HeaderFields f;
        f.type = type, f.ramSize = ramSize, f.cgb = cgb;
        installRom(*t.machine, makeRomImage(f));
        t.app.sgb.superGbActive = superGb;
        t.machine->regPC = 0x0777;
        state = encodeState(*t.machine);
        t.machine->regPC = 0x0100;
        t.machine->memory[0xC000] = 0x42;
    }

    void expectRefused(const std::vector<Damage>& table) {
        for (const Damage& d : table) {
            std::vector<uint8_t> damaged = state;
            d.apply(damaged);
            const Snapshot before(*t.machine);
            EXPECT_FALSE(decodeState(*t.machine, damaged.data(), damaged.size())) << d.name;
            EXPECT_TRUE(Snapshot(*t.machine) == before) << d.name;
        }
        ASSERT_TRUE(decodeState(*t.machine, state.data(), state.size()));
        EXPECT_EQ(t.machine->regPC, 0x0777);
    }
};

Damage truncatedTo(const char* name, size_t size) {
    return {name, [size](std::vector<uint8_t>& s) { s.resize(size); }};
}
Damage intAt(const char* name, size_t offset, int32_t value) {
    return {name, [=](std::vector<uint8_t>& s) { putInt(s, offset, value); }};
}
Damage byteAt(const char* name, size_t offset, uint8_t value) {
    return {name, [=](std::vector<uint8_t>& s) { s[offset] = value; }};
}

constexpr size_t kColorAt = kStateFixedBytes;
constexpr size_t kRamAt = kColorAt + kColorBytes;
constexpr size_t kClockAt = kRamAt + 0x8000;
constexpr size_t kSuperGbAt = kClockAt + 48;

TEST(SaveStateLoad, DamagedFilesLeaveTheMachineAsItWas) {
    // A Color game with a clock, 32 KiB of RAM and Super GB mode on: every
    // section but the special controllers'.
    LoadTarget target(0x10, 3, 0x80, true);
    ASSERT_EQ(target.state.size(), kSuperGbAt + kSuperGbBytes);
    const size_t sgbInts = kSuperGbAt + 1;
    target.expectRefused({
        truncatedTo("empty", 0),
        truncatedTo("inside the fixed part", 361),
        truncatedTo("one byte short of the fixed part", kStateFixedBytes - 1),
        truncatedTo("inside Color memory", kColorAt + 100),
        truncatedTo("inside cartridge RAM", kRamAt + 0x7FFF),
        truncatedTo("inside the clock", kClockAt + 47),
        truncatedTo("after the Super GB flag", kSuperGbAt + 1),
        truncatedTo("inside the Super GB border", kSuperGbAt + kSuperGbBytes - 1),
        {"a byte too many", [](std::vector<uint8_t>& s) { s.push_back(0); }},
        byteAt("no Super GB flag but a Super GB section", kSuperGbAt, 0xFF),
        byteAt("double speed 2", 20, 2),
        intAt("DIV counter far ahead", 21, INT_MAX),
        intAt("LCD counter far behind", 25, INT_MIN),
        intAt("timer counter far ahead", 29, 1 << 30),
        intAt("timer period not one of the four", 33, 100),
        intAt("serial counter far ahead", 37, INT_MAX),
        intAt("sound counter far behind", 41, -(1 << 30)),
        intAt("HDMA source negative", 57, -16),
        intAt("HDMA destination beyond reach", 61, INT_MAX - 8),
        intAt("HDMA length beyond a transfer", 65, 2064),
        intAt("work RAM bank 8", 77, 8),
        intAt("video RAM bank 2", 81, 2),
        intAt("video RAM bank -1", 81, -1),
        intAt("sample position past the block", 105, kSamplesPerBlock),
        intAt("left volume 8", 101 + 4 * 4, 8),
        intAt("square volume 16", 101 + 4 * (6 + 8), 16),
        intAt("square length at the end of its range", 101 + 4 * (6 + 1), INT_MIN),
        intAt("envelope countdown negative", 101 + 4 * (6 + 13 + 9), -1),
        intAt("sweep shift of 40", 101 + 4 * (6 + 7), 40),
        intAt("wave length at the end of its range", 101 + 4 * (6 + 26 + 2), INT_MIN + 5),
        byteAt("wave output level with its top byte 0x80", 256, 0x80),
        intAt("wave output level 4", 101 + 4 * 38, 4),
        intAt("noise volume -1", 101 + 4 * (6 + 26 + 7 + 8), -1),
        intAt("noise accumulator past its wrap", 101 + 4 * (6 + 13 + 13 + 7 + 5), 0x200000),
        intAt("window line 155", 345, 155),
        byteAt("background shade 4", 349, 4),
        byteAt("sprite shade 255", 360, 255),
        intAt("Super GB bit neither 0 nor 0x80", sgbInts, 1),
        intAt("Super GB bit count past a packet", sgbInts + 4, 129),
        intAt("Super GB packet 7", sgbInts + 8, 7),
        intAt("Super GB receive state 3", sgbInts + 12, 3),
        intAt("Super GB byte index 17", sgbInts + 16, 17),
        intAt("Super GB player 11", sgbInts + 28, 11),
        intAt("Super GB handshake 8", sgbInts + 32, 8),
        intAt("Super GB mask 4", sgbInts + 36, 4),
    });
}

TEST(SaveStateLoad, ControllerCountersAndIndicesOutOfRangeAreRefused) {
    LoadTarget mbc7(0x22, 0, 0x00, false);
    const size_t eeprom = kStateFixedBytes;
    mbc7.expectRefused({
        truncatedTo("inside the EEPROM section", eeprom + 47),
        intAt("EEPROM state 6", eeprom + 8, 6),
        intAt("EEPROM count 17", eeprom + 20, 17),
        intAt("EEPROM code 4", eeprom + 24, 4),
        intAt("EEPROM address 256", eeprom + 28, 256),
    });
    LoadTarget tama5(0xFD, 0, 0x00, false);
    const size_t clock = kStateFixedBytes + 4;
    tama5.expectRefused({
        truncatedTo("without the TAMA5 clock", clock),
        truncatedTo("inside the TAMA5 clock", clock + 52),
        intAt("TAMA5 register 256", kStateFixedBytes, 256),
        intAt("TAMA5 address high -1", clock + 25, -1),
        intAt("TAMA5 address low 300", clock + 29, 300),
        intAt("TAMA5 write count 40", clock + 41, 40),
        intAt("TAMA5 unlock 4", clock + 49, 4),
    });
}

TEST(SaveStateLoad, AStateOfAnotherCartridgeIsRefused) {
    LoadTarget plain(0x00, 0, 0x00, false);
    for (const auto& [type, ram] : {std::pair{0x1B, 3}, {0x0F, 0}, {0xFD, 0}}) {
        TestApp other;
        HeaderFields f;
        f.type = static_cast<uint8_t>(type), f.ramSize = static_cast<uint8_t>(ram);
        installRom(*other.machine, makeRomImage(f));
        std::vector<uint8_t> foreign = encodeState(*other.machine);
        const Snapshot before(*plain.t.machine);
        EXPECT_FALSE(decodeState(*plain.t.machine, foreign.data(), foreign.size())) << type;
        EXPECT_TRUE(Snapshot(*plain.t.machine) == before) << type;
    }
}

// Controllers keep some bank numbers unmasked, so a bank beyond the image
// is a valid state: the windows are taken inside the buffers.
TEST(SaveStateLoad, BanksBeyondTheImageStayInsideTheBuffers) {
    LoadTarget target(0x1B, 3, 0x00, false);
    putInt(target.state, 69, 0x7FFFFFFF);  // romBank
    putInt(target.state, 73, -3);          // ramBank
    Machine& m = *target.t.machine;
    const uint32_t changes = m.batteryChanges;
    ASSERT_TRUE(decodeState(m, target.state.data(), target.state.size()));
    EXPECT_GT(m.batteryChanges, changes);  // the loaded RAM is the battery's now
    for (int page = 4; page < 8; ++page) {
        EXPECT_GE(m.readPage[page], m.rom);
        EXPECT_LE(m.readPage[page] + 0x1000, m.rom + m.romBufferBytes);
    }
    for (int page = 10; page < 12; ++page) {
        EXPECT_GE(m.readPage[page], m.cartRam);
        EXPECT_LE(m.readPage[page] + 0x1000, m.cartRam + 0x20000);
    }
}

TEST(SaveStateLoad, ColorModeAndItsBanksComeFromTheFile) {
    HeaderFields f;
    f.cgb = 0x80;
    TestApp color;
    installRom(*color.machine, makeRomImage(f));
    Machine& c = *color.machine;
    ASSERT_EQ(c.cgbMode, 1);
    c.wramBank = 5, c.vramBank = 1, c.doubleSpeed = 1;
    c.wram[5 * 0x1000 + 7] = 0x55;
    c.vram[0x2000 + 9] = 0x66;
    c.bgPaletteRam[3] = 0x7C1F;
    c.memory[NR11] = 0x80, c.memory[NR21] = 0xC0;  // duties 2 and 3
    c.memory[LCDC] = 0x99;
    const std::vector<uint8_t> colorState = encodeState(c);

    // The same game run as a monochrome machine takes Color mode back.
    TestApp mono;
    mono.machine->systemKind = SystemGb;
    installRom(*mono.machine, makeRomImage(f));
    Machine& m = *mono.machine;
    ASSERT_EQ(m.cgbMode, 0);
    const std::vector<uint8_t> monoState = encodeState(m);
    ASSERT_TRUE(decodeState(m, colorState.data(), colorState.size()));
    EXPECT_EQ(m.cgbMode, 1);
    EXPECT_EQ(m.doubleSpeed, 1);
    EXPECT_EQ(m.readPage[13], m.wram + 5 * 0x1000);
    EXPECT_EQ(m.readPage[8], m.vram + 0x2000);
    EXPECT_EQ(m.readPage[9], m.vram + 0x3000);
    EXPECT_EQ(m.readPage[13][7], 0x55);
    EXPECT_EQ(m.readPage[8][9], 0x66);
    EXPECT_EQ(m.bgPaletteRam[3], 0x7C1F);
    EXPECT_EQ(m.sound.square1.duty, 2);
    EXPECT_EQ(m.sound.square2.duty, 3);
    EXPECT_EQ(m.bgMapBase, 0x1C00);
    EXPECT_EQ(m.tileDataBase, 0);

    // And back: a monochrome state reads video and work RAM from the
    // memory image again.
    ASSERT_TRUE(decodeState(m, monoState.data(), monoState.size()));
    EXPECT_EQ(m.cgbMode, 0);
    EXPECT_EQ(m.readPage[8], m.memory + 0x8000);
    EXPECT_EQ(m.readPage[13], m.memory + 0xD000);
}

// A monochrome cartridge that writes BCPS in Color (or GBA) mode gets Color
// palettes, so its slot holds the Color section; after the program starts
// again the header says monochrome, and the slot must still load, palettes
// and Color memory included. A state saved before that write loads back
// into a promoted machine and takes the promotion away.
TEST(SaveStateLoad, AMonochromeCartridgeWithColorPalettesLoadsAfterARestart) {
    for (int32_t kind : {SystemColor, SystemGba}) {
        TempDir dir;
        const std::vector<uint8_t> image = makeRomImage({});
        std::vector<uint8_t> plainState;
        {
            TestApp before;
            before.app.settings.stateDirectory = dir.path.string();
            before.machine->systemKind = kind;
            installRom(*before.machine, image, u"Mono");
            Machine& m = *before.machine;
            ASSERT_EQ(m.cgbMode, 1);
            plainState = encodeState(m);
            ioWrite(m, BCPS, 0x80);
            ioWrite(m, BCPD, 0x1F);
            ioWrite(m, BCPD, 0x7C);
            ASSERT_EQ(m.cartInfo->cgbSupport, 1);
            m.vram[0x2000 + 9] = 0x66;
            ASSERT_TRUE(saveState(m, 4));
        }
        TestApp after;
        after.app.settings.stateDirectory = dir.path.string();
        after.machine->systemKind = kind;
        installRom(*after.machine, image, u"Mono");
        Machine& m = *after.machine;
        ASSERT_EQ(m.cartInfo->cgbSupport, 0);
        ASSERT_TRUE(loadState(m, 4)) << kind;
        EXPECT_EQ(m.cartInfo->cgbSupport, 1);
        EXPECT_EQ(m.bgPaletteRam[0], 0x7C1F);
        EXPECT_EQ(m.vram[0x2000 + 9], 0x66);
        // Saved again, the slot has the same form.
        EXPECT_EQ(encodeState(m).size(), fs::file_size(dir.path / "Mono.st4"));

        ASSERT_TRUE(decodeState(m, plainState.data(), plainState.size()));
        EXPECT_EQ(m.cartInfo->cgbSupport, 0);
        EXPECT_EQ(encodeState(m).size(), plainState.size());
    }
}

void countBorder(MachineShared& app) { app.screen.messageFrames += 1000; }

TEST(SaveStateLoad, SuperGbSectionTurnsTheModeOnAndRedrawsTheBorder) {
    TestApp t;
    installRom(*t.machine, makeRomImage({}));
    t.app.sgb.superGbActive = 1;
    t.app.sgb.sgbColors[5] = 0x1234;
    t.app.sgb.sgbBorderImage[100] = 0x4321;
    t.app.sgb.sgbPlayerId = 13;
    const std::vector<uint8_t> withSgb = encodeState(*t.machine);
    t.app.sgb = SgbState{};
    const std::vector<uint8_t> without = encodeState(*t.machine);

    t.app.screen.presentBorderCallback = countBorder;
    ASSERT_TRUE(decodeState(*t.machine, withSgb.data(), withSgb.size()));
    EXPECT_EQ(t.app.sgb.superGbActive, 1);
    EXPECT_EQ(t.app.sgb.sgbColors[5], 0x1234);
    EXPECT_EQ(t.app.sgb.sgbBorderImage[100], 0x4321);
    EXPECT_EQ(t.app.sgb.sgbPlayerId, 13);
    EXPECT_EQ(t.app.screen.messageFrames, 1000);

    // A state without the section (the short file) leaves the Super GB
    // state as it is.
    ASSERT_TRUE(decodeState(*t.machine, without.data(), without.size()));
    EXPECT_EQ(t.app.sgb.superGbActive, 1);
    EXPECT_EQ(t.app.screen.messageFrames, 1000);
}

// The TAMA5 clock section follows the Super GB position either way; the
// length of what is left tells whether a Super GB section is there.
TEST(SaveStateLoad, Tama5StatesWithAndWithoutSuperGb) {
    for (bool superGb : {false, true}) {
        TestApp t;
        HeaderFields f;
        f.type = 0xFD;
        installRom(*t.machine, makeRomImage(f));
        Machine& m = *t.machine;
        t.app.sgb.superGbActive = superGb;
        m.tama5.selected = 0x0C, m.rtc.minutes = 41, m.tama5.lastSeconds = 0xFF;
        m.tama5.addressHigh = 4, m.tama5.month = 11, m.tama5.clockUnlock = 3;
        const std::vector<uint8_t> state = encodeState(m);
        // The first clock byte looks like a Super GB flag.
        ASSERT_NE(state[kStateFixedBytes + 4], 0xFF);

        t.app.sgb.superGbActive = 0;
        m.tama5.selected = 0, m.rtc.minutes = 0, m.tama5.lastSeconds = 0;
        m.tama5.addressHigh = 0, m.tama5.month = 0, m.tama5.clockUnlock = 0;
        ASSERT_TRUE(decodeState(m, state.data(), state.size())) << superGb;
        EXPECT_EQ(t.app.sgb.superGbActive, superGb ? 1 : 0);
        EXPECT_EQ(m.tama5.selected, 0x0C);
        EXPECT_EQ(m.rtc.minutes, 41);
        EXPECT_EQ(m.tama5.lastSeconds, 0xFF);
        EXPECT_EQ(m.tama5.addressHigh, 4);
        EXPECT_EQ(m.tama5.month, 11);
        EXPECT_EQ(m.tama5.clockUnlock, 3);
    }
}

}  // namespace
}  // namespace velnor

/*
 * Checks battery saves on disk: the file size for each cartridge type, the memory and clock values
 * that go in and come back, and the situations in which an existing file must be left alone. A
 * test installs a cartridge with load, fills its RAM, writes, and then resets or clears the
 * machine before reading, so the values must come from the file. A read also affects later writes,
 * through bytes kept from behind the RAM or a refusal after a failed read, so the order of the two
 * calls is part of what is tested.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cart/battery.h"
#include "cart_fixture.h"

namespace velnor::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, so a missing save shows up as a failed
// comparison and not as an exception.
std::vector<uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces what the file held but creates no folders, so tests make the save folder themselves
// before calling it.
void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class Battery : public CartFixture {
protected:
    fs::path dir;

    void SetUp() override {
        CartFixture::SetUp();
        std::string pattern = (fs::temp_directory_path() / "velnor-battery-XXXXXX").string();
        // mkdtemp puts the real name into the string it is given, so the pattern must be writable
        // and holds the folder's path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        app.settings.saveDirectory = (dir / "saves").string();  // not there yet
    }
    void TearDown() override {
        CartFixture::TearDown();
        std::error_code ec;
        // The error_code form does not throw, so a cleanup that fails cannot hide the test's own
        // result.
        fs::remove_all(dir, ec);
    }
    fs::path savePath(const char* name = "game.sav") { return dir / "saves" / name; }
};

struct SizeCase {
    const char* name;
    uint8_t type;
    uint8_t ramSizeCode;
    long size;  // -1: no file
};

class BatteryFileSize : public Battery, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BatteryFileSize, MatchesCartridgeKind) {
    const SizeCase& c = GetParam();
    load({c.type, 2, c.ramSizeCode, 8});
    // A cartridge without RAM to save also counts as success; it just leaves no file.
    ASSERT_TRUE(writeBatterySave(*m));
    if (c.size < 0) {
        EXPECT_FALSE(fs::exists(savePath()));
    } else {
        ASSERT_TRUE(fs::exists(savePath()));
        EXPECT_EQ(static_cast<long>(fs::file_size(savePath())), c.size);
        // The save must be the sole entry in its folder, so a temporary file left by the write
        // would fail here.
        EXPECT_EQ(testing::folderEntries((dir / "saves").string()),
                  std::vector<std::string>{"game.sav"});
    }
}

// A clock adds its 32-bit values after the RAM: 24 bytes are six of them, 12 are three. Code 5
// means 64 KiB and is smaller than code 4 with 128 KiB, and the 512 bytes of MBC2 and the 256 of
// MBC7 do not follow the code at all.
const SizeCase kSizeCases[] = {
    {"Mbc1Ram8K", 0x03, 2, 8192},
    {"Mbc1NoRam", 0x03, 0, -1},
    {"Mbc3ClockRam32K", 0x10, 3, 32768 + 24},
    {"Mbc5Ram128K", 0x1B, 4, 131072},
    {"Mbc5RamCode5", 0x1B, 5, 65536},
    {"HuC3Ram8K", 0xFE, 2, 8192 + 12},
    {"Tama5", 0xFD, 1, 256 + 24 + 4},
    {"Tama5NoRamCode", 0xFD, 0, -1},
    {"Mbc2Battery", 0x06, 1, 512},
    {"Mbc7", 0x22, 2, 256},
};

// The case name becomes part of the test name, which googletest limits to letters, digits and
// underscores and requires to be unique.
INSTANTIATE_TEST_SUITE_P(Cart, BatteryFileSize, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Battery, SmallRamComesFromMemoryImage) {
    load({0x03, 2, 2, 8});
    // RAM of 8 KiB is saved from the memory image at 0xA000, unlike the 32 KiB cartridge below,
    // which uses cartRam. The product is cut to a byte: offset 100 holds 700 - 512 = 188.
    for (int i = 0; i < 0x2000; ++i) m->memory[0xA000 + i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(writeBatterySave(*m));
    std::vector<uint8_t> file = readFile(savePath());
    ASSERT_EQ(file.size(), 8192u);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), m->memory + 0xA000));
}

TEST_F(Battery, ClockCartridgeRoundTrip) {
    load({0x10, 2, 3, 8});
    // Mixing in the high byte makes the 256-byte blocks differ: offset 0 holds 0 and offset 0x100
    // holds 1, so swapped banks or blocks would be noticed.
    for (int i = 0; i < 0x8000; ++i) m->cartRam[i] = static_cast<uint8_t>(i ^ (i >> 8));
    const std::vector<uint8_t> ram(m->cartRam, m->cartRam + 0x8000);
    // No real count of seconds, but its four different bytes show the byte order in the file: 04
    // 03 02 01, low byte first. In the same way -2 shows that the base time is the last value and
    // keeps its sign, as FE FF FF FF.
    m->rtc.seconds = 0x01020304;
    m->rtc.minutes = 12;
    m->rtc.hours = 23;
    m->rtc.days = 300;
    m->rtc.control = 0x41;
    m->rtc.baseTime = -2;
    ASSERT_TRUE(writeBatterySave(*m));

    std::vector<uint8_t> file = readFile(savePath());
    ASSERT_EQ(file.size(), 32768u + 24);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 32768, file.begin() + 32772),
              (std::vector<uint8_t>{0x04, 0x03, 0x02, 0x01}));
    EXPECT_EQ(std::vector<uint8_t>(file.end() - 4, file.end()),
              (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));

    resetMachine(*m, 1);
    // Cleared by hand, so that the RAM compared below can only have come from the file.
    std::fill(m->cartRam, m->cartRam + 0x8000, 0);
    m->mbc3.clockRegister = 0x0A;
    ASSERT_TRUE(readBatterySave(*m, false));
    EXPECT_TRUE(std::equal(ram.begin(), ram.end(), m->cartRam));
    EXPECT_EQ(m->rtc.seconds, 0x01020304);
    EXPECT_EQ(m->rtc.days, 300);
    EXPECT_EQ(m->rtc.control, 0x41);
    EXPECT_EQ(m->rtc.baseTime, -2);
    // Reading a save also fills the latched copy that the game sees. The sixth value is not in the
    // file: it is the clock register set to 0x0A just before the read.
    const int32_t latched[7] = {0x01020304, 12, 23, 300, 0x41, 0x0A, -2};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m->mbc3.latched[i], latched[i]) << i;
}

TEST_F(Battery, HuC3AndTama5ClockPartsRoundTrip) {
    load({0xFE, 2, 2, 8});
    m->huc3.clock = 0x123456;
    m->huc3.baseTime = 77;
    m->rtc.seconds = 42;
    ASSERT_TRUE(writeBatterySave(*m));
    resetMachine(*m, 1);
    ASSERT_TRUE(readBatterySave(*m, false));
    EXPECT_EQ(m->huc3.clock, 0x123456);
    EXPECT_EQ(m->huc3.baseTime, 77);
    EXPECT_EQ(m->rtc.seconds, 42);

    load({0xFD, 2, 1, 8});
    // The last of the 256 bytes that this cartridge saves, so a part that is too short would lose
    // it. It is set to 0 before the read to show that the file brings it back.
    m->memory[0xA0FF] = 0x3C;
    m->rtc.days = 9;
    m->tama5.month = 11;
    ASSERT_TRUE(writeBatterySave(*m));
    resetMachine(*m, 1);
    m->memory[0xA0FF] = 0;
    ASSERT_TRUE(readBatterySave(*m, false));
    EXPECT_EQ(m->memory[0xA0FF], 0x3C);
    EXPECT_EQ(m->rtc.days, 9);
    EXPECT_EQ(m->tama5.month, 11);
}

TEST_F(Battery, SecondMachineUsesSv2UnlessForced) {
    Machine* second = createMachine(app);
    ASSERT_NE(second, nullptr);
    app.secondMachine = second;
    load({0x03, 2, 2, 8});
    installRom(*second, {0x03, 2, 2, 8});
    // Different fill bytes tell whose RAM ended up in which file.
    std::fill(m->memory + 0xA000, m->memory + 0xC000, 0x11);
    std::fill(second->memory + 0xA000, second->memory + 0xC000, 0x22);
    EXPECT_TRUE(writeBatterySave(*m));
    EXPECT_TRUE(writeBatterySave(*second));
    EXPECT_EQ(readFile(savePath("game.sav")), std::vector<uint8_t>(8192, 0x11));
    EXPECT_EQ(readFile(savePath("game.sv2")), std::vector<uint8_t>(8192, 0x22));

    resetMachine(*second, 1);
    EXPECT_TRUE(readBatterySave(*second, false));
    EXPECT_EQ(second->memory[0xA000], 0x22);
    // With the flag set, the second machine reads the first one's game.sav and gets 0x11, where it
    // had just read 0x22 from its own file.
    EXPECT_TRUE(readBatterySave(*second, true));
    EXPECT_EQ(second->memory[0xA000], 0x11);
    destroyMachine(second);
}

TEST_F(Battery, MissingFileKeepsResetContentsAndCreatesDirectory) {
    load({0x03, 2, 2, 8});
    // No save yet is the normal start of a game: the read succeeds, creates the save folder and
    // leaves the RAM at the 0xFF it has after loading.
    EXPECT_TRUE(readBatterySave(*m, false));
    EXPECT_TRUE(fs::is_directory(dir / "saves"));
    EXPECT_EQ(m->memory[0xA000], 0xFF);
}

TEST_F(Battery, FileShorterThanRamFailsKeepingArrivedBytes) {
    load({0x03, 2, 2, 8});
    fs::create_directory(dir / "saves");
    // One byte short of 8192. Offset 8190 is the last one to arrive, and 0xBFFF keeps its 0xFF;
    // the read reports failure all the same.
    writeFile(savePath(), std::vector<uint8_t>(8191, 0x5A));
    EXPECT_FALSE(readBatterySave(*m, false));
    EXPECT_EQ(m->memory[0xA000], 0x5A);
    EXPECT_EQ(m->memory[0xA000 + 8190], 0x5A);
    EXPECT_EQ(m->memory[0xBFFF], 0xFF);
    EXPECT_TRUE(writeBatterySave(*m));  // a short file may be written over
    EXPECT_EQ(fs::file_size(savePath()), 8192u);
}

TEST_F(Battery, ShortClockPartKeepsMissingIntegers) {
    load({0x10, 2, 3, 8});
    fs::create_directory(dir / "saves");
    std::vector<uint8_t> bytes(32768, 0);
    // Ten bytes hold two whole integers and half of a third. The half is dropped, so hours stays 0
    // and does not become 9, and unlike short RAM this is no failure.
    bytes.insert(bytes.end(), {7, 0, 0, 0, 8, 0, 0, 0, 9, 0});  // seconds, minutes, half of hours
    writeFile(savePath(), bytes);
    // Remembered before the read, since the file ends before the base time and that value must
    // stay untouched.
    const int32_t base = m->rtc.baseTime;
    EXPECT_TRUE(readBatterySave(*m, false));
    EXPECT_EQ(m->rtc.seconds, 7);
    EXPECT_EQ(m->rtc.minutes, 8);
    EXPECT_EQ(m->rtc.hours, 0);
    EXPECT_EQ(m->rtc.baseTime, base);
    EXPECT_EQ(m->mbc3.latched[0], 7);
}

// Other programs' battery files often carry more (a clock footer) after
// the RAM: a rewrite keeps those bytes as they were, up to 64 KiB, and one
// line on standard error says the file holds more than velnor reads. The
// next read of a file without them drops them.
TEST_F(Battery, BytesAfterVelnorsPartAreKeptUpToACap) {
    load({0x03, 2, 2, 8});
    fs::create_directory(dir / "saves");
    std::vector<uint8_t> longer(20000);
    for (size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<uint8_t>(i * 13);
    writeFile(savePath(), longer);
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(readBatterySave(*m, false));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("holds 11808 bytes more than velnor reads"), std::string::npos) << said;
    // One changed RAM byte is enough: after the write the file must differ from the original there
    // and nowhere else. The reported excess is 20000 - 8192 = 11808 bytes.
    m->memory[0xA000] = 0x77;
    ASSERT_TRUE(writeBatterySave(*m));
    std::vector<uint8_t> expected = longer;
    expected[0] = 0x77;
    EXPECT_EQ(readFile(savePath()), expected);

    // A sparse 4 GiB file: 64 KiB of what follows the RAM are kept.
    {
        // Three marked bytes follow the RAM and the resize adds zeros behind them, so the kept
        // part must begin 42 42 42 00. That shows it starts right behind the RAM.
        std::vector<uint8_t> head(8192 + 3, 0x42);
        writeFile(savePath(), head);
        fs::resize_file(savePath(), 1ull << 32);
    }
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(readBatterySave(*m, false));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("holds more than velnor reads"),
              std::string::npos);
    ASSERT_TRUE(writeBatterySave(*m));
    const std::vector<uint8_t> kept = readFile(savePath());
    // Of the 4 GiB, 8192 bytes of RAM and 65536 kept bytes are written back; the rest is cut off.
    ASSERT_EQ(kept.size(), 8192u + 65536);
    EXPECT_EQ(std::vector<uint8_t>(kept.begin() + 8192, kept.begin() + 8196),
              (std::vector<uint8_t>{0x42, 0x42, 0x42, 0}));

    // A read of a file with nothing extra must also empty the kept part, or the next write would
    // add the old tail to this save.
    writeFile(savePath(), std::vector<uint8_t>(8192, 1));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(readBatterySave(*m, false));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(writeBatterySave(*m));
    EXPECT_EQ(fs::file_size(savePath()), 8192u);
}

TEST_F(Battery, FailedWriteLeavesOldFileIntact) {
    load({0x03, 2, 2, 8});
    std::fill(m->memory + 0xA000, m->memory + 0xC000, 0x33);
    ASSERT_TRUE(writeBatterySave(*m));
    std::fill(m->memory + 0xA000, m->memory + 0xC000, 0x44);
    {
        // The limit stops the 8192-byte write after 4096 bytes and ends with this block. The old
        // save must survive in full, so the new data may not be written over it in place.
        testing::FileSizeLimit full(4096);  // the disk fills half-way
        EXPECT_FALSE(writeBatterySave(*m));
    }
    EXPECT_EQ(readFile(savePath()), std::vector<uint8_t>(8192, 0x33));
    EXPECT_EQ(testing::folderEntries((dir / "saves").string()),
              std::vector<std::string>{"game.sav"});
    EXPECT_TRUE(writeBatterySave(*m));  // room again: the game goes on saving
    EXPECT_EQ(readFile(savePath()), std::vector<uint8_t>(8192, 0x44));
}

// A save folder that lost several levels is created whole.
TEST_F(Battery, MissingFolderLevelsAreCreated) {
    load({0x03, 2, 2, 8});
    // None of the three levels exists yet, so creating the last one alone would not be enough.
    app.settings.saveDirectory = (dir / "a" / "b" / "saves").string();
    ASSERT_TRUE(writeBatterySave(*m));
    EXPECT_EQ(fs::file_size(dir / "a" / "b" / "saves" / "game.sav"), 8192u);
}

// Players may keep a save elsewhere and link to it. Putting a new file in the link's place would
// cut that tie, so the data has to reach the target while the link stays.
TEST_F(Battery, SymlinkedSaveIsWrittenThroughToItsTarget) {
    load({0x03, 2, 2, 8});
    fs::create_directories(dir / "saves");
    fs::create_directories(dir / "elsewhere");
    writeFile(dir / "elsewhere" / "real.sav", std::vector<uint8_t>(8192, 1));
    fs::create_symlink(dir / "elsewhere" / "real.sav", savePath());
    std::fill(m->memory + 0xA000, m->memory + 0xC000, 0x5C);
    ASSERT_TRUE(writeBatterySave(*m));
    EXPECT_TRUE(fs::is_symlink(savePath()));
    EXPECT_EQ(readFile(dir / "elsewhere" / "real.sav"), std::vector<uint8_t>(8192, 0x5C));
}

// Only a missing file means "no save yet". A save that exists but cannot
// be read is never replaced by the fresh game's RAM, until a read works.
TEST_F(Battery, UnreadableSaveIsNeverOverwritten) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& save);
    };
    const Case cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"no permission", [](const fs::path& p) {
             writeFile(p, std::vector<uint8_t>(8192, 7));
             ::chmod(p.c_str(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // File permissions do not stop root from reading, so this case would not fail as expected
        // and is skipped.
        if (std::string(c.name) == "no permission" && ::geteuid() == 0) continue;  // root reads it
        load({0x03, 2, 2, 8});
        // Clears what the case before left behind, whatever its kind, so that each starts with an
        // empty save folder.
        fs::remove_all(dir / "saves");
        fs::create_directories(dir / "saves");
        c.make(savePath());
        const fs::file_type kind = fs::symlink_status(savePath()).type();
        // The failed read is what blocks the following write. Without it, the fresh RAM would
        // replace a save that may still be good. For the FIFO it also shows that the read does not
        // wait for a writer.
        EXPECT_FALSE(readBatterySave(*m, false));
        EXPECT_FALSE(writeBatterySave(*m));
        EXPECT_EQ(fs::symlink_status(savePath()).type(), kind);
        // Holds for the permission case alone. The type says nothing about the contents there, so
        // the file is made readable again and its bytes are compared.
        if (kind == fs::file_type::regular) {
            ::chmod(savePath().c_str(), 0644);
            EXPECT_EQ(readFile(savePath()), std::vector<uint8_t>(8192, 7));
        }
        // The save becomes readable: from then on it is written again.
        fs::remove_all(savePath());
        writeFile(savePath(), std::vector<uint8_t>(8192, 9));
        EXPECT_TRUE(readBatterySave(*m, false));
        EXPECT_TRUE(writeBatterySave(*m));
    }
}

TEST_F(Battery, ReadOnlySaveIsNotReplaced) {
    load({0x03, 2, 2, 8});
    fs::create_directories(dir / "saves");
    writeFile(savePath(), std::vector<uint8_t>(8192, 3));
    ::chmod(savePath().c_str(), 0444);
    ASSERT_TRUE(readBatterySave(*m, false));
    m->memory[0xA000] = 4;
    // The read worked, so here the file's own mode is what stops the write. Replacing a file by
    // renaming needs write access to the folder alone, so the mode has to be respected expressly.
    EXPECT_FALSE(writeBatterySave(*m));
    EXPECT_EQ(readFile(savePath()), std::vector<uint8_t>(8192, 3));
}

TEST_F(Battery, UnusableSaveDirectoryFails) {
    load({0x03, 2, 2, 8});
    writeFile(dir / "plainfile", {1});
    // A regular file stands where a folder is needed, so the save folder cannot be created. A
    // write fails, while a read finds no save and counts as a normal start.
    app.settings.saveDirectory = (dir / "plainfile" / "saves").string();
    EXPECT_FALSE(writeBatterySave(*m));
    EXPECT_TRUE(readBatterySave(*m, false));  // nothing to read there
}

}  // namespace
}  // namespace velnor::test

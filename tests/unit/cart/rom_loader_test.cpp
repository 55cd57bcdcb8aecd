// Loading images from plain files and ZIP archives, with every failure and
// its message.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "cart/cartridge_info.h"
#include "cart/rom_loader.h"
#include "cart/rom_window.h"
#include "common/text.h"
#include "support/fixtures.h"

namespace velnor {
namespace {

using testing::HeaderFields;
using testing::TempDir;
using testing::TestApp;
using testing::makeRomImage;
using testing::writeFile;
using testing::writeZip;

std::string displayName(const Machine& m) { return utf16ToUtf8(m.romFileName); }

TEST(RomBufferSize, PowerOfTwoStrictlyAboveTheImage) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 0x10000},         {0x8000, 0x10000},    {0xFFFF, 0x10000},  {0x10000, 0x20000},
        {0x1FFFF, 0x20000},   {0x100000, 0x200000}, {0x7FFFFF, 0x800000},
        {0x800000, 0x800000}, {0x900001, 0x900001},
    };
    for (auto [image, buffer] : cases) EXPECT_EQ(romBufferSize(image), buffer) << image;
}

TEST(RomDisplayName, LastComponentWithoutItsLastExtension) {
    EXPECT_EQ(utf16ToUtf8(romDisplayName("/roms/my.game.gbc")), "my.game");
    EXPECT_EQ(utf16ToUtf8(romDisplayName("/roms/plain")), "plain");
    EXPECT_EQ(utf16ToUtf8(romDisplayName("game.gb")), "game");
    EXPECT_EQ(utf16ToUtf8(romDisplayName("/r\xC3\xB6ms/sp\xC3\xA9l.gb")), "sp\xC3\xA9l");
}

TEST(LoadRom, PlainFileLoadsWithBufferNameAndRecentEntry) {
    TempDir dir;
    TestApp t;
    HeaderFields f;
    f.title = "GAME";
    auto image = makeRomImage(f, 0x8000);
    writeFile(dir.file("game.gb"), image);
    ASSERT_TRUE(loadRom(*t.machine, dir.file("game.gb")));
    Machine& m = *t.machine;
    EXPECT_EQ(m.romLoaded, 1);
    EXPECT_EQ(m.romBufferBytes, 0x10000u);
    EXPECT_EQ(displayName(m), "game");
    EXPECT_EQ(std::memcmp(m.rom, image.data(), image.size()), 0);
    // Behind the image the buffer reads 0xFF.
    EXPECT_EQ(m.rom[0x8000], 0xFF);
    EXPECT_EQ(m.rom[0xFFFF], 0xFF);
    EXPECT_EQ(t.romFilesLoaded, std::vector<std::string>{dir.file("game.gb")});
    EXPECT_TRUE(t.messages.empty());
}

TEST(LoadRom, LongNamesAreCutToTheField) {
    TempDir dir;
    TestApp t;
    std::string name(250, 'n');
    writeFile(dir.file(name + ".gb"), makeRomImage({}));
    ASSERT_TRUE(loadRom(*t.machine, dir.file(name + ".gb")));
    EXPECT_EQ(displayName(*t.machine), name);

    // A name beyond the 256-character field is cut, never overflows it.
    std::u16string longName = romDisplayName(std::string(300, 'x') + ".gb");
    char16_t field[kRomFileNameLength + 1];
    copyToField(field, kRomFileNameLength + 1, longName);
    EXPECT_EQ(std::u16string(field).size(), 256u);
}

TEST(LoadRom, HeaderClaimingMoreRomUsesTheFileSize) {
    TempDir dir;
    TestApp t;
    HeaderFields f;
    f.type = 0x01;
    f.romSize = 5;  // claims 1 MiB
    writeFile(dir.file("short.gb"), makeRomImage(f, 0x40000));
    ASSERT_TRUE(loadRom(*t.machine, dir.file("short.gb")));
    EXPECT_TRUE(t.messages.empty());
    EXPECT_EQ(t.machine->romBufferBytes, 0x80000u);
    // A window at bank 63 (1 MiB - 16 KiB) mirrors inside the buffer.
    uint8_t* window = romWindow(*t.machine, 63ull * 0x4000, 0x4000);
    EXPECT_GE(window, t.machine->rom);
    EXPECT_LE(window + 0x4000, t.machine->rom + t.machine->romBufferBytes);
    uint8_t* far = romWindow(*t.machine, 0xFFFFFFF0ull, 0x4000);
    EXPECT_LE(far + 0x4000, t.machine->rom + t.machine->romBufferBytes);
}

TEST(LoadRom, ImageEndingInsideTheSignatureAreaReadsMissingBytesAs0xFF) {
    // The decoder sees only bytes of the image; the rest of the 48-byte
    // signature area reads 0xFF. Here 0x150..0x1B3 is missing, so the sum
    // is 48 * 0xFF = 12240, which selects no unlicensed controller.
    TempDir dir;
    TestApp t;
    HeaderFields f;
    f.type = 0x01;
    auto image = makeRomImage(f, 0x150);
    writeFile(dir.file("tiny.gb"), image);
    ASSERT_TRUE(loadRom(*t.machine, dir.file("tiny.gb")));
    EXPECT_EQ(t.machine->mapperWriteKind, MapperKind::Mbc1);

    // An archive image of 0x1A1 bytes whose 29 signature bytes present sum
    // to 4876 - 19 * 0xFF becomes Li Cheng only if the 19 missing bytes read
    // 0xFF: they do.
    std::vector<uint8_t> archived = makeRomImage(f, 0x1A1);
    for (int i = 0; i < 29; ++i) archived[0x184 + i] = 0;
    archived[0x184] = 4876 - 19 * 0xFF;
    writeZip(dir.file("tiny.zip"), {{"tiny.gb", archived}});
    TestApp z;
    ASSERT_TRUE(loadRom(*z.machine, dir.file("tiny.zip")));
    EXPECT_EQ(z.machine->mapperWriteKind, MapperKind::LiCheng);
}

// "Cannot open file!" names the file on a second line; the other messages
// stand alone.
std::string withFile(const std::string& text, const std::string& path) {
    return text == "Cannot open file!" ? text + "\n" + path : text;
}

struct FailureCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool directory;
    const char* message;
};

// A failed load leaves the running game exactly as it was (name, image,
// header), so its battery file keeps its own name; only romLoaded drops,
// for the shell to let the game go on.
TEST(LoadRom, PlainFileFailuresAndTheirMessages) {
    const FailureCase cases[] = {
        {"missing.gb", {}, false, "Cannot open file!"},
        {"folder.gb", {}, true, "Cannot open file!"},
        {"fifo.gb", {}, false, "Cannot open file!"},  // refused, never read (it would block)
        {"empty.gb", std::vector<uint8_t>(), false, "Error: Read ROM info failed"},
        {"short.gb", std::vector<uint8_t>(0x140, 0), false, "Error: Read ROM info failed"},
        {"missing.zip", {}, false, "Cannot open file!"},
        {"fifo.zip", {}, false, "Cannot open file!"},
    };
    for (const FailureCase& c : cases) {
        TempDir dir;
        TestApp t;
        HeaderFields f;
        f.title = "RUNNING";
        f.type = 0x03;
        f.ramSize = 2;
        writeFile(dir.file("running.gb"), makeRomImage(f));
        ASSERT_TRUE(loadRom(*t.machine, dir.file("running.gb")));
        const uint8_t* image = t.machine->rom;
        const std::string name(c.name);
        const std::string path = dir.file(name);
        if (c.directory) std::filesystem::create_directory(path);
        else if (name.rfind("fifo", 0) == 0) ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        else if (name.rfind("missing", 0) != 0) writeFile(path, c.bytes);
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(loadRom(*t.machine, path));
        EXPECT_EQ(t.messages, std::vector<std::string>{withFile(c.message, path)});
        EXPECT_EQ(t.machine->romLoaded, 0);
        EXPECT_EQ(displayName(*t.machine), "running");
        EXPECT_EQ(t.machine->rom, image);
        EXPECT_EQ(t.machine->cartInfo->ramSizeCode, 2);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.machine->cartInfo->title), 7),
                  "RUNNING");
        EXPECT_EQ(t.romFilesLoaded, std::vector<std::string>{dir.file("running.gb")});
    }
}

TEST(LoadRom, ReplacingAnImageReleasesTheOldOne) {
    TempDir dir;
    TestApp t;
    writeFile(dir.file("a.gb"), makeRomImage({}, 0x8000));
    writeFile(dir.file("b.gb"), makeRomImage({}, 0x20000));
    ASSERT_TRUE(loadRom(*t.machine, dir.file("a.gb")));
    ASSERT_TRUE(loadRom(*t.machine, dir.file("b.gb")));
    EXPECT_EQ(t.machine->romBufferBytes, 0x40000u);
    EXPECT_EQ(t.romFilesLoaded, (std::vector<std::string>{dir.file("a.gb"), dir.file("b.gb")}));
}

TEST(LoadRomFromArchive, FirstMatchingEntryWinsAndRecentListStays) {
    TempDir dir;
    TestApp t;
    HeaderFields f;
    f.title = "TETRIS";
    auto image = makeRomImage(f, 0x8000);
    writeZip(dir.file("archive.zip"),
             {{"readme.txt", {'h', 'i'}}, {"tetris.gb", image}, {"other.gb", {1, 2, 3}}});
    ASSERT_TRUE(loadRom(*t.machine, dir.file("archive.zip")));
    EXPECT_EQ(displayName(*t.machine), "archive");
    EXPECT_EQ(std::memcmp(t.machine->rom, image.data(), image.size()), 0);
    EXPECT_TRUE(t.romFilesLoaded.empty());  // archives stay off the recent list
    EXPECT_TRUE(t.messages.empty());
}

TEST(LoadRomFromArchive, EntryNamesMatchBySubstring) {
    for (const char* entry : {"game.gb.bak", "GAME.GBC", "x.SGB", "dir/name.sgb"}) {
        TempDir dir;
        TestApp t;
        writeZip(dir.file("a.ZIP"), {{entry, makeRomImage({})}});
        EXPECT_TRUE(loadRom(*t.machine, dir.file("a.ZIP"))) << entry;
    }
}

TEST(LoadRomFromArchive, FailuresAndTheirMessages) {
    TempDir dir;
    auto image = makeRomImage({});
    writeZip(dir.file("text.zip"), {{"readme.txt", {'x'}}});
    writeZip(dir.file("good.zip"), {{"game.gb", image}});
    auto damaged = testing::readFile(dir.file("good.zip"));
    // Cut the archive inside its compressed data: the central directory is
    // gone, so minizip cannot open it.
    damaged.resize(damaged.size() / 2);
    writeFile(dir.file("damaged.zip"), damaged);
    // Corrupt the compressed data but keep the directory: the read fails.
    auto corrupt = testing::readFile(dir.file("good.zip"));
    for (size_t i = 40; i < 80 && i < corrupt.size(); ++i) corrupt[i] ^= 0x5A;
    writeFile(dir.file("corrupt.zip"), corrupt);
    std::filesystem::create_directory(dir.file("backup.zip.old"));
    writeFile(dir.file("backup.zip.old/game.gb"), image);
    writeFile(dir.file("notzip.zip"), image);

    const std::pair<const char*, const char*> cases[] = {
        {"missing.zip", "Cannot open file!"},
        {"text.zip", "No ROM image found inside ZIP file!"},
        {"damaged.zip", "Cannot open file!"},
        {"corrupt.zip", "Error reading file!"},
        {"backup.zip.old/game.gb", "Cannot open file!"},  // ".zip" in a directory name
        {"notzip.zip", "Cannot open file!"},
    };
    for (auto [name, text] : cases) {
        TestApp t;
        SCOPED_TRACE(name);
        EXPECT_FALSE(loadRom(*t.machine, dir.file(name)));
        EXPECT_EQ(t.messages, std::vector<std::string>{withFile(text, dir.file(name))});
        EXPECT_EQ(t.machine->romLoaded, 0);
        EXPECT_EQ(t.machine->rom, nullptr);
    }
}

}  // namespace
}  // namespace velnor

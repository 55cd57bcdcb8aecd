// Unlicensed and multicart boards, loaded from files so the title, size
// and signature rules pick the controller as they do for a real image.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "cart/controllers.h"
#include "cart_fixture.h"
#include "core/bus.h"

namespace velnor::test {
namespace {

using Writes = std::vector<std::pair<uint16_t, uint8_t>>;

struct UnlicensedFixture : CartFixture {
    testing::TempDir dir;
    std::vector<std::string> messages;

    void SetUp() override {
        CartFixture::SetUp();
        app.host.messages.context = &messages;
        app.host.messages.show = [](void* context, const std::string& text) {
            static_cast<std::vector<std::string>*>(context)->push_back(text);
        };
    }
    // Through the loader, so the size rules run too.
    void loadFile(const RomSpec& spec, int unlicensedMode = 0) {
        app.settings.unlicensedMode = unlicensedMode;
        const std::string path = dir.file("game.gb");
        testing::writeFile(path, buildImage(spec));
        ASSERT_TRUE(loadRom(*m, path));
        resetMachine(*m, 1);
    }
};

struct UnlicensedCase {
    const char* name;
    RomSpec rom;
    int unlicensedMode;
    MapperKind kind;
    Writes writes;
    int bank0000;
    int bank4000;
    int romBank;
    int ramBank = -1;  // -1: not checked
};

class UnlicensedBanks : public UnlicensedFixture,
                        public ::testing::WithParamInterface<UnlicensedCase> {};

TEST_P(UnlicensedBanks, ShowExpectedBanks) {
    const UnlicensedCase& c = GetParam();
    loadFile(c.rom, c.unlicensedMode);
    ASSERT_EQ(m->mapperWriteKind, c.kind);
    for (auto [address, value] : c.writes) write(address, value);
    EXPECT_EQ(bankAt(0x0000), c.bank0000);
    EXPECT_EQ(bankAt(0x4000), c.bank4000);
    EXPECT_EQ(m->romBank, c.romBank);
    if (c.ramBank >= 0) {
        EXPECT_EQ(m->ramBank, c.ramBank);
        EXPECT_EQ(m->readPage[10], m->cartRam + c.ramBank * 0x2000);
    }
}

// {type, romSizeCode, ramSizeCode, image banks, title}
const RomSpec kRockman{0x01, 3, 0, 16, "ROCKMAN 99"};
const RomSpec kBomcol{0x01, 5, 0, 64, "BOMCOL"};
const RomSpec kEmptyTitle{0x00, 0, 0, 32, ""};  // 512 KiB, no title: game select at 0x4000
const RomSpec kMomocol2{0x01, 5, 3, 64, "MOMOCOL2"};
const RomSpec kMortal{0x01, 5, 0, 64, "MORTALKOMBATI&I"};
const RomSpec kSgbPack{0x00, 0, 0, 128, "SGBPACK"};
const RomSpec kMbc5{0x19, 5, 0, 256, "PIRATE"};

const UnlicensedCase kCases[] = {
    // Top bank 15: 20 folds down to 12.
    {"Rockman99FoldsHighBanks", kRockman, 0, MapperKind::Rockman99, {{0x2000, 20}}, 0, 12, 12},
    {"Rockman99ZeroIsOneAndOtherRegistersIgnored", kRockman, 0, MapperKind::Rockman99,
     {{0x2000, 3}, {0x4000, 1}, {0x6000, 1}, {0x2000, 0x20}}, 0, 1, 1},
    {"Mbc1CollectionFourthGame", kBomcol, 0, MapperKind::Mbc1Collection, {{0x4000, 3}}, 48, 49, 1},
    {"Mbc1CollectionBankInsideGame", kBomcol, 0, MapperKind::Mbc1Collection, {{0x5FFF, 3}, {0x2000, 0x25}}, 48,
     53, 53},
    {"Mbc1CollectionSelectOnlyAtTwoAddresses", kBomcol, 0, MapperKind::Mbc1Collection, {{0x4001, 2}}, 0, 1, 1},
    {"Multicart4000GameAndBank", kEmptyTitle, 0, MapperKind::Multicart4000, {{0x4000, 4}, {0x2000, 2}}, 4, 6, 2},
    // The fourth write to 0x4000 is a RAM bank select.
    {"Multicart4000LatchesThreeTimes", kEmptyTitle, 0, MapperKind::Multicart4000,
     {{0x4000, 1}, {0x4000, 2}, {0x4000, 3}, {0x4000, 6}}, 3, 4, 1, 2},
    {"Multicart4000OtherAddressesSelectRam", kEmptyTitle, 0, MapperKind::Multicart4000, {{0x5000, 7}}, 0, 1, 1,
     3},
    {"Mmm01GameOnceThenRamBanks", kMomocol2, 0, MapperKind::Mmm01,
     {{0x5FFF, 2}, {0x2000, 3}, {0x5FFF, 7}}, 2, 5, 3, 3},
    {"Mmm01GameSelectKeepsBits0To3And5", kMomocol2, 0, MapperKind::Mmm01, {{0x5FFF, 0xFF}}, 47, 48, 1, 0},
    {"Multicart5000SecondGameAt0x11", kMortal, 0, MapperKind::Multicart5000, {{0x5000, 2}}, 0x11, 0x12, 1},
    {"Multicart5000BankAddsGameBase", kMortal, 0, MapperKind::Multicart5000,
     {{0x5000, 1}, {0x2000, 3}, {0x4000, 3}}, 1, 4, 4},
    {"MulticartA100MenuPicksGame", kSgbPack, 0, MapperKind::MulticartA100, {{0x0000, 0xC0}, {0xA100, 1}}, 2, 3,
     1},
    {"MulticartA100EndOfMenuKeepsGame", kSgbPack, 0, MapperKind::MulticartA100,
     {{0x0000, 0xC0}, {0xA100, 1}, {0xA100, 0xC0}, {0xA100, 7}, {0x2000, 4}}, 2, 6, 6},
    {"MulticartA100OtherValuePicksGame0x42", kSgbPack, 0, MapperKind::MulticartA100,
     {{0x0000, 0xC0}, {0xA100, 7}}, 0x42, 0x43, 1},
    {"MulticartA100LockedWithoutUnlock", kSgbPack, 0, MapperKind::MulticartA100,
     {{0x0000, 0x0A}, {0xA100, 1}}, 0, 1, 1},
    {"LiChengIgnoresBankWritesAbove0x2100", kMbc5, 2, MapperKind::LiCheng, {{0x2200, 5}, {0x2FFF, 6}}, 0, 1, 1},
    {"LiChengTakesBankWriteAt0x2100", kMbc5, 2, MapperKind::LiCheng, {{0x2100, 5}}, 0, 5, 5},
    {"LiChengKeepsMbc5RamBanks", kMbc5, 2, MapperKind::LiCheng, {{0x4000, 2}}, 0, 1, 1, 2},
    // Before a mode is chosen the mode-0 scramble applies: bit 0 moves to bit 6.
    {"SintaxModeZeroScramble", kMbc5, 3, MapperKind::Sintax, {{0x2000, 1}}, 0, 0x40, 0x40},
    {"SintaxMode5", kMbc5, 3, MapperKind::Sintax, {{0x5000, 0x05}, {0x2000, 0x12}}, 0, 0x21, 0x21},
    // Choosing a mode writes bank 1 through the new scramble (mode 1: bit 0 to bit 7).
    {"SintaxModeWriteSelectsBankOne", kMbc5, 3, MapperKind::Sintax, {{0x2000, 7}, {0x5000, 0x01}}, 0, 0x80,
     0x80},
    {"SintaxLaterModeWritesSelectRam", kMbc5, 3, MapperKind::Sintax, {{0x5000, 0x05}, {0x5000, 2}}, 0, 0x10,
     0x10, 2},
};

INSTANTIATE_TEST_SUITE_P(Cart, UnlicensedBanks, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnlicensedFixture, MulticartA100LockedWriteGoesToRam) {
    loadFile(kSgbPack);
    write(0xA100, 0x5A);
    EXPECT_EQ(read(0xA100), 0x5A);
    write(0x0000, 0xC0);
    write(0xA100, 0xC0);  // ends the menu at once
    write(0xA100, 0x33);
    EXPECT_EQ(read(0xA100), 0x33);
    EXPECT_EQ(bankAt(0x0000), 0);
}

TEST_F(UnlicensedFixture, MulticartsReturnToTheMenuAtReset) {
    loadFile(kMomocol2);
    write(0x5FFF, 2);
    resetMachine(*m, 1);
    EXPECT_EQ(bankAt(0x0000), 0);
    write(0x5FFF, 4);
    EXPECT_EQ(bankAt(0x0000), 4);
}

TEST_F(UnlicensedFixture, SintaxPermutationTable) {
    // One set bit per input position: where it lands in each mode.
    const struct {
        int mode;
        uint8_t out[8];  // output for input bit 0..7
    } rows[] = {
        {0x0, {0x40, 0x02, 0x01, 0x08, 0x04, 0x20, 0x10, 0x80}},
        {0x1, {0x80, 0x40, 0x02, 0x01, 0x08, 0x04, 0x20, 0x10}},
        {0x5, {0x10, 0x20, 0x04, 0x08, 0x01, 0x02, 0x40, 0x80}},
        {0x7, {0x40, 0x10, 0x80, 0x20, 0x04, 0x08, 0x01, 0x02}},
        {0x9, {0x08, 0x04, 0x20, 0x10, 0x80, 0x40, 0x02, 0x01}},
        {0xB, {0x20, 0x10, 0x80, 0x40, 0x02, 0x01, 0x08, 0x04}},
        {0xD, {0x40, 0x80, 0x01, 0x02, 0x04, 0x08, 0x10, 0x20}},
        {0x3, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},  // not a mode: unchanged
    };
    for (const auto& row : rows)
        for (int bit = 0; bit < 8; ++bit)
            EXPECT_EQ(sintaxPermute(static_cast<uint8_t>(1 << bit), row.mode), row.out[bit])
                << "mode " << row.mode << " bit " << bit;
}

TEST_F(UnlicensedFixture, SintaxUnknownModeWarnsAndLeavesBanksUnpermuted) {
    loadFile(kMbc5, 3);
    write(0x5000, 0x03);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "Unknown Sintax Mode 3 Addr 5000 - probably won't work!");
    EXPECT_EQ(m->sintax.mode, 3);
    write(0x2000, 0x12);
    EXPECT_EQ(bankAt(0x4000), 0x12);
    write(0x5ABC, 0x2F);  // mode already chosen: a RAM bank, no warning
    EXPECT_EQ(messages.size(), 1u);
}

// The XOR key follows the raw bank value's low bits; data reads and
// instruction fetches of 0x4000-0x7FFF see the XOR, the rest read plainly.
TEST_F(UnlicensedFixture, SintaxXorKeys) {
    loadFile(kMbc5, 3);
    write(0x5000, 0x05);
    write(0x4A00, 0x00);  // below 0x5000: a RAM bank even in mode 0
    EXPECT_EQ(read(0x4000), 0x10);  // bank 1 in mode 5; all keys 0: plain
    write(0x7020, 0x11);  // key 0, and taken at once while no key is active
    EXPECT_EQ(m->sintax.romXor, 0x11);
    write(0x7030, 0x22);
    write(0x7040, 0x33);
    write(0x7050, 0x44);
    write(0x7060, 0x55);  // no such key
    EXPECT_EQ(m->sintax.romXor, 0x11);
    write(0x2000, 0x12);  // raw & 3 = 2
    EXPECT_EQ(m->sintax.romXor, 0x33);
    EXPECT_EQ(m->romBank, 0x21);
    EXPECT_EQ(read(0x4000), 0x21 ^ 0x33);
    EXPECT_EQ(fetchByte(*m, 0x4000), 0x21 ^ 0x33);
    EXPECT_EQ(read(0x0000), 0);  // bank 0 is not scrambled
    write(0x6000, 0x99);  // 0x6000-0x6FFF: nothing
    EXPECT_EQ(m->sintax.romXor, 0x33);
}

TEST_F(UnlicensedFixture, SintaxStateSurvivesResetButNotALoad) {
    loadFile(kMbc5, 3);
    write(0x5000, 0x05);
    write(0x7020, 0x11);
    resetMachine(*m, 1);
    EXPECT_EQ(m->sintax.mode, 5);
    EXPECT_EQ(m->sintax.romXor, 0x11);
    write(0x5000, 2);  // the mode is kept, so this is a RAM bank
    EXPECT_EQ(m->ramBank, 2);
    loadFile(kMbc5, 3);
    EXPECT_EQ(m->sintax.mode, 0);
    EXPECT_EQ(m->sintax.romXor, 0);
}

// Whatever a game writes to any register of any controller, every page
// stays inside the rom buffer, cartRam or the memory image.
TEST_F(UnlicensedFixture, NoWriteMapsOutsideTheBuffers) {
    const uint16_t registers[] = {0x0000, 0x2000, 0x2100, 0x3000, 0x4000, 0x5000, 0x5FFF,
                                  0x6000, 0x7020, 0x7050, 0xA000, 0xA001, 0xA080, 0xA100};
    auto inside = [](const uint8_t* page, const uint8_t* base, size_t bytes) {
        return page >= base && page + 0x1000 <= base + bytes;
    };
    for (int kind = 0; kind < kMapperKindCount; ++kind) {
        load({0x1B, 8, 4, 4, "OVERSIZED"});  // 8 MiB and 128 KiB claimed, 64 KiB there
        m->mapperWriteKind = m->mapperReadKind = static_cast<MapperKind>(kind);
        for (int value = 0; value < 256; ++value) {
            write(0x0000, 0xC0);  // unlocks the 0xA100 menu
            for (uint16_t reg : registers) {
                write(reg, static_cast<uint8_t>(value));
                for (int page = 0; page < 8; ++page)
                    ASSERT_TRUE(inside(m->readPage[page], m->rom, m->romBufferBytes))
                        << "kind " << kind << " reg " << reg << " value " << value;
                for (int page = 10; page < 12; ++page)
                    ASSERT_TRUE(inside(m->readPage[page], m->cartRam, 0x20000) ||
                                inside(m->readPage[page], m->memory, 0x10000))
                        << "kind " << kind << " reg " << reg << " value " << value;
            }
            (void)read(0x4000);
            (void)read(0xA000);
        }
    }
}

}  // namespace
}  // namespace velnor::test

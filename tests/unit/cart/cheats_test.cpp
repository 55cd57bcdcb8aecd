// Game Genie codes: parsing, the table, and which CPU reads they patch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cart_fixture.h"
#include "core/bus.h"
#include "cart/cheats.h"
#include "core/step.h"
#include "common/text.h"

namespace velnor::test {
namespace {

TEST(Cheats, ValidCodesOfBothLengths) {
    struct Case {
        const char16_t* code;
        uint16_t address;
        uint8_t value;
        int hasCompare;
        uint8_t compare;
    };
    const Case cases[] = {
        {u"00A-17B-C49", 0x4A17, 0x00, 1, 0xC8},
        {u"01B-C4F", 0x0BC4, 0x01, 0, 0},
        {u"770-00B-E0E", 0x4000, 0x77, 1, 0x01},
        {u"FFF-FFF-E6A", 0x0FFF, 0xFF, 1, 0x00},
        {u"fff-fff-e0a", 0x0FFF, 0xFF, 1, 0x00},  // lower case; the middle digit is unused
        {u"3E5-90F", 0x0590, 0x3E, 0, 0},
    };
    for (const Case& c : cases) {
        CheatTable table;
        ASSERT_TRUE(addCheat(table, c.code)) << utf16ToUtf8(c.code);
        const Cheat& cheat = table.cheats[0];
        EXPECT_EQ(cheat.address, c.address);
        EXPECT_EQ(cheat.newValue, c.value);
        EXPECT_EQ(cheat.hasCompare, c.hasCompare);
        if (c.hasCompare) {
            EXPECT_EQ(cheat.compareValue, c.compare);
        }
        EXPECT_EQ(std::u16string(cheat.text), c.code);  // kept as typed
    }
}

TEST(Cheats, InvalidFormsAreRejected) {
    const char16_t* const codes[] = {
        u"00A17BC49",   u"00A-17B-C4",  u"00A-17B-C490", u"00A-17",     u"",
        u"00A+17B",     u"00A-17B+C49", u"00G-17B",      u"00A-17B-C4G", u"00A 17B",
        u"-00A-17B",    u"00A-17B-",    u"0x0-17B",
    };
    for (const char16_t* code : codes) {
        CheatTable table;
        EXPECT_FALSE(addCheat(table, code)) << utf16ToUtf8(code);
        EXPECT_EQ(table.cheatCount, 0);
    }
}

TEST(Cheats, TableHoldsTenInOrderAndRemovesByIndex) {
    CheatTable table;
    for (int i = 0; i < 10; ++i) {
        std::u16string code = u"000-000";
        code[1] = static_cast<char16_t>(u'0' + i);
        ASSERT_TRUE(addCheat(table, code));
    }
    EXPECT_FALSE(addCheat(table, u"0A0-000"));
    EXPECT_EQ(table.cheatCount, 10);

    removeCheat(table, 3);
    EXPECT_EQ(table.cheatCount, 9);
    EXPECT_EQ(std::u16string(table.cheats[2].text), u"020-000");
    EXPECT_EQ(std::u16string(table.cheats[3].text), u"040-000");
    EXPECT_EQ(std::u16string(table.cheats[8].text), u"090-000");
    removeCheat(table, 9);  // no such row
    removeCheat(table, -1);
    EXPECT_EQ(table.cheatCount, 9);
    EXPECT_TRUE(addCheat(table, u"0A0-000"));
}

struct CheatReads : CartFixture {
    void SetUp() override {
        CartFixture::SetUp();
        load({0x01, 2, 0, 8});
    }
    void add(const char16_t* code) { ASSERT_TRUE(addCheat(app.cheats, code)); }
};

// A program that reads the switchable bank as data, switches banks, reads
// again and copies the bank to OAM by DMA.
TEST_F(CheatReads, DataReadsPatchedNotWordOperandsOrDma) {
    add(u"770-00B-E0E");  // 0x4000 := 0x77 while the byte there is 0x01
    add(u"011-51F");      // 0x0151 := 0x01: the operand of the first LD A,(nn)
    const uint8_t program[] = {
        0xFA, 0x00, 0x40,  // LD A,(0x4000)
        0x47,              // LD B,A
        0x3E, 0x02,        // LD A,2
        0xEA, 0x00, 0x20,  // LD (0x2000),A: bank 2
        0xFA, 0x00, 0x40,  // LD A,(0x4000)
        0x4F,              // LD C,A
        0x3E, 0x01,        // LD A,1
        0xEA, 0x00, 0x20,  // LD (0x2000),A: bank 1
        0x3E, 0x40,        // LD A,0x40
        0xE0, 0x46,        // LDH (0x46),A: OAM DMA from 0x4000
        0x18, 0xFE,        // JR -2
    };
    std::copy(std::begin(program), std::end(program), m->rom + 0x150);
    m->regPC = 0x150;
    for (int i = 0; i < 12; ++i) stepMachine(*m);
    EXPECT_EQ(m->regBC >> 8, 0x77);        // patched, from 0x4000 and not 0x4001
    EXPECT_EQ(m->regBC & 0xFF, 0x02);  // bank 2: the compare fails
    EXPECT_EQ(m->memory[0xFE00], 0x01);  // the DMA copy sees the cartridge
}

TEST_F(CheatReads, FirstAddedWinsAndCompareUsesTheMappedByte) {
    add(u"550-00B");      // 0x4000 := 0x55, no compare
    add(u"660-00B");      // second code for the same address
    EXPECT_EQ(read(0x4000), 0x55);
    app.cheats = CheatTable{};
    add(u"770-00B-E0E");  // compare 0x01
    add(u"660-00B");
    EXPECT_EQ(read(0x4000), 0x77);
    write(0x2000, 3);
    EXPECT_EQ(read(0x4000), 0x66);  // the first code's compare fails; the next applies
    EXPECT_EQ(fetchByte(*m, 0x4000), 0x66);
    EXPECT_EQ(fetchWord(*m, 0x4000), 0x0003);
}

TEST_F(CheatReads, PatchAnyAddressOnBothMachinesAndOutliveALoad) {
    add(u"AB0-003");  // 0xC000 := 0xAB
    write(0xC000, 0x12);
    EXPECT_EQ(read(0xC000), 0xAB);
    EXPECT_EQ(m->memory[0xC000], 0x12);
    load({0x19, 2, 0, 8});
    EXPECT_EQ(app.cheats.cheatCount, 1);
    EXPECT_EQ(read(0xC000), 0xAB);

    Machine* second = createMachine(app);  // one table for both machines
    ASSERT_NE(second, nullptr);
    installRom(*second, {0x01, 2, 0, 8});
    EXPECT_EQ(mapperRead(*second, 0xC000), 0xAB);
    destroyMachine(second);
}

}  // namespace
}  // namespace velnor::test

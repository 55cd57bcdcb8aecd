// GameShark codes and the per-game cheat list.
#include "cart/cheats.h"
#include "core/bus.h"
#include "cart_fixture.h"
#include "records/io_register.h"
#include "system/run_frame.h"

namespace velnor::test {
namespace {

struct GameShark : CartFixture {
    void SetUp() override {
        CartFixture::SetUp();
        load({0x03, 2, 3, 8});  // MBC1 with four 8 KiB RAM banks
        write(0x0000, 0x0A);    // RAM on
    }
    void patch(const std::string& code) {
        RamPatch p;
        ASSERT_TRUE(parseGameShark(code, p)) << code;
        app.cheats.ramPatches = {p};
        applyRamPatches(*m);
    }
};

TEST_F(GameShark, CodesAgainstTheMemoryTheyChange) {
    struct Case { const char* code; bool color; uint8_t* byte; uint8_t value; };
    const Case cases[] = {
        {"01FF00C0", false, &m->memory[0xC000], 0xFF},            // work RAM, address low byte first
        {"00ab80ff", false, &m->memory[HRAM], 0xAB},            // type 00, lower case, high RAM
        {"01211BA0", false, &m->cartRam[0x001B], 0x21},           // through the RAM window: bank 0
        {"823310A0", false, &m->cartRam[2 * 0x2000 + 0x10], 0x33},  // cartridge RAM bank 2, not mapped
        {"934420D0", true, &m->wram[3 * 0x1000 + 0x20], 0x44},    // Color work RAM bank 3
        {"905520D0", true, &m->wram[1 * 0x1000 + 0x20], 0x55},    // bank 0 selects 1
        {"936620D0", false, &m->memory[0xD020], 0x66},            // no banks without Color mode
    };
    for (const Case& c : cases) {
        m->cgbMode = c.color;
        *c.byte = 0;
        patch(c.code);
        EXPECT_EQ(*c.byte, c.value) << c.code;
    }
    m->cgbMode = 0;
    write(0x6000, 1);  // RAM banking mode, bank 2: the bank-2 patch shows through the window
    write(0x4000, 2);
    EXPECT_EQ(read(0xA010), 0x33);
}

TEST(GameSharkCodes, RejectedForms) {
    RamPatch p;
    for (const char* code : {"01FF0040",    // ROM: a write there would switch banks
                             "821100C0",    // a cartridge RAM bank outside A000-BFFF
                             "921100A0",    // a work RAM bank outside D000-DFFF
                             "02FF00C0",    // no such type
                             "01FF00C", "01FF00C00", "01FG00C0", "01FF-0C0", ""})
        EXPECT_FALSE(parseGameShark(code, p)) << code;
}

TEST_F(GameShark, WrittenAtTheEndOfEveryFrame) {
    RamPatch p;
    ASSERT_TRUE(parseGameShark("01AA00C1", p));
    app.cheats.ramPatches = {p};
    m->rom[0x100] = 0x18;  // JR -2
    m->rom[0x101] = 0xFE;
    m->regPC = 0x100;
    runFrame(app);
    runFrame(app);
    EXPECT_EQ(m->memory[0xC100], 0xAA);
    m->memory[0xC100] = 0;
    runFrame(app);
    EXPECT_EQ(m->memory[0xC100], 0xAA);
}

TEST(CheatListFile, RoundTripAndDamagedLinesKeptAside) {
    CheatList list;
    list.entries = {{"Infinite lives", "01FF00C0", true}, {"Moon jump", "00A-17B-C49", false},
                    {"", "011-51F", true}};
    CheatList back;
    EXPECT_EQ(parseCheatList(cheatListBytes(list), back), 0);
    ASSERT_EQ(back.entries.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.entries[i].name, list.entries[i].name);
        EXPECT_EQ(back.entries[i].code, list.entries[i].code);
        EXPECT_EQ(back.entries[i].enabled, list.entries[i].enabled);
    }

    const std::string damaged = "on\t01FF00C0\tLives\r\n"
                                "maybe\t01FF00C0\tbad switch\n"
                                "on\tZZZ-ZZZ\tbad code\n"
                                "garbage without tabs\n"
                                "\n# a comment\n"
                                "off\t00A-17B\tNo name\tafter a tab\n";
    EXPECT_EQ(parseCheatList(damaged, back), 3);
    ASSERT_EQ(back.entries.size(), 2u);
    EXPECT_EQ(back.entries[0].name, "Lives");
    EXPECT_EQ(back.entries[1].name, "No name\tafter a tab");
    // Written again, the unreadable lines come back unchanged.
    const std::string again = cheatListBytes(back);
    for (const char* line : {"maybe\t01FF00C0\tbad switch\n", "on\tZZZ-ZZZ\tbad code\n", "garbage without tabs\n"})
        EXPECT_NE(again.find(line), std::string::npos) << line;
    CheatList third;
    EXPECT_EQ(parseCheatList(again, third), 3);
    EXPECT_EQ(third.entries.size(), 2u);
}

TEST_F(GameShark, SwitchedOnListCodesJoinTheTableAfterTheDialogsCodes) {
    ASSERT_TRUE(addCheat(app.cheats, u"550-00B"));  // the dialog's code for 0x4000
    CheatList list;
    list.entries = {{"a", "660-00B", true},          // same address: the dialog's code wins
                    {"b", "770-01B", true},          // 0x4001 := 0x77
                    {"c", "880-02B", false},         // switched off
                    {"d", "01EE00C0", true}, {"e", "01DD01C0", false}};
    applyCheatList(app.cheats, list);
    EXPECT_EQ(app.cheats.cheatCount, 1);
    EXPECT_EQ(read(0x4000), 0x55);
    EXPECT_EQ(read(0x4001), 0x77);
    EXPECT_EQ(read(0x4002), 0x00);
    ASSERT_EQ(app.cheats.ramPatches.size(), 1u);
    EXPECT_EQ(app.cheats.ramPatches[0].value, 0xEE);
    removeCheat(app.cheats, 0);  // the list's codes stand on their own
    EXPECT_EQ(read(0x4000), 0x66);
    applyCheatList(app.cheats, CheatList{});
    EXPECT_EQ(read(0x4001), 0x00);
    EXPECT_TRUE(app.cheats.ramPatches.empty());
}

}  // namespace
}  // namespace velnor::test

// The battery data's change mark and the write-behind that saves it
// between frames, on the test clock.
#include <gtest/gtest.h>

#include <filesystem>

#include "cart/battery.h"
#include "cart/battery_writer.h"
#include "cart_fixture.h"

namespace velnor::test {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kMs = 1'000'000;

// Only writes that reach battery-backed data mark it: cartridge RAM
// (MBC2's built-in RAM too) and a clock set; a controller register, work
// RAM or high RAM do not.
using BatteryMark = CartFixture;

TEST_F(BatteryMark, OnlyBatteryBackedWrites) {
    struct Case {
        const char* name;
        RomSpec rom;
        uint16_t address;
        bool marks;
    };
    const Case cases[] = {
        {"Mbc1 RAM", {0x03, 0, 2, 2}, 0xA123, true},
        {"Mbc1 register", {0x03, 0, 2, 2}, 0x2000, false},
        {"work RAM", {0x03, 0, 2, 2}, 0xC010, false},
        {"high RAM", {0x03, 0, 2, 2}, 0xFF90, false},
        {"Mbc2 RAM", {0x06, 0, 0, 2}, 0xA010, true},
        {"Mbc5 RAM", {0x1B, 0, 3, 2}, 0xB000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.rom);
        write(0x0000, 0x0A);
        const uint32_t before = m->batteryChanges;
        write(c.address, 0x42);
        EXPECT_EQ(m->batteryChanges != before, c.marks);
    }
    // MBC3 clock: selecting a clock register does not mark, setting it does.
    load({0x10, 0, 3, 2});
    write(0x0000, 0x0A);
    const uint32_t before = m->batteryChanges;
    write(0x4000, 0x08);
    EXPECT_EQ(m->batteryChanges, before);
    write(0xA000, 30);
    EXPECT_EQ(m->rtc.seconds, 30);
    EXPECT_NE(m->batteryChanges, before);
}

// About a second of quiet after the last change, or at most every five
// seconds while a game keeps writing.
TEST(BatteryWriteDue, QuietTimeAndLongestDelay) {
    BatteryWriter w;
    EXPECT_FALSE(batteryWriteDue(w, 0, 0));
    EXPECT_FALSE(batteryWriteDue(w, 1, 100 * kMs));  // a change
    EXPECT_FALSE(batteryWriteDue(w, 1, 800 * kMs));
    EXPECT_TRUE(batteryWriteDue(w, 1, 100 * kMs + kBatteryQuietNs));
    w.pending = false;  // handed to a write
    EXPECT_FALSE(batteryWriteDue(w, 1, 5000 * kMs));

    // A change every 100 ms: never quiet, written once the first unsaved
    // change is five seconds old.
    BatteryWriter busy;
    uint32_t changes = 0;
    int64_t t = 0;
    for (; t < kBatteryMaxDelayNs; t += 100 * kMs) EXPECT_FALSE(batteryWriteDue(busy, ++changes, t));
    EXPECT_TRUE(batteryWriteDue(busy, ++changes, t));
}

class WriteBehind : public CartFixture {
protected:
    testing::TempDir dir;
    BatteryWriter writer;
    std::vector<std::string> messages;

    void SetUp() override {
        CartFixture::SetUp();
        app.settings.saveDirectory = dir.file("saves");
        app.host.messages.context = &messages;
        app.host.messages.show = [](void* c, const std::string& text) {
            static_cast<std::vector<std::string>*>(c)->push_back(text);
        };
        load({0x03, 0, 2, 2});
        m->batteryWriter = &writer;
        write(0x0000, 0x0A);
    }
    void TearDown() override {
        finishBatteryWrite(writer);
        CartFixture::TearDown();
    }
    // Services until the background write has ended.
    void settle(int64_t t) {
        serviceBatteryWriter(writer, *m, t);
        waitForBatteryWrite(writer);
        serviceBatteryWriter(writer, *m, t);
    }
    std::vector<uint8_t> saved() { return testing::readFile(dir.file("saves/game.sav")); }
};

TEST_F(WriteBehind, WritesOnceTheGameStopsWriting) {
    write(0xA000, 0x77);
    serviceBatteryWriter(writer, *m, 0);
    serviceBatteryWriter(writer, *m, 500 * kMs);
    EXPECT_EQ(writer.writesStarted, 0);
    serviceBatteryWriter(writer, *m, kBatteryQuietNs);
    EXPECT_EQ(writer.writesStarted, 1);
    finishBatteryWrite(writer);
    ASSERT_EQ(saved().size(), 8192u);
    EXPECT_EQ(saved()[0], 0x77);
    // Nothing new: no second write.
    serviceBatteryWriter(writer, *m, 10 * kBatteryQuietNs);
    EXPECT_EQ(writer.writesStarted, 1);
    EXPECT_TRUE(messages.empty());
}

// A failing disk shows the message once, not at every attempt, keeps the
// previous file, retries later, and saves again once there is room; the
// game goes on meanwhile.
TEST_F(WriteBehind, FailureShownOnceAndRetried) {
    write(0xA000, 0x01);
    serviceBatteryWriter(writer, *m, 0);
    settle(kBatteryQuietNs);
    ASSERT_EQ(saved().size(), 8192u);
    EXPECT_EQ(saved()[0], 0x01);
    const int64_t t0 = 2 * kBatteryQuietNs;
    write(0xA000, 0x02);
    {
        testing::FileSizeLimit full(4096);
        serviceBatteryWriter(writer, *m, t0);
        settle(t0 + kBatteryQuietNs);
        EXPECT_EQ(messages, std::vector<std::string>{"Writing save file failed!"});
        settle(t0 + kBatteryQuietNs + 100 * kMs);  // before the retry time: no attempt
        EXPECT_EQ(writer.writesStarted, 2);
        settle(t0 + kBatteryQuietNs + kBatteryRetryNs);
        EXPECT_EQ(writer.writesStarted, 3);
        EXPECT_EQ(messages.size(), 1u);
        ASSERT_EQ(saved().size(), 8192u);  // the previous file, whole
        EXPECT_EQ(saved()[0], 0x01);
    }
    settle(t0 + kBatteryQuietNs + 2 * kBatteryRetryNs);
    EXPECT_EQ(writer.writesStarted, 4);
    ASSERT_EQ(saved().size(), 8192u);
    EXPECT_EQ(saved()[0], 0x02);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(testing::folderEntries(dir.file("saves")), std::vector<std::string>{"game.sav"});
}

// Every direct battery write waits for the background one first, and
// counts as the save of everything up to it.
TEST_F(WriteBehind, DirectWriteFinishesThePendingOne) {
    write(0xA000, 0x10);
    serviceBatteryWriter(writer, *m, 0);
    serviceBatteryWriter(writer, *m, kBatteryQuietNs);
    ASSERT_TRUE(writer.running);
    write(0xA000, 0x20);
    ASSERT_TRUE(writeBatterySave(*m));
    EXPECT_FALSE(writer.running);
    EXPECT_EQ(saved()[0], 0x20);
    serviceBatteryWriter(writer, *m, 20 * kBatteryQuietNs);
    EXPECT_EQ(writer.writesStarted, 1);
}

}  // namespace
}  // namespace velnor::test

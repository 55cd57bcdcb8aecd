// The GB2 menu on the offscreen platform: the second machine beside the
// first, the split window, its battery, its system kind and the device on
// the serial port.
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cart/battery.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "core/serial.h"
#include "platform/qt/display.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

// MBC1 with 8 KiB of battery-backed RAM, spinning on one JR.
std::string writeBatteryRom(const testing::TempDir& dir, const std::string& name,
                            uint8_t sgb = 0) {
    testing::HeaderFields fields;
    fields.title = "BATTERY";
    fields.type = 0x03;
    fields.ramSize = 0x02;
    fields.sgb = sgb;
    fields.oldLicensee = 0x33;
    std::vector<uint8_t> image = testing::makeRomImage(fields);
    image[0x100] = 0x18;
    image[0x101] = 0xFE;
    const std::string path = dir.file(name);
    testing::writeFile(path, image);
    return path;
}

void runOneFrame(StartedShell& s) {
    s.shell.nextFrameTime = clockNow();
    mainLoopPass(s.shell);
}

DisplayRect wholePicture(StartedShell& s) {
    return DisplayRect{0, 0, s.shell.pictureArea->width(), s.shell.pictureArea->height()};
}

bool sameRect(const DisplayRect& a, const DisplayRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(SecondMachine, LoadBeforeTheFirstGameAsksForItFirst) {
    StartedShell s;
    menuCommand(s.shell, 2);
    EXPECT_EQ(s.messages(), std::vector<std::string>{"Load GB1 rom first."});
    EXPECT_EQ(s.app().secondMachine, nullptr);
    menuCommand(s.shell, 5);  // nothing to load the same as
    for (int id : {3, 4, 16, 6}) menuCommand(s.shell, id);  // no second machine: nothing
    EXPECT_EQ(s.app().secondMachine, nullptr);
    EXPECT_EQ(s.app().input.softResetRequest, 0);
    EXPECT_EQ(s.messages().size(), 1u);
}

TEST(SecondMachine, LoadSameSplitsTheWindowAndCloseMakesItSingle) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "tetrus.gb"));
    const int size = s.app().settings.videoSize;
    menuCommand(s.shell, 5);
    Machine* second = s.app().secondMachine;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(s.app().secondMachineActive, 1);
    EXPECT_TRUE(second->romLoaded);
    EXPECT_EQ(s.picture(), QSize(320 * size, 144 * size));
    EXPECT_TRUE(sameRect(s.app().screen.screenRect, DisplayRect{0, 0, 160 * size, 144 * size}));
    EXPECT_EQ(s.title(), "velnor - tetrus --- tetrus");

    for (int i = 0; i < 3; ++i) runOneFrame(s);  // both machines step
    EXPECT_GT(second->totalFrames, 0);
    // Each picture in its half; the window starts black.
    const QImage& shown = static_cast<DisplayWidget*>(s.shell.pictureArea)->picture;
    for (int x : {10 * size, 170 * size})
        EXPECT_NE(shown.pixel(x, 72 * size) & 0xFFFFFF, 0u) << x;

    // Each size is first set for one screen, then for the two.
    menuCommand(s.shell, 20480);
    EXPECT_EQ(s.picture(), QSize(320, 144));
    menuCommand(s.shell, 20482);
    EXPECT_EQ(s.picture(), QSize(960, 432));
    EXPECT_TRUE(sameRect(s.app().screen.screenRect, DisplayRect{0, 0, 480, 432}));

    menuCommand(s.shell, 16);
    EXPECT_EQ(s.app().input.softResetRequest, 2);
    ASSERT_NE(second->memory[DIV], 0);
    menuCommand(s.shell, 4);  // hard reset of the second machine only
    EXPECT_EQ(second->memory[DIV], 0);
    EXPECT_NE(s.first().memory[DIV], 0);

    menuCommand(s.shell, 3);
    EXPECT_EQ(s.app().secondMachineActive, 0);
    EXPECT_EQ(s.app().secondMachine, second);  // kept until exit
    EXPECT_FALSE(second->romLoaded);
    EXPECT_EQ(second->rom, nullptr);
    EXPECT_EQ(s.app().currentMachine, &s.first());
    EXPECT_EQ(s.picture(), QSize(480, 432));
    EXPECT_TRUE(sameRect(s.app().screen.screenRect, wholePicture(s)));
    EXPECT_EQ(s.title(), "velnor - tetrus");
    EXPECT_TRUE(s.messages().empty());

    // Loaded again, the same machine comes back.
    menuCommand(s.shell, 5);
    EXPECT_EQ(s.app().secondMachine, second);
    EXPECT_EQ(s.picture(), QSize(960, 432));
}

TEST(SecondMachine, CloseWithoutAFirstGameLeavesTheBareTitle) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "tetrus.gb"));
    menuCommand(s.shell, 5);
    menuCommand(s.shell, 10);  // File > Close ROM: the second machine is untouched
    EXPECT_TRUE(s.app().secondMachine->romLoaded);
    menuCommand(s.shell, 3);
    EXPECT_EQ(s.title(), "velnor");
    EXPECT_TRUE(s.shell.muted);
    EXPECT_FALSE(s.app().secondMachine->romLoaded);
}

// Cancelled before any GB2 game, the split window has an idle second
// machine; a game picked later runs; cancelled again, that game goes on.
TEST(SecondMachine, LoadRomDialogAndItsCancelPath) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "first.gb"));
    const std::string other = writeTestRom(roms, "other.gb", "OTHER");
    DialogAnswer cancel;
    cancel.arm();
    menuCommand(s.shell, 2);
    Machine* second = s.app().secondMachine;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(s.app().secondMachineActive, 1);
    EXPECT_FALSE(second->romLoaded);
    EXPECT_EQ(s.title(), "velnor - first");
    runOneFrame(s);
    EXPECT_EQ(second->memory[DIV], 0);  // idle: not stepped
    EXPECT_NE(s.first().memory[DIV], 0);

    DialogAnswer pick;
    pick.file = other;
    pick.arm();
    menuCommand(s.shell, 2);
    EXPECT_TRUE(second->romLoaded);
    EXPECT_EQ(s.title(), "velnor - first --- other");
    EXPECT_EQ(s.shell.lastRomPath, s.app().settings.recentRoms[1]);  // GB1's path stays

    DialogAnswer cancelAgain;
    cancelAgain.arm();
    second->regPC = 0x1234;
    menuCommand(s.shell, 2);
    EXPECT_TRUE(second->romLoaded);
    EXPECT_EQ(second->regPC, 0x1234);  // not reset
    EXPECT_TRUE(s.messages().empty());
}

TEST(SecondMachine, SystemTypeBeforeAnyGameMakesTheMachineButKeepsTheWindowSingle) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "tetrus.gb"));
    const QSize single = s.picture();
    menuCommand(s.shell, 16388);
    ASSERT_NE(s.app().secondMachine, nullptr);
    EXPECT_EQ(s.app().secondMachineActive, 0);
    EXPECT_EQ(s.app().secondMachine->systemKind, SystemColor);
    EXPECT_TRUE(isChecked(s.shell, 16388));
    EXPECT_FALSE(isChecked(s.shell, 16384));
    EXPECT_EQ(s.picture(), single);
    EXPECT_EQ(s.title(), "velnor - tetrus");
    // The GB2 game then starts in Color mode beside the first.
    menuCommand(s.shell, 5);
    EXPECT_EQ(s.app().secondMachine->cgbMode, 1);
}

// A Super GB game keeps its mode while the second machine is only made;
// it leaves it when the two are linked.
TEST(SecondMachine, SuperGbFirstGameLeavesSuperGbOnlyWhenLinked) {
    testing::TempDir roms;
    StartedShell s(writeBatteryRom(roms, "super.gb", 0x03));
    const int size = s.app().settings.videoSize;
    ASSERT_EQ(s.app().sgb.superGbActive, 1);
    ASSERT_EQ(s.picture(), QSize(256 * size, 224 * size));
    s.first().regPC = 0x1234;
    menuCommand(s.shell, 16385);
    EXPECT_EQ(s.app().sgb.superGbActive, 1);
    EXPECT_EQ(s.first().regPC, 0x1234);
    EXPECT_EQ(s.picture(), QSize(256 * size, 224 * size));

    menuCommand(s.shell, 5);
    EXPECT_EQ(s.app().sgb.superGbActive, 0);
    EXPECT_EQ(s.first().regPC, 0x0100);
    EXPECT_EQ(s.picture(), QSize(320 * size, 144 * size));
    EXPECT_TRUE(sameRect(s.app().screen.screenRect, DisplayRect{0, 0, 160 * size, 144 * size}));
}

// The second machine keeps its own ".sv2": written at exit, and the first
// game's ".sav" is read into it only by "Load GB1 Batt. Save and Reset".
TEST(SecondMachine, BatteryFilesOfTheSecondMachine) {
    testing::TempDir roms;
    StartedShell s(writeBatteryRom(roms, "quest.gb"));
    const std::string dir = s.app().settings.saveDirectory;
    const std::vector<uint8_t> sav(8192, 0x5A);
    std::copy(sav.begin(), sav.end(), s.first().memory + 0xA000);
    ASSERT_TRUE(writeBatterySave(s.first()));
    ASSERT_EQ(testing::readFile(dir + "/quest.sav"), sav);
    menuCommand(s.shell, 5);
    Machine& second = *s.app().secondMachine;
    EXPECT_NE(second.memory[0xA000], 0x5A);  // no .sv2 yet: fresh RAM

    menuCommand(s.shell, 6);
    EXPECT_EQ(second.memory[0xA000], 0x5A);
    EXPECT_EQ(second.memory[0xBFFF], 0x5A);
    second.memory[0xA001] = 0x77;
    menuCommand(s.shell, 11);  // Exit: both machines' batteries are written
    const std::vector<uint8_t> sv2 = testing::readFile(dir + "/quest.sv2");
    ASSERT_EQ(sv2.size(), 8192u);
    EXPECT_EQ(sv2[0], 0x5A);
    EXPECT_EQ(sv2[1], 0x77);
    EXPECT_EQ(testing::readFile(dir + "/quest.sav"), sav);  // the first game's file as it was
    EXPECT_TRUE(s.messages().empty());
}

TEST(SecondMachine, ExternalDeviceItemsChooseTheSerialDevice) {
    StartedShell s;
    EXPECT_TRUE(isChecked(s.shell, 61440));
    s.app().serial.barcodeState = 0;
    menuCommand(s.shell, 61441);
    EXPECT_EQ(s.app().serial.externalDevice, 1);
    EXPECT_EQ(s.app().serial.serialDeviceCallback, &barcodeBoy);
    EXPECT_EQ(s.app().serial.barcodeState, 1);  // the reader starts afresh
    EXPECT_TRUE(isChecked(s.shell, 61441));
    EXPECT_FALSE(isChecked(s.shell, 61440));
    menuCommand(s.shell, 61440);
    EXPECT_EQ(s.app().serial.externalDevice, 0);
    EXPECT_EQ(s.app().serial.serialDeviceCallback, &noSerialDevice);
    EXPECT_TRUE(isChecked(s.shell, 61440));
}

// The second machine's states: its own slot, its own ".s2N" files.
TEST(SecondMachine, StatesInTheSecondMachinesSlot) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "tetrus.gb"));
    menuCommand(s.shell, 8);  // no second machine yet: nothing
    menuCommand(s.shell, 8195);
    EXPECT_EQ(s.shell.secondStateSlot, 3);
    EXPECT_EQ(s.shell.firstStateSlot, 0);
    EXPECT_TRUE(isChecked(s.shell, 8195));
    EXPECT_FALSE(isChecked(s.shell, 8192));

    menuCommand(s.shell, 5);
    runOneFrame(s);
    Machine& second = *s.app().secondMachine;
    const uint8_t div = second.memory[DIV];
    menuCommand(s.shell, 8);
    const std::string dir = s.app().settings.stateDirectory;
    EXPECT_TRUE(std::filesystem::exists(dir + "/tetrus.s23"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/tetrus.st3"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/tetrus.st0"));
    runOneFrame(s);
    ASSERT_NE(second.memory[DIV], div);
    menuCommand(s.shell, 7);
    EXPECT_EQ(second.memory[DIV], div);
    EXPECT_TRUE(s.messages().empty());
}

}  // namespace
}  // namespace velnor::gui

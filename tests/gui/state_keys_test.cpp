// F2 / F3 / F4 and the System > State menu on the first machine.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>

#include <filesystem>

#include "records/machine.h"
#include "system/run_frame.h"
#include "system/save_state.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

namespace fs = std::filesystem;

// No game is loaded here, so choosing a slot must work without one.
TEST(States, F3CyclesTheTenSlotsWithItsMessageAndCheck) {
    StartedShell s;
    QMainWindow* w = s.shell.mainWindow;
    ASSERT_TRUE(isChecked(s.shell, 4096));
    for (int press = 1; press <= 10; ++press) {
        QTest::keyClick(w, Qt::Key_F3);
        // Slots wrap after 9: the tenth press gives 10 % 10 = 0, the slot the test began with.
        const int slot = press % 10;
        EXPECT_EQ(s.shell.firstStateSlot, slot);
        EXPECT_EQ(s.app().screen.messageText, "Current slot: " + std::to_string(slot));
        EXPECT_EQ(s.app().screen.messageFrames, 60);
        // Item ids run from 4096 for slot 0 to 4105 for slot 9. Checking all ten also catches an
        // old check mark that was not cleared.
        for (int other = 0; other < 10; ++other)
            EXPECT_EQ(isChecked(s.shell, 4096 + other), other == slot) << press << " " << other;
    }
    menuCommand(s.shell, 4103);  // Slot 7
    EXPECT_EQ(s.shell.firstStateSlot, 7);
    EXPECT_TRUE(isChecked(s.shell, 4103));
    EXPECT_FALSE(isChecked(s.shell, 4096));
}

TEST(States, F2SavesAndF4LoadsTheChosenSlot) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Game.gb"));
    QMainWindow* w = s.shell.mainWindow;
    runFrame(s.shell.app);
    menuCommand(s.shell, 4099);  // Slot 3
    // Two marks, one in memory and one in a register, set after the frame and before F2 so that
    // the saved state holds both.
    s.first().memory[0xC123] = 0x5A;
    s.first().regPC = 0x0150;

    QTest::keyClick(w, Qt::Key_F2);
    // The file takes the ROM's base name, and the last character of its extension is the slot
    // number.
    const fs::path file = fs::path(s.app().settings.stateDirectory) / "Game.st3";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::file_size(file), kStateFixedBytes);
    EXPECT_EQ(s.app().screen.messageText, "Save slot 3 OK!");
    EXPECT_EQ(s.app().screen.messageMachine, &s.first());

    runFrame(s.shell.app);
    // The mark is wiped after the save, so 0x5A can only come back from the file.
    s.first().memory[0xC123] = 0;
    QTest::keyClick(w, Qt::Key_F4);
    EXPECT_EQ(s.app().screen.messageText, "Load slot 3 OK!");
    EXPECT_EQ(s.first().memory[0xC123], 0x5A);
    EXPECT_EQ(s.first().regPC, 0x0150);

    // The menu items take the same path; an empty slot fails and changes nothing.
    menuCommand(s.shell, 4101);
    // Slot 5 (4096 + 5 = 4101) has no file yet. This new value would change if the failed load
    // touched the machine.
    s.first().regPC = 0x0200;
    menuCommand(s.shell, 18);
    EXPECT_EQ(s.app().screen.messageText, "Load slot 5 failed!");
    EXPECT_EQ(s.first().regPC, 0x0200);
    // The save goes to the same slot whose load just failed, and creates its file.
    menuCommand(s.shell, 19);
    EXPECT_EQ(s.app().screen.messageText, "Save slot 5 OK!");
    EXPECT_TRUE(fs::exists(fs::path(s.app().settings.stateDirectory) / "Game.st5"));
    EXPECT_TRUE(s.messages().empty());
}

// No frame runs while paused: F2 and F4 draw the picture again at once,
// so their message is seen (one presentation of it used up).
TEST(States, WhilePausedSaveAndLoadShowTheirMessageAtOnce) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Paused.gb"));
    QMainWindow* w = s.shell.mainWindow;
    windowActivationChanged(s.shell, true);
    togglePause(s.shell);
    ASSERT_EQ(s.app().paused, 1);
    // The order matters: F2 writes the slot 0 file that F4 then loads.
    for (auto [key, text] : {std::pair{Qt::Key_F2, "Save slot 0 OK!"}, std::pair{Qt::Key_F4, "Load slot 0 OK!"}}) {
        QTest::keyClick(w, key);
        EXPECT_EQ(s.app().screen.messageText, text);
        // A message starts at 60 frames and one drawing leaves 59. Without the redraw it would
        // stay at 60. The second pass expects 59 again, not 58, because F4's message starts its
        // own count.
        EXPECT_EQ(s.app().screen.messageFrames, 59) << text;
    }
    // Drawing the picture again must not resume the game.
    EXPECT_EQ(s.app().paused, 1);
}

TEST(States, WithoutARomTheKeysDoNothing) {
    StartedShell s;
    QTest::keyClick(s.shell.mainWindow, Qt::Key_F2);
    QTest::keyClick(s.shell.mainWindow, Qt::Key_F4);
    // The missing folder shows that F2 stopped before writing anything, and the empty text that
    // neither key reported even a failure.
    EXPECT_FALSE(fs::exists(s.app().settings.stateDirectory));
    EXPECT_TRUE(s.app().screen.messageText.empty());
}

}  // namespace
}  // namespace velnor::gui

// What a new user meets on the desktop: the pause when another program is
// active (and its option), player 2 without keys, the empty window, the
// screenshot's file.
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/menu_ids.h"
#include "platform/qt/display.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

// Activation is reported by calling windowActivationChanged directly, so the first two parts need
// no other program. Each part goes active first and then inactive, because it is the loss of
// activation that is under test.
TEST(PauseWhenInactive, OnByDefaultOffFromTheOptionsMenuAndDialogsStillPause) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "focus.gb"));
    EXPECT_TRUE(isChecked(s.shell, MenuPauseWhenInactive));
    windowActivationChanged(s.shell, true);
    windowActivationChanged(s.shell, false);
    EXPECT_EQ(s.app().paused, 1);

    // The command flips the option, and the pause left from the part above must be gone by the
    // check for 0 below.
    menuCommand(s.shell, MenuPauseWhenInactive);
    EXPECT_FALSE(isChecked(s.shell, MenuPauseWhenInactive));
    EXPECT_FALSE(s.shell.options.pauseWhenInactive);
    windowActivationChanged(s.shell, true);
    windowActivationChanged(s.shell, false);  // another program's window
    EXPECT_EQ(s.app().paused, 0);
    EXPECT_FALSE(s.app().input.keyboardFocus);  // its keys are not the game's

    // A dialog of this program pauses whatever the option says.
    s.shell.mainWindow->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(s.shell.mainWindow, 60000));
    QDialog dialog(s.shell.mainWindow);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, 60000));
    // Polled instead of checked once, since the pause may follow a little after the dialog is
    // reported active.
    EXPECT_TRUE(waitUntil([&] { return s.app().paused == 1; }));
}

TEST(SecondMachine, Player2WithoutKeysOrJoystickIsToldOnce) {
    struct Case {
        int key;       // player 2's Up, 0: none
        int joystick;  // the player the joystick is for
        bool told;
    };
    // Players count from 0 here: joystick 1 gives it to player 2, 0 to the other player, -1 to
    // nobody. The hint is therefore due in the first and last case only.
    const Case cases[] = {{0, 0, true}, {0x11, 0, false}, {0, 1, false}, {0, -1, true}};
    for (const Case& c : cases) {
        // Gives each case its own number in a failure: 0, 170 (0x11 is 17), 1 and -1.
        SCOPED_TRACE(c.key * 10 + c.joystick);
        testing::TempDir roms;
        StartedShell s(writeTestRom(roms, "two.gb"));
        s.app().settings.playerKeys[1][8] = c.key;
        s.app().settings.joystickPlayer = c.joystick;
        const std::string told = "Player 2 has no keys: Controls > 2 binds them.";
        menuCommand(s.shell, MenuGb2LoadSame);
        ASSERT_TRUE(s.app().secondMachine && s.app().secondMachine->romLoaded);
        EXPECT_EQ(s.app().screen.messageText == told, c.told);
        if (c.told) {
            EXPECT_EQ(s.app().screen.messageMachine, s.app().secondMachine);
        }
        // Cleared so that the text of the first load can't pass for a second telling.
        s.app().screen.messageText.clear();
        menuCommand(s.shell, MenuGb2LoadSame);  // once a run
        EXPECT_NE(s.app().screen.messageText, told);
        EXPECT_TRUE(s.messages().empty());
    }
}

// Counts the pixels of the widget as it draws itself whose grey value, 0 to 255, is above 64;
// black and very dark ones don't count.
int litPixels(QWidget* w) {
    const QImage image = w->grab().toImage();
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 64) ++lit;
    return lit;
}

TEST(EmptyWindow, SaysHowToLoadARomUntilOneRuns) {
    StartedShell s;
    auto* picture = static_cast<DisplayWidget*>(s.shell.pictureArea);
    mainLoopPass(s.shell);
    EXPECT_EQ(picture->hint().toStdString(), "Drop a ROM here, or File > Load ROM");
    // A low bar, so the check doesn't depend on the font the hint is drawn in.
    EXPECT_GT(litPixels(picture), 20);  // drawn over the black picture

    testing::TempDir roms;
    handleDroppedFile(s.shell, writeTestRom(roms, "dark.gb"));
    mainLoopPass(s.shell);
    EXPECT_TRUE(picture->hint().isEmpty());
}

TEST(Screenshot, F12NamesItsFileOnStandardOutput) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "shot.gb"));
    windowActivationChanged(s.shell, true);
    ::testing::internal::CaptureStdout();
    // The key is delivered before keyClick returns, so the line it prints falls inside the
    // capture.
    QTest::keyClick(s.shell.mainWindow, Qt::Key_F12);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Both checks must stop the test: they guarantee the prefix and the line end that the cut
    // below relies on.
    ASSERT_EQ(out.rfind("Screenshot /", 0), 0u) << out;
    ASSERT_EQ(out.back(), '\n');
    // "Screenshot " takes 11 characters and the line end one more: of the 18 in "Screenshot
    // /a.png\n", 18 - 12 = 6 remain, "/a.png".
    const std::string path = out.substr(11, out.size() - 12);
    EXPECT_EQ(std::filesystem::path(path).filename(), "shot_0001.png");
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(s.app().screen.messageText, "Screenshot");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace velnor::gui

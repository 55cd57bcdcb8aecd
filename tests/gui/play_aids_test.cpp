// The desktop program's own play aids: fast forward, state slots with
// pictures and undo, rewind, the cheat list.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QTest>

#include "app/menu_ids.h"
#include "system/machine.h"
#include "system/run_frame.h"
#include "input/input_state.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

TEST(FastForward, TabTogglesAtTheChosenSpeedAndTheChoiceIsKept) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "Game.gb"));
    QMainWindow* w = s.shell.mainWindow;
    EXPECT_TRUE(isChecked(s.shell, MenuFastForwardFirst + 4));  // unlimited, as the held key always was
    EXPECT_EQ(s.app().fastForwardSpeed, 0);
    menuCommand(s.shell, MenuFastForwardFirst + 2);
    EXPECT_EQ(s.app().fastForwardSpeed, 4);
    EXPECT_EQ(s.app().screen.messageText, "Fast forward speed: 4x");

    setKeyboardFocus(s.app().input, true);  // the offscreen window is never active
    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(s.app().speedupLatched, 1);
    EXPECT_EQ(s.app().screen.messageText, "Fast forward 4x");
    runFrame(s.app());
    runFrame(s.app());  // the joypad poll at the vertical blank turns the latch into speedup
    EXPECT_EQ(speedupFactor(s.app()), 4);
    s.shell.keyRepeating = true;  // a held Tab's auto-repeat flips nothing
    handleKeyDown(s.shell, 0x09);
    EXPECT_EQ(s.app().speedupLatched, 1);

    QTest::keyClick(w, Qt::Key_Tab);
    EXPECT_EQ(s.app().speedupLatched, 0);
    EXPECT_EQ(s.app().screen.messageText, "Fast forward off");
    runFrame(s.app());
    EXPECT_EQ(speedupFactor(s.app()), 1);
    w->close();
    EXPECT_NE(readText(s.dir.file("velnor-options.cfg")).find("\nfast-forward-speed=4\n"), std::string::npos);
}

}  // namespace
}  // namespace velnor::gui

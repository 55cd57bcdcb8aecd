// The desktop program's own play aids: fast forward, state slots with
// pictures and undo, rewind, the cheat list.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>

#include "cart/cheats.h"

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

// Answers the next modal dialog with `use`, then rejects it if still open.
void answerDialog(std::function<void(QDialog&)> use, bool& opened) {
    QTimer::singleShot(0, [use, &opened] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        opened = true;
        use(*d);
        if (d->isVisible()) d->reject();
    });
}

void addListCode(QDialog& d, const char* name, const char* code) {
    d.findChild<QLineEdit*>("name")->setText(name);
    d.findChild<QLineEdit*>("code")->setText(code);
    d.findChild<QPushButton*>("add")->click();
}

TEST(CheatList, NamedSwitchedCodesKeptPerGameThroughAReload) {
    testing::TempDir roms;
    const std::string rom = writeTestRom(roms, "Game.gb");
    StartedShell s(rom);
    bool opened = false;
    answerDialog([&](QDialog& d) {
        addListCode(d, "Lives", "01FF00C0");
        addListCode(d, "Jump", "550-00B");
        addListCode(d, "Broken", "01FF0040");  // ROM address: refused with a message
        auto* table = d.findChild<QTableWidget*>("cheats");
        ASSERT_EQ(table->rowCount(), 2);
        table->item(1, 0)->setCheckState(Qt::Unchecked);
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }, opened);
    menuCommand(s.shell, MenuCheatList);
    ASSERT_TRUE(opened);
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_NE(s.messages()[0].find("GameShark ttVVLLHH"), std::string::npos);
    EXPECT_EQ(s.app().cheats.ramPatches.size(), 1u);
    EXPECT_EQ(s.app().cheats.listedCount, 0);  // the Game Genie code is off
    const std::string file = cheatListPath(s.first());
    EXPECT_EQ(readText(file), "# velnor cheat list: on or off, a tab, the code, a tab, the name\n"
                              "on\t01FF00C0\tLives\noff\t550-00B\tJump\n");

    // Another game has no list; the first one brings its list back.
    handleDroppedFile(s.shell, writeTestRom(roms, "Other.gb"));
    EXPECT_TRUE(s.shell.cheatList.entries.empty());
    EXPECT_TRUE(s.app().cheats.ramPatches.empty());
    handleDroppedFile(s.shell, rom);
    ASSERT_EQ(s.shell.cheatList.entries.size(), 2u);
    EXPECT_EQ(s.shell.cheatList.entries[1].name, "Jump");
    runFrame(s.app());
    runFrame(s.app());
    EXPECT_EQ(s.first().memory[0xC000], 0xFF);

    // A damaged file: a message, the readable codes, and the rest kept on disk.
    { std::ofstream(file, std::ios::app) << "on\tnot a code\tBad\n"; }
    handleDroppedFile(s.shell, rom);
    ASSERT_EQ(s.messages().size(), 2u);
    EXPECT_NE(s.messages()[1].find("1 unreadable line"), std::string::npos);
    EXPECT_EQ(s.shell.cheatList.entries.size(), 2u);
    opened = false;
    answerDialog([](QDialog& d) {
        d.findChild<QTableWidget*>("cheats")->selectRow(0);
        d.findChild<QPushButton*>("remove")->click();
        d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }, opened);
    menuCommand(s.shell, MenuCheatList);
    EXPECT_EQ(readText(file), "# velnor cheat list: on or off, a tab, the code, a tab, the name\n"
                              "off\t550-00B\tJump\non\tnot a code\tBad\n");
}

}  // namespace
}  // namespace velnor::gui

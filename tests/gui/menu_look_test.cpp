// How the menu bar is drawn and how the keyboard leaves it: check marks
// only where the resource's items carry them, radio groups by the high
// byte of the ids, and the keyboard back with the game after a popup.
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "common/messages.h"
#include "records/machine.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

QAction* actionOf(Shell& shell, int id) { return shell.menuItems.at(id).action; }

TEST(MenuLook, OnlyItemsThatCarryChecksAreCheckableAndGroupsAreRadios) {
    StartedShell s;
    // Commands: no check box drawn.
    for (int id : {1, 9, 10, 11, 12, 13, 14, 15, 18, 19, 38, 42, 43, 44, 48, 57, 20480, 20483}) {
        EXPECT_FALSE(actionOf(s.shell, id)->isCheckable()) << id;
        EXPECT_EQ(actionOf(s.shell, id)->actionGroup(), nullptr) << id;
    }
    // Toggles: a check box of their own.
    for (int id : {17, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 35, 36, 45, 46, 47}) {
        EXPECT_TRUE(actionOf(s.shell, id)->isCheckable()) << id;
        EXPECT_EQ(actionOf(s.shell, id)->actionGroup(), nullptr) << id;
    }
    struct Group {
        int first, last;
        bool noneAllowed;
    };
    const Group groups[] = {
        {4096, 4105, false},   {8192, 8201, false},   {12288, 12294, false}, {16384, 16388, false},
        {24576, 24579, false}, {28672, 28676, false}, {32768, 32772, false}, {36864, 36867, false},
        {40960, 40969, false}, {45056, 45058, false}, {49152, 49155, false}, {53248, 53250, false},
        {61440, 61441, false}, {6144, 6147, false},   {57344, 57347, true},  {10240, 10241, true},
    };
    for (const Group& g : groups) {
        QActionGroup* group = actionOf(s.shell, g.first)->actionGroup();
        ASSERT_NE(group, nullptr) << g.first;
        EXPECT_EQ(group->actions().size(), g.last - g.first + 1) << g.first;
        EXPECT_EQ(group->exclusionPolicy(), g.noneAllowed
                                                ? QActionGroup::ExclusionPolicy::ExclusiveOptional
                                                : QActionGroup::ExclusionPolicy::Exclusive)
            << g.first;
        for (int id = g.first; id <= g.last; ++id) {
            EXPECT_EQ(actionOf(s.shell, id)->actionGroup(), group) << id;
            EXPECT_TRUE(actionOf(s.shell, id)->isCheckable()) << id;
        }
    }
    // What is drawn is what the model holds, for every item.
    for (const auto& [id, item] : s.shell.menuItems)
        EXPECT_EQ(item.action->isChecked(), item.checked) << id;
    EXPECT_EQ(actionOf(s.shell, 18)->text(), "&Load\tF4");
}

TEST(MenuLook, ChoosingThroughTheDrawnItemsKeepsTheCheckRules) {
    StartedShell s;
    auto drawnChecks = [&](int first, int last) {
        std::vector<int> checked;
        for (int id = first; id <= last; ++id)
            if (actionOf(s.shell, id)->isChecked()) checked.push_back(id);
        return checked;
    };
    actionOf(s.shell, 40963)->trigger();
    EXPECT_EQ(s.app().settings.frameSkip, 3);
    EXPECT_EQ(drawnChecks(40960, 40969), std::vector<int>{40963});
    actionOf(s.shell, 40963)->trigger();  // the checked one again: stays checked
    EXPECT_EQ(drawnChecks(40960, 40969), std::vector<int>{40963});
    // Choosing the already chosen filter does nothing, drawn or not.
    actionOf(s.shell, 28674)->trigger();
    EXPECT_EQ(drawnChecks(28672, 28676), std::vector<int>{28674});

    actionOf(s.shell, 57346)->trigger();
    EXPECT_EQ(s.app().settings.joystickPlayer, 2);
    EXPECT_EQ(drawnChecks(57344, 57347), std::vector<int>{57346});
    actionOf(s.shell, 57346)->trigger();  // the same player again: nobody
    EXPECT_EQ(s.app().settings.joystickPlayer, -1);
    EXPECT_TRUE(drawnChecks(57344, 57347).empty());

    actionOf(s.shell, 29)->trigger();
    EXPECT_TRUE(s.app().settings.reduceCpuUsage);
    EXPECT_TRUE(actionOf(s.shell, 29)->isChecked());
    actionOf(s.shell, 29)->trigger();
    EXPECT_FALSE(actionOf(s.shell, 29)->isChecked());
}

TEST(MenuLook, RecentEntriesAreGreyUntilFilled) {
    testing::TempDir roms;
    std::string game = writeTestRom(roms, "listed.gb");
    StartedShell s;
    for (int id = 48; id <= 57; ++id) EXPECT_FALSE(actionOf(s.shell, id)->isEnabled()) << id;
    EXPECT_EQ(actionOf(s.shell, 48)->text(), "(Your recently played ROMs will appear here!)");
    handleDroppedFile(s.shell, game);
    EXPECT_TRUE(actionOf(s.shell, 48)->isEnabled());
    EXPECT_EQ(actionOf(s.shell, 48)->text().toStdString(), game);
    EXPECT_FALSE(actionOf(s.shell, 49)->isEnabled());
}

TEST(MenuLook, EscapeClosingAMenuHandsTheKeyboardToTheGame) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "running.gb"));
    QMainWindow* w = s.shell.mainWindow;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 60000));
    QMenuBar* bar = w->menuBar();
    QMenu* file = s.shell.menus[0];
    bar->setActiveAction(file->menuAction());
    QApplication::processEvents();
    ASSERT_TRUE(file->isVisible());
    EXPECT_GT(s.shell.openMenus, 0);
    QTest::keyClick(file, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(s.shell.openMenus, 0);
    ASSERT_EQ(QApplication::focusWidget(), w);

    // The auto-repeat of the Escape that closed the menu does not end the program.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w, &repeat);
    EXPECT_FALSE(s.shell.quit);

    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(s.app().input.keys[0xCD] & 0x80, 0x80);  // the arrow reaches the game
    EXPECT_EQ(bar->activeAction(), nullptr);
    QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Right);

    QTest::keyClick(w, Qt::Key_Escape);  // a new press still ends the program
    EXPECT_TRUE(s.shell.quit);
}

TEST(MenuLook, AClosedMessageBoxGivesTheKeyboardBack) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "boxed.gb"));
    QMainWindow* w = s.shell.mainWindow;
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 60000));
    s.shell.boxes.testMode = false;  // a real box, closed from a timer
    bool shown = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = true;
        box->accept();
    });
    showMessage(s.app(), MsgNotAGbRom);
    QApplication::processEvents();
    EXPECT_TRUE(shown);
    EXPECT_EQ(QApplication::activeWindow(), w);
    ASSERT_EQ(QApplication::focusWidget(), w);
    QTest::keyPress(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(s.app().input.keys[0xCB] & 0x80, 0x80);
}

TEST(MenuLook, TurningAutoFrameskipOffDropsItFromTheTitle) {
    testing::TempDir roms;
    StartedShell s(writeTestRom(roms, "skipper.gb"));
    menuCommand(s.shell, 45);
    s.app().settings.frameSkip = 4;
    setFrameskipTitle(s.shell);  // what each frame writes while it adapts
    EXPECT_EQ(s.title(), "velnor - skipper, frameskip: 4");
    menuCommand(s.shell, 45);
    EXPECT_EQ(s.title(), "velnor - skipper");
    menuCommand(s.shell, 10);  // no ROM: the bare caption stays
    menuCommand(s.shell, 45);
    menuCommand(s.shell, 45);
    EXPECT_EQ(s.title(), "velnor");
}

}  // namespace
}  // namespace velnor::gui

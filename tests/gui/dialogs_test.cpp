// The directories dialog and the four controls dialogs, driven as a user
// drives them: boxes clicked, keys held, buttons pressed.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/dialogs/controls_dialog.h"
#include "app/config_file.h"
#include "common/storable_path.h"
#include "input/capture.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

// A static cast of a null pointer stays null, so after the dialog has closed this gives null and
// can be compared directly.
QDialog* controlsDialog(Shell& shell) { return static_cast<QDialog*>(shell.controlsDialog); }

// The Qt object name of each box is its control id in decimal, so 731 is looked up as "731". An id
// that the dialog lacks gives null, and the callers below use the result unchecked, so pass only
// ids from the dialog at hand.
QLineEdit* box(QWidget* dialog, int id) {
    return dialog->findChild<QLineEdit*>(QString::number(id));
}

// Buttons follow the same naming: 1 is OK, 2 is Cancel and 742 is Clear in the tests below.
QPushButton* button(QWidget* dialog, int id) {
    return dialog->findChild<QPushButton*>(QString::number(id));
}

// Labels and box ids in the order they are laid out, top to bottom.
std::vector<std::pair<std::string, int>> rowsOf(QWidget* dialog) {
    std::vector<std::pair<std::string, int>> rows;
    const auto labels = dialog->findChildren<QLabel*>();
    const auto edits = dialog->findChildren<QLineEdit*>();
    // Label and box are paired by position alone, so this relies on findChildren listing both
    // kinds in matching order. Labels beyond the last box are dropped; a missing label shortens
    // the result and so fails the comparison.
    for (qsizetype i = 0; i < edits.size() && i < labels.size(); ++i)
        rows.emplace_back(labels[i]->text().toStdString(), edits[i]->objectName().toInt());
    return rows;
}

// The texts come back in id order, not in layout order: a first id of 721 puts "A:" first,
// although "Up:" is the top row.
std::vector<std::string> shownTexts(QWidget* dialog, int firstId, int count) {
    std::vector<std::string> texts;
    for (int id = firstId; id < firstId + count; ++id) texts.push_back(box(dialog, id)->text().toStdString());
    return texts;
}

TEST(ControlsDialogs, CaptionsRowsAndBoxesOfEachDialog) {
    StartedShell s;
    using Rows = std::vector<std::pair<std::string, int>>;
    const Rows player = {{"Up:", 729},          {"Down:", 730},          {"Left:", 731},
                         {"Right:", 732},       {"A:", 721},             {"B:", 722},
                         {"Start:", 723},       {"Select:", 724},        {"Autofire A:", 725},
                         {"Autofire B:", 726},  {"Autofire Start:", 727}, {"Autofire Select:", 728},
                         {"L:", 733},           {"R:", 734},             {"Speedup:", 735}};
    struct Case {
        int command;
        const char* caption;
        Rows rows;
        std::vector<int> buttons;
        // Capture index expected right after opening, before any box is clicked.
        int focusedIndex;
    };
    // Command 40 reuses the first 12 player rows, which leaves out "L:", "R:" and "Speedup:", and
    // has the extra button 742. In the capture test box 731 gives index 10, an offset of 721; by
    // that offset the sensor dialog's 15 is box 736, "Left:", its third row.
    const Case cases[] = {
        {38, "velnor - Controls:", player, {1}, 0},
        {40, "velnor - Controls:", Rows(player.begin(), player.begin() + 12), {1, 742}, 0},
        {42, "velnor - Sensor:", {{"Up:", 738}, {"Down:", 739}, {"Left:", 736}, {"Right:", 737}}, {1}, 15},
        {43, "velnor - Controls:",
         {{"A:", 791}, {"B:", 792}, {"Start:", 793}, {"Select:", 794}, {"Autofire A:", 795},
          {"Autofire B:", 796}},
         {1}, 0},
    };
    for (const Case& c : cases) {
        menuCommand(s.shell, c.command);
        QDialog* d = controlsDialog(s.shell);
        ASSERT_NE(d, nullptr) << c.command;
        EXPECT_FALSE(d->isModal());
        EXPECT_EQ(d->windowTitle().toStdString(), c.caption);
        EXPECT_EQ(rowsOf(d), c.rows) << c.command;
        for (QLineEdit* e : d->findChildren<QLineEdit*>()) EXPECT_TRUE(e->isReadOnly());
        for (int id : c.buttons) EXPECT_NE(button(d, id), nullptr) << c.command << " " << id;
        // The lookups above prove that the expected buttons exist; the count proves that there are
        // no others.
        EXPECT_EQ(d->findChildren<QPushButton*>().size(), c.buttons.size());
        EXPECT_EQ(s.shell.captureIndex, c.focusedIndex) << c.command;
        // OK closes the dialog, so the next command in the table starts with none open.
        button(d, 1)->click();
        QApplication::processEvents();
        EXPECT_EQ(s.shell.controlsDialog, nullptr);
    }
}

TEST(ControlsDialogs, ShowTheStoredBindingsByNameAndNumber) {
    StartedShell s;
    menuCommand(s.shell, 38);
    // Ids 721 to 735 in order. The two "none" entries are 727 and 728, autofire for Start and
    // Select, which have no key at start-up.
    EXPECT_EQ(shownTexts(controlsDialog(s.shell), 721, 15),
              (std::vector<std::string>{"Z", "X", "Enter", "Backspace", "A", "S", "none", "none",
                                        "UpArrow", "DownArrow", "LeftArrow", "RightArrow", "Q", "W",
                                        "Space"}));
    // The player dialog is still open here. Finding box 736 afterwards shows that the shell's
    // pointer has moved on to the sensor dialog.
    menuCommand(s.shell, 42);
    EXPECT_EQ(shownTexts(controlsDialog(s.shell), 736, 4),
              (std::vector<std::string>{"Numpad 4", "Numpad 6", "Numpad 8", "Numpad 2"}));
    // No joystick here: the dialog still shows the stored numbers.
    s.app().settings.joyButtonStart = 7;
    menuCommand(s.shell, 43);
    EXPECT_EQ(shownTexts(controlsDialog(s.shell), 791, 6),
              (std::vector<std::string>{"0", "1", "7", "3", "4", "5"}));
    // A capture tick with no joystick present must leave the stored number alone instead of
    // overwriting it.
    controlsCaptureTick(s.shell);
    EXPECT_EQ(s.app().settings.joyButtonStart, 7);
}

TEST(ControlsDialogs, AHeldKeyIsStoredInTheClickedBoxAndWrittenAtExit) {
    // Declared outside the block so that the text outlives the shell that wrote it.
    std::string cfg;
    {
        StartedShell s;
        menuCommand(s.shell, 38);
        QDialog* d = controlsDialog(s.shell);
        // The key presses and the pause check below need the dialog to be the active window, and
        // activation arrives asynchronously.
        ASSERT_TRUE(QTest::qWaitForWindowActive(d, 60000));
        EXPECT_EQ(s.app().paused, 1);  // the main window is inactive meanwhile

        // The click selects which binding the next key goes to: box 731 is index 731 - 721 = 10 in
        // the player's keys.
        QTest::mouseClick(box(d, 731), Qt::LeftButton);  // "Left:"
        EXPECT_EQ(s.shell.captureIndex, 10);
        // Press and release are sent separately because capture looks for a key that is down. The
        // release has to wait until the timer has stored it.
        QTest::keyPress(box(d, 731), Qt::Key_Left);
        // The dialog's own timer sees the key held.
        EXPECT_TRUE(waitUntil([&] { return s.app().settings.playerKeys[0][10] == 203; }));
        QTest::keyRelease(box(d, 731), Qt::Key_Left);
        EXPECT_EQ(box(d, 731)->text(), "LeftArrow");

        // Two keys held at one tick: the lower code wins.
        QTest::mouseClick(box(d, 721), Qt::LeftButton);  // "A:"
        // F1 goes down first, so the P stored below is not a case of the first key pressed
        // winning.
        QTest::keyPress(box(d, 721), Qt::Key_F1);
        QTest::keyPress(box(d, 721), Qt::Key_P);
        controlsCaptureTick(s.shell);
        QTest::keyRelease(box(d, 721), Qt::Key_F1);
        QTest::keyRelease(box(d, 721), Qt::Key_P);
        EXPECT_EQ(s.app().settings.playerKeys[0][0], 0x19);
        EXPECT_EQ(box(d, 721)->text(), "P");

        // Enter is a key like any other here: it does not press OK.
        QTest::mouseClick(box(d, 735), Qt::LeftButton);  // "Speedup:"
        QTest::keyPress(box(d, 735), Qt::Key_Return);
        controlsCaptureTick(s.shell);
        QTest::keyRelease(box(d, 735), Qt::Key_Return);
        EXPECT_EQ(s.app().settings.keySpeedup, 0x1C);
        // The pointer is unchanged, so Return reached the capture without closing the dialog.
        EXPECT_EQ(s.shell.controlsDialog, d);

        d->close();  // the close box acts like OK: the bindings stay
        QApplication::processEvents();
        EXPECT_EQ(s.shell.controlsDialog, nullptr);
        EXPECT_FALSE(s.app().input.capture.keyboardOpen);
        EXPECT_EQ(s.app().settings.playerKeys[0][0], 0x19);
        ASSERT_TRUE(QTest::qWaitForWindowActive(s.shell.mainWindow, 60000));
        EXPECT_EQ(s.app().paused, 0);

        s.shell.mainWindow->close();
        // Read inside the block, while the shell object that supplies the path still exists.
        cfg = readText(s.cfgPath());
    }
    // A separate Settings filled from the file text, so the values checked here can't be left over
    // from the running shell. Key 0 is 0x19, where start-up had 44.
    Settings read;
    parseConfiguration(read, cfg);
    EXPECT_EQ(read.playerKeys[0][0], 0x19);
    EXPECT_EQ(read.playerKeys[0][10], 203);
    EXPECT_EQ(read.keySpeedup, 0x1C);
}

TEST(ControlsDialogs, ClearEmptiesOnlyThatPlayersTwelveKeys) {
    StartedShell s;
    Settings& st = s.app().settings;
    // Codes 0x10 to 0x1B, all non-zero, so a key that Clear missed would show up as a value other
    // than 0.
    for (int k = 0; k < 12; ++k) st.playerKeys[2][k] = 0x10 + k;
    menuCommand(s.shell, 40);  // player 3
    QDialog* d = controlsDialog(s.shell);
    EXPECT_EQ(box(d, 721)->text(), "Q");
    button(d, 742)->click();
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(st.playerKeys[2][k], 0) << k;
        EXPECT_EQ(box(d, 721 + k)->text(), "none") << k;
    }
    // 44 is player 1's start-up key for "A:", shown as "Z" in the test above.
    EXPECT_EQ(st.playerKeys[0][0], 44);
    EXPECT_EQ(s.shell.controlsDialog, d);  // Clear leaves the dialog open
}

// Answers the modal directories dialog once it is up.
void answerDirectories(std::function<void(QDialog*)> answer) {
    // Must be queued before the menu command that opens the dialog. That command does not return
    // until the dialog closes, and the zero timer fires from the dialog's own event loop. The
    // function is captured by value because this helper has returned by then.
    QTimer::singleShot(0, [answer] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // This assertion leaves only the timer callback, not the test that queued it.
        ASSERT_NE(d, nullptr);
        answer(d);
    });
}

TEST(DirectoriesDialog, OkTakesTheTextsAsTypedCancelKeepsThem) {
    StartedShell s;
    Settings& st = s.app().settings;
    const std::string oldState = st.stateDirectory;
    answerDirectories([&](QDialog* d) {
        EXPECT_EQ(d->windowTitle(), "velnor - Directories:");
        EXPECT_EQ(box(d, 702)->text().toStdString(), st.saveDirectory);
        EXPECT_EQ(box(d, 703)->text().toStdString(), oldState);
        EXPECT_NE(button(d, 2), nullptr);
        // The prefix has 13 characters, so 1513 are entered and the last 113 are cut off. The
        // folder need not exist: the test ends with no message recorded.
        box(d, 702)->setText(QString::fromStdString("/no/such/dir/" + std::string(1500, 'x')));
        box(d, 703)->setText("relative/state");
        button(d, 1)->click();
    });
    menuCommand(s.shell, 12);
    EXPECT_EQ(st.saveDirectory.size(), 1400u);  // at most 1400 characters are read
    EXPECT_EQ(st.stateDirectory, "relative/state");  // no slash added
    answerDirectories([&](QDialog* d) {
        box(d, 703)->setText("/elsewhere");
        button(d, 2)->click();
    });
    menuCommand(s.shell, 12);
    EXPECT_EQ(st.stateDirectory, "relative/state");
    EXPECT_TRUE(s.messages().empty());
}

TEST(DirectoriesDialog, AFolderVelnorCfgCannotHoldIsRefused) {
    StartedShell s;
    Settings& st = s.app().settings;
    const std::string oldSave = st.saveDirectory;
    bool stayedOpen = false;
    answerDirectories([&](QDialog* d) {
        box(d, 702)->setText(QString::fromUtf8("/roms/\xE0\xA8\x85"));  // U+0A05: a 0x0A byte
        button(d, 1)->click();
        // Visibility has to be noted in here, because by the time the menu command returns the
        // second OK has closed the dialog.
        stayedOpen = d->isVisible();
        box(d, 702)->setText("/fine");
        button(d, 1)->click();
    });
    menuCommand(s.shell, 12);
    EXPECT_TRUE(stayedOpen);
    // One message for two presses of OK: the refused folder gave it, the accepted one added none.
    ASSERT_EQ(s.messages().size(), 1u);
    EXPECT_EQ(s.messages()[0], kUnstorablePathMessage);
    EXPECT_NE(oldSave, "/fine");
    EXPECT_EQ(st.saveDirectory, "/fine");
}

}  // namespace
}  // namespace velnor::gui

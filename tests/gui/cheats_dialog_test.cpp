// The Game Genie dialog, driven as a user drives it from "&Game Genie...".
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cart/cheats.h"
#include "common/messages.h"
#include "common/text.h"
#include "shell_fixture.h"

namespace velnor::gui {
namespace {

// Finds each control by its object name, which is the control's number as text: 712 the list, 713
// the field, 714 Add, 715 Remove, 1 OK, 2 Cancel. The pointer comes from the active modal window,
// so an object of this type is meant for use inside the callback only.
struct CheatsDialog {
    QDialog* dialog;
    QListWidget* list() { return dialog->findChild<QListWidget*>("712"); }
    QLineEdit* edit() { return dialog->findChild<QLineEdit*>("713"); }
    // click() runs the connected slots before it returns, so the next line of a test already sees
    // the result. On a disabled button it does nothing.
    void press(int id) { dialog->findChild<QPushButton*>(QString::number(id))->click(); }
    void add(const char* code) {
        edit()->setText(QString::fromUtf8(code));
        press(714);
    }
    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (int i = 0; i < list()->count(); ++i) texts.push_back(list()->item(i)->text().toStdString());
        return texts;
    }
};

// Opens the dialog through the menu command and answers it with `use`.
void withCheatsDialog(StartedShell& s, std::function<void(CheatsDialog&)> use) {
    bool opened = false;
    // Queued before the menu command because that command stays in the dialog's own event loop
    // until the dialog closes. The zero timer fires inside that loop, with the dialog as the
    // active modal window.
    QTimer::singleShot(0, [use, &opened] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A failed ASSERT leaves only this lambda, so `opened` tells the outer function that the
        // callback never ran.
        ASSERT_NE(d, nullptr);
        opened = true;
        CheatsDialog dialog{d};
        use(dialog);
        // A callback that pressed neither OK nor Cancel leaves the dialog open. Without this the
        // menu command would not return and the test would hang.
        if (d->isVisible()) d->reject();
    });
    menuCommand(s.shell, 13);
    ASSERT_TRUE(opened);
}

// Reads the application's own table, not the list widget, so it shows what outlived the dialog.
// Only the first cheatCount slots are in use.
std::vector<std::string> stored(const App& app) {
    std::vector<std::string> codes;
    for (int i = 0; i < app.cheats.cheatCount; ++i) codes.push_back(utf16ToUtf8(app.cheats.cheats[i].text));
    return codes;
}

using Codes = std::vector<std::string>;

TEST(CheatsDialog, ControlsAndCaption) {
    StartedShell s;
    withCheatsDialog(s, [](CheatsDialog& d) {
        EXPECT_TRUE(d.dialog->isModal());
        EXPECT_EQ(d.dialog->windowTitle(), "Game Genie Cheats:");
        std::vector<std::string> labels;
        for (QLabel* l : d.dialog->findChildren<QLabel*>()) labels.push_back(l->text().toStdString());
        // Compares the whole list, so an extra label or another order fails too.
        EXPECT_EQ(labels, (Codes{"Cheats:", "Add cheat:"}));
        const std::pair<int, const char*> buttons[] = {
            {714, "Add"}, {715, "Remove"}, {1, "OK"}, {2, "Cancel"}};
        for (auto [id, text] : buttons) {
            auto* b = d.dialog->findChild<QPushButton*>(QString::number(id));
            ASSERT_NE(b, nullptr) << id;
            EXPECT_EQ(b->text(), text);
        }
        ASSERT_NE(d.list(), nullptr);
        ASSERT_NE(d.edit(), nullptr);
        // Laid out from the dialog-unit table: list left of the field, OK left of Cancel.
        EXPECT_LT(d.list()->geometry().right(), d.edit()->geometry().left());
        EXPECT_LT(d.dialog->findChild<QPushButton*>("1")->x(), d.dialog->findChild<QPushButton*>("2")->x());
    });
}

TEST(CheatsDialog, AddShowsCodesAsTypedOkKeepsThem) {
    StartedShell s;
    withCheatsDialog(s, [&](CheatsDialog& d) {
        d.add("00a-17b-c49");
        d.add("01B-C4F");
        d.add("00A17BC49");  // wrong form: the message, nothing added
        d.add("00A-17B-C49-00A-17B-C49");  // longer than the field is read
        EXPECT_EQ(d.rows(), (Codes{"00a-17b-c49", "01B-C4F"}));
        d.press(1);
    });
    EXPECT_EQ(stored(s.app()), (Codes{"00a-17b-c49", "01B-C4F"}));
    // One message for each of the two refused codes, and none for the two accepted ones.
    EXPECT_EQ(s.messages(), (Codes{message(MsgCheatFormat), message(MsgCheatFormat)}));
    // Reopened: the stored codes are listed in order.
    withCheatsDialog(s, [](CheatsDialog& d) { EXPECT_EQ(d.rows(), (Codes{"00a-17b-c49", "01B-C4F"})); });
}

TEST(CheatsDialog, RemoveNeedsASelectedRow) {
    StartedShell s;
    // Filled directly, before the dialog opens, so the rows come from the stored table and not
    // from Add.
    for (const char16_t* code : {u"000-000", u"010-000", u"020-000"}) addCheat(s.app().cheats, code);
    withCheatsDialog(s, [](CheatsDialog& d) {
        d.list()->clearSelection();
        // Qt keeps the current row apart from the selection, so clearing one leaves the other.
        // Both must go for "nothing selected".
        d.list()->setCurrentRow(-1);
        d.press(715);  // nothing selected: nothing removed
        EXPECT_EQ(d.rows().size(), 3u);
        d.list()->setCurrentRow(1);
        d.press(715);
        EXPECT_EQ(d.rows(), (Codes{"000-000", "020-000"}));
        d.press(1);
    });
    EXPECT_EQ(stored(s.app()), (Codes{"000-000", "020-000"}));
}

TEST(CheatsDialog, CancelRestoresTheTableAsOpened) {
    StartedShell s;
    addCheat(s.app().cheats, u"000-000");
    addCheat(s.app().cheats, u"010-000");
    // Inside the dialog the table goes from 000, 010 to 010, then to 010, 0A0, 0B0. Cancel has to
    // undo the removal as well as both additions, and restore the order.
    withCheatsDialog(s, [](CheatsDialog& d) {
        d.list()->setCurrentRow(0);
        d.press(715);
        d.add("0A0-000");
        d.add("0B0-000");
        d.press(2);
    });
    EXPECT_EQ(stored(s.app()), (Codes{"000-000", "010-000"}));
    withCheatsDialog(s, [](CheatsDialog& d) {
        d.add("0C0-000");
        d.dialog->close();  // closing the window is Cancel
    });
    EXPECT_EQ(stored(s.app()), (Codes{"000-000", "010-000"}));
}

TEST(CheatsDialog, EleventhAddDoesNothingAndSaysNothing) {
    StartedShell s;
    withCheatsDialog(s, [](CheatsDialog& d) {
        for (int i = 0; i < 10; ++i) {
            // The digit goes into the second place: 000-000, 010-000, up to 090-000, ten different
            // codes that fill the table.
            std::string code = "000-000";
            code[1] = static_cast<char>('0' + i);
            d.add(code.c_str());
        }
        d.add("0A0-000");
        // Malformed as well, yet no message is expected: with ten codes stored, the full table
        // decides before the form of the text does.
        d.add("not a code");
        EXPECT_EQ(d.rows().size(), 10u);
        d.press(1);
    });
    EXPECT_EQ(s.app().cheats.cheatCount, 10);
    EXPECT_TRUE(s.messages().empty());
}

}  // namespace
}  // namespace velnor::gui

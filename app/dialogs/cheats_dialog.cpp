/*
 * Edits the app's cheat table in place while a modal window runs, with a copy taken at the start
 * to undo the changes. The control table is walked once to create the widgets, which are then
 * found again by the decimal id that serves as their object name. Add and Remove change the table
 * and the list together, so row n of the list stays entry n of the table. Any ending other than OK
 * copies the saved table back.
 */
#include "app/dialogs/cheats_dialog.h"

#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>

#include "app/shell.h"
#include "cart/cheats.h"
#include "common/messages.h"

namespace velnor {

namespace {

constexpr int kIdOk = 1, kIdCancel = 2, kIdList = 712, kIdEdit = 713, kIdAdd = 714,
              kIdRemove = 715;
// The field is read into a buffer of 20 characters.
constexpr int kCodeChars = 19;

enum class Control { Label, List, Edit, Button };

// The dialog's layout in dialog units (a quarter of the average character
// width across, an eighth of the font height down).
struct ControlSpec {
    Control kind;
    int id;  // 0 for labels
    const char* text;
    int x, y, width, height;
};

// The order here is the creation order, which Qt takes as the tab order.
constexpr ControlSpec kControls[] = {
    {Control::Label, 0, "Cheats:", 10, 10, 40, 8},
    {Control::List, kIdList, "", 10, 20, 90, 70},
    {Control::Label, 0, "Add cheat:", 130, 10, 55, 8},
    {Control::Edit, kIdEdit, "", 130, 20, 90, 15},
    {Control::Button, kIdAdd, "Add", 160, 40, 52, 15},
    {Control::Button, kIdRemove, "Remove", 30, 95, 52, 15},
    {Control::Button, kIdOk, "OK", 50, 120, 52, 15},
    {Control::Button, kIdCancel, "Cancel", 120, 120, 52, 15},
};
constexpr int kDialogWidth = 250, kDialogHeight = 150;

struct DialogUnits {
    double x, y;
    // Scales each value on its own and drops the fraction. With characters 7 wide and a font 16
    // high, x is 1.75 and y is 2.0, so the edit field (130, 20, 90, 15) lands at (227, 40, 157,
    // 30).
    QRect rect(int left, int top, int width, int height) const {
        return QRect(int(left * x), int(top * y), int(width * x), int(height * y));
    }
};

QWidget* makeControl(QDialog& dialog, const ControlSpec& spec) {
    const QString text = QString::fromUtf8(spec.text);
    QWidget* widget = nullptr;
    switch (spec.kind) {
    case Control::Label: widget = new QLabel(text, &dialog); break;
    case Control::List: widget = new QListWidget(&dialog); break;
    case Control::Edit: widget = new QLineEdit(&dialog); break;
    case Control::Button: {
        auto* button = new QPushButton(text, &dialog);
        button->setAutoDefault(false);
        widget = button;
        break;
    }
    }
    // Labels stay unnamed because nothing looks them up later.
    if (spec.id) widget->setObjectName(QString::number(spec.id));
    return widget;
}

}  // namespace

void openCheatsDialog(Shell& shell) {
    App& app = shell.app;
    CheatTable& table = app.cheats;
    const CheatTable saved = table;

    QDialog dialog(shell.mainWindow);
    dialog.setObjectName(QStringLiteral("711"));
    dialog.setWindowTitle(QStringLiteral("Game Genie Cheats:"));
    const QFontMetrics metrics(dialog.font());
    const DialogUnits units{metrics.averageCharWidth() / 4.0, metrics.height() / 8.0};
    for (const ControlSpec& spec : kControls)
        makeControl(dialog, spec)->setGeometry(units.rect(spec.x, spec.y, spec.width, spec.height));
    dialog.setFixedSize(units.rect(0, 0, kDialogWidth, kDialogHeight).size());

    auto* list = dialog.findChild<QListWidget*>(QString::number(kIdList));
    auto* edit = dialog.findChild<QLineEdit*>(QString::number(kIdEdit));
    auto buttonOf = [&](int id) { return dialog.findChild<QPushButton*>(QString::number(id)); };
    buttonOf(kIdOk)->setDefault(true);
    for (int i = 0; i < table.cheatCount; ++i)
        list->addItem(QString::fromStdU16String(table.cheats[i].text));

    // The captures are references to locals of this function; they hold because exec() below runs
    // the window before the function returns.
    QObject::connect(buttonOf(kIdAdd), &QPushButton::clicked, &dialog, [&] {
        if (table.cheatCount >= kMaxCheats) return;  // a full table: nothing, not even a message
        const std::u16string code = edit->text().left(kCodeChars).toStdU16String();
        if (addCheat(table, code)) list->addItem(QString::fromStdU16String(code));
        else showMessage(app, MsgCheatFormat);
    });
    QObject::connect(buttonOf(kIdRemove), &QPushButton::clicked, &dialog, [&] {
        const int row = list->currentRow();
        // A list can have a current row with nothing selected, so both are checked before
        // removing.
        if (row < 0 || list->selectedItems().isEmpty()) return;
        // takeItem() hands the item over to the caller, hence the delete. The row was read
        // beforehand because taking an item can move the current row.
        delete list->takeItem(row);
        removeCheat(table, row);
    });
    QObject::connect(buttonOf(kIdOk), &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(buttonOf(kIdCancel), &QPushButton::clicked, &dialog, &QDialog::reject);

    if (dialog.exec() != QDialog::Accepted) table = saved;
    takeFocusBack(shell);
}

}  // namespace velnor

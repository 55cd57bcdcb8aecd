/*
 * Edits the cheat list of the loaded game in a modal dialog. The entries are copied into a table,
 * changed there by ticking, renaming, adding and removing, and read back into the shell only when
 * the user accepts. The list is then saved at once, while cancelling leaves the shell's entries
 * untouched. Codes are checked when they are added, and names are cleaned both then and when the
 * table is read back.
 */
#include "app/dialogs/cheat_list_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTableWidget>

#include "app/shell.h"
#include "cart/cheats.h"
#include "common/messages.h"
#include "system/machine.h"

namespace velnor {

namespace {

constexpr const char* kFormatMessage =
    "Cheat code: Game Genie xxx-xxx-xxx or xxx-xxx, or GameShark ttVVLLHH "
    "(tt 01, 8X for cartridge RAM bank X, 9X for work RAM bank X)";

// The check box on the name carries the enabled state. The name can be edited in place but the
// code cannot, so a code that passed the check in Add stays as it was entered.
void addRow(QTableWidget& table, const CheatListEntry& e) {
    const int row = table.rowCount();
    table.insertRow(row);
    auto* name = new QTableWidgetItem(QString::fromStdString(e.name));
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEditable);
    name->setCheckState(e.enabled ? Qt::Checked : Qt::Unchecked);
    auto* code = new QTableWidgetItem(QString::fromStdString(e.code));
    code->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    table.setItem(row, 0, name);
    table.setItem(row, 1, code);
}

// Names are one line of the file: no tabs or line breaks.
std::string cleanName(const QString& text) {
    // Trims the ends first, then turns breaks inside the name into spaces, so "a", tab, "b"
    // becomes "a b".
    std::string name = text.trimmed().toStdString();
    for (char& c : name)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return name;
}

// The reverse of addRow(), and dependent on it: both cells of a row must hold an item. Names are
// cleaned again here because they may have been edited in the table since they were added.
std::vector<CheatListEntry> rowsOf(const QTableWidget& table) {
    std::vector<CheatListEntry> out;
    for (int row = 0; row < table.rowCount(); ++row) {
        CheatListEntry e;
        e.name = cleanName(table.item(row, 0)->text());
        e.enabled = table.item(row, 0)->checkState() == Qt::Checked;
        e.code = table.item(row, 1)->text().toStdString();
        out.push_back(e);
    }
    return out;
}

}  // namespace

void openCheatListDialog(Shell& shell) {
    App& app = shell.app;
    if (!app.firstMachine || !app.firstMachine->romLoaded) return;  // the list belongs to a game

    // The dialog lives on the stack and owns its widgets. The button handlers capture locals by
    // reference, which holds because exec() does not return until the dialog closes.
    QDialog dialog(shell.mainWindow);
    dialog.setObjectName(QStringLiteral("cheatListDialog"));
    dialog.setWindowTitle(QStringLiteral("Cheat List"));
    auto* grid = new QGridLayout(&dialog);
    auto* table = new QTableWidget(0, 2, &dialog);
    table->setObjectName(QStringLiteral("cheats"));
    table->setHorizontalHeaderLabels({QStringLiteral("Name (on/off)"), QStringLiteral("Code")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setMinimumWidth(360);
    for (const CheatListEntry& e : shell.cheatList.entries) addRow(*table, e);
    grid->addWidget(table, 0, 0, 1, 4);

    auto* name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("name"));
    auto* code = new QLineEdit(&dialog);
    code->setObjectName(QStringLiteral("code"));
    code->setPlaceholderText(QStringLiteral("01FF34C1 or 00A-17B-C49"));
    auto* add = new QPushButton(QStringLiteral("Add"), &dialog);
    add->setObjectName(QStringLiteral("add"));
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter in a text field
    // could then press this one.
    add->setAutoDefault(false);
    auto* remove = new QPushButton(QStringLiteral("Remove"), &dialog);
    remove->setObjectName(QStringLiteral("remove"));
    remove->setAutoDefault(false);
    grid->addWidget(new QLabel(QStringLiteral("Name:"), &dialog), 1, 0);
    grid->addWidget(name, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Code:"), &dialog), 2, 0);
    grid->addWidget(code, 2, 1);
    grid->addWidget(add, 2, 2);
    grid->addWidget(remove, 2, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    grid->addWidget(buttons, 3, 0, 1, 4);

    QObject::connect(add, &QPushButton::clicked, &dialog, [&] {
        const std::string text = code->text().trimmed().toStdString();
        // A refused code leaves both fields filled, so it can be corrected instead of typed again.
        if (!validCheatCode(text)) return showMessage(app, kFormatMessage);
        addRow(*table, {cleanName(name->text()), text, true});
        name->clear();
        code->clear();
    });
    QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
        // currentRow() is -1 when no cell is current, as in an empty table.
        if (table->currentRow() >= 0) table->removeRow(table->currentRow());
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    // The new entries must be stored before saveGameCheatList(), which is given only the shell.
    if (dialog.exec() == QDialog::Accepted) {
        shell.cheatList.entries = rowsOf(*table);
        saveGameCheatList(shell);
    }
    // Runs after Cancel as well as after OK.
    takeFocusBack(shell);
}

}  // namespace velnor

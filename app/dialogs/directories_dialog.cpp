/*
 * Edits the two folder settings in a modal window, each row a text field with a Browse button
 * beside it. The fields start from the settings and are read back only when OK is pressed. Both
 * paths are checked before either is stored, so one refused path leaves both settings as they were
 * and the window open for correction. Cancel has nothing to undo, as nothing is written earlier.
 */
#include "app/dialogs/directories_dialog.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell.h"
#include "common/storable_path.h"
#include "common/messages.h"

namespace velnor {

namespace {

constexpr int kIdOk = 1, kIdCancel = 2, kIdSaveDirectory = 702, kIdStateDirectory = 703;
// The folder fields hold at most this many UTF-16 code units.
constexpr int kDirectoryChars = 1400;

// Adds a label and a field row to the layout and returns the field, so that the caller can read it
// on OK. The widgets belong to the dialog.
QLineEdit* folderRow(QDialog* dialog, QVBoxLayout* outer, const char* label, int id,
                     const std::string& value) {
    outer->addWidget(new QLabel(QString::fromUtf8(label), dialog));
    auto* row = new QHBoxLayout;
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(QString::number(id));
    // The limit holds for typing, for a picked folder and for the stored value alike.
    edit->setMaxLength(kDirectoryChars);
    edit->setText(QString::fromStdString(value));
    edit->setMinimumWidth(320);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), dialog);
    browse->setObjectName(QStringLiteral("browse%1").arg(id));
    // Keeps Browse from taking over the default role from OK when it has the focus.
    browse->setAutoDefault(false);
    // The pointers are captured by value, because the click comes after this function has
    // returned.
    QObject::connect(browse, &QPushButton::clicked, dialog, [dialog, edit] {
        const QString picked = QFileDialog::getExistingDirectory(dialog, QString(), edit->text());
        // The picker returns an empty string when cancelled; the typed path then stays.
        if (!picked.isEmpty()) edit->setText(picked);
    });
    row->addWidget(edit);
    row->addWidget(browse);
    outer->addLayout(row);
    return edit;
}

}  // namespace

void openDirectoriesDialog(Shell& shell) {
    App& app = shell.app;
    Settings& s = app.settings;
    QDialog dialog(shell.mainWindow);
    dialog.setObjectName(QStringLiteral("701"));
    dialog.setWindowTitle(QStringLiteral("velnor - Directories:"));
    auto* outer = new QVBoxLayout(&dialog);
    QLineEdit* save = folderRow(&dialog, outer, "SRAM dir:", kIdSaveDirectory, s.saveDirectory);
    QLineEdit* state = folderRow(&dialog, outer, "Save state dir:", kIdStateDirectory, s.stateDirectory);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QString::number(kIdOk));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QString::number(kIdCancel));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        // Taken as typed (no check that the folders exist, no slash added),
        // except a folder velnor.cfg could not read back.
        const std::string saveText = save->text().left(kDirectoryChars).toStdString();
        const std::string stateText = state->text().left(kDirectoryChars).toStdString();
        if (!pathStorable(saveText) || !pathStorable(stateText)) {
            showMessage(app, kUnstorablePathMessage);
            return;
        }
        s.saveDirectory = saveText;
        s.stateDirectory = stateText;
        dialog.accept();
    });
    // The result is not needed: the OK handler has stored the folders before it accepts.
    dialog.exec();
    takeFocusBack(shell);
}

}  // namespace velnor

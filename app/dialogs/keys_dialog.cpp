/*
 * Shows the text from keysHelpText() in a read-only modal window; it is built once before exec(),
 * so it gives the bindings as they stand at opening.
 */
#include "app/dialogs/keys_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/keys_help.h"
#include "app/shell.h"

namespace velnor {

void openKeysDialog(Shell& shell) {
    QDialog dialog(shell.mainWindow);
    dialog.setObjectName(QStringLiteral("keys"));
    dialog.setWindowTitle(QStringLiteral("velnor - Keys and Bindings"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    // A fixed-width font keeps columns made with spaces in line.
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(QString::fromStdString(keysHelpText(shell.app.settings, shell.options)));
    text->setMinimumSize(600, 560);
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    // Over the main window, not where the window manager puts new windows.
    dialog.adjustSize();
    // Needs the size set just before. With the main window centred at (500, 400) and a dialog of
    // 620 by 640, the dialog's own centre is (309, 319), so its corner goes to (191, 81).
    dialog.move(shell.mainWindow->frameGeometry().center() - dialog.rect().center());
    dialog.exec();
    takeFocusBack(shell);
}

}  // namespace velnor

/*
 * Shows the first machine's ten state slots as a grid of picture buttons that load, each with a
 * button below it that saves. openSlotsDialog() creates the buttons, and fillSlots() sets picture,
 * text and enabled state, once before the window runs and again after each save. Both actions
 * choose the slot first, since the load and save calls are given no slot number.
 */
#include "app/dialogs/slots_dialog.h"

#include <QDialog>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/shell.h"
#include "system/machine.h"

namespace velnor {

namespace {

// A picture that is missing or cannot be decoded shows as a grey box: the
// slot itself loads all the same.
QPixmap slotPicture(const Machine& m, int slot) {
    QImage image(QString::fromStdString(slotPicturePath(m, slot)));
    // A picture of another size is treated as missing, so every slot in use shows 160 by 144
    // pixels.
    if (image.isNull() || image.width() != 160 || image.height() != 144) {
        QPixmap empty(160, 144);
        empty.fill(Qt::darkGray);
        return empty;
    }
    return QPixmap::fromImage(image);
}

void fillSlots(Shell& shell, QDialog& dialog) {
    // The caller has checked that there is a first machine.
    Machine& m = *shell.app.firstMachine;
    for (int slot = 0; slot < 10; ++slot) {
        const std::string text = slotTimeText(&m, slot);
        // Emptiness is read from the wording, so slotTimeText() must keep "empty" in the text of
        // unused slots and out of the others.
        const bool empty = text.find("empty") != std::string::npos;
        // Found by name, and used without a null check: all ten buttons must exist before the
        // first call.
        auto* load = dialog.findChild<QPushButton*>(QStringLiteral("load%1").arg(slot));
        load->setIcon(empty ? QPixmap() : slotPicture(m, slot));
        load->setText(QString::fromStdString(text));
        load->setEnabled(!empty);
    }
}

}  // namespace

void openSlotsDialog(Shell& shell) {
    Machine* first = shell.app.firstMachine;
    if (!first || !first->romLoaded) return;
    QDialog dialog(shell.mainWindow);
    dialog.setObjectName(QStringLiteral("slotsDialog"));
    dialog.setWindowTitle(QStringLiteral("Slots"));
    auto* grid = new QGridLayout(&dialog);
    for (int slot = 0; slot < 10; ++slot) {
        auto* cell = new QVBoxLayout;
        auto* load = new QPushButton(&dialog);
        load->setObjectName(QStringLiteral("load%1").arg(slot));
        load->setIconSize(QSize(160, 144));
        load->setToolTip(QStringLiteral("Load this slot"));
        load->setAutoDefault(false);
        auto* save = new QPushButton(QStringLiteral("Save here"), &dialog);
        save->setObjectName(QStringLiteral("save%1").arg(slot));
        save->setAutoDefault(false);
        cell->addWidget(load);
        cell->addWidget(save);
        // Five to a row: slot 7 goes to row 1, column 2.
        grid->addLayout(cell, slot / 5, slot % 5);
        // The slot is captured by value because the loop variable is gone by the time of a click;
        // shell and dialog outlive exec().
        QObject::connect(load, &QPushButton::clicked, &dialog, [&shell, &dialog, slot] {
            chooseFirstStateSlot(shell, slot);
            loadFirstState(shell);
            dialog.accept();
        });
        QObject::connect(save, &QPushButton::clicked, &dialog, [&shell, &dialog, slot] {
            chooseFirstStateSlot(shell, slot);
            saveFirstState(shell);
            // Saving keeps the window open, so the slot's new picture and time have to be read
            // again; this also enables the load button of a slot that was empty.
            fillSlots(shell, dialog);
        });
    }
    fillSlots(shell, dialog);
    dialog.exec();
    takeFocusBack(shell);
}

}  // namespace velnor

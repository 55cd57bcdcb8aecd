#include "platform/qt/message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>

namespace velnor {

namespace {

void showBox(void* context, const std::string& text) {
    auto& boxes = *static_cast<QtMessageBoxes*>(context);
    boxes.recorded.push_back(text);
    if (boxes.testMode) return;
    // No owner window: the box is modal to the program, and the main loop
    // (with the emulation) waits inside exec() until it is closed.
    // The window that was active gets the keyboard back when the box closes.
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("velnor"), QString::fromStdString(text),
                    QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    if (active) {
        active->activateWindow();
        active->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace

MessageSink qtMessageSink(QtMessageBoxes& boxes) { return MessageSink{showBox, &boxes}; }

}  // namespace velnor

/*
 * Asks for the network link's settings in a small modal form and hands them back through the
 * reference arguments. Both questions fill their fields from the incoming values, share run() for
 * the buttons, and write the arguments only after OK, so Cancel leaves them untouched. Text goes
 * through printable() on its way out.
 */
#include "app/dialogs/net_link_dialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace velnor {

namespace {

// A code is short printable text; what the other side sends is checked the
// same way.
QLineEdit* codeField(QDialog& d, const std::string& code) {
    auto* edit = new QLineEdit(QString::fromStdString(code), &d);
    edit->setMaxLength(32);
    return edit;
}

QSpinBox* portField(QDialog& d, int port) {
    auto* spin = new QSpinBox(&d);
    // The range comes before the value: a new spin box allows 0 to 99, so a port of 5000 set first
    // would be cut to 99.
    spin->setRange(1, 65535);
    spin->setValue(port);
    return spin;
}

// Called after the fields are in the form, because it appends the button row and then blocks until
// the dialog ends.
bool run(QDialog& d, QFormLayout* form) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    form->addRow(buttons);
    return d.exec() == QDialog::Accepted;
}

// Trims the ends and drops every character outside printable ASCII instead of refusing the text: a
// tab, "ab", an accented letter and " c" come out as "ab c". Spaces inside stay.
std::string printable(const QString& text) {
    std::string out;
    for (QChar c : text.trimmed())
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) out += static_cast<char>(c.unicode());
    return out;
}

}  // namespace

bool askHostLink(QWidget* parent, int& port, std::string& code) {
    QDialog d(parent);
    d.setWindowTitle("Host a Link over Network");
    auto* form = new QFormLayout(&d);
    form->addRow(new QLabel("The other player joins with this port and code.", &d));
    QSpinBox* portBox = portField(d, port);
    QLineEdit* codeBox = codeField(d, code);
    form->addRow("&Port:", portBox);
    form->addRow("Session &code (empty: none):", codeBox);
    if (!run(d, form)) return false;
    port = portBox->value();
    code = printable(codeBox->text());
    return true;
}

bool askJoinLink(QWidget* parent, std::string& host, int& port, std::string& code) {
    QDialog d(parent);
    d.setWindowTitle("Join a Link over Network");
    auto* form = new QFormLayout(&d);
    auto* hostBox = new QLineEdit(QString::fromStdString(host), &d);
    QSpinBox* portBox = portField(d, port);
    QLineEdit* codeBox = codeField(d, code);
    form->addRow("&Host:", hostBox);
    form->addRow("&Port:", portBox);
    form->addRow("Session &code:", codeBox);
    if (!run(d, form)) return false;
    host = printable(hostBox->text());
    port = portBox->value();
    code = printable(codeBox->text());
    // An empty host after filtering gives the same false as Cancel, but the three arguments have
    // already been overwritten by then.
    return !host.empty();
}

}  // namespace velnor

// The I/O register viewer: every register by name, its value in hex and
// bits, the bits that are set by name, and the state behind them.
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/debug/debug_windows.h"
#include "app/shell.h"
#include "debug/io_register_table.h"
#include "records/machine.h"

namespace velnor {

// Builds the widgets once and leaves the reading of the machine to w.refresh, so the window shows
// no values until that runs. The closure holds raw pointers to table and state, which are children
// of the window, so it may run only while the window exists.
void makeIoRegistersWindow(Shell& shell, DebugWindow& w) {
    QWidget* window = makeToolWindow(shell, "velnor - I/O Registers");
    const std::vector<IoRegisterInfo>& registers = ioRegisterTable();
    auto* table = new QTableWidget(static_cast<int>(registers.size()), 5, window);
    table->setHorizontalHeaderLabels({"Register", "Address", "Value", "Bits", "Set"});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setFont(QFont("monospace"));
    auto* state = new QLabel(window);
    state->setFont(QFont("monospace"));
    state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(state);
    layout->addWidget(table, 1);
    window->resize(760, 640);
    w.window = window;
    w.refresh = [&shell, table, state] {
        const Machine& m = *shell.app.firstMachine;
        const std::vector<IoRegisterInfo>& regs = ioRegisterTable();
        // Rows follow the order of ioRegisterTable(), which also set the row count when the window
        // was made.
        for (int row = 0; row < static_cast<int>(regs.size()); ++row) {
            const IoRegisterInfo& r = regs[row];
            // The memory image holds what was last stored or computed.
            const uint8_t value = m.memory[r.address];
            QString bits;
            // Walks from bit 7 down so that the text reads like a binary number: 0x91 gives
            // "10010001".
            for (int bit = 7; bit >= 0; --bit) bits += (value >> bit) & 1 ? '1' : '0';
            // The mark appears only for a Color register while the machine is not in Color mode.
            const QString name = QString(r.name) + (r.colorOnly && !m.cgbMode ? " (Color)" : "");
            // setItem deletes the item it replaces, so new items on each refresh do not pile up.
            table->setItem(row, 0, new QTableWidgetItem(name));
            table->setItem(row, 1, new QTableWidgetItem(QString::asprintf("$%04X", r.address)));
            table->setItem(row, 2, new QTableWidgetItem(QString::asprintf("$%02X", value)));
            table->setItem(row, 3, new QTableWidgetItem(bits));
            table->setItem(row, 4, new QTableWidgetItem(QString::fromStdString(setBitNames(r, value))));
        }
        QString text;
        for (const std::string& line : machineStateLines(m)) text += QString::fromStdString(line) + "\n";
        // trimmed() drops the line break the loop leaves after the last line.
        state->setText(text.trimmed());
    };
}

}  // namespace velnor

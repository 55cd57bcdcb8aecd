// The debugger window: the disassembly around PC with the symbol file's
// labels, the registers and flags, the stack, and the commands (pause,
// continue, step, step over, run to the cursor, breakpoints, watchpoints).
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/debug/debug_windows.h"
#include "app/shell.h"
#include "debug/disassembler.h"
#include "debug/machine_view.h"
#include "debug/points_text.h"
#include "records/machine.h"

namespace velnor {

namespace {

// Counts instructions; label lines come on top of it.
constexpr int kLines = 32;

// An address a few instructions before PC from which decoding lands on PC
// itself, so the lines above PC are real instructions.
uint16_t disassemblyStart(const Machine& m) {
    // Tries the farthest start first, to show as much as possible above PC. With PC at 0150 the
    // first try is 0144. If decoding steps from 014F to 0152, PC minus a wraps to FFFE, which is
    // more than back, so that try ends and 0145 is next. If none of the twelve lands on PC, the
    // list starts at PC.
    for (int back = 12; back > 0; --back) {
        uint16_t a = static_cast<uint16_t>(m.regPC - back);
        while (a != m.regPC && static_cast<uint16_t>(m.regPC - a) <= back)
            a = static_cast<uint16_t>(a + disassembleAt(m, a).length);
        if (a == m.regPC) return static_cast<uint16_t>(m.regPC - back);
    }
    return m.regPC;
}

QString registersText(const Machine& m) {
    const uint8_t f = flagsByte(m);
    return QString::asprintf(
        "A  %02X   F  %02X   [%c%c%c%c]\nBC %04X  DE %04X\nHL %04X  SP %04X\nPC %04X  bank %d\nIME %d%s",
        m.regA, f, m.flagZ ? 'Z' : '-', m.flagN ? 'N' : '-', m.flagH ? 'H' : '-', m.flagC ? 'C' : '-',
        m.regBC, m.regDE, m.regHL, m.regSP, m.regPC, mappedBank(m, m.regPC), m.ime,
        m.haltState == HaltHalted ? "  halted" : "");
}

QString stackText(const Machine& m) {
    QString text;
    for (int i = 0; i < 8; ++i) {
        // Eight words upward from SP, low byte first: 34 at SP and 12 above it show as 1234. The
        // casts make addresses wrap from FFFF to 0000.
        const uint16_t a = static_cast<uint16_t>(m.regSP + i * 2);
        const uint16_t word = static_cast<uint16_t>(peekByte(m, a) | peekByte(m, static_cast<uint16_t>(a + 1)) << 8);
        text += QString::asprintf("%04X: %04X\n", a, word);
    }
    return text.trimmed();
}

QString pointsText(const Debugger& d) {
    QString text;
    // A negative bank means the breakpoint holds in any bank, so it is listed without one.
    for (const Breakpoint& b : d.breakpoints)
        text += b.bank < 0 ? QString::asprintf("break %04X\n", b.address)
                           : QString::asprintf("break %02X:%04X\n", b.bank, b.address);
    for (const Watchpoint& w : d.watchpoints)
        text += QString::asprintf("watch %04X-%04X %s%s\n", w.first, w.last, w.onRead ? "r" : "",
                                  w.onWrite ? "w" : "");
    return text.isEmpty() ? QString("No breakpoints") : text.trimmed();
}

// Adds the breakpoint, or takes it away when it is there.
void toggleBreakpoint(Debugger& d, const Breakpoint& b) {
    for (auto it = d.breakpoints.begin(); it != d.breakpoints.end(); ++it) {
        // Address and bank must both match: 4000 for any bank and 4000 in bank 3 are two entries
        // and can stand side by side. The return right after erase matters, as the iterator is no
        // longer valid.
        if (it->address == b.address && it->bank == b.bank) {
            d.breakpoints.erase(it);
            return;
        }
    }
    d.breakpoints.push_back(b);
}

}  // namespace

void makeDebuggerWindow(Shell& shell, DebugWindow& w) {
    QWidget* window = makeToolWindow(shell, "velnor - Debugger");
    auto* list = new QListWidget(window);
    list->setFont(QFont("monospace"));
    auto* registers = new QLabel(window);
    auto* stack = new QLabel(window);
    auto* points = new QLabel(window);
    auto* status = new QLabel(window);
    for (QLabel* l : {registers, stack, points}) {
        l->setFont(QFont("monospace"));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    auto* pause = new QPushButton("Pause", window);
    auto* go = new QPushButton("Continue", window);
    auto* step = new QPushButton("Step", window);
    auto* over = new QPushButton("Step Over", window);
    auto* toCursor = new QPushButton("Run to Cursor", window);
    auto* toggle = new QPushButton("Toggle Breakpoint", window);
    auto* pointEntry = new QLineEdit(window);
    pointEntry->setPlaceholderText("break ADDR[:BANK] or watch ADDR[-ADDR][:r|w]");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {pause, go, step, over, toCursor, toggle}) buttons->addWidget(b);
    auto* side = new QVBoxLayout;
    side->addWidget(new QLabel("Registers", window));
    side->addWidget(registers);
    side->addWidget(new QLabel("Stack", window));
    side->addWidget(stack);
    side->addWidget(new QLabel("Breakpoints and watchpoints", window));
    side->addWidget(points, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(list, 2);
    middle->addLayout(side, 1);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(status);
    layout->addLayout(buttons);
    layout->addLayout(middle, 1);
    layout->addWidget(pointEntry);
    window->resize(720, 560);
    w.window = window;

    // Rebuilds everything from the machine at each call. It needs a first machine, which its
    // callers check. The captured widgets are children of the window, and w and the window live
    // until closeDebugTools, so the pointers hold.
    w.refresh = [&shell, list, registers, stack, points, status] {
        DebugTools& t = debugTools(shell);
        const Machine& m = *shell.app.firstMachine;
        status->setText(t.held ? t.status : QString("Running"));
        registers->setText(registersText(m));
        stack->setText(stackText(m));
        points->setText(pointsText(t.debugger));
        list->clear();
        // Starts at most twelve bytes above PC and decodes forward onto it, so the line for PC is
        // within the first thirteen instructions.
        uint16_t a = disassemblyStart(m);
        for (int i = 0; i < kLines; ++i) {
            const int bank = mappedBank(m, a);
            const Disassembly d = disassembleAt(m, a, &t.symbols);
            QString line;
            // Addresses below 4000 are looked up under bank 0, the others under the bank mapped
            // now. The label gets a line of its own without address data, which is how cursor
            // below tells it from an instruction.
            if (const Symbol* s = findSymbol(t.symbols, a < 0x4000 ? 0 : bank, a))
                list->addItem(QString::fromStdString(s->name) + ":");
            // The same rule as in pointsText: a negative bank matches whichever bank is mapped,
            // otherwise the star appears just while that bank is in place.
            const bool isBreak = [&] {
                for (const Breakpoint& b : t.debugger.breakpoints)
                    if (b.address == a && (b.bank < 0 || b.bank == bank)) return true;
                return false;
            }();
            line = QString::asprintf("%s%s %02X:%04X  ", a == m.regPC ? ">" : " ", isBreak ? "*" : " ", bank, a);
            // Three byte columns, with blanks for shorter instructions, keep the text aligned. A
            // two-byte instruction prints two values and one gap.
            for (int k = 0; k < 3; ++k)
                line += k < d.length ? QString::asprintf("%02X ", peekByte(m, static_cast<uint16_t>(a + k))) : "   ";
            line += " " + QString::fromStdString(d.text);
            auto* item = new QListWidgetItem(line, list);
            // Address and bank are stored with the line, so the commands use what was shown when
            // it was drawn, even if another bank has been mapped since.
            item->setData(Qt::UserRole, a);
            item->setData(Qt::UserRole + 1, bank);
            // The list was cleared, so any earlier choice is gone and the cursor goes back to PC
            // after every refresh.
            if (a == m.regPC) list->setCurrentItem(item);
            a = static_cast<uint16_t>(a + d.length);
        }
    };

    // Returns false when nothing is chosen or the line is a label, and then leaves address and
    // bank unset; callers must test the result before using them.
    auto cursor = [list](uint16_t& address, int& bank) {
        QListWidgetItem* item = list->currentItem();
        if (!item || !item->data(Qt::UserRole).isValid()) return false;
        address = static_cast<uint16_t>(item->data(Qt::UserRole).toUInt());
        bank = item->data(Qt::UserRole + 1).toInt();
        return true;
    };
    // The window is given as context in these connections, so they end when it is deleted.
    QObject::connect(pause, &QPushButton::clicked, window, [&shell] { debuggerPause(shell); });
    QObject::connect(go, &QPushButton::clicked, window, [&shell] { debuggerContinue(shell); });
    QObject::connect(step, &QPushButton::clicked, window, [&shell] { debuggerStep(shell, 0); });
    QObject::connect(over, &QPushButton::clicked, window, [&shell] { debuggerStep(shell, 1); });
    QObject::connect(toCursor, &QPushButton::clicked, window, [&shell, cursor] {
        uint16_t address;
        int bank;
        // The bank is dropped here: the run stops by address alone.
        if (cursor(address, bank)) debuggerRunTo(shell, address);
    });
    QObject::connect(toggle, &QPushButton::clicked, window, [&shell, &w, cursor] {
        uint16_t address;
        int bank;
        // For a line at 4A00 in bank 3 the breakpoint becomes {4A00, 3}; for one at 0150 it
        // becomes {0150, -1}.
        if (!cursor(address, bank)) return;
        // Code in the switchable bank breaks only in the bank it was set in.
        toggleBreakpoint(debugTools(shell).debugger, {address, address >= 0x4000 && address < 0x8000 ? bank : -1});
        refreshWindow(shell, w);
    });
    // Text that starts with "watch " makes a watchpoint; anything else is read as a breakpoint,
    // with or without "break " in front. Both prefixes are six characters long, hence mid(6).
    QObject::connect(pointEntry, &QLineEdit::returnPressed, window, [&shell, &w, pointEntry, status] {
        const QString text = pointEntry->text().trimmed();
        Debugger& d = debugTools(shell).debugger;
        std::string error;
        if (text.startsWith("watch ")) {
            Watchpoint wp;
            error = parseWatchpoint(text.mid(6).trimmed().toStdString(), wp);
            if (error.empty()) d.watchpoints.push_back(wp);
            // The machine is given the watches at once, because the first frame after Continue
            // does not go through debuggerAttached.
            if (error.empty() && shell.app.firstMachine) attachWatches(*shell.app.firstMachine, &d);
        } else {
            Breakpoint b;
            error = parseBreakpoint((text.startsWith("break ") ? text.mid(6) : text).trimmed().toStdString(), b);
            // Entering a breakpoint that is already there takes it away, as the button does.
            if (error.empty()) toggleBreakpoint(d, b);
        }
        // The typed text stays in place to be corrected. The message lasts until the next refresh
        // writes the status line again.
        if (!error.empty()) return status->setText(QString::fromStdString(error));
        pointEntry->clear();
        refreshWindow(shell, w);
    });
}

}  // namespace velnor

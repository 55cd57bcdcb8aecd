// The memory viewer: the whole address space as the CPU sees it, 16 bytes a
// row, peeked through the page table (no register computed, no side
// effect); an edited byte is written through the bus as the CPU's write.
#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/debug/debug_windows.h"
#include "app/shell.h"
#include "debug/machine_view.h"
#include "records/io_register.h"
#include "records/machine.h"

namespace velnor {

namespace {

// "ROM1", "VRAM0", "SRAM2", "WRAM1", "OAM", "I/O", "HRAM": what sits at an
// address, with its bank where it has banks.
QString areaName(const Machine& m, uint16_t a) {
    // The tests run upward through the address space, so each needs only an upper bound, and
    // changing their order would change the names. The bank is looked up first but used only in
    // the ranges that print one. IE is matched by itself because a < HRAM does not cover it, yet
    // it belongs with the I/O registers.
    const int bank = mappedBank(m, a);
    if (a < 0x8000) return QString("ROM%1").arg(bank);
    if (a < 0xA000) return QString("VRAM%1").arg(bank);
    if (a < 0xC000) return QString("SRAM%1").arg(bank);
    if (a < 0xD000) return "WRAM0";
    if (a < 0xE000) return QString("WRAM%1").arg(bank);
    if (a < 0xFE00) return "ECHO";
    if (a < 0xFEA0) return "OAM";
    if (a < IO_PAGE) return "----";
    if (a < HRAM || a == IE) return "I/O";
    return "HRAM";
}

// Keeps no copy of memory: cells and row headers are read from the machine when the view asks for
// them. Changes are therefore seen only after everythingChanged() tells the view to ask again.
class MemoryModel : public QAbstractTableModel {
public:
    explicit MemoryModel(Shell& shell, QObject* parent) : QAbstractTableModel(parent), shell_(shell) {}

    // 4096 rows of 16 bytes cover all 65536 addresses. A valid parent gets 0 because the cells of
    // a table have no children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 4096; }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 17; }

    // Display and edit roles return the same text, so an editor opens on the current hex value.
    // Without a loaded ROM the cells stay blank.
    QVariant data(const QModelIndex& index, int role) const override {
        const Machine* m = shell_.app.firstMachine;
        if (!m || !m->romLoaded || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
        const uint16_t row = static_cast<uint16_t>(index.row() * 16);
        if (index.column() == 16) {
            QString text;
            for (int i = 0; i < 16; ++i) {
                const uint8_t b = peekByte(*m, static_cast<uint16_t>(row + i));
                // Only printable ASCII, 0x20 to 0x7E, is shown as itself; other bytes become dots
                // so that the text column keeps 16 characters.
                text += b >= 0x20 && b < 0x7F ? QChar(b) : QChar('.');
            }
            return text;
        }
        return QString::asprintf("%02X", peekByte(*m, static_cast<uint16_t>(row + index.column())));
    }

    // The row label is worked out from the current bank mapping, so it can change while the
    // addresses stay put. Section 0x400 stands for address 0x4000 and reads "ROM", the bank, then
    // ":4000".
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (role != Qt::DisplayRole) return {};
        if (o == Qt::Horizontal) return section == 16 ? QString("Text") : QString::asprintf("%X", section);
        const Machine* m = shell_.app.firstMachine;
        const uint16_t a = static_cast<uint16_t>(section * 16);
        return (m && m->romLoaded ? areaName(*m, a) : QString()) + QString::asprintf(":%04X", a);
    }

    // Columns 0 to 15 are bytes and can be edited; column 16 is text derived from them.
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        return index.column() < 16 ? f | Qt::ItemIsEditable : f;
    }

    // Input is read as hex and must fit a byte: "3e" is accepted, while "1FF" or "xyz" returns
    // false and writes nothing. The whole table is announced as changed after a write, since a
    // write through the bus can affect more than the edited cell, such as the bank that is mapped.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        Machine* m = shell_.app.firstMachine;
        if (role != Qt::EditRole || index.column() >= 16 || !m || !m->romLoaded) return false;
        bool ok = false;
        const unsigned byte = value.toString().trimmed().toUInt(&ok, 16);
        if (!ok || byte > 0xFF) return false;
        pokeByte(*m, static_cast<uint16_t>(index.row() * 16 + index.column()), static_cast<uint8_t>(byte));
        everythingChanged();
        return true;
    }

    // Announces the row headers as well as the cells, because their bank numbers may have changed.
    // It is not a model reset, so the view keeps its current cell, where the next search starts.
    void everythingChanged() {
        emit dataChanged(index(0, 0), index(4095, 16));
        emit headerDataChanged(Qt::Vertical, 0, 4095);
    }

private:
    Shell& shell_;
};

// "3E 05 E0" as bytes; empty when it is not a byte sequence.
std::vector<uint8_t> parseBytes(const QString& text) {
    std::vector<uint8_t> bytes;
    // Bytes must be separated by spaces, and repeated spaces do no harm. "3E05" is a single part
    // with the value 0x3E05, above 0xFF, so it is refused.
    for (const QString& part : text.split(' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const unsigned b = part.toUInt(&ok, 16);
        // One bad part discards the whole sequence, so a search never runs on half of what was
        // typed.
        if (!ok || b > 0xFF) return {};
        bytes.push_back(static_cast<uint8_t>(b));
    }
    return bytes;
}

}  // namespace

// The first address at or after `from` (wrapping) where `bytes` are seen, or -1.
int findBytes(const Machine& m, const std::vector<uint8_t>& bytes, int from) {
    // Without this test an empty sequence would match at the first address tried.
    if (bytes.empty()) return -1;
    for (int i = 0; i < 0x10000; ++i) {
        // The mask lets from be 0x10000, as it is after the last byte, and continues at 0. The
        // comparison below wraps in the same way, so a match may begin at 0xFFFF and go on at
        // 0x0000.
        const int start = (from + i) & 0xFFFF;
        size_t k = 0;
        while (k < bytes.size() && peekByte(m, static_cast<uint16_t>(start + k)) == bytes[k]) ++k;
        if (k == bytes.size()) return start;
    }
    return -1;
}

void makeMemoryWindow(Shell& shell, DebugWindow& w) {
    QWidget* window = makeToolWindow(shell, "velnor - Memory");
    auto* model = new MemoryModel(shell, window);
    auto* view = new QTableView(window);
    view->setModel(model);
    view->setFont(QFont("monospace"));
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->verticalHeader()->setDefaultSectionSize(18);
    auto* go = new QLineEdit(window);
    go->setPlaceholderText("Go to address (hex)");
    auto* search = new QLineEdit(window);
    search->setPlaceholderText("Find bytes, e.g. 3E 05");
    auto* next = new QPushButton("Find Next", window);
    auto* found = new QLabel(window);
    auto* controls = new QHBoxLayout;
    controls->addWidget(go);
    controls->addWidget(search);
    controls->addWidget(next);
    controls->addWidget(found, 1);
    auto* layout = new QVBoxLayout(window);
    layout->addLayout(controls);
    layout->addWidget(view, 1);
    window->resize(720, 560);
    // Splits an address into row and column: 0xC123 goes to row 0xC12, column 3. Making that cell
    // current also sets the point from which the next search goes on.
    auto show = [view, model](int address) {
        const QModelIndex at = model->index(address / 16, address % 16);
        view->scrollTo(at, QAbstractItemView::PositionAtCenter);
        view->setCurrentIndex(at);
    };
    // Accepts "$C000" as well as "C000"; anything that is not hex or lies above 0xFFFF leaves the
    // view where it is.
    QObject::connect(go, &QLineEdit::returnPressed, window, [go, show] {
        bool ok = false;
        const unsigned a = go->text().trimmed().remove('$').toUInt(&ok, 16);
        if (ok && a <= 0xFFFF) show(static_cast<int>(a));
    });
    // Starts one past the current cell, so repeated presses step through the matches, since show()
    // makes each hit current. Because findBytes() wraps, a sole match is found again. With no
    // current cell the search starts at address 0.
    auto find = [&shell, view, search, found, show] {
        const std::vector<uint8_t> bytes = parseBytes(search->text());
        const Machine* m = shell.app.firstMachine;
        if (!m || !m->romLoaded || bytes.empty()) return found->setText("Type bytes in hex");
        const QModelIndex at = view->currentIndex();
        const int from = at.isValid() ? at.row() * 16 + at.column() + 1 : 0;
        const int address = findBytes(*m, bytes, from);
        if (address < 0) return found->setText("Not found");
        found->setText(QString::asprintf("Found at $%04X", address));
        show(address);
    };
    QObject::connect(next, &QPushButton::clicked, window, find);
    QObject::connect(search, &QLineEdit::returnPressed, window, find);
    w.window = window;
    debugTools(shell).memoryModel = model;
    w.refresh = [model] { model->everythingChanged(); };
}

}  // namespace velnor

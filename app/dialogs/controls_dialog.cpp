/*
 * Shows one read-only box per binding and fills the boxes from a timer. The event filter feeds
 * presses and releases to the capture state, a box gaining the focus sets shell.captureIndex, and
 * each tick asks the capture functions whether that binding changed and redraws its box. A box id
 * is a base plus the capture index, which ties focus, capture and display together. One dialog at
 * a time is held in shell.controlsDialog, and its button, its close box and a replacing dialog all
 * go through finish(), which ends the capture once.
 */
#include "app/dialogs/controls_dialog.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <map>

#include "app/shell.h"
#include "input/capture.h"
#include "input/key_names.h"
#include "platform/qt/key_events.h"

namespace velnor {

namespace {

constexpr int kIdOk = 1, kIdClear = 742;
constexpr int kCaptureTimerMs = 100;

struct Row {
    const char* label;
    int editId;
};

// Rows top to bottom. A keyboard binding's box id is 721 + its capture
// index, a joystick button's 791 + its index.
const Row kPlayerRows[] = {
    {"Up:", 729},           {"Down:", 730},          {"Left:", 731},
    {"Right:", 732},        {"A:", 721},             {"B:", 722},
    {"Start:", 723},        {"Select:", 724},        {"Autofire A:", 725},
    {"Autofire B:", 726},   {"Autofire Start:", 727}, {"Autofire Select:", 728},
    {"L:", 733},            {"R:", 734},             {"Speedup:", 735},
};
const Row kSensorRows[] = {{"Up:", 738}, {"Down:", 739}, {"Left:", 736}, {"Right:", 737}};
const Row kJoystickRows[] = {{"A:", 791},          {"B:", 792},          {"Start:", 793},
                             {"Select:", 794},     {"Autofire A:", 795}, {"Autofire B:", 796}};

struct Layout {
    const char* caption;
    const Row* rows;
    int rowCount;
    // An index, not a row number: 0 is box 721, the A row, which stands fifth from the top.
    int firstIndex;  // the binding that has the focus when the dialog opens
    bool joystick;
    bool clear;
};

// The other players use the first 12 rows of the same table, so L, R and Speedup are left out, and
// only they get the Clear button. The sensor dialog starts at index 15, box 736, its Left row.
Layout layoutOf(ControlsDialogKind kind) {
    switch (kind) {
    case ControlsDialogKind::PlayerOne: return {"velnor - Controls:", kPlayerRows, 15, 0, false, false};
    case ControlsDialogKind::OtherPlayer: return {"velnor - Controls:", kPlayerRows, 12, 0, false, true};
    case ControlsDialogKind::Sensor: return {"velnor - Sensor:", kSensorRows, 4, 15, false, false};
    case ControlsDialogKind::JoystickButtons:
        break;
    }
    // Outside the switch, so that a value matching no case still returns a layout.
    return {"velnor - Controls:", kJoystickRows, 6, 0, true, false};
}

class ControlsDialog : public QDialog {
public:
    ControlsDialog(Shell& shell, ControlsDialogKind kind)
        : QDialog(shell.mainWindow), shell_(shell), layout_(layoutOf(kind)) {
        // The dialog is made with new and nobody deletes it by hand: closing it schedules its
        // deletion.
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QString::number(static_cast<int>(kind)));
        setWindowTitle(QString::fromUtf8(layout_.caption));
        setModal(false);
        auto* form = new QFormLayout;
        for (int i = 0; i < layout_.rowCount; ++i) {
            const Row& row = layout_.rows[i];
            auto* edit = new QLineEdit(this);
            edit->setObjectName(QString::number(row.editId));
            edit->setReadOnly(true);
            edit->setMinimumWidth(110);
            // Each box needs the filter itself, since a key event goes to the focused widget
            // first; the dialog gets it too, further down, for keys that reach it directly.
            edit->installEventFilter(this);
            edits_[row.editId] = edit;
            form->addRow(new QLabel(QString::fromUtf8(row.label), this), edit);
            // Comes after the box is stored in edits_, where showBinding() looks for it.
            showBinding(indexOf(row.editId));
        }
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        addButton(buttons, "OK", kIdOk, [this] { finish(); });
        if (layout_.clear) addButton(buttons, "Clear", kIdClear, [this] { clearPlayer(); });
        auto* outer = new QVBoxLayout(this);
        outer->addLayout(form);
        outer->addLayout(buttons);
        installEventFilter(this);
        setFixedSize(sizeHint());

        // Set before the timer starts, because tick() reads it.
        shell_.captureIndex = layout_.firstIndex;
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(kCaptureTimerMs);
    }

    // Covers a dialog destroyed without finish(), as when its parent goes. The comparison matters
    // because deletion comes after closing, when the pointer may already hold a newer dialog.
    ~ControlsDialog() override {
        if (shell_.controlsDialog == this) shell_.controlsDialog = nullptr;
    }

    void focusFirstBinding() {
        if (QLineEdit* edit = edits_[editIdOf(layout_.firstIndex)]) edit->setFocus(Qt::OtherFocusReason);
    }

    void tick() {
        App& app = shell_.app;
        // Read once, so the box redrawn is the one whose binding was just captured.
        const int index = shell_.captureIndex;
        if (layout_.joystick) {
            if (captureJoystickButton(app.settings, app.input, index)) showBinding(index);
        } else if (captureKey(app.settings, app.input, index, shell_.controlsPlayer)) {
            showBinding(index);
        }
    }

    // OK, the close box and Escape all end here; bindings changed while the
    // dialog was open stay changed.
    void finish() {
        // close() below raises a close event, which calls finish() again; this flag makes that
        // second call do nothing. When the close event came first, closing_ is already set and
        // close() is not called again.
        if (finished_) return;
        finished_ = true;
        closeCapture(shell_.app.input);
        setCaptureActive(shell_.app.input, false);
        timer_.stop();
        // Dropped before close(), as the object is on its way to deletion from then on.
        if (shell_.controlsDialog == this) shell_.controlsDialog = nullptr;
        if (!closing_) close();
        takeFocusBack(shell_);
    }

protected:
    bool event(QEvent* e) override {
        // Capture follows the window's activation, so it is switched off while another window has
        // the keyboard.
        if (e->type() == QEvent::WindowActivate) setCaptureActive(shell_.app.input, true);
        if (e->type() == QEvent::WindowDeactivate) setCaptureActive(shell_.app.input, false);
        return QDialog::event(e);
    }

    void closeEvent(QCloseEvent* e) override {
        closing_ = true;
        finish();
        e->accept();
    }

    void reject() override { finish(); }

    // Keys go to the capture keyboard, not to the dialog: every key can be
    // bound, Enter and Escape included, and a box is chosen with the mouse.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) {
            const int id = watched->objectName().toInt();
            // The dialog and its buttons pass through this filter too, with ids such as 1 or 720.
            // They have no box, so focusing OK leaves the last chosen binding as the target.
            if (edits_.count(id)) shell_.captureIndex = indexOf(id);
        }
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(e);
            // A held key repeats as further events; skipping them leaves one press and one release
            // in the capture state.
            if (!key->isAutoRepeat())
                setCaptureKey(shell_.app.input, scanCodeForKeyEvent(*key), e->type() == QEvent::KeyPress);
            // Repeats are swallowed as well, so no key works a button or moves the focus.
            return true;
        }
        return QDialog::eventFilter(watched, e);
    }

private:
    template <typename F>
    void addButton(QHBoxLayout* row, const char* text, int id, F action) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::number(id));
        button->setAutoDefault(false);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
    }

    // Box 729 is key index 8 (729 - 721), and box 794 is joystick index 3 (794 - 791).
    int base() const { return layout_.joystick ? 791 : 721; }
    int indexOf(int editId) const { return editId - base(); }
    int editIdOf(int index) const { return base() + index; }

    void showBinding(int index) {
        auto it = edits_.find(editIdOf(index));
        // An index without a box in this layout is ignored.
        if (it == edits_.end()) return;
        Settings& s = shell_.app.settings;
        if (layout_.joystick) {
            const int* button = joystickButtonBinding(s, index);
            it->second->setText(button ? QString::asprintf("%d", *button) : QString());
        } else {
            const int* key = keyBinding(s, index, shell_.controlsPlayer);
            // A binding that does not exist is shown like key 0, the value clearPlayer() stores.
            it->second->setText(QString::fromUtf8(keyName(key ? *key : 0)));
        }
    }

    void clearPlayer() {
        // Indexes 0 to 11 are boxes 721 to 732, exactly the rows of the one layout that has the
        // Clear button.
        for (int index = 0; index < 12; ++index) {
            if (int* key = keyBinding(shell_.app.settings, index, shell_.controlsPlayer)) *key = 0;
            showBinding(index);
        }
    }

    Shell& shell_;
    Layout layout_;
    // Keyed by box id. The boxes belong to the dialog as their parent, so the map frees nothing.
    std::map<int, QLineEdit*> edits_;
    QTimer timer_;
    bool finished_ = false;
    bool closing_ = false;
};

}  // namespace

void openControlsDialog(Shell& shell, ControlsDialogKind kind) {
    closeControlsDialog(shell);  // one dialog edits the shared capture state at a time
    auto* dialog = new ControlsDialog(shell, kind);
    shell.controlsDialog = dialog;
    dialog->show();
    dialog->activateWindow();
    dialog->focusFirstBinding();
    if (kind == ControlsDialogKind::JoystickButtons) openJoystickCapture(shell.app.input);
    else openKeyCapture(shell.app.input);
}

void closeControlsDialog(Shell& shell) {
    // The cast relies on openControlsDialog() storing nothing but a ControlsDialog here. finish()
    // clears the pointer, so a second call finds null and does nothing.
    if (auto* dialog = static_cast<ControlsDialog*>(shell.controlsDialog)) dialog->finish();
}

void controlsCaptureTick(Shell& shell) {
    if (auto* dialog = static_cast<ControlsDialog*>(shell.controlsDialog)) dialog->tick();
}

}  // namespace velnor

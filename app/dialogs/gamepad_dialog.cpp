#include "app/dialogs/gamepad_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell.h"

namespace velnor {

namespace {

constexpr int kCaptureTimerMs = 30;

// The layout of a Game Boy on a mapped pad: the right and bottom face
// buttons are A and B as on the Game Boy, Back and Start its Select and
// Start, the D-pad its D-pad.
constexpr uint8_t kStandardButtons[kPadButtons] = {
    11, 12, 13, 14,  // up, down, left, right: the D-pad
    1, 0,            // A: the right face button ("b"), B: the bottom one ("a")
    6, 4,            // Start, Select: start, back
};

// Boxes are named after the Game Boy buttons in lower case ("up", "a").
QString boxName(int button) { return QString::fromUtf8(padButtonName(button)).toLower(); }

class GamepadDialog : public QDialog {
public:
    explicit GamepadDialog(Shell& shell) : QDialog(shell.mainWindow), shell_(shell) {
        setAttribute(Qt::WA_DeleteOnClose);
        setObjectName(QStringLiteral("gamepadDialog"));
        setWindowTitle(QStringLiteral("Gamepad"));
        setModal(false);

        auto* form = new QFormLayout;
        player_ = new QComboBox(this);
        player_->setObjectName(QStringLiteral("player"));
        for (int p = 1; p <= kPadPlayers; ++p) player_->addItem(QString::number(p));
        form->addRow(new QLabel(QStringLiteral("Player:"), this), player_);
        padName_ = new QLabel(this);
        padName_->setObjectName(QStringLiteral("padName"));
        form->addRow(new QLabel(QStringLiteral("Pad:"), this), padName_);
        for (int b = 0; b < kPadButtons; ++b) {
            auto* box = new QLineEdit(this);
            box->setObjectName(boxName(b));
            box->setReadOnly(true);
            box->setMinimumWidth(130);
            box->installEventFilter(this);
            boxes_[b] = box;
            form->addRow(new QLabel(QString::fromUtf8(padButtonName(b)) + ":", this), box);
        }
        auto* hint = new QLabel(QStringLiteral("Click a box, then press a button, a stick direction or the D-pad."),
                                this);
        hint->setWordWrap(true);

        auto* buttons = new QHBoxLayout;
        addButton(buttons, "Standard Layout", "standard", [this] { standardLayout(); });
        addButton(buttons, "Clear", "clear", [this] { clearPlayer(); });
        buttons->addStretch();
        close_ = addButton(buttons, "Close", "close", [this] { close(); });

        auto* outer = new QVBoxLayout(this);
        outer->addLayout(form);
        outer->addWidget(hint);
        outer->addLayout(buttons);

        connect(player_, &QComboBox::currentIndexChanged, this, [this] {
            capturing_ = -1;
            showPlayer();
        });
        // What is held as the window opens binds nothing.
        const OpenPad* pad = nullptr;
        PadInput input;
        capturePadInput(shell_.gamepads, capture_, pad, input);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(kCaptureTimerMs);
        showPlayer();
    }

    ~GamepadDialog() override {
        if (shell_.gamepadDialog == this) shell_.gamepadDialog = nullptr;
    }

    // Between looks at the pads, the input pressed goes into the box being
    // edited and the next box takes the one after.
    void tick() {
        const OpenPad* pad = nullptr;
        PadInput input;
        if (!capturePadInput(shell_.gamepads, capture_, pad, input)) {
            showPadName();  // a pad may have come or gone
            return;
        }
        if (capturing_ < 0) return;
        PlayerPad& bound = playerPad();
        if (bound.guid != pad->guid) {
            bound.guid = pad->guid;  // the pad pressed plays for this player from now on
            bound.name = pad->name;
        }
        bound.inputs[capturing_] = input;
        showPlayer();
        const int next = capturing_ + 1;
        if (next < kPadButtons) {
            chooseBox(next);
        } else {
            capturing_ = -1;
            close_->setFocus(Qt::OtherFocusReason);
        }
    }

protected:
    // A box is chosen by a click or by the keyboard's focus.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::FocusIn || e->type() == QEvent::MouseButtonPress)
            for (int b = 0; b < kPadButtons; ++b)
                if (watched == boxes_[b]) capturing_ = b;
        return QDialog::eventFilter(watched, e);
    }

    void closeEvent(QCloseEvent* e) override {
        timer_.stop();
        if (shell_.gamepadDialog == this) shell_.gamepadDialog = nullptr;
        e->accept();
        takeFocusBack(shell_);
    }

private:
    template <typename F>
    QPushButton* addButton(QHBoxLayout* row, const char* text, const char* name, F action) {
        auto* button = new QPushButton(QString::fromUtf8(text), this);
        button->setObjectName(QString::fromUtf8(name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, action);
        row->addWidget(button);
        return button;
    }

    // Also without the focus event, which an inactive window does not get.
    void chooseBox(int button) {
        capturing_ = button;
        boxes_[button]->setFocus(Qt::OtherFocusReason);
    }

    int player() const { return player_->currentIndex(); }
    PlayerPad& playerPad() { return shell_.options.gamepads.players[player()]; }

    void showPadName() {
        const PlayerPad& bound = playerPad();
        QString text;
        if (bound.guid.empty()) text = QStringLiteral("none (press a button on the pad to bind it)");
        else if (const OpenPad* pad = padOfPlayer(shell_.gamepads, player()))
            text = QString::fromStdString(pad->name);
        else text = QString::fromStdString(bound.name) + QStringLiteral(" (not connected)");
        if (padName_->text() != text) padName_->setText(text);
    }

    void showPlayer() {
        showPadName();
        for (int b = 0; b < kPadButtons; ++b)
            boxes_[b]->setText(QString::fromStdString(padInputName(playerPad().inputs[b])));
    }

    // Named buttons need a mapped pad: the player's, or else the first one.
    void standardLayout() {
        PlayerPad& bound = playerPad();
        const OpenPad* pad = padOfPlayer(shell_.gamepads, player());
        if (!pad || !pad->controller) {
            pad = nullptr;
            for (const OpenPad& p : shell_.gamepads.pads)
                if (p.controller && !pad) pad = &p;
        }
        if (!pad) return;
        bound.guid = pad->guid;
        bound.name = pad->name;
        for (int b = 0; b < kPadButtons; ++b) bound.inputs[b] = {PadInputKind::Button, kStandardButtons[b], 0};
        showPlayer();
    }

    void clearPlayer() {
        playerPad() = PlayerPad{};
        showPlayer();
    }

    Shell& shell_;
    QComboBox* player_ = nullptr;
    QLabel* padName_ = nullptr;
    QLineEdit* boxes_[kPadButtons] = {};
    QPushButton* close_ = nullptr;
    QTimer timer_;
    PadCapture capture_;
    int capturing_ = -1;  // the box whose binding the next press sets
};

}  // namespace

void openGamepadDialog(Shell& shell) {
    if (auto* open = static_cast<GamepadDialog*>(shell.gamepadDialog)) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new GamepadDialog(shell);
    shell.gamepadDialog = dialog;
    dialog->show();
    dialog->activateWindow();
}

void closeGamepadDialog(Shell& shell) {
    if (auto* dialog = static_cast<GamepadDialog*>(shell.gamepadDialog)) dialog->close();
}

}  // namespace velnor

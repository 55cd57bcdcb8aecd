// Rewind in the window: while the rewind key is held the game runs
// backwards at its normal speed, one kept state every few frames, in
// silence; released, it plays on from there.
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "app/debug/debug_tools.h"
#include "app/menu_ids.h"
#include "app/shell.h"
#include "platform/qt/key_events.h"
#include "system/machine.h"
#include "system/run_frame.h"
#include "video/frame_output.h"

namespace velnor {

namespace {

bool rewindHeld(const Shell& shell) {
    const InputState& input = shell.app.input;
    const int key = shell.options.rewindKey;
    return shell.options.rewind && input.keyboardFocus && key > 0 && key < 256 && (input.keys[key] & 0x80);
}

constexpr int kRewindSeconds[4] = {10, 30, 60, 120};

// Takes the next key pressed as the rewind key.
class KeyGrab : public QDialog {
public:
    explicit KeyGrab(QWidget* parent) : QDialog(parent) {
        setObjectName(QStringLiteral("rewindKeyDialog"));
        setWindowTitle(QStringLiteral("Rewind Key"));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Press the key to hold for rewind (Esc: keep the key)."), this));
    }
    int code = 0;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) return reject();
        code = scanCodeForKeyEvent(*e);
        if (code > 0) accept();
    }
};

// Frame mixing turns the machines' ring of pictures at every picture
// shown; shown from a restored state, the ring stays as the state has it.
void presentRestoredFrame(App& app) {
    Machine* machines[2] = {app.firstMachine, app.secondMachine};
    uint8_t* rings[2][4] = {};
    for (int i = 0; i < 2; ++i)
        if (machines[i]) std::copy(std::begin(machines[i]->frameBufferRing), std::end(machines[i]->frameBufferRing), rings[i]);
    presentFrame(app);
    for (int i = 0; i < 2; ++i)
        if (machines[i]) std::copy(std::begin(rings[i]), std::end(rings[i]), machines[i]->frameBufferRing);
}

}  // namespace

void runOrRewindFrame(Shell& shell) {
    App& app = shell.app;
    if (rewindHeld(shell)) {
        if (!shell.rewinding) {
            shell.rewinding = true;
            shell.rewindWait = 0;
            mute(shell);  // the sound of a game running backwards is silence
        }
        // Each kept state stands for `interval` frames of play: one state
        // every `interval` frame periods is the normal speed backwards.
        if (shell.rewindWait-- > 0) return;
        shell.rewindWait = shell.rewind.interval - 1;
        // The state's own picture, shown without running a frame: a frame
        // run here would leave the game one frame past the state the ring
        // counts it at, and play after the key would go on from there.
        if (rewindBack(shell.rewind, app)) presentRestoredFrame(app);
        else showScreenMessage(app, "Rewind: no earlier state", 30, app.firstMachine);
        return;
    }
    if (shell.rewinding) {
        shell.rewinding = false;
        if (!app.paused) unmute(shell);
    }
    runShellFrame(shell);
    if (shell.options.rewind) rewindRecord(shell.rewind, app);
}

void applyRewindOptions(Shell& shell) {
    checkItem(shell, MenuRewind, shell.options.rewind);
    for (int i = 0; i < 4; ++i)
        if (kRewindSeconds[i] == shell.options.rewindSeconds) checkRadio(shell, MenuRewindSecondsFirst + i);
    setRewindSeconds(shell.rewind, shell.options.rewindSeconds);
    if (!shell.options.rewind) clearRewind(shell.rewind);
}

bool rewindCommand(Shell& shell, int id) {
    if (id == MenuRewind) {
        shell.options.rewind = !shell.options.rewind;
    } else if (id >= MenuRewindSecondsFirst && id <= MenuRewindSecondsFirst + 3) {
        shell.options.rewindSeconds = kRewindSeconds[id - MenuRewindSecondsFirst];
    } else if (id == MenuRewindKey) {
        KeyGrab grab(shell.mainWindow);
        if (grab.exec() == QDialog::Accepted) shell.options.rewindKey = grab.code;
        takeFocusBack(shell);
        return true;
    } else {
        return false;
    }
    applyRewindOptions(shell);
    return true;
}

}  // namespace velnor

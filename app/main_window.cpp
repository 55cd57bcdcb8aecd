// The main window: picture area, titles, sizing, activation, keys, dropped
// files and the close that writes everything back.
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>


#include "app/shell.h"
#include "cart/battery.h"
#include "cart/rom_loader.h"
#include "app/config_file.h"
#include "core/machine.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/qt/display.h"
#include "platform/qt/key_events.h"
#include "video/frame_output.h"

namespace velnor {

namespace {

class MainWindow : public QMainWindow {
public:
    explicit MainWindow(Shell& shell) : shell_(shell) {}

protected:
    bool event(QEvent* e) override {
        if (!shell_.destroyed) {
            if (e->type() == QEvent::WindowActivate) windowActivationChanged(shell_, true);
            if (e->type() == QEvent::WindowDeactivate) windowActivationChanged(shell_, false);
        }
        return QMainWindow::event(e);
    }

    void changeEvent(QEvent* e) override {
        // Activation while minimized counts as losing it.
        if (e->type() == QEvent::WindowStateChange && isMinimized() && !shell_.destroyed)
            windowActivationChanged(shell_, false);
        QMainWindow::changeEvent(e);
    }

    void keyPressEvent(QKeyEvent* e) override {
        if (shell_.destroyed) return;
        if (e->key() == Qt::Key_Escape && shell_.escapeClosedMenu) {
            if (e->isAutoRepeat()) return;  // still the press that closed a menu
            shell_.escapeClosedMenu = false;
        }
        setKey(shell_.app.input, scanCodeForKeyEvent(*e), true);
        handleKeyDown(shell_, virtualKeyForKeyEvent(*e));  // auto-repeat included
    }

    void keyReleaseEvent(QKeyEvent* e) override {
        if (shell_.destroyed || e->isAutoRepeat()) return;
        if (e->key() == Qt::Key_Escape) shell_.escapeClosedMenu = false;
        setKey(shell_.app.input, scanCodeForKeyEvent(*e), false);
        handleKeyUp(shell_, virtualKeyForKeyEvent(*e));
    }

    void dragEnterEvent(QDragEnterEvent* e) override {
        if (e->mimeData()->hasUrls()) e->acceptProposedAction();
    }

    void dropEvent(QDropEvent* e) override {
        const QList<QUrl> urls = e->mimeData()->urls();
        if (urls.isEmpty() || shell_.destroyed) return;
        e->acceptProposedAction();
        handleDroppedFile(shell_, urls.first().toLocalFile().toStdString());
        activateWindow();
    }

    void closeEvent(QCloseEvent* e) override {
        windowDestroyed(shell_);
        e->accept();
    }

    void resizeEvent(QResizeEvent* e) override {
        QMainWindow::resizeEvent(e);
        if (!shell_.destroyed) recomputeScreenRect(shell_);
    }

    void moveEvent(QMoveEvent* e) override {
        QMainWindow::moveEvent(e);
        if (!shell_.destroyed) recomputeScreenRect(shell_);
    }

private:
    Shell& shell_;
};

std::string romName(const Machine* m) { return m ? utf16ToUtf8(m->romFileName) : std::string(); }

void applyTitle(Shell& shell, const std::string& title) {
    if (shell.mainWindow) shell.mainWindow->setWindowTitle(QString::fromStdString(title));
}

QSize pictureSize(Shell& shell) {
    QMainWindow* w = shell.mainWindow;
    w->layout()->invalidate();
    w->layout()->activate();
    return shell.pictureArea->size();
}

}  // namespace

void createMainWindow(Shell& shell) {
    auto* window = new MainWindow(shell);
    shell.mainWindow = window;
    window->setWindowTitle(QStringLiteral("velnor"));
    window->setFocusPolicy(Qt::StrongFocus);
    shell.pictureArea = new DisplayWidget(window);
    shell.pictureArea->setFocusPolicy(Qt::NoFocus);
    shell.pictureArea->setMinimumSize(1, 1);
    window->setCentralWidget(shell.pictureArea);
    buildMenuBar(shell);
    window->setGeometry(150, 150, 320, 288);
}

void resizeForScreen(Shell& shell, int width, int height) {
    QMainWindow* w = shell.mainWindow;
    if (!w || !shell.pictureArea) return;
    const int scale = shell.app.settings.videoSize;
    const QSize want(width * scale, height * scale);
    // The menu bar's height depends on the width; a second pass makes up
    // for a bar that changed when the window did.
    QSize got = pictureSize(shell);
    QSize outer = w->size() + (want - got);
    w->resize(outer);
    got = pictureSize(shell);
    if (got != want) {
        w->resize(w->size() + (want - got));
        pictureSize(shell);
    }
    recomputeScreenRect(shell);
}

void recomputeScreenRect(Shell& shell) {
    if (!shell.pictureArea) return;
    App& app = shell.app;
    // The display layer draws in the picture widget's own coordinates.
    const DisplayRect r =
        gamePictureRect(app, {0, 0, shell.pictureArea->width(), shell.pictureArea->height()});
    app.screen.screenRect = r;
    if (borderMode(shell)) {
        presentBorder(shell.app);
        if (app.sgb.sgbMaskMode == SgbMaskFreeze) presentFrame(shell.app);
    }
    Machine* first = app.firstMachine;
    if (!first || !first->romLoaded || app.paused) presentFrame(shell.app);
}

void setBareTitle(Shell& shell) { applyTitle(shell, "velnor"); }

void setTitle(Shell& shell) {
    App& app = shell.app;
    std::string title = "velnor - " + romName(app.firstMachine);
    if (app.secondMachineActive) title += " --- " + romName(app.secondMachine);
    applyTitle(shell, title);
}

void setFrameskipTitle(Shell& shell) {
    App& app = shell.app;
    std::string title = "velnor - " + romName(app.firstMachine);
    if (app.secondMachineActive) title += " --- " + romName(app.secondMachine);
    title += ", frameskip: " + std::to_string(app.settings.frameSkip);
    applyTitle(shell, title);
}

void windowActivationChanged(Shell& shell, bool active) {
    App& app = shell.app;
    Machine* first = app.firstMachine;
    if (!first) return;
    if (first->romLoaded && borderMode(shell)) presentBorder(shell.app);
    if (!first->romLoaded || app.paused) presentFrame(shell.app);
    shell.ctrlHeld = false;
    setKeyboardFocus(app.input, active);
    if (active) {
        if (!shell.userPaused) {
            app.paused = 0;
            if (first->romLoaded) unmute(shell);
        }
    } else {
        app.paused = 1;
        app.speedupActive = 0;
        mute(shell);
    }
}

void takeFocusBack(Shell& shell) {
    QMainWindow* w = shell.mainWindow;
    if (!w || shell.destroyed) return;
    w->raise();
    w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

void handleDroppedFile(Shell& shell, const std::string& dropped) {
    Machine& first = *shell.app.firstMachine;
    bool wasLoaded = first.romLoaded;
    saveBatteryOf(shell, &first);
    // The whole name: cutting a long path short would only make it fail.
    const std::string& name = dropped;
    // A plain substring test, as the file list of the shell gives it: a
    // ".gbc" name passes through ".gb".
    bool known = false;
    for (const char* ext : {".zip", ".ZIP", ".sgb", ".SGB", ".GB", ".gb"})
        if (name.find(ext) != std::string::npos) known = true;
    if (!known) {
        showMessage(shell.app, MsgNotAGbRom);
        first.romLoaded = 0;
    } else {
        shell.lastRomPath = name;
        loadRom(first, name);
    }
    afterLoad(shell, wasLoaded);
}

void windowDestroyed(Shell& shell) {
    if (shell.destroyed) return;
    App& app = shell.app;
    if (app.firstMachine && app.firstMachine->romLoaded && !writeBatterySave(*app.firstMachine))
        showMessage(app, MsgWritingSaveFailed);
    if (app.secondMachine && app.secondMachine->romLoaded && !writeBatterySave(*app.secondMachine))
        showMessage(app, MsgWritingSaveFailed);
    saveConfiguration(app);
    shutdownApplication(shell);
    shell.quit = true;
    shell.exitCode = 0;
}

}  // namespace velnor

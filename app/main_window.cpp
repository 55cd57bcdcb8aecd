// The main window: picture area, titles, sizing, activation, keys, dropped
// files and the close that writes everything back.
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "input/key_names.h"
#include "app/menu_ids.h"
#include "app/shell.h"
#include "cart/battery.h"
#include "cart/rom_loader.h"
#include "app/config_file.h"
#include "records/machine.h"
#include "common/messages.h"
#include "common/text.h"
#include "platform/qt/display.h"
#include "platform/qt/key_events.h"
#include "video/frame_output.h"
#include "system/run_frame.h"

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

    // Tab belongs to the game window (the fast-forward toggle), not to a
    // focus chain of child widgets.
    bool focusNextPrevChild(bool) override { return false; }

    void keyPressEvent(QKeyEvent* e) override {
        if (shell_.destroyed) return;
        if (e->key() == Qt::Key_Escape && shell_.escapeClosedMenu) {
            if (e->isAutoRepeat()) return;  // still the press that closed a menu
            shell_.escapeClosedMenu = false;
        }
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (enter && (e->modifiers() & Qt::AltModifier)) {
            // Alt+Enter is the window's, not the game's Start.
            if (!e->isAutoRepeat()) toggleFullscreen(shell_);
            return;
        }
        setKey(shell_.app.input, scanCodeForKeyEvent(*e), true);
        shell_.keyRepeating = e->isAutoRepeat();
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
    shell.layoutWidth = width;
    shell.layoutHeight = height;
    if (shell.fullscreen) return recomputeScreenRect(shell);  // the screen's size stays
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
    // The display layer draws in the picture widget's own coordinates; a
    // window sized by hand or the full screen shows the picture at its own
    // aspect ratio with black bars.
    auto* widget = static_cast<DisplayWidget*>(shell.pictureArea);
    DisplayRect r = fitPicture(widget->width(), widget->height(), shell.layoutWidth,
                               shell.layoutHeight, shell.options.integerScaling);
    const DisplayRect& old = widget->pictureRect;
    if (old.left != r.left || old.top != r.top || old.right != r.right || old.bottom != r.bottom) {
        widget->pictureRect = r;
        if (!widget->picture.isNull()) widget->picture.fill(Qt::black);
        widget->update();
    }
    app.screen.screenRect = gamePictureRect(app, r);
    if (borderMode(shell)) {
        presentBorder(shell.app);
        if (app.sgb.sgbMaskMode == SgbMaskFreeze) presentFrame(shell.app);
    }
    Machine* first = app.firstMachine;
    if (!first || !first->romLoaded || app.paused) presentFrame(shell.app);
}

DisplayRect fitPicture(int areaWidth, int areaHeight, int width, int height, bool integerScaling) {
    if (width <= 0 || height <= 0 || areaWidth <= 0 || areaHeight <= 0)
        return {0, 0, std::max(areaWidth, 0), std::max(areaHeight, 0)};
    double scale = std::min(static_cast<double>(areaWidth) / width, static_cast<double>(areaHeight) / height);
    if (integerScaling && scale >= 1) scale = std::floor(scale);
    const int w = std::min(areaWidth, static_cast<int>(std::lround(width * scale)));
    const int h = std::min(areaHeight, static_cast<int>(std::lround(height * scale)));
    const int left = (areaWidth - w) / 2, top = (areaHeight - h) / 2;
    return {left, top, left + w, top + h};
}

void toggleFullscreen(Shell& shell) {
    QMainWindow* w = shell.mainWindow;
    if (!w || shell.destroyed) return;
    shell.fullscreen = !shell.fullscreen;
    checkItem(shell, MenuFullscreen, shell.fullscreen);
    w->menuBar()->setVisible(!shell.fullscreen);
    if (shell.fullscreen) {
        shell.windowedPosition = w->pos();
        w->showFullScreen();
        // Without a window manager nobody honours the request: cover the
        // screen by hand.
        if (QScreen* screen = w->screen(); screen && w->geometry() != screen->geometry())
            w->setGeometry(screen->geometry());
    } else {
        w->showNormal();
        w->move(shell.windowedPosition);
        resizeForScreen(shell, shell.layoutWidth, shell.layoutHeight);
    }
    recomputeScreenRect(shell);
}

void toggleIntegerScaling(Shell& shell) {
    shell.options.integerScaling = !shell.options.integerScaling;
    checkItem(shell, MenuIntegerScaling, shell.options.integerScaling);
    recomputeScreenRect(shell);
}

void refreshPauseSign(Shell& shell) {
    if (!shell.pictureArea || shell.destroyed) return;
    const Machine* first = shell.app.firstMachine;
    auto* picture = static_cast<DisplayWidget*>(shell.pictureArea);
    const bool loaded = first && first->romLoaded;
    picture->setPauseSign(loaded && shell.app.paused);
    // An empty window says how to fill it.
    picture->setHint(loaded ? QString() : QStringLiteral("Drop a ROM here, or File > Load ROM"));
}

std::string optionsPath(const Shell& shell) {
    const Settings& s = shell.app.settings;
    return (s.configDirectory.empty() ? s.programDirectory : s.configDirectory) + "/" + kOptionsFileName;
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

// Another window of this program (a dialog) has the focus: that pauses
// whatever "Pause When Inactive" says.
static bool dialogActive(const Shell& shell) {
    const QWidget* active = QApplication::activeWindow();
    return active && active != shell.mainWindow;
}

static void pauseForInactive(Shell& shell) {
    shell.app.paused = 1;
    shell.app.speedupActive = 0;
    mute(shell);
    refreshPauseSign(shell);
}

void windowActivationChanged(Shell& shell, bool active) {
    App& app = shell.app;
    Machine* first = app.firstMachine;
    if (!first) return;
    if (first->romLoaded && borderMode(shell)) presentBorder(shell.app);
    if (!first->romLoaded || app.paused) presentFrame(shell.app);
    shell.ctrlHeld = false;
    shell.shiftHeld = false;
    setKeyboardFocus(app.input, active);
    if (active) {
        if (!shell.userPaused) {
            app.paused = 0;
            if (first->romLoaded) unmute(shell);
        }
    } else if (shell.options.pauseWhenInactive || dialogActive(shell)) {
        pauseForInactive(shell);
    } else {
        // The window that takes the focus may be told after this one loses
        // it: look again once the activation has settled.
        QTimer::singleShot(0, shell.mainWindow, [&shell] {
            if (!shell.destroyed && !shell.mainWindow->isActiveWindow() && dialogActive(shell))
                pauseForInactive(shell);
        });
    }
    refreshPauseSign(shell);
}

void takeFocusBack(Shell& shell) {
    QMainWindow* w = shell.mainWindow;
    if (!w || shell.destroyed) return;
    w->raise();
    w->activateWindow();
    w->setFocus(Qt::OtherFocusReason);
}

void handleDroppedFile(Shell& shell, const std::string& dropped) {
    if (netLinkBlocks(shell, MenuLoadRom)) return;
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
    endNetLink(shell);
    App& app = shell.app;
    bool written = true;
    for (Machine* m : {app.firstMachine, app.secondMachine}) {
        if (m && m->romLoaded && !writeBatterySave(*m)) {
            showMessage(app, MsgWritingSaveFailed);
            written = false;
        }
    }
    finishSettingsWrite(shell);
    written = saveConfiguration(app) && written;
    if (!saveOptionsFile(shell.options, optionsPath(shell))) {
        std::fprintf(stderr, "velnor: %s could not be written\n", optionsPath(shell).c_str());
        written = false;
    }
    shutdownApplication(shell);
    shell.quit = true;
    // A close by a signal or the session's end has shown its failures on
    // standard error only; the exit status tells them too.
    shell.exitCode = shell.closeRequested && !written ? 1 : 0;
}

}  // namespace velnor

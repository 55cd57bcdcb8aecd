// The ends that do not come through the window: SIGINT, SIGTERM and SIGHUP
// (Ctrl+C in the terminal, kill, logging out), and the desktop session
// ending. Each takes the window's close path, which writes the battery
// files of both machines and velnor.cfg, between two passes of the loop.
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "app/shell.h"
#include "cart/battery.h"
#include "app/config_file.h"
#include "records/machine.h"
#include "common/messages.h"
#include "platform/message_sink.h"

namespace velnor {

namespace {

// The handler may only write to a pipe; the loop reads it.
int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalsSeen = 0;

void onStopSignal(int sig) {
    // A second signal while the close path runs ends the program at once.
    if (signalsSeen != 0) _exit(128 + sig);
    signalsSeen = 1;
    const char byte = static_cast<char>(sig);
    (void)!::write(signalPipe[1], &byte, 1);
}

// Modal dialogs and message boxes run loops of their own; they are closed
// so that the close runs where no command is half done.
void closeModalWindows() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isModal()) dialog->reject();
    }
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
}

}  // namespace

void installStopSignals() {
    if (signalPipe[0] >= 0) return;
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

void watchStopSignals(Shell& shell) {
    if (signalPipe[0] < 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, shell.mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, [&shell] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        requestClose(shell);
    });
}

// Nobody is there to close a message box of a close the user did not
// start: what fails from here on (a battery file or velnor.cfg that cannot
// be written) goes to standard error, and the program still ends.
void messagesToStandardError(Shell& shell) { shell.app.host.messages = stderrMessageSink(); }

void requestClose(Shell& shell) {
    shell.closeRequested = true;
    messagesToStandardError(shell);
    closeModalWindows();
}

void saveBeforeSessionEnds(Shell& shell) {
    if (shell.destroyed) return;
    App& app = shell.app;
    for (Machine* m : {app.firstMachine, app.secondMachine})
        if (m && m->romLoaded && !writeBatterySave(*m)) showMessage(app, MsgWritingSaveFailed);
    finishSettingsWrite(shell);
    saveConfiguration(app);
}

void watchSessionEnd(Shell& shell) {
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!gui) return;
    // The session may end the process soon after this returns: everything
    // is written now, and the loop then closes as the window would.
    QObject::connect(gui, &QGuiApplication::commitDataRequest, shell.mainWindow,
                     [&shell](QSessionManager&) { sessionEnding(shell); });
}

void sessionEnding(Shell& shell) {
    messagesToStandardError(shell);
    saveBeforeSessionEnds(shell);
    requestClose(shell);
}

}  // namespace velnor

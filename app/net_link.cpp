// File > Link over Network: one side hosts, the other joins, and both run
// both machines in lock-step, exchanging only the players' buttons. The
// connection is a QTcpSocket with Nagle's delay off, served by the main
// loop's event processing; the session itself is netlink's.
#include <QCoreApplication>
#include <QHostAddress>
#include <QMainWindow>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <random>

#include "app/dialogs/net_link_dialog.h"
#include "app/menu_ids.h"
#include "app/shell.h"
#include "input/joypad.h"
#include "netlink/machines.h"
#include "netlink/session.h"
#include "platform/qt/display.h"
#include "system/app.h"
#include "system/machine.h"
#include "system/run_frame.h"
#include "video/frame_output.h"

namespace velnor {

// Made by newSession and then held in shell.netLink until dropSession frees it. Signal handlers
// outlive their moment, so each one checks shell.netLink before it touches the record.
struct DesktopLink {
    netlink::Link link;
    QTcpServer* server = nullptr;
    QTcpSocket* socket = nullptr;
    Machine* lines = nullptr;  // the local player's joypad lines are read into it
    // Set by startMachines once both machines exist. It separates a link still being agreed on
    // from one that plays, and netLinkRunning reports it.
    bool machinesReady = false;
    // True while the next frame is late, so that muting and the overlay happen once per wait and
    // not on each call.
    bool waiting = false;
    int noticesSeen = 0;
    // Stays 0 on the joining side, which has no server.
    int listenPort = 0;
    ~DesktopLink() {
        // After closeSocket the pointer is already null and the socket deletes itself later, so
        // nothing is freed twice.
        delete socket;
        delete server;
        delete lines;
    }
};

namespace {

constexpr int kDefaultPort = 5077;
constexpr int kNoticeFrames = 180;
const char* const kWaitingText = "Waiting for the other player...";

// The steady clock doesn't jump when the wall clock is set; its value only means something
// compared with another reading on the same machine.
int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void setOverlay(Shell& shell, const std::string& text) {
    if (shell.pictureArea && !shell.destroyed)
        static_cast<DisplayWidget*>(shell.pictureArea)->setOverlayText(QString::fromStdString(text));
}

void flush(DesktopLink& d) {
    // Without a socket the bytes stay queued in link.out.
    if (!d.socket || d.link.out.empty()) return;
    d.socket->write(reinterpret_cast<const char*>(d.link.out.data()),
                    static_cast<qint64>(d.link.out.size()));
    // write() has copied the bytes into the socket's own buffer, so the queue can be emptied at
    // once.
    d.link.out.clear();
    // Hands the bytes to the system now instead of at the next turn of the event loop; a frame on
    // the other side may be waiting for them.
    d.socket->flush();
}

// The latest notice of the session, over the picture for a few seconds.
void showNotice(Shell& shell, DesktopLink& d) {
    // Counts are compared, not texts, so the same notice given twice shows twice. If several
    // arrived since the last call, only the latest is seen.
    if (d.link.noticeCount == d.noticesSeen) return;
    d.noticesSeen = d.link.noticeCount;
    std::fprintf(stderr, "velnor: %s\n", d.link.notice.c_str());
    if (shell.app.firstMachine) showScreenMessage(shell.app, d.link.notice, kNoticeFrames, shell.app.firstMachine);
}

void closeSocket(DesktopLink& d) {
    if (!d.socket) return;
    flush(d);
    // Off the record first: the close of this side's own making is no loss.
    QTcpSocket* socket = d.socket;
    // disconnectFromHost can emit disconnected before it returns. With the field null, the lost
    // handler in attachSocket sees a socket that isn't the session's and does nothing.
    d.socket = nullptr;
    socket->disconnectFromHost();
    // Not a plain delete: this can run inside the socket's own readyRead handler, by way of
    // afterReceive.
    socket->deleteLater();
}

// Done with the session: the link record goes, the own game stays.
void dropSession(Shell& shell) {
    DesktopLink* d = shell.netLink;
    if (!d) return;
    closeSocket(*d);
    if (d->server) d->server->close();
    setOverlay(shell, "");
    // The sound may be off because of a late frame, but an open menu or a pause still wants
    // silence, so it returns only when neither holds.
    if (shell.muted && shell.openMenus == 0 && !shell.app.paused) unmute(shell);
    shell.app.input.linesHeld = false;
    // The cartridge clocks go back to the wall clock.
    setCartridgeClock(shell.app, ClockHost, 0);
    // Cleared before the delete, so shell.netLink never points at a freed record. Callers must not
    // use their own DesktopLink reference after this call.
    shell.netLink = nullptr;
    delete d;
}

// The other side is gone or out of step: this side's machine goes on alone.
void playOnAlone(Shell& shell) {
    // Needs a session. The notice and goAlone read the record, so they come before dropSession,
    // which frees it.
    DesktopLink& d = *shell.netLink;
    showNotice(shell, d);
    netlink::goAlone(shell.app, d.link);
    // Back from the double width set by startMachines to one 160 by 144 screen.
    resizeForScreen(shell, 160, 144);
    setTitle(shell);
    dropSession(shell);
}

// Both sides agreed: both machines are set up the same way here.
void startMachines(Shell& shell, DesktopLink& d) {
    App& app = shell.app;
    const std::string own = shell.lastRomPath;
    saveBatteryOf(shell, app.firstMachine);  // this side's game moves to its link place
    const bool host = d.link.role == netlink::Role::Host;
    // The host's game goes first on both sides: the host passes its own path and then the peer's,
    // the joiner the peer's and then its own. With the order swapped on one side the two programs
    // would not run the same pair.
    if (!netlink::prepareMachines(app, d.link, host ? own : d.link.peerRomPath,
                                  host ? d.link.peerRomPath : own)) {
        // leave comes before flush so that anything it queues still goes out; dropSession then
        // frees d, hence the return.
        netlink::leave(d.link);
        flush(d);
        dropSession(shell);
        return;
    }
    d.machinesReady = true;
    // From here the joypad lines are held for the link; localButtons lifts the hold only for its
    // own poll.
    app.input.linesHeld = true;
    app.emulationRunning = 1;
    app.paused = 0;
    // Two screens of 160 side by side make 320.
    resizeForScreen(shell, 320, 144);
    setTitle(shell);
    startPacing(shell);
}

// Runs after received bytes and after a lost connection. It sends replies first, then acts on the
// phase the session has reached.
void afterReceive(Shell& shell) {
    DesktopLink* d = shell.netLink;
    if (!d) return;
    flush(*d);
    showNotice(shell, *d);
    const netlink::Phase phase = d->link.phase;
    if (phase == netlink::Phase::Running && !d->machinesReady) startMachines(shell, *d);
    // startMachines drops the session when the machines can't be prepared, and d is then gone.
    if (!shell.netLink) return;
    if (phase == netlink::Phase::Refused) {
        // Copied because dropSession frees the record that holds the text.
        const std::string why = d->link.error;
        dropSession(shell);
        showMessage(shell.app, why);
        return;
    }
    if (d->link.closeNow) closeSocket(*d);
}

void attachSocket(Shell& shell, DesktopLink& d, QTcpSocket* socket) {
    d.socket = socket;
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    QObject::connect(socket, &QTcpSocket::readyRead, [&shell, socket] {
        DesktopLink* link = shell.netLink;
        if (!link || link->socket != socket) return;
        // TCP keeps no message borders: these bytes may be part of a message or several, and they
        // are passed on just as they came.
        const QByteArray bytes = socket->readAll();
        netlink::receive(link->link, reinterpret_cast<const uint8_t*>(bytes.constData()),
                         static_cast<size_t>(bytes.size()), nowUs());
        afterReceive(shell);
    });
    // Serves both signals below, and one failure can raise both. The first call clears
    // link->socket, so the second finds no match and returns.
    auto lost = [&shell, socket] {
        DesktopLink* link = shell.netLink;
        if (!link || link->socket != socket) return;
        link->socket = nullptr;
        socket->deleteLater();
        netlink::connectionLost(link->link);
        afterReceive(shell);
    };
    QObject::connect(socket, &QTcpSocket::disconnected, lost);
    QObject::connect(socket, &QTcpSocket::errorOccurred, lost);
}

std::string suggestedCode() {
    static const char kLetters[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::random_device seed;
    std::string code;
    // sizeof counts the closing zero, so the remainder is taken by 32, the number of letters
    // listed. The set leaves out l, o, 0 and 1, which are easily misread.
    for (int i = 0; i < 6; ++i) code += kLetters[seed() % (sizeof kLetters - 1)];
    return code;
}

// A new session record (an earlier one ends) with this side's game: the
// first machine's ROM and battery data as now. Null, with the message
// shown, without a game.
DesktopLink* newSession(Shell& shell, netlink::Game& own) {
    if (shell.netLink) dropSession(shell);
    App& app = shell.app;
    Machine* first = app.firstMachine;
    if (!first || !first->romLoaded || !netlink::describeGame(*first, shell.lastRomPath, own)) {
        showMessage(shell.app, "Link: load your own game first (File > Load ROM...)");
        return nullptr;
    }
    // Not yet in shell.netLink: the caller owns the record until it stores it there, and must
    // delete it if it gives up before that.
    auto* d = new DesktopLink;
    d->link.programVersion = VELNOR_VERSION;
    const std::string beside = std::filesystem::path(shell.lastRomPath).parent_path().string();
    // A bare file name has no parent path, so "game.gb" gives an empty string and the current
    // folder "." is searched instead.
    d->link.romFolders = {beside.empty() ? "." : beside, app.settings.romDirectory};
    // A spare machine that only receives key states. The linked machines get their buttons from
    // holdFrameButtons, not straight from the keyboard.
    d->lines = new Machine();
    constructMachine(*d->lines, &app);
    return d;
}

uint8_t localButtons(void* context, uint32_t) {
    Shell& shell = *static_cast<Shell*>(context);
    App& app = shell.app;
    app.input.linesHeld = false;
    pollJoypad(app, *shell.netLink->lines, 0);  // this side's player 1 keys and joystick
    app.input.linesHeld = true;
    const Machine& m = *shell.netLink->lines;
    // In the order of the wire's bits; a line reads 0 while pressed.
    const int32_t lines[8] = {m.buttonA,  m.buttonB,    m.buttonStart, m.buttonSelect,
                              m.buttonUp, m.buttonDown, m.buttonLeft,  m.buttonRight};
    uint8_t buttons = 0;
    // Bit i stands for lines[i]: with A and Start down, entries 0 and 2 read 0 and the result is 1
    // + 4 = 5.
    for (int i = 0; i < 8; ++i)
        if (lines[i] == 0) buttons |= static_cast<uint8_t>(1 << i);
    return buttons;
}

}  // namespace

// True means the port is open, not that a player has come; the session starts later, in the
// newConnection handler.
bool hostNetLink(Shell& shell, int port, const std::string& code) {
    netlink::Game own;
    DesktopLink* d = newSession(shell, own);
    if (!d) return false;
    d->server = new QTcpServer;
    if (!d->server->listen(QHostAddress::Any, static_cast<quint16>(port))) {
        showMessage(shell.app, "Link: cannot host on port " + std::to_string(port) + " (" +
                                   d->server->errorString().toStdString() + ")");
        delete d;
        return false;
    }
    // Asked of the server because port 0 lets the system choose one.
    d->listenPort = d->server->serverPort();
    shell.netLink = d;
    netlink::MachineSettings settings = netlink::machineSettings(shell.app);
    const int64_t clockStart = hostNow(shell.app);
    // The game, settings, clock and code are captured by value, so the joiner gets them as they
    // were when hosting began.
    QObject::connect(d->server, &QTcpServer::newConnection, [&shell, d, own, settings, clockStart, code] {
        // d is compared before it is used, since the session may have been dropped meanwhile.
        if (shell.netLink != d || d->socket) return;
        QTcpSocket* socket = d->server->nextPendingConnection();
        // Only one player: nobody else gets in from here on.
        d->server->close();
        if (!socket) return;
        attachSocket(shell, *d, socket);
        netlink::startHost(d->link, own, settings, clockStart, code);
        flush(*d);
    });
    std::string text = "Link: hosting on port " + std::to_string(d->listenPort);
    if (!code.empty()) text += ", session code " + code;
    showScreenMessage(shell.app, text + "; waiting for a player", kNoticeFrames * 2, shell.app.firstMachine);
    std::fprintf(stderr, "velnor: %s\n", text.c_str());
    return true;
}

// True means only that the attempt has begun; success or failure arrives through the signals.
bool joinNetLink(Shell& shell, const std::string& host, int port, const std::string& code) {
    netlink::Game own;
    DesktopLink* d = newSession(shell, own);
    if (!d) return false;
    // Stored before the socket is attached, because the handlers ignore a socket that isn't the
    // current session's.
    shell.netLink = d;
    auto* socket = new QTcpSocket;
    attachSocket(shell, *d, socket);
    QObject::connect(socket, &QTcpSocket::connected, [&shell, d, own, code] {
        if (shell.netLink != d) return;
        netlink::startJoin(d->link, own, code);
        flush(*d);
    });
    // Qt calls handlers in the order they were connected, so lost has already run and may have
    // dropped the session. This one therefore uses only its captured copies and the socket, whose
    // deletion is deferred.
    QObject::connect(socket, &QTcpSocket::errorOccurred, [&shell, socket, host, port] {
        if (socket->state() == QAbstractSocket::ConnectedState) return;
        showMessage(shell.app, "Link: cannot connect to " + host + ":" + std::to_string(port) +
                                   " (" + socket->errorString().toStdString() + ")");
    });
    // Last, so that every handler is in place before the first signal.
    socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    return true;
}

int netLinkPort(const Shell& shell) { return shell.netLink ? shell.netLink->listenPort : 0; }

int64_t netLinkFrames(const Shell& shell) {
    return netLinkRunning(shell) ? static_cast<int64_t>(shell.netLink->link.frame) : -1;
}

bool netLinkRunning(const Shell& shell) {
    return shell.netLink && shell.netLink->machinesReady;
}

// Needs a session. True means a frame was run; on false the caller should come back after serving
// events, as the missing input arrives through them.
bool runNetLinkFrame(Shell& shell) {
    DesktopLink& d = *shell.netLink;
    // Sent before asking whether the frame is ready: each side needs the other's buttons, and if
    // both held theirs back neither would advance.
    netlink::sendLocalInput(d.link, localButtons, &shell);
    flush(d);
    if (netlink::frameReady(d.link)) {
        if (d.waiting) {
            d.waiting = false;
            setOverlay(shell, "");
            if (shell.openMenus == 0 && !shell.app.paused) unmute(shell);
        }
        netlink::holdFrameButtons(shell.app, d.link);
        runFrame(shell.app);
        // The hash covers the state after the frame, so it must follow runFrame; a difference
        // between the sides shows that they have drifted apart.
        if (netlink::frameDone(d.link)) netlink::sendHash(d.link, netlink::machinesHash(shell.app));
        flush(d);
        showNotice(shell, d);
        if (d.link.phase == netlink::Phase::OutOfStep) playOnAlone(shell);
        return true;
    }
    if (netlink::mustGoAlone(d.link)) {
        playOnAlone(shell);
        return false;
    }
    if (!d.waiting) {
        // A frame late: the sound stops instead of looping its last block.
        d.waiting = true;
        mute(shell);
        setOverlay(shell, kWaitingText);
    }
    // Half a millisecond of rest keeps the wait from taking a whole processor core, yet is short
    // beside a frame of about 17 ms.
    QThread::usleep(500);
    return false;
}

void endNetLink(Shell& shell) {
    if (!shell.netLink) return;
    netlink::leave(shell.netLink->link);
    flush(*shell.netLink);
    // goAlone undoes a two-machine setup, so before the machines are ready there is only the
    // record to drop.
    if (shell.netLink->machinesReady) playOnAlone(shell);
    else dropSession(shell);
}

bool netLinkCommand(Shell& shell, int id) {
    // Static, so the dialogs offer the last port and host again until the program ends.
    static int port = kDefaultPort;
    static std::string host = "127.0.0.1";
    switch (id) {
    case MenuNetHost: {
        std::string code = suggestedCode();
        if (askHostLink(shell.mainWindow, port, code)) hostNetLink(shell, port, code);
        takeFocusBack(shell);
        return true;
    }
    case MenuNetJoin: {
        std::string code;
        if (askJoinLink(shell.mainWindow, host, port, code)) joinNetLink(shell, host, port, code);
        takeFocusBack(shell);
        return true;
    }
    case MenuNetLeave:
        endNetLink(shell);
        return true;
    default: return false;
    }
}

// True means the command was refused and the player told, so the caller must not carry it out.
bool netLinkBlocks(Shell& shell, int id) {
    if (!netLinkRunning(shell)) return false;
    // Everything that would change one side's machines and not the other's.
    static const int kChanging[] = {
        MenuLoadRom, MenuCloseRom, MenuGb2LoadRom, MenuGb2LoadSame, MenuGb2CloseRom,
        MenuGb2SoftReset, MenuGb2HardReset, MenuGb2LoadFirstBattery, MenuGb2LoadState,
        MenuSoftReset, MenuHardReset, MenuLoadState, MenuGbcSgbBorder, MenuGbcInitialSgbBorder,
        MenuUnlicensedAuto, MenuUnlicensedLiCheng, MenuUnlicensedDisabled, MenuUnlicensedSintax,
        MenuHaltOnUnknownOpcode, MenuSpriteLimit, MenuGameGenie, MenuCheatList,
        MenuUndoLoadState, MenuGb2UndoLoadState,
    };
    // The last three tests compare only the high byte, so each covers a block of 256 ids, provided
    // the First constant has a low byte of 0.
    bool changing = (id >= MenuRecentFirst && id <= MenuRecentLast) ||
                    (id >= MenuSlotLoadFirst && id <= MenuSlotLoadLast) ||
                    (id & 0xFF00) == MenuSystemKindFirst || (id & 0xFF00) == MenuGb2SystemKindFirst ||
                    (id & 0xFF00) == MenuExternalDeviceFirst;
    for (int c : kChanging) changing = changing || c == id;
    if (!changing) return false;
    showScreenMessage(shell.app, "Not while linked over the network (File > Link over Network > Leave)",
                      kNoticeFrames, shell.app.firstMachine);
    return true;
}

}  // namespace velnor

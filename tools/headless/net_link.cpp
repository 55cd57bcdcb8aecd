// velnor-headless as one side of a network link session: a TCP connection
// with Nagle's delay off, served by poll(2) between frames.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "cart/battery.h"
#include "common/messages.h"
#include "system/app.h"
#include "system/machine.h"
#include "system/run_frame.h"
#include "netlink/machines.h"
#include "netlink/session.h"
#include "tools/headless/runner.h"

namespace velnor::headless {

namespace {

using netlink::Link;
using netlink::Phase;

// The steady clock does not jump when the system time is set, so the times given to the session
// and the limit in hangUp stay valid.
int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Messages go to standard error because standard output carries the "port N" line and the results
// of the run.
void say(const std::string& text) { std::fprintf(stderr, "velnor-headless: %s\n", text.c_str()); }

// HOST:PORT or PORT (the host: every address of this computer).
void splitEndpoint(const std::string& spec, std::string& host, std::string& port) {
    // Splits at the last colon: "HOST:5000" gives "HOST" and "5000", while "5000" alone gives an
    // empty host.
    const size_t colon = spec.rfind(':');
    host = colon == std::string::npos ? std::string() : spec.substr(0, colon);
    port = colon == std::string::npos ? spec : spec.substr(colon + 1);
}

// Must be called before the first pump: its receive loop ends only when recv reports EAGAIN, and
// on a blocking socket it would hang there once the data ran out.
void lowDelay(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Returns a listening socket, or -1 after saying why. `port` receives the port really bound, which
// matters for port 0, where the system picks one.
int openListener(const std::string& spec, int& port) {
    std::string host, portText;
    splitEndpoint(spec, host, portText);
    addrinfo hints{}, *found = nullptr;
    // IPv4 only, which is why a sockaddr_in is enough for getsockname below.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    if (const int e = getaddrinfo(host.empty() ? nullptr : host.c_str(), portText.c_str(), &hints, &found)) {
        say("Link: cannot host on " + spec + " (" + gai_strerror(e) + ")");
        return -1;
    }
    const int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    // Lets the same port be bound again while connections of an earlier session are still in
    // TIME_WAIT.
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd < 0 || bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 1) != 0) {
        // errno is read before freeaddrinfo and close, since either may change it.
        say("Link: cannot host on " + spec + " (" + std::strerror(errno) + ")");
        freeaddrinfo(found);
        if (fd >= 0) close(fd);
        return -1;
    }
    freeaddrinfo(found);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    port = ntohs(bound.sin_port);
    return fd;
}

// Waits for the one player; the listener closes as soon as it joined.
int acceptPlayer(int listener) {
    while (!stopSignal()) {
        pollfd p{listener, POLLIN, 0};
        // The 100 ms limit lets the loop look at the stop signal regularly. A timeout and an
        // interrupted poll both just start the next turn.
        if (poll(&p, 1, 100) <= 0) continue;
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            close(listener);
            return fd;
        }
    }
    // Reached only after a stop signal, so the caller can take -1 to mean exactly that.
    close(listener);
    return -1;
}

// Tries the addresses of the host in the order getaddrinfo lists them and keeps the first that
// connects. The connect blocks; lowDelay makes the socket non-blocking only afterwards.
int connectTo(const std::string& spec) {
    std::string host, port;
    splitEndpoint(spec, host, port);
    addrinfo hints{}, *found = nullptr;
    hints.ai_socktype = SOCK_STREAM;
    if (const int e = getaddrinfo(host.c_str(), port.c_str(), &hints, &found)) {
        say("Link: cannot find " + spec + " (" + gai_strerror(e) + ")");
        return -1;
    }
    int fd = -1;
    int error = 0;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            // Saved at once because close and freeaddrinfo may overwrite errno; the message below
            // shows the error of the last connect that failed.
            error = errno;
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) say("Link: cannot connect to " + spec + " (" + std::strerror(error) + ")");
    return fd;
}

// The connection and its byte counts for --bench. An fd of -1 means closed, and pump, hangUp and
// closeWire all test for it.
struct Wire {
    int fd = -1;
    uint64_t bytesSent = 0, bytesReceived = 0;
};

void closeWire(Wire& w) {
    if (w.fd >= 0) close(w.fd);
    // Makes a second call harmless: without it a descriptor number that was reused meanwhile could
    // be closed by mistake.
    w.fd = -1;
}

// Sends what the session has queued and takes in what arrived, waiting
// up to `timeoutMs` for either.
void pump(Link& link, Wire& w, int timeoutMs) {
    if (w.fd < 0) return;
    // POLLOUT is asked for only with data queued. A socket with room to send is ready at once, so
    // asking for it each time would turn the wait into a busy loop.
    pollfd p{w.fd, static_cast<short>(POLLIN | (link.out.empty() ? 0 : POLLOUT)), 0};
    if (poll(&p, 1, timeoutMs) < 0) return;
    if (!link.out.empty()) {
        // MSG_NOSIGNAL makes a send to a closed connection fail with EPIPE instead of raising
        // SIGPIPE, so the loss is handled below.
        const ssize_t n = send(w.fd, link.out.data(), link.out.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // send may take only a part: of 100 queued bytes with 60 taken, the last 40 move to
            // the front and wait for the next call.
            link.out.erase(link.out.begin(), link.out.begin() + n);
            w.bytesSent += static_cast<uint64_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // EAGAIN and EINTR do not come here; they leave the queue whole for the next call.
            // Other errors mean the connection is gone.
            closeWire(w);
            netlink::connectionLost(link);
            return;
        }
    }
    uint8_t buffer[16384];
    // Reads until the socket is empty, so one call hands the session everything that has arrived,
    // even when it exceeds the buffer.
    for (;;) {
        const ssize_t n = recv(w.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            w.bytesReceived += static_cast<uint64_t>(n);
            netlink::receive(link, buffer, static_cast<size_t>(n), nowUs());
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
        // Reached when recv returns 0, meaning the other side closed, as well as on an error; the
        // session is told the same in both cases.
        closeWire(w);
        netlink::connectionLost(link);
        return;
    }
    if (link.closeNow) {
        // What is queued (a refusal, a Bye) still goes out.
        for (int i = 0; i < 50 && !link.out.empty() && w.fd >= 0; ++i) {
            // Each turn waits at most 20 ms, so 50 turns take about a second at worst. If the
            // socket takes nothing in that time, send fails and the loop ends early.
            pollfd q{w.fd, POLLOUT, 0};
            poll(&q, 1, 20);
            const ssize_t n = send(w.fd, link.out.data(), link.out.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            link.out.erase(link.out.begin(), link.out.begin() + n);
        }
        closeWire(w);
    }
}

// The end of a run: the Bye, then the other side's remaining bytes until
// it closes too, so nothing it still needed is cut off.
void hangUp(Link& link, Wire& w) {
    if (w.fd < 0) return;
    netlink::leave(link);
    // With closeNow set, pump would close the socket itself and the half-close and final reading
    // below would be skipped.
    link.closeNow = false;
    // 10,000,000 microseconds are 10 seconds, one limit shared by sending the queue and waiting
    // for the other side.
    const int64_t until = nowUs() + 10'000'000;
    while (!link.out.empty() && w.fd >= 0 && nowUs() < until) pump(link, w, 50);
    if (w.fd < 0) return;
    // Ends only the sending direction: the other side sees the end of the stream, while its own
    // bytes can still be read here.
    shutdown(w.fd, SHUT_WR);
    uint8_t buffer[4096];
    while (nowUs() < until) {
        pollfd p{w.fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        // The bytes are read and dropped. Closing a socket with unread data makes TCP send a
        // reset, which can cost the other side data it has not read yet.
        if (recv(w.fd, buffer, sizeof buffer, 0) <= 0) break;
    }
    closeWire(w);
}

// Prints a notice once per change of noticeCount, so it can be called after every pump. Counting
// rather than comparing texts lets the same text appear again when it is issued anew. If several
// came between two calls, the last is shown.
struct Noticer {
    int seen = 0;
    void operator()(const Link& link) {
        if (link.noticeCount == seen) return;
        seen = link.noticeCount;
        say(link.notice);
    }
};

// Callback for sendLocalInput, whose untyped context is the Session. It answers for the frame it
// is asked about, not the one being run, and both host and joiner read the --input script here.
uint8_t scriptedButtons(void* context, uint32_t frame) {
    const auto* session = static_cast<const Session*>(context);
    return scriptButtons(session->input, static_cast<int>(frame));
}

std::vector<std::string> romFolders(const Options& options, const App& app) {
    // "games/a.gb" gives "games"; a bare "a.gb" gives an empty parent, which becomes "." for the
    // current folder.
    std::string beside = std::filesystem::path(options.romPath).parent_path().string();
    return {beside.empty() ? "." : beside, app.settings.romDirectory};
}

}  // namespace

// Opens this side's ROM, connects, exchanges greetings, sets up both machines and then runs frames
// as the other side's input arrives. Errors before the frame loop return directly; once the loop
// was entered, the result goes through finishRun for the outputs and battery files.
int runNetLink(Session& session, const Options& options) {
    App& app = session.app;
    const bool hosting = !options.netHost.empty();
    if (!openRom(session, options.romPath, options.systemKind)) return ExitLoadFailed;
    if (!options.saveDir.empty() && !readBatterySave(*session.machine, false)) {
        showMessage(app, MsgReadingSaveFailed);
        return ExitFailure;  // a save that could not be read is not sent either
    }
    Link link;
    link.programVersion = VELNOR_VERSION;
    link.romFolders = romFolders(options, app);
    netlink::Game own;
    if (!netlink::describeGame(*session.machine, options.romPath, own)) {
        say("Link: cannot read " + options.romPath);
        return ExitLoadFailed;
    }

    installStopSignals();
    Wire wire;
    if (hosting) {
        int port = 0;
        const int listener = openListener(options.netHost, port);
        if (listener < 0) return ExitFailure;
        std::printf("port %d\n", port);
        // Flushed now because the next step may wait for a player indefinitely, and a program
        // reading the port through a pipe would otherwise not see it.
        std::fflush(stdout);
        wire.fd = acceptPlayer(listener);
        if (wire.fd < 0) return 128 + stopSignal();
        netlink::startHost(link, own, netlink::machineSettings(app), hostNow(app), options.netCode);
    } else {
        wire.fd = connectTo(options.netJoin);
        if (wire.fd < 0) return ExitFailure;
        netlink::startJoin(link, own, options.netCode);
    }
    lowDelay(wire.fd);

    Noticer notice;
    // The session moves itself through these phases as pump delivers data; this loop only keeps it
    // served until it runs, gives up or a stop signal comes.
    while ((link.phase == Phase::Greeting || link.phase == Phase::Measuring) && !stopSignal()) {
        pump(link, wire, 100);
        notice(link);
    }
    notice(link);
    if (link.phase != Phase::Running) {
        closeWire(wire);
        return stopSignal() ? 128 + stopSignal() : ExitFailure;
    }
    // The host's game belongs to the first machine on both computers, so each side builds the same
    // pair. The joiner therefore passes the peer's ROM first and its own second.
    const std::string& hostRom = hosting ? options.romPath : link.peerRomPath;
    const std::string& joinRom = hosting ? link.peerRomPath : options.romPath;
    if (!netlink::prepareMachines(app, link, hostRom, joinRom)) {
        hangUp(link, wire);
        return ExitLoadFailed;
    }
    session.machine = app.firstMachine;
    // Two pictures of 160 pixels side by side.
    resizeWindow(session, 320, 144);

    std::FILE* frameLog = options.frameLogPath.empty() ? nullptr
                                                       : std::fopen(options.frameLogPath.c_str(), "w");
    const int64_t periodNs = static_cast<int64_t>(netlink::kFrameUs * 1000);
    int64_t deadline = nowNs();
    const auto start = std::chrono::steady_clock::now();
    StopReason stop = StopReason::Frames;
    bool alone = false;
    while (session.framesRun < options.frames) {
        if (stopSignal()) {
            stop = StopReason::Signal;
            break;
        }
        // Done on every turn, also while waiting, and before frameReady is asked; the pump after
        // it sends the new input without waiting.
        netlink::sendLocalInput(link, scriptedButtons, &session);
        pump(link, wire, 0);
        notice(link);
        if (netlink::frameReady(link)) {
            if (options.realtime) {
                // When the deadline has passed the duration is negative and sleep_for returns at
                // once.
                std::this_thread::sleep_for(std::chrono::nanoseconds(deadline - nowNs()));
                // Limits the catching up after a stall. With a period of 17 ms, a deadline of 100
                // ms and the time now 300 ms, the next deadline is 283 rather than 117, so the run
                // is one period behind instead of eleven.
                deadline = std::max(deadline + periodNs, nowNs() - periodNs);
            }
            const int64_t began = nowNs();
            // The buttons must be set before runFrame, which plays the frame with them.
            netlink::holdFrameButtons(app, link);
            runFrame(app);
            if (frameLog) std::fprintf(frameLog, "%lld %lld\n", static_cast<long long>(began),
                                       static_cast<long long>(nowNs() - began));
            session.framesRun += 1;
            if (!app.emulationRunning) {
                stop = StopReason::Stopped;
                break;
            }
            // frameDone tells whether a hash is due after this frame. It is taken after runFrame,
            // so it covers the finished frame.
            if (netlink::frameDone(link)) netlink::sendHash(link, netlink::machinesHash(app));
        } else if (netlink::mustGoAlone(link)) {
            netlink::goAlone(app, link);
            session.machine = app.firstMachine;
            resizeWindow(session, 160, 144);
            // With the socket closed here, the hangUp after the loop returns at once.
            closeWire(wire);
            alone = true;
            break;
        } else {
            // Input is still missing. The pump waits up to 50 ms for it instead of spinning, and
            // --bench shows how often this happened.
            link.waits += 1;
            pump(link, wire, 50);
        }
    }
    notice(link);
    if (alone) stop = runFrames(session, options.frames, false);
    hangUp(link, wire);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (frameLog) std::fclose(frameLog);
    if (options.bench)
        std::fprintf(stderr, "link: delay=%d rtt_us=%u waits=%u sent=%llu received=%llu\n",
                     link.delay, link.roundTripUs, link.waits,
                     static_cast<unsigned long long>(wire.bytesSent),
                     static_cast<unsigned long long>(wire.bytesReceived));
    int status = ExitOk;
    // Machines that no longer agree and a machine that stopped itself count as failures; finishRun
    // may still replace the status.
    if (link.phase == Phase::OutOfStep || stop == StopReason::Stopped) status = ExitFailure;
    return finishRun(session, options, stop, seconds, status);
}

}  // namespace velnor::headless

// Two velnor-headless processes linked over 127.0.0.1: the same results as
// one process with --link, directly and through a proxy that delays,
// jitters and cuts the stream; one side killed; and the refusals, which
// change nothing on disk.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <random>
#include <thread>

#include "netlink/wire.h"
#include "support/fixtures.h"

namespace velnor {
namespace {

using testing::TempDir;
using Clock = std::chrono::steady_clock;
// Ceiling for a wait on a child process. Each waitFor and each finish starts its own 60 seconds,
// so a test with several waits can take longer in total.
constexpr auto kCeiling = std::chrono::seconds(60);

// A velnor-headless process with its standard output and error in pipes.
struct Child {
    // Stays -1 when a pipe or the fork failed. The destructor tests for that, because kill with
    // pid -1 signals every process the user may signal.
    pid_t pid = -1;
    int fds[2] = {-1, -1};  // stdout, stderr
    // Everything read so far, indexed like fds. It is not cleared, so waitFor also finds text that
    // came during an earlier wait.
    std::string text[2];
    // -1 until finish has reaped the process; the destructor takes that as the sign that it still
    // has to be killed.
    int status = -1;

    explicit Child(const std::vector<std::string>& args) {
        int out[2], err[2];
        if (pipe(out) != 0 || pipe(err) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            // The path comes from the environment, so tests run NEED_ROMS first: building a
            // std::string from a null pointer is undefined.
            std::vector<std::string> all{std::getenv("VELNOR_HEADLESS")};
            all.insert(all.end(), args.begin(), args.end());
            // The pointers refer into the strings of `all`, so they are taken once that vector is
            // complete; a later insert could move the strings. execv needs the null entry at the
            // end.
            std::vector<char*> argv;
            for (std::string& a : all) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // The parent has to give up its write ends, or the read ends would never report the end of
        // the stream. It also keeps children forked later from inheriting them and holding the
        // stream open.
        close(out[1]);
        close(err[1]);
        fds[0] = out[0];
        fds[1] = err[0];
    }
    ~Child() {
        if (pid > 0 && status < 0) {
            kill(pid, SIGKILL);
            finish();
        }
    }
    // Reads whatever came; false once both streams ended or the time is up.
    bool readSome(Clock::time_point until) {
        // poll ignores a negative descriptor and leaves its revents at 0, so a stream that has
        // already ended needs no special case here.
        pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (fds[0] < 0 && fds[1] < 0) return false;
        // The cast cuts off fractions, so with less than a millisecond left ms is 0 and the time
        // counts as up.
        const int ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
        if (ms <= 0 || poll(p, 2, ms) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            // After a hang-up, read still returns what is left in the pipe and only then 0. The
            // stream is therefore closed on the empty read and not on POLLHUP, and the last output
            // is kept.
            const ssize_t n = read(fds[i], buffer, sizeof buffer);
            if (n > 0) text[i].append(buffer, static_cast<size_t>(n));
            else {
                close(fds[i]);
                fds[i] = -1;
            }
        }
        return true;
    }
    // Waits until `what` appears on standard output (0) or error (1).
    bool waitFor(int stream, const std::string& what) {
        // The text is searched before reading, so a match that has already arrived returns at
        // once. Both streams are read while waiting for one, which keeps the child from blocking
        // on a full pipe for the other. False means the streams ended or the ceiling passed
        // without a match.
        const auto until = Clock::now() + kCeiling;
        while (text[stream].find(what) == std::string::npos)
            if (!readSome(until)) return false;
        return true;
    }
    // Reads both streams to their end before waitpid, since a child blocked on a full pipe could
    // not exit. An exit code is returned as it is and a death by signal as 128 plus its number:
    // SIGKILL (9) gives 137, SIGTERM (15) gives 143.
    int finish() {
        const auto until = Clock::now() + kCeiling;
        while (readSome(until)) {
        }
        int raw = 0;
        if (waitpid(pid, &raw, 0) != pid) return -1;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return status;
    }
    // The host prints its port first.
    int port() {
        if (!waitFor(0, "\n")) return -1;
        // Skips the five characters of "port "; atoi stops at the line's end, so "port 40123\n"
        // gives 40123.
        return std::atoi(text[0].c_str() + 5);
    }
    std::string out() const {
        // Without the host's "port N" line.
        return text[0].rfind("port ", 0) == 0 ? text[0].substr(text[0].find('\n') + 1) : text[0];
    }
};

// Binds to port 0, left so by the zeroed address, so that the system picks a free port and
// parallel tests do not collide. getsockname reads the choice back after bind. The caller closes
// the descriptor.
int listenLocal(int& port) {
    // Close-on-exec keeps a headless process started later from inheriting the socket; its copy
    // would hold the port open after the test closed its own.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 1);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
    return fd;
}

// Returns -1 when nothing accepts the connection, with the socket already closed; otherwise the
// caller owns the descriptor.
int connectLocal(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Returns -1 after 60 seconds without a connection. The listener stays open and remains the
// caller's to close.
int acceptWithin(int listener) {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) return -1;
    return accept(listener, nullptr, nullptr);
}

// Reads until the other end closes (or the ceiling).
void drain(int fd) {
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 60000) > 0 && read(fd, buffer, sizeof buffer) > 0) {
    }
}

// A TCP proxy between the joining side and the host: each direction's
// bytes are cut into pieces of 1 to `maxPiece` bytes, each sent after
// `delayMs` plus up to `jitterMs`, in order.
struct Proxy {
    int listener = -1, port = 0;
    std::thread worker;
    // Set by the destructor's thread and read by the worker, hence atomic.
    std::atomic<bool> stop{false};

    Proxy(int hostPort, int delayMs, int jitterMs, int maxPiece) {
        // The socket listens before the thread starts, so `port` is valid as soon as the
        // constructor returns, and an early client waits in the backlog until the worker accepts
        // it.
        listener = listenLocal(port);
        worker = std::thread([=, this] { run(hostPort, delayMs, jitterMs, maxPiece); });
    }
    ~Proxy() {
        // The worker uses the listener, so it is joined before the close. It looks at `stop` in
        // its relay loop, about once per millisecond, but not while waiting in acceptWithin.
        stop = true;
        worker.join();
        close(listener);
    }

    struct Piece {
        // The earliest moment the bytes may be sent on.
        Clock::time_point at;
        std::string bytes;
    };
    // One way through the proxy. `open` means bytes are still read from `from`; `shut` means the
    // end of the stream was passed on to `to`. In between, the queue is still being emptied.
    struct Direction {
        int from = -1, to = -1;
        std::deque<Piece> queue;
        bool open = true, shut = false;
        Clock::time_point last{};
    };

    void run(int hostPort, int delayMs, int jitterMs, int maxPiece) {
        const int client = acceptWithin(listener);
        // The host is contacted only once a client has come, so it does not see a connection
        // before there is a player behind it.
        const int host = client < 0 ? -1 : connectLocal(hostPort);
        if (host < 0) {
            if (client >= 0) close(client);
            return;
        }
        // The fixed seed repeats the same random numbers in each run, though how they fall on the
        // bytes still depends on how much each read returns.
        std::mt19937 random(7);
        Direction dirs[2];
        // Both directions share the same two sockets: the first carries client to host, the second
        // host to client.
        dirs[0].from = dirs[1].to = client;
        dirs[0].to = dirs[1].from = host;
        const auto end = Clock::now() + std::chrono::seconds(120);
        while (!stop && Clock::now() < end && !(dirs[0].shut && dirs[1].shut)) {
            pollfd p[2];
            // A direction that has ended is masked with -1; otherwise its hang-up would be
            // reported on each round and poll would return at once.
            for (int i = 0; i < 2; ++i) p[i] = {dirs[i].open ? dirs[i].from : -1, POLLIN, 0};
            // The 1 ms timeout also serves as the clock for the queues: pieces fall due even when
            // no new bytes arrive.
            poll(p, 2, 1);
            const auto now = Clock::now();
            for (int i = 0; i < 2; ++i) {
                Direction& d = dirs[i];
                if (d.open && (p[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                    char buffer[4096];
                    const ssize_t n = read(d.from, buffer, sizeof buffer);
                    if (n <= 0) d.open = false;
                    // When read returned 0 or -1 this loop does not run, and what is already
                    // queued is still delivered.
                    for (ssize_t at = 0; at < n;) {
                        // With maxPiece 3 a piece has 1 to 3 bytes, with 1 a single byte; the last
                        // piece is limited to what is left of the read.
                        const ssize_t size = std::min<ssize_t>(n - at, 1 + random() % maxPiece);
                        const auto when = now + std::chrono::milliseconds(
                                                    delayMs + (jitterMs ? random() % (jitterMs + 1) : 0));
                        // Jitter may not reorder a stream: if one piece is due at 17 ms and the
                        // next draws 12 ms, the next also becomes due at 17. Due times in the
                        // queue thus never decrease, and looking at its front is enough.
                        d.last = std::max(d.last, when);
                        d.queue.push_back({d.last, std::string(buffer + at, static_cast<size_t>(size))});
                        at += size;
                    }
                }
                while (!d.queue.empty() && d.queue.front().at <= now) {
                    // A reference into the queue's front, so the pop has to come after the send.
                    const std::string& b = d.queue.front().bytes;
                    // MSG_NOSIGNAL turns a write to a closed connection into an error return; the
                    // default SIGPIPE would end the whole test program.
                    if (send(d.to, b.data(), b.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(b.size()))
                        d.open = false;
                    d.queue.pop_front();
                }
                // The end is passed on only after the last delayed piece, so the receiver gets all
                // the bytes before it. Only the writing half is shut, and the other direction can
                // go on.
                if (!d.open && d.queue.empty() && !d.shut) {
                    shutdown(d.to, SHUT_WR);
                    d.shut = true;
                }
            }
        }
        close(client);
        close(host);
    }
};

#if defined(VELNOR_LINK_MASTER_ROM) && defined(VELNOR_DEMO_ROM)
// One switch for the tests below: the ROM constants exist only when it is defined, so code using
// them sits inside the matching #else.
#define VELNOR_NET_ROMS 1
const std::string kMaster = VELNOR_LINK_MASTER_ROM, kSlave = VELNOR_LINK_SLAVE_ROM,
                  kDemo = VELNOR_DEMO_ROM;
#endif

// A macro and not a function because GTEST_SKIP returns from the function it stands in, which has
// to be the test itself. It checks the environment; ROMs are checked by the #ifndef that follows
// it.
#define NEED_ROMS()                                                                     \
    if (!std::getenv("VELNOR_HEADLESS")) GTEST_SKIP() << "VELNOR_HEADLESS not set";

// Takes `a` by value, so a shared list such as `common` can be extended for one process without
// changing it for the next.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Game2 {
    std::string hostRom, joinRom, hostInput, joinInput;
};

// The one-process run of both machines: the host's game first.
Child reference(const Game2& g, const std::vector<std::string>& common) {
    Child c(joined(common, {"--input", g.hostInput, "--link-input", g.joinInput, "--link",
                            g.joinRom, g.hostRom}));
    // Finished before it is returned: the status is then set, and the destructor of a possible
    // copy has no process left to kill.
    c.finish();
    return c;
}

// Host and joining side, the joining side connecting through `proxy`
// when one is given (made from the host's port).
void linked(const Game2& g, const std::vector<std::string>& hostArgs,
            const std::vector<std::string>& joinArgs, Child*& host, Child*& join,
            int delayMs = -1, int jitterMs = 0, int piece = 1) {
    host = new Child(joined(hostArgs, {"--net-host", "127.0.0.1:0", "--input", g.hostInput, g.hostRom}));
    // Waits for the host's port line, so the host is listening before the proxy or the joining
    // side tries to connect.
    int port = host->port();
    std::unique_ptr<Proxy> proxy;
    // -1 means a direct connection; a delay of 0 would still go through the proxy.
    if (delayMs >= 0) {
        proxy = std::make_unique<Proxy>(port, delayMs, jitterMs, piece);
        port = proxy->port;
    }
    join = new Child(joined(joinArgs, {"--net-join", "127.0.0.1:" + std::to_string(port), "--input",
                                       g.joinInput, g.joinRom}));
    // Both processes are finished here because the proxy is destroyed on return, which would cut
    // their connection. The two Child objects pass to the caller, who deletes them.
    join->finish();
    host->finish();
}

void expectSameAsOneProcess(const Game2& g, const TempDir& dir, int delayMs = -1,
                            int jitterMs = 0, int piece = 1) {
    const std::vector<std::string> common = {"--serial", "--regs", "--memory-hash", "--frames", "240"};
    Child ref = reference(g, joined(common, {"--screenshot-window", dir.file("ref.png")}));
    // Without a good reference run there is nothing to compare with; the assertion leaves this
    // helper before any linked process is started.
    ASSERT_EQ(ref.status, 0) << ref.text[1];
    Child *host = nullptr, *join = nullptr;
    linked(g, joined(common, {"--screenshot-window", dir.file("host.png")}),
           joined(common, {"--screenshot-window", dir.file("join.png")}), host, join, delayMs,
           jitterMs, piece);
    // From here on the processes are owned, and are deleted whichever expectation fails.
    std::unique_ptr<Child> h(host), j(join);
    EXPECT_EQ(h->status, 0) << h->text[1];
    EXPECT_EQ(j->status, 0) << j->text[1];
    // Each side is compared with the complete output of the single process, so each has to report
    // both machines, in the same order and with the same memory hashes.
    EXPECT_EQ(h->out(), ref.out());
    EXPECT_EQ(j->out(), ref.out());
    EXPECT_NE(j->text[1].find("Link: "), std::string::npos);
    const std::vector<uint8_t> picture = testing::readFile(dir.file("ref.png"));
    // Three empty results would compare equal, so the reference picture has to have content.
    EXPECT_FALSE(picture.empty());
    EXPECT_EQ(testing::readFile(dir.file("host.png")), picture);
    EXPECT_EQ(testing::readFile(dir.file("join.png")), picture);
}

// The link ROM pair in both roles, and the demo on both sides with each
// player moving the ball its own way: what one process gives with --link.
TEST(NetLinkProcess, BothSidesEndAsOneProcessWithLink) {
    NEED_ROMS();
#ifndef VELNOR_NET_ROMS
    GTEST_SKIP() << "link and demo ROMs not built (sdcc missing)";
#else
    const Game2 games[] = {
        {kMaster, kSlave, "10:a,20:-", "15:b,25:-"},
        {kSlave, kMaster, "0:-", "0:-"},
        {kDemo, kDemo, "0:right,40:down+a,90:-,120:left", "0:up,60:left+b,100:-"},
    };
    for (const Game2& g : games) {
        SCOPED_TRACE(g.hostRom + " hosting " + g.joinRom);
        // A fresh folder for each pair, so a picture left by the previous pair cannot stand in for
        // one that was not written.
        TempDir dir;
        expectSameAsOneProcess(g, dir);
    }
#endif
}

// Two free games that do not use the cable, one a Color game with battery
// RAM, still in step after their title screens with scripted buttons.
TEST(NetLinkProcess, TwoGamesStayInStep) {
    NEED_ROMS();
#ifndef VELNOR_SHARED_GAMES
    GTEST_SKIP() << "no games folder";
#else
    const std::string games = VELNOR_SHARED_GAMES;
    const Game2 g{games + "/tobu.gb", games + "/ucity.gbc", "100:start,110:-,200:a,210:-,230:right",
                  "120:start,130:-,180:a,190:-,220:down"};
    // The macro only names a folder; its contents are checked at run time, and a missing game
    // skips the test instead of failing it.
    if (!std::filesystem::exists(g.hostRom) || !std::filesystem::exists(g.joinRom))
        GTEST_SKIP() << "games not there";
    TempDir dir;
    expectSameAsOneProcess(g, dir);
#endif
}

TEST(NetLinkProcess, ThroughADelayingJitteringCuttingProxyStillTheSame) {
    NEED_ROMS();
#ifndef VELNOR_NET_ROMS
    GTEST_SKIP() << "link and demo ROMs not built (sdcc missing)";
#else
    const Game2 demo{kDemo, kDemo, "0:right,40:down+a,90:-", "0:up,60:left+b,100:-"};
    TempDir dir;
    // Pieces of 1 to 3 bytes, each held for 10 to 18 ms.
    expectSameAsOneProcess(demo, dir, 10, 8, 3);
    const Game2 pair{kMaster, kSlave, "0:-", "0:-"};
    // A steady 25 ms with each byte sent on its own, so the reader has to cope with messages that
    // arrive in parts.
    expectSameAsOneProcess(pair, dir, 25, 0, 1);
#endif
}

// An 8 KiB battery file that is zero apart from its first three bytes. Tests pass different values
// of `boots` to tell the files apart.
std::vector<uint8_t> demoSave(uint8_t boots) {
    std::vector<uint8_t> sav(8192, 0);
    sav[0] = 'V';
    sav[1] = 'D';
    sav[2] = boots;
    return sav;
}

// The joining side dies mid-session (it paces its frames, so the session
// lasts); the host goes on alone with its own game and writes its battery
// file whole and current: the file a single run with the same buttons
// leaves. The other player's game is never written on the host's disk.
TEST(NetLinkProcess, OneSideKilledTheOtherGoesOnAloneAndKeepsItsSave) {
    NEED_ROMS();
#ifndef VELNOR_NET_ROMS
    GTEST_SKIP() << "demo ROM not built (sdcc missing)";
#else
    TempDir hostSaves, joinSaves, refSaves;
    // All three folders start from the same file, so a difference at the end comes from the runs.
    for (const TempDir* d : {&hostSaves, &joinSaves, &refSaves})
        testing::writeFile(d->file("demo.sav"), demoSave(5));
    const std::string script = "10:b,20:-,30:b,40:-,400:b,410:-";
    // The yardstick: the same buttons and the same 600 frames with no link at all.
    Child ref({"--save-dir", refSaves.path.string(), "--input", script, "--frames", "600", kDemo});
    ASSERT_EQ(ref.finish(), 0);

    Child host({"--net-host", "127.0.0.1:0", "--save-dir", hostSaves.path.string(), "--input",
                script, "--frames", "600", kDemo});
    const int port = host.port();
    Child join({"--net-join", "127.0.0.1:" + std::to_string(port), "--save-dir",
                joinSaves.path.string(), "--input", "0:b", "--realtime", "--frames", "600", kDemo});
    // Waits for the session's delay message, so that the kill hits a running session and not a
    // process that is still connecting.
    ASSERT_TRUE(join.waitFor(1, "delay")) << join.text[1];
    // SIGKILL cannot be caught, so the joining side has no chance to say goodbye or to save.
    kill(join.pid, SIGKILL);
    EXPECT_EQ(join.finish(), 128 + SIGKILL);
    EXPECT_EQ(host.finish(), 0) << host.text[1];
    EXPECT_NE(host.text[1].find("playing on alone"), std::string::npos) << host.text[1];

    // An exact list: a leftover temporary file or a save for the other player would show up as an
    // extra entry.
    EXPECT_EQ(testing::folderEntries(hostSaves.path.string()), std::vector<std::string>{"demo.sav"});
    EXPECT_EQ(testing::readFile(hostSaves.file("demo.sav")), testing::readFile(refSaves.file("demo.sav")));
    // Guards the comparison above, which would also hold if neither run had written its file.
    EXPECT_NE(testing::readFile(hostSaves.file("demo.sav")), demoSave(5));
    // The killed side's file is as it was: nothing wrote it for that side.
    EXPECT_EQ(testing::readFile(joinSaves.file("demo.sav")), demoSave(5));
#endif
}

// Uses the program's own encoder, so the messages the test sends as a fake side follow the real
// format.
std::vector<uint8_t> wire(const netlink::Message& m) {
    std::vector<uint8_t> out;
    netlink::encodeMessage(m, out);
    return out;
}

netlink::Message hello(uint16_t version) {
    netlink::Message m;
    m.kind = netlink::Kind::Hello;
    m.protocolVersion = version;
    return m;
}

// Every refusal: the side refused ends with status 1 and its message, and
// no file on disk changes.
TEST(NetLinkProcess, RefusalsSayWhyAndChangeNothingOnDisk) {
    NEED_ROMS();
#ifndef VELNOR_NET_ROMS
    GTEST_SKIP() << "demo ROM not built (sdcc missing)";
#else
    // A game only the joining side has: the demo with one byte changed.
    TempDir roms;
    std::vector<uint8_t> other = testing::readFile(kDemo);
    // XOR with 0xFF changes the byte whatever its value was, so the two ROMs are sure to differ.
    other.back() ^= 0xFF;
    testing::writeFile(roms.file("other.gb"), other);
    testing::writeFile(roms.file("demo.gb"), testing::readFile(kDemo));
    const std::string otherRom = roms.file("other.gb");

    struct Case {
        const char* what;
        std::vector<std::string> hostArgs, joinArgs;  // empty: the test is that side
        std::vector<uint8_t> fakeBytes;               // what the test sends as that side
        std::string hostSays, joinSays;
    };
    std::vector<uint8_t> truncated = wire(hello(netlink::kProtocolVersion));
    truncated.resize(truncated.size() / 2);
    // The letter 'G' has the character code 71, the number the host's refusal names as the unknown
    // kind.
    const std::vector<uint8_t> garbage = {0x10, 0, 0, 0, 'G', 'A', 'R', 'B', 'A', 'G', 'E', '!',
                                          0, 0, 0, 0, 0, 0, 0, 0};
    // The version case spells out its numbers: "protocol 2, this one 1" fits only while
    // kProtocolVersion is 1, so raising the version means changing this text too.
    const Case cases[] = {
        {"wrong code", {"--net-code", "otter", kDemo}, {"--net-code", "beaver", kDemo}, {},
         "a player tried a wrong session code", "Link: wrong session code"},
        {"no code", {"--net-code", "otter", kDemo}, {kDemo}, {},
         "wrong session code", "wrong session code"},
        {"host lacks the joining ROM", {kDemo}, {otherRom}, {},
         "the ROM other.gb of the other side is needed", "the other side needs the ROM other.gb"},
        {"joining side lacks the host ROM", {otherRom}, {kDemo}, {},
         "the other side needs the ROM other.gb", "the ROM other.gb of the other side is needed"},
        {"another version", {kDemo}, {}, wire(hello(netlink::kProtocolVersion + 1)),
         "another version (protocol 2, this one 1)", ""},
        {"garbage to the host", {kDemo}, {}, garbage, "bad message (unknown message kind 71)", ""},
        {"truncated message", {kDemo}, {}, truncated, "closed before the session started", ""},
        {"garbage to the joining side", {}, {kDemo}, garbage, "", "bad message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir hostSaves, joinSaves;
        // The two sides start with different saves, so a file copied from one side to the other
        // would be noticed.
        testing::writeFile(hostSaves.file("demo.sav"), demoSave(3));
        testing::writeFile(joinSaves.file("demo.sav"), demoSave(4));
        std::unique_ptr<Child> host, join;
        int fakeListener = -1, port = 0;
        if (!c.hostArgs.empty()) {
            host = std::make_unique<Child>(joined({"--net-host", "127.0.0.1:0", "--save-dir",
                                                   hostSaves.path.string(), "--frames", "600"},
                                                  c.hostArgs));
            port = host->port();
        } else {
            // The test itself plays the host here, and the joining process is given the port of
            // this socket.
            fakeListener = listenLocal(port);
        }
        if (!c.joinArgs.empty()) {
            join = std::make_unique<Child>(joined({"--net-join", "127.0.0.1:" + std::to_string(port),
                                                   "--save-dir", joinSaves.path.string(),
                                                   "--frames", "600"},
                                                  c.joinArgs));
        }
        if (!c.fakeBytes.empty()) {
            // With a listener of its own the test waits for the joining process; otherwise it
            // connects to the real host as a player would.
            const int fd = fakeListener >= 0 ? acceptWithin(fakeListener) : connectLocal(port);
            ASSERT_GE(fd, 0);
            send(fd, c.fakeBytes.data(), c.fakeBytes.size(), MSG_NOSIGNAL);
            // Ends the stream after half a message, so the host sees a closed connection and not a
            // slow one. In the other cases the sending half stays open, and the refusal has to
            // come from the bytes themselves.
            if (c.fakeBytes == truncated) shutdown(fd, SHUT_WR);
            // Waits for the other side to hang up first. Closing with unread bytes resets the
            // connection, and the reset could overtake what was just sent.
            drain(fd);
            close(fd);
        }
        if (fakeListener >= 0) close(fakeListener);
        // The side played by the test has a null pointer here and is passed over, so its empty
        // text is not compared.
        for (auto [child, says] : {std::pair{host.get(), c.hostSays}, std::pair{join.get(), c.joinSays}}) {
            if (!child) continue;
            // Status 1 is the program's own refusal; a failed exec would give 127 and a crash 128
            // or more.
            EXPECT_EQ(child->finish(), 1);
            EXPECT_NE(child->text[1].find(says), std::string::npos) << child->text[1];
        }
        EXPECT_EQ(testing::folderEntries(hostSaves.path.string()), std::vector<std::string>{"demo.sav"});
        EXPECT_EQ(testing::readFile(hostSaves.file("demo.sav")), demoSave(3));
        EXPECT_EQ(testing::readFile(joinSaves.file("demo.sav")), demoSave(4));
    }
#endif
}

// The host listens only until its player joined: a second one is turned
// away at the door, and the session of the first goes on.
TEST(NetLinkProcess, ASecondPlayerCannotJoin) {
    NEED_ROMS();
#ifndef VELNOR_NET_ROMS
    GTEST_SKIP() << "demo ROM not built (sdcc missing)";
#else
    TempDir saves;
    // So many frames that neither side ends by itself while the second player is trying.
    Child host({"--net-host", "127.0.0.1:0", "--frames", "100000000", kDemo});
    const int port = host.port();
    const std::string where = "127.0.0.1:" + std::to_string(port);
    Child join({"--net-join", where, "--frames", "100000000", kDemo});
    // The host's delay message shows that the first player is in; an earlier attempt by the second
    // could have taken the place.
    ASSERT_TRUE(host.waitFor(1, "delay")) << host.text[1];
    Child second({"--net-join", where, "--save-dir", saves.path.string(), kDemo});
    EXPECT_EQ(second.finish(), 1);
    EXPECT_NE(second.text[1].find("Link: cannot connect to " + where), std::string::npos)
        << second.text[1];
    EXPECT_TRUE(testing::folderEntries(saves.path.string()).empty());
    // Both are stopped by signal, and the status proves they were still running: a process that
    // had already ended by itself would report its own exit code and not 143.
    kill(join.pid, SIGTERM);
    kill(host.pid, SIGTERM);
    EXPECT_EQ(join.finish(), 128 + SIGTERM);
    EXPECT_EQ(host.finish(), 128 + SIGTERM);
#endif
}

}  // namespace
}  // namespace velnor

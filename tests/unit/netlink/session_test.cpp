// The session between two sides, wired to each other in memory: the set-up
// and its refusals, the buttons with their delay, the hash check and the
// other side leaving.
#include <gtest/gtest.h>

#include <fstream>

#include "netlink/session.h"
#include "support/fixtures.h"

namespace velnor::netlink {
namespace {

using testing::TempDir;

// Both links search the same temporary folder, so each finds the other side's ROM unless a test
// points romFolders elsewhere. Nothing travels by itself: bytes wait in each link's out until
// exchange() delivers them, and time moves only with clockUs.
struct Pair {
    TempDir dir;
    Link host, join;
    int64_t clockUs = 1000;

    Pair() {
        host.romFolders = join.romFolders = {dir.path.string()};
        host.programVersion = join.programVersion = "test";
    }
    // A ROM file both sides can find by its hash.
    Game game(const std::string& name, uint8_t fill) {
        // The fill byte is the whole content, so a different fill gives a different hash, and the
        // same fill gives the same game again.
        const std::vector<uint8_t> bytes(32768, fill);
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before a link looks for the file.
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        Game g;
        g.romHash = fnv1a(bytes.data(), bytes.size());
        g.romSize = 32768;
        g.romName = name;
        return g;
    }
    // Carries the bytes both ways until neither side has more to say.
    void exchange() {
        // The limit of 100 passes ends the loop if the two sides should keep answering each other
        // for ever.
        for (int i = 0; i < 100 && (!host.out.empty() || !join.out.empty()); ++i) {
            std::vector<uint8_t> h, j;
            // Both outputs are taken before either is delivered. Answers written during receive()
            // then land in an empty buffer and wait for the next pass, so a question and its
            // answer take two passes: 2 * 19000 = 38000 us.
            h.swap(host.out);
            j.swap(join.out);
            clockUs += 19000;  // half of a 38 ms round trip each way
            receive(join, h.data(), h.size(), clockUs);
            receive(host, j.data(), j.size(), clockUs);
        }
    }
    void start(const std::string& hostCode = "", const std::string& joinCode = "") {
        MachineSettings settings;
        settings.cheats = {"01B-C4F"};
        // The two games differ in name and content, so each side has to find a ROM that is not its
        // own. Nothing is delivered until both sides have started.
        startHost(host, game("a.gb", 1), settings, 1767225600, hostCode);
        startJoin(join, game("b.gb", 2), joinCode);
        exchange();
    }
};

TEST(NetSession, SetUpMeasuresTheRoundTripAndAgreesOnEverything) {
    Pair p;
    p.start("otter", "otter");
    ASSERT_EQ(p.host.phase, Phase::Running) << p.host.error;
    ASSERT_EQ(p.join.phase, Phase::Running) << p.join.error;
    // Follows from the 19000 us that exchange() adds per pass; changing that step changes this
    // value, the delay and the notice below.
    EXPECT_EQ(p.host.roundTripUs, 38000u);
    EXPECT_EQ(p.host.delay, 3);
    EXPECT_EQ(p.join.delay, 3);
    EXPECT_EQ(p.join.notice, "Link: 38 ms, delay 3 frames");
    EXPECT_EQ(p.join.clockStart, 1767225600);
    EXPECT_EQ(p.join.settings.cheats, std::vector<std::string>{"01B-C4F"});
    EXPECT_EQ(p.host.peerRomPath, p.dir.file("b.gb"));
    EXPECT_EQ(p.join.peerRomPath, p.dir.file("a.gb"));
}

TEST(NetSession, DelayFollowsTheRoundTrip) {
    // The values fit half the round trip, rounded up to whole frames of about 16.7 ms, plus one:
    // 38000 gives 19000 one way, which takes two frames, so 3. Ten seconds would give hundreds of
    // frames and stops at 30.
    const std::pair<uint32_t, int> cases[] = {{0, 1}, {1000, 2}, {33000, 2}, {38000, 3},
                                              {100000, 4}, {10'000'000, 30}};
    for (auto [rtt, delay] : cases) EXPECT_EQ(delayForRoundTrip(rtt), delay) << rtt;
}

TEST(NetSession, RefusalsEndTheSetUpOnBothSides) {
    struct Case {
        const char* what;
        std::string hostCode, joinCode;
        bool hostLacksRom, joinLacksRom;
        std::string hostError, joinError;
    };
    const Case cases[] = {
        {"wrong code", "otter", "beaver", false, false, "Link: a player tried a wrong session code",
         "Link: wrong session code"},
        {"host lacks the joining ROM", "", "", true, false,
         "Link: the ROM b.gb of the other side is needed, beside your ROM or in the ROM folder",
         "Link: the other side needs the ROM b.gb"},
        {"joining side lacks the host ROM", "", "", false, true,
         "Link: the other side needs the ROM a.gb",
         "Link: the ROM a.gb of the other side is needed, beside your ROM or in the ROM folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p;
        TempDir empty;
        // Replaces the shared folder for one side only. start() still writes both ROMs to p.dir,
        // so the other side finds what it needs and just this one comes up short.
        if (c.hostLacksRom) p.host.romFolders = {empty.path.string()};
        if (c.joinLacksRom) p.join.romFolders = {empty.path.string()};
        p.start(c.hostCode, c.joinCode);
        EXPECT_EQ(p.host.phase, Phase::Refused);
        EXPECT_EQ(p.join.phase, Phase::Refused);
        // The two sides word the same refusal differently: the one lacking the ROM is told where
        // to put it, the other is told which ROM is wanted.
        EXPECT_EQ(p.host.error, c.hostError);
        EXPECT_EQ(p.join.error, c.joinError);
    }
}

TEST(NetSession, OutOfTurnAndOtherVersionsAreRefused) {
    Pair p;
    Message hello;
    hello.kind = Kind::Hello;
    hello.protocolVersion = kProtocolVersion + 1;
    std::vector<uint8_t> bytes;
    encodeMessage(hello, bytes);
    startHost(p.host, p.game("a.gb", 1), {}, 0, "");
    receive(p.host, bytes.data(), bytes.size(), 0);
    EXPECT_EQ(p.host.phase, Phase::Refused);
    // The text holds the numbers themselves, so raising kProtocolVersion from 1 means changing it
    // here too.
    EXPECT_NE(p.host.error.find("another version (protocol 2, this one 1)"), std::string::npos);

    Link early;
    // This link has only been started as host, so buttons arrive before any Hello or set-up and
    // must be refused.
    startHost(early, p.game("a.gb", 1), {}, 0, "");
    Message input;
    input.kind = Kind::Input;
    // encodeMessage appends, so without this the old Hello would be delivered first.
    bytes.clear();
    encodeMessage(input, bytes);
    receive(early, bytes.data(), bytes.size(), 0);
    EXPECT_EQ(early.phase, Phase::Refused);
    EXPECT_TRUE(early.closeNow);
}

// The two sides press different sequences, and neighbouring frames differ within each, so swapped
// sides or buttons one frame late show up as wrong values.
uint8_t pattern(void*, uint32_t frame) { return static_cast<uint8_t>(frame * 7); }
uint8_t other(void*, uint32_t frame) { return static_cast<uint8_t>(frame ^ 0x5A); }

// Runs both sides a frame at a time as far as their buttons allow.
void runFrames(Pair& p, uint32_t frames, uint64_t hostHash = 1, uint64_t joinHash = 1) {
    // Each pass moves a side on by at most one frame. The limit of four passes per frame ends the
    // loop when a side can no longer advance, as after a refused hash.
    for (uint32_t i = 0; i < frames * 4 && (p.host.frame < frames || p.join.frame < frames); ++i) {
        sendLocalInput(p.host, pattern, nullptr);
        sendLocalInput(p.join, other, nullptr);
        p.exchange();
        for (Link* l : {&p.host, &p.join}) {
            if (l->frame >= frames || !frameReady(*l)) continue;
            // Index 0 is the host's buttons and index 1 the joining side's, on both links alike.
            // They are read before frameDone(), which moves frame on.
            EXPECT_EQ(frameButtons(*l, 0), pattern(nullptr, l->frame));
            EXPECT_EQ(frameButtons(*l, 1), other(nullptr, l->frame));
            // frameDone() tells when a hash is due. The hash sent here reaches the other side in
            // the next pass's exchange().
            if (frameDone(*l)) sendHash(*l, l == &p.host ? hostHash : joinHash);
        }
    }
}

TEST(NetSession, ButtonsReachBothSidesForTheSameFrames) {
    Pair p;
    p.start();
    // Before the first frame each side has sent its buttons up to the delay.
    sendLocalInput(p.host, pattern, nullptr);
    // One past the last frame sent: with a delay of 3, frames 0 to 3 have gone out.
    EXPECT_EQ(p.host.localSentUpTo, 4u);
    runFrames(p, 200);
    EXPECT_EQ(p.host.frame, 200u);
    EXPECT_EQ(p.join.frame, 200u);
    EXPECT_EQ(p.host.phase, Phase::Running);
}

TEST(NetSession, DifferentHashesStopTheSessionNamingTheFrame) {
    Pair p;
    p.start();
    // The constant hashes 1 and 2 disagree at the first comparison, at frame 60, well before the
    // 130 frames are over.
    runFrames(p, 130, 1, 2);
    EXPECT_EQ(p.host.phase, Phase::OutOfStep);
    EXPECT_EQ(p.join.phase, Phase::OutOfStep);
    EXPECT_EQ(p.join.error, "Link: the two sides went out of step at frame 60; the session stopped");
    EXPECT_TRUE(mustGoAlone(p.host));
}

TEST(NetSession, AfterTheByeTheFramesAlreadyAgreedStillRunLinked) {
    Pair p;
    p.start();
    runFrames(p, 10);
    sendLocalInput(p.join, other, nullptr);  // buttons up to frame 10 + 3
    // The buttons above must be queued before the Bye, so that the host holds them when it learns
    // that the other side has left.
    leave(p.join);
    p.exchange();
    EXPECT_TRUE(p.host.peerGone);
    EXPECT_EQ(p.host.notice, "Link: the other player left; playing on alone");
    // The joining side's buttons reach frame 13, so frames 10 to 13 still run linked. Frame 14 has
    // none from it, and only then must the host go alone.
    for (uint32_t f = 10; f < 14; ++f) {
        sendLocalInput(p.host, pattern, nullptr);
        ASSERT_TRUE(frameReady(p.host)) << f;
        EXPECT_FALSE(mustGoAlone(p.host));
        frameDone(p.host);
    }
    EXPECT_FALSE(frameReady(p.host));
    EXPECT_TRUE(mustGoAlone(p.host));
}

TEST(NetSession, ButtonsOutOfTurnEndTheSession) {
    // After start() no buttons have been sent yet, so frame 0 is the next one due. Its first copy
    // is in order and the second is the fault, while 300 is too far ahead at once.
    for (uint32_t frame : {0u, 300u}) {
        Pair q;
        q.start();
        Message m;
        m.kind = Kind::Input;
        m.frame = frame;
        std::vector<uint8_t> bytes;
        encodeMessage(m, bytes);
        encodeMessage(m, bytes);  // frame 0 twice; frame 300 beyond what may come
        receive(q.host, bytes.data(), bytes.size(), 0);
        EXPECT_TRUE(q.host.peerGone) << frame;
        EXPECT_TRUE(q.host.closeNow) << frame;
    }
}

}  // namespace
}  // namespace velnor::netlink

/*
 * Runs the protocol of a two-player link session as a state machine over one Link, without
 * touching a socket: received bytes come in through receive(), and replies are encoded into
 * link.out. The set-up goes Hello, Offer, Setup, Ready, then pings and Start, which fixes the
 * input delay for both sides. While running, each frame needs both players' buttons:
 * sendLocalInput, frameReady, frameButtons, then frameDone, and sendHash when frameDone asks for
 * it. Errors during set-up end the session; later ones mostly leave this side to play on alone.
 */
#include "netlink/session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "netlink/rom_files.h"

namespace velnor::netlink {

namespace {

void send(Link& link, const Message& m) { encodeMessage(m, link.out); }

void sendKind(Link& link, Kind kind) {
    Message m;
    m.kind = kind;
    send(link, m);
}

void tell(Link& link, const std::string& text) {
    link.notice = text;
    // The count rises even when the text is the same, so a repeated notice can be told from an old
    // one.
    link.noticeCount += 1;
}

// Ends the set-up for good: the reason goes to the user and, when this
// side refuses, to the other side too.
void refuse(Link& link, RefuseReason reason, const std::string& detail, const std::string& why) {
    Message m;
    m.kind = Kind::Refuse;
    m.reason = reason;
    m.detail = detail;
    send(link, m);
    link.phase = Phase::Refused;
    link.error = why;
    link.closeNow = true;
    tell(link, why);
}

// During set-up a lost peer ends the session. While running, the phase stays Running and only
// peerGone is set, so frames whose buttons already arrived can still be played. In the phases that
// already ended nothing changes, which keeps the first error text.
void peerLeft(Link& link, const std::string& why) {
    if (link.phase != Phase::Running) {
        if (link.phase == Phase::Greeting || link.phase == Phase::Measuring) {
            link.phase = Phase::Refused;
            link.error = why;
            tell(link, why);
        }
        return;
    }
    if (!link.peerGone) tell(link, why);
    link.peerGone = true;
}

// A message the other side should never have sent.
void violation(Link& link, const std::string& why) {
    const std::string text = "Link: the other side sent a bad message (" + why + ")";
    if (link.phase == Phase::Greeting || link.phase == Phase::Measuring) {
        refuse(link, RefuseReason::Invalid, why, text);
        return;
    }
    link.closeNow = true;
    peerLeft(link, text + "; playing on alone");
}

std::string refusalText(const Message& m) {
    switch (m.reason) {
    case RefuseReason::Version: return "Link: the other side runs another version (" + m.detail + ")";
    case RefuseReason::Code: return "Link: wrong session code";
    case RefuseReason::MissingRom: return "Link: the other side needs the ROM " + m.detail;
    case RefuseReason::Busy: return "Link: the host has its player already";
    case RefuseReason::Invalid: break;
    }
    return "Link: the other side refused this side's messages (" + m.detail + ")";
}

std::string missingRomText(const std::string& name) {
    return "Link: the ROM " + name +
           " of the other side is needed, beside your ROM or in the ROM folder";
}

void onHello(Link& link, const Message& m) {
    if (link.helloSeen) return violation(link, "a second Hello");
    link.helloSeen = true;
    if (m.protocolVersion != kProtocolVersion)
        refuse(link, RefuseReason::Version, "protocol " + std::to_string(kProtocolVersion),
               "Link: the other side runs another version (protocol " +
                   std::to_string(m.protocolVersion) + ", this one " +
                   std::to_string(kProtocolVersion) + ")");
}

// An empty path is the sign that no file matched both size and hash.
bool findPeerRom(Link& link) {
    link.peerRomPath = findRomByHash(link.romFolders, link.peer.romHash, link.peer.romSize);
    return !link.peerRomPath.empty();
}

// setupSent bars a second Offer. The session code is checked before the ROM search, so a wrong
// code does not cost the hashing of files. The phase stays Greeting until the joining side answers
// Ready.
void onOffer(Link& link, const Message& m) {
    if (link.role != Role::Host || link.setupSent) return violation(link, "an Offer out of turn");
    if (m.sessionCode != link.sessionCode)
        return refuse(link, RefuseReason::Code, "", "Link: a player tried a wrong session code");
    link.peer = m.game;
    if (!findPeerRom(link))
        return refuse(link, RefuseReason::MissingRom, m.game.romName, missingRomText(m.game.romName));
    Message setup;
    setup.kind = Kind::Setup;
    setup.game = link.own;
    setup.settings = link.settings;
    setup.clockStart = link.clockStart;
    send(link, setup);
    link.setupSent = true;
}

// On the joining side setupSent means that the Setup has arrived. The host's settings and clock
// start replace this side's, so both machines can be set up alike.
void onSetup(Link& link, const Message& m) {
    if (link.role != Role::Join || link.setupSent) return violation(link, "a Setup out of turn");
    link.peer = m.game;
    link.settings = m.settings;
    link.clockStart = m.clockStart;
    link.setupSent = true;
    if (!findPeerRom(link))
        return refuse(link, RefuseReason::MissingRom, m.game.romName, missingRomText(m.game.romName));
    sendKind(link, Kind::Ready);
    link.phase = Phase::Measuring;
}

void ping(Link& link, int64_t nowUs) {
    Message m;
    m.kind = Kind::Ping;
    // The stamp is this side's own clock and comes back unchanged in the Pong, so the two clocks
    // need not agree.
    m.stamp = static_cast<uint64_t>(nowUs);
    send(link, m);
}

void begin(Link& link, int delay, uint32_t roundTripUs) {
    link.delay = delay;
    link.roundTripUs = roundTripUs;
    link.phase = Phase::Running;
    char text[80];
    // Adding 500 rounds to the nearest millisecond: 23600 us shows as 24 ms.
    std::snprintf(text, sizeof text, "Link: %u ms, delay %d frames",
                  static_cast<unsigned>((roundTripUs + 500) / 1000), delay);
    tell(link, text);
}

// Pings go one at a time: each Pong stores its round trip, held within 0 to 60 seconds, and sends
// the next until kPings are in. The median then sets the delay, so one slow reply does not stretch
// it. Start carries that delay, and both sides begin with the same number.
void onPong(Link& link, const Message& m, int64_t nowUs) {
    if (link.role != Role::Host || link.phase != Phase::Measuring)
        return violation(link, "a Pong out of turn");
    const int64_t rtt = nowUs - static_cast<int64_t>(m.stamp);
    link.roundTrips.push_back(static_cast<uint32_t>(std::clamp<int64_t>(rtt, 0, 60'000'000)));
    if (link.roundTrips.size() < kPings) return ping(link, nowUs);
    std::vector<uint32_t> sorted = link.roundTrips;
    std::sort(sorted.begin(), sorted.end());
    const uint32_t median = sorted[sorted.size() / 2];
    Message start;
    start.kind = Kind::Start;
    start.delay = static_cast<uint8_t>(delayForRoundTrip(median));
    start.roundTripUs = median;
    send(link, start);
    begin(link, start.delay, median);
}

// The queues belong to the machines, not to the sides: the host's buttons are in hostInput on both
// computers, so frameButtons gives the same answer on each.
InputQueue& remoteQueue(Link& link) {
    return link.role == Role::Host ? link.joinInput : link.hostInput;
}
InputQueue& localQueue(Link& link) {
    return link.role == Role::Host ? link.hostInput : link.joinInput;
}

// Either side may reach a frame first, so a hash waits in its map until its partner is there.
// Equal pairs are dropped from both maps; the first unequal pair found stops the session.
void compareHashes(Link& link) {
    for (auto it = link.ownHashes.begin(); it != link.ownHashes.end();) {
        auto peer = link.peerHashes.find(it->first);
        if (peer == link.peerHashes.end()) {
            ++it;
            continue;
        }
        if (peer->second != it->second) {
            link.phase = Phase::OutOfStep;
            link.error = "Link: the two sides went out of step at frame " +
                         std::to_string(it->first) + "; the session stopped";
            link.closeNow = true;
            tell(link, link.error);
            return;
        }
        link.peerHashes.erase(peer);
        it = link.ownHashes.erase(it);
    }
}

void onRunning(Link& link, const Message& m) {
    if (m.kind == Kind::Input) {
        // Buttons arrive in frame order, each frame once, never for a frame
        // already run and never further ahead than the queue holds.
        InputQueue& q = remoteQueue(link);
        // With link.frame at 100, frames 100 to 100 + kSpan - 2 are accepted, each if not already
        // queued.
        if (m.frame < link.frame || m.frame >= link.frame + InputQueue::kSpan - 1 || q.has(m.frame))
            return violation(link, "buttons for frame " + std::to_string(m.frame) + " out of turn");
        q.put(m.frame, m.buttons);
        return;
    }
    if (m.kind == Kind::Hash) {
        // Hashes are due only at multiples of kHashEvery. The size test keeps a peer far ahead
        // from filling the map without end.
        if (m.frame % kHashEvery != 0 || link.peerHashes.size() > 64)
            return violation(link, "a hash out of turn");
        link.peerHashes[m.frame] = m.hash;
        compareHashes(link);
        return;
    }
    violation(link, "an unexpected message");
}

// Bye and Refuse are taken before the Hello test, since the other side may give up at any point of
// the set-up. The other kinds need a Hello first, and each checks role and phase before it changes
// anything.
void handle(Link& link, const Message& m, int64_t nowUs) {
    if (m.kind == Kind::Bye) return peerLeft(link, "Link: the other player left; playing on alone");
    if (m.kind == Kind::Refuse) {
        if (link.phase == Phase::Running) return violation(link, "a refusal while running");
        link.phase = Phase::Refused;
        link.error = refusalText(m);
        link.closeNow = true;
        tell(link, link.error);
        return;
    }
    if (!link.helloSeen && m.kind != Kind::Hello) return violation(link, "no Hello first");
    switch (m.kind) {
    case Kind::Hello: return onHello(link, m);
    case Kind::Offer: return onOffer(link, m);
    case Kind::Setup: return onSetup(link, m);
    case Kind::Ready:
        if (link.role != Role::Host || !link.setupSent || link.phase != Phase::Greeting)
            return violation(link, "a Ready out of turn");
        // Leaving Greeting here makes a second Ready a violation.
        link.phase = Phase::Measuring;
        return ping(link, nowUs);
    case Kind::Ping: {
        if (link.role != Role::Join || link.phase != Phase::Measuring)
            return violation(link, "a Ping out of turn");
        Message pong = m;
        pong.kind = Kind::Pong;
        return send(link, pong);
    }
    case Kind::Pong: return onPong(link, m, nowUs);
    case Kind::Start:
        if (link.role != Role::Join || link.phase != Phase::Measuring)
            return violation(link, "a Start out of turn");
        return begin(link, m.delay, m.roundTripUs);
    default:
        if (link.phase != Phase::Running) return violation(link, "buttons before the start");
        return onRunning(link, m);
    }
}

void sendHello(Link& link) {
    Message hello;
    hello.kind = Kind::Hello;
    hello.protocolVersion = kProtocolVersion;
    hello.programVersion = link.programVersion;
    send(link, hello);
}

// Once the session has ended or the peer is gone, bytes still arriving are ignored.
bool listening(const Link& link) {
    return link.phase == Phase::Greeting || link.phase == Phase::Measuring ||
           (link.phase == Phase::Running && !link.peerGone);
}

}  // namespace

void startHost(Link& link, const Game& own, const MachineSettings& settings, int64_t clockStart,
               const std::string& sessionCode) {
    link.role = Role::Host;
    link.own = own;
    link.settings = settings;
    link.clockStart = clockStart;
    link.sessionCode = sessionCode;
    sendHello(link);
}

// The Offer follows the Hello without waiting for an answer. If the host refuses the version, it
// stops listening before it gets to the Offer.
void startJoin(Link& link, const Game& own, const std::string& sessionCode) {
    link.role = Role::Join;
    link.own = own;
    link.sessionCode = sessionCode;
    sendHello(link);
    Message offer;
    offer.kind = Kind::Offer;
    offer.sessionCode = sessionCode;
    offer.game = own;
    send(link, offer);
}

// Bytes may arrive cut anywhere: whole messages are handled in turn and an unfinished tail stays
// in link.in for the next call. listening() is asked again after each message, because handling
// one may end the session.
void receive(Link& link, const uint8_t* bytes, size_t size, int64_t nowUs) {
    if (!listening(link)) return;
    link.in.insert(link.in.end(), bytes, bytes + size);
    size_t used = 0;
    while (listening(link)) {
        Message m;
        const DecodeResult r = decodeMessage(link.in.data() + used, link.in.size() - used, m);
        if (r.status == Decode::NeedMore) break;
        if (r.status == Decode::Bad) {
            violation(link, r.error);
            // After a bad message the start of the next one is unknown, so the whole buffer is
            // dropped.
            used = link.in.size();
            break;
        }
        used += r.used;
        handle(link, m, nowUs);
    }
    link.in.erase(link.in.begin(), link.in.begin() + static_cast<std::ptrdiff_t>(used));
}

void connectionLost(Link& link) {
    peerLeft(link, link.phase == Phase::Running
                       ? "Link: the connection to the other player was lost; playing on alone"
                       : "Link: the connection closed before the session started");
}

void leave(Link& link) {
    if (link.phase == Phase::Greeting || link.phase == Phase::Measuring ||
        link.phase == Phase::Running)
        sendKind(link, Kind::Bye);
    link.closeNow = true;
}

bool frameReady(const Link& link) {
    return link.phase == Phase::Running && link.hostInput.has(link.frame) &&
           link.joinInput.has(link.frame);
}

// A lost peer alone is not enough: frames with both players' buttons queued are run first. Going
// out of step ends it at once.
bool mustGoAlone(const Link& link) {
    if (link.phase == Phase::OutOfStep) return true;
    return link.phase == Phase::Running && link.peerGone && !frameReady(link);
}

// Fills this side's queue up to delay frames ahead, asking for each frame's buttons once.
// localSentUpTo is the next frame to send: at frame 10 with delay 3 it goes through 13, and the
// call at frame 11 adds only 14.
void sendLocalInput(Link& link, uint8_t (*buttonsFor)(void*, uint32_t), void* context) {
    if (link.phase != Phase::Running) return;
    const uint32_t upTo = link.frame + static_cast<uint32_t>(link.delay);
    while (link.localSentUpTo <= upTo) {
        Message m;
        m.kind = Kind::Input;
        m.frame = link.localSentUpTo;
        m.buttons = buttonsFor(context, m.frame);
        localQueue(link).put(m.frame, m.buttons);
        // The local queue is filled even with the peer gone, since frameReady needs both queues
        // for the frames that remain.
        if (!link.peerGone) send(link, m);
        link.localSentUpTo += 1;
    }
}

// Reads the current frame, so it belongs after frameReady is true and before frameDone moves on.
uint8_t frameButtons(const Link& link, int machine) {
    const InputQueue& q = machine == 0 ? link.hostInput : link.joinInput;
    return q.get(link.frame);
}

// True means a hash is due now. sendHash labels it with the frame number already advanced here, so
// it must be sent before the next frameDone.
bool frameDone(Link& link) {
    link.frame += 1;
    return link.frame % kHashEvery == 0 && !link.peerGone;
}

void sendHash(Link& link, uint64_t hash) {
    Message m;
    m.kind = Kind::Hash;
    m.frame = link.frame;
    m.hash = hash;
    send(link, m);
    link.ownHashes[link.frame] = hash;
    // The peer's hash for this frame may have come first, so the comparison is made here as well
    // as on arrival.
    compareHashes(link);
}

// Half the round trip in whole frames, rounded up, plus one to spare. A round trip of 0 gives 1; a
// one-way time just over one frame gives 2 + 1 = 3; very slow links stop at 30.
int delayForRoundTrip(uint32_t roundTripUs) {
    const int oneWay = static_cast<int>(std::ceil((roundTripUs / 2.0) / kFrameUs));
    return std::clamp(oneWay + 1, 1, 30);
}

// The hash so far is passed in and returned, so data hashed block by block gives the same result
// as in one piece.
uint64_t fnv1a(const uint8_t* bytes, size_t size, uint64_t hash) {
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001b3ull;
    return hash;
}

}  // namespace velnor::netlink

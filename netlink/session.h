// One network link session: the set-up between the two sides, the buttons
// with their input delay, the hash check, and the end. Both computers run
// both machines in lock-step from the same start and feed them the same
// buttons on the same frames, so only the buttons travel.
//
// No sockets here: the front end feeds the bytes it received into
// `receive`, sends what collects in `out`, and says when the connection
// is gone. Times are a monotonic clock in microseconds.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "netlink/wire.h"

namespace velnor::netlink {

enum class Role { Host, Join };

enum class Phase {
    Greeting,   // host: waiting for the Hello and the Offer; join: for the Hello and the Setup
    Measuring,  // host: pinging for the round trip; join: waiting for the Start
    Running,
    Alone,      // the other side left: this side's machine goes on by itself
    Refused,    // ended before the start; `error` says why
    OutOfStep,  // the two sides' machines differed; `error` names the frame
};

// The buttons of one player, kept for the frames not yet run.
struct InputQueue {
    static constexpr uint32_t kSpan = 256;  // more than the largest delay
    std::array<uint8_t, kSpan> buttons{};
    std::array<uint32_t, kSpan> frameOf{};  // frame + 1 of the entry; 0 empty
    bool has(uint32_t frame) const { return frameOf[frame % kSpan] == frame + 1; }
    uint8_t get(uint32_t frame) const { return buttons[frame % kSpan]; }
    void put(uint32_t frame, uint8_t b) {
        buttons[frame % kSpan] = b;
        frameOf[frame % kSpan] = frame + 1;
    }
};

constexpr int kPings = 5;           // round trips measured before the start
constexpr uint32_t kHashEvery = 60; // frames between two hash checks
constexpr double kFrameUs = 70224.0 / 4194304.0 * 1e6;  // one frame, 16742 us

struct Link {
    Role role = Role::Host;
    Phase phase = Phase::Greeting;
    std::string sessionCode;  // empty: none asked for
    std::string programVersion;

    Game own;                  // this side's game as loaded
    Game peer;                 // the other side's, as received
    MachineSettings settings;  // the host's, on both sides
    int64_t clockStart = 0;    // the host's time when it hosted
    // Where the other side's ROM is looked for by its hash; the first file
    // that matches is taken.
    std::vector<std::string> romFolders;
    std::string peerRomPath;

    std::vector<uint8_t> out;  // for the socket, in order
    std::vector<uint8_t> in;   // received and not yet decoded
    bool helloSeen = false;
    bool setupSent = false;   // host: the Setup; join: the Setup came
    bool closeNow = false;    // the front end sends what is in `out` and closes

    std::vector<uint32_t> roundTrips;  // us
    uint32_t roundTripUs = 0;
    int delay = 0;  // frames of input delay

    uint32_t frame = 0;        // the next frame to run
    uint32_t localSentUpTo = 0;  // this player's buttons went out for frames below
    InputQueue hostInput, joinInput;
    std::map<uint32_t, uint64_t> ownHashes, peerHashes;  // not yet compared
    bool peerGone = false;     // no more buttons will come
    uint32_t waits = 0;        // frames that had to wait for the other side

    std::string error;   // a refusal or the mismatch, for the user
    std::string notice;  // the latest event for the user ("Link: 38 ms, delay 3 frames")
    int noticeCount = 0; // bumped with every new notice
};

// Starts the session: the Hello (and on the joining side the Offer) go out.
void startHost(Link& link, const Game& own, const MachineSettings& settings, int64_t clockStart,
               const std::string& sessionCode);
void startJoin(Link& link, const Game& own, const std::string& sessionCode);

// Decodes and handles every whole message in `bytes` (and what came before).
void receive(Link& link, const uint8_t* bytes, size_t size, int64_t nowUs);

// The connection closed or failed.
void connectionLost(Link& link);
// This side leaves: the Bye goes out (the front end then closes).
void leave(Link& link);

// Both players' buttons for `link.frame` are there.
bool frameReady(const Link& link);
// The other side is gone and its buttons for the next frame never came:
// go on alone.
bool mustGoAlone(const Link& link);
// Queues this player's buttons for every frame up to frame + delay not yet
// sent; `buttonsFor` gives them for a frame (the keys now, or a script).
void sendLocalInput(Link& link, uint8_t (*buttonsFor)(void* context, uint32_t frame),
                    void* context);
// The buttons for the next frame: machine 0 the host's, 1 the joining player's.
uint8_t frameButtons(const Link& link, int machine);
// After the frame ran: true when a hash of both machines is due now.
bool frameDone(Link& link);
// The hash of both machines after the frame `frameDone` asked for.
void sendHash(Link& link, uint64_t hash);

// The input delay for a round trip: the buttons must cross one way within
// the frames of the delay, with one frame to spare.
int delayForRoundTrip(uint32_t roundTripUs);

// The 64-bit FNV-1a of bytes, for ROM files and machine hashes.
uint64_t fnv1a(const uint8_t* bytes, size_t size, uint64_t hash = 0xcbf29ce484222325ull);

}  // namespace velnor::netlink

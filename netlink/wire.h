// The messages of a network link session and their form on the wire. The
// other side is not trusted: every message is length-checked against its
// kind's limits, and a decode either yields a whole, valid message or
// says why not. Nothing decoded names a path or a command: a ROM file
// name is only ever shown, a battery save only ever held in memory.
//
// A message is a 32-bit little-endian length (of what follows), a kind
// byte and the kind's fields, little-endian; a text is a 16-bit length and
// its UTF-8 bytes, a byte block a 32-bit length and its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velnor::netlink {

// Bumped whenever a message changes form or meaning; both sides must agree.
constexpr uint16_t kProtocolVersion = 1;
constexpr char kMagic[8] = {'V', 'E', 'L', 'N', 'O', 'R', 'N', 'L'};

constexpr size_t kMaxMessageBytes = 300 * 1024;   // the largest Offer or Setup
constexpr size_t kMaxBatteryBytes = 128 * 1024 + 64;  // 128 KiB of RAM and a clock part
constexpr size_t kMaxTextBytes = 255;
constexpr size_t kMaxCheatCodes = 10;

enum class Kind : uint8_t {
    Hello = 1,   // both sides, first: magic, protocol and program version
    Offer = 2,   // joining side: session code and its game
    Setup = 3,   // host: its game, the settings, the clock start
    Ready = 4,   // joining side: it has the host's ROM
    Refuse = 5,  // either side: why it does not go on
    Ping = 6,
    Pong = 7,
    Start = 8,   // host: the input delay; frame 0 runs next
    Input = 9,   // one player's buttons for one frame
    Hash = 10,   // the hash of both machines after a frame
    Bye = 11,    // the player left
};

enum class RefuseReason : uint8_t {
    Version = 1,     // another protocol version
    Code = 2,        // wrong session code
    MissingRom = 3,  // detail: the file name of the ROM that is needed
    Busy = 4,        // the host has its player already
    Invalid = 5,     // a message that could not be decoded or came out of turn
};

// One side's game: the ROM named by its hash (never sent itself), the
// system kind chosen for its machine and its battery save as loaded.
struct Game {
    uint64_t romHash = 0;
    uint32_t romSize = 0;
    std::string romName;  // shown only ("needs tobu.gb"); never opened
    int32_t systemKind = 0;
    std::vector<uint8_t> battery;
};

// The settings that change what the machines do; the host's apply on
// both sides.
struct MachineSettings {
    uint8_t gbcSgbBorder = 0;
    uint8_t haltOnUnknownOpcode = 1;
    uint8_t unlicensedMode = 0;
    uint8_t spriteLimit = 1;
    std::vector<std::string> cheats;  // Game Genie codes as typed, re-checked when applied
};

struct Message {
    Kind kind = Kind::Bye;
    // Hello
    uint16_t protocolVersion = 0;
    std::string programVersion;
    // Offer / Setup
    std::string sessionCode;  // Offer
    Game game;
    MachineSettings settings;  // Setup
    int64_t clockStart = 0;    // Setup: seconds since 1970
    // Refuse
    RefuseReason reason = RefuseReason::Invalid;
    std::string detail;
    // Ping / Pong: the sender's clock, echoed
    uint64_t stamp = 0;
    // Start
    uint8_t delay = 0;      // frames
    uint32_t roundTripUs = 0;
    // Input / Hash
    uint32_t frame = 0;
    uint8_t buttons = 0;    // bit 0 A, 1 B, 2 Start, 3 Select, 4 Up, 5 Down, 6 Left, 7 Right
    uint64_t hash = 0;
};

enum class Decode {
    Ok,        // `message` holds one message of `used` bytes
    NeedMore,  // not yet a whole message
    Bad,       // never valid: `error` says why
};

struct DecodeResult {
    Decode status = Decode::NeedMore;
    size_t used = 0;
    std::string error;
};

DecodeResult decodeMessage(const uint8_t* bytes, size_t size, Message& message);
// Appends the message's wire form to `out`.
void encodeMessage(const Message& message, std::vector<uint8_t>& out);

}  // namespace velnor::netlink

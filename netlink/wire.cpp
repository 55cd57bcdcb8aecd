/*
 * Turns a Message into its wire bytes and back. encodeMessage lets Writer append the fields of one
 * kind behind a length, while decodeMessage checks the length and kind, then lets Reader pull the
 * same fields out of that one message. writeFields and readFields must name the fields in the same
 * order and width, as must the Game and settings pairs, because nothing on the wire labels a
 * field. Reader carries the first error along, so the read functions run on without checking each
 * step and decodeMessage looks once at the end.
 */
#include "netlink/wire.h"

#include <algorithm>
#include <cstring>

namespace velnor::netlink {

namespace {

struct Writer {
    std::vector<uint8_t>& out;
    void u8(uint8_t v) { out.push_back(v); }
    void u16(uint16_t v) { unsigned_(v, 2); }
    void u32(uint32_t v) { unsigned_(v, 4); }
    void u64(uint64_t v) { unsigned_(v, 8); }
    // Least significant byte first, whatever the byte order of the computer: 300 in 2 bytes goes
    // out as 2C 01.
    void unsigned_(uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void text(const std::string& s) {
        // Longer text is cut to 255 bytes, the most Reader::text accepts, so the 16-bit length
        // cannot overflow.
        const size_t n = std::min(s.size(), kMaxTextBytes);
        u16(static_cast<uint16_t>(n));
        out.insert(out.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    void block(const std::vector<uint8_t>& b) {
        // Unlike a text, a block is not cut to a limit here; a battery above kMaxBatteryBytes is
        // refused by readGame at the other end.
        u32(static_cast<uint32_t>(b.size()));
        out.insert(out.end(), b.begin(), b.end());
    }
};

// Reads inside one message; the first short or out-of-range field sets
// `error` and every later read yields zeros.
struct Reader {
    const uint8_t* p;
    size_t left;
    std::string error;

    // Only checks that n bytes remain; the caller reads them and then moves `p` and `left`
    // together. After an error it refuses even 0 bytes, which is what stops all later reads.
    bool take(size_t n, const char* what) {
        if (!error.empty()) return false;
        if (n > left) {
            error = std::string("truncated ") + what;
            return false;
        }
        return true;
    }
    uint64_t unsigned_(int bytes, const char* what) {
        if (!take(static_cast<size_t>(bytes), what)) return 0;
        uint64_t v = 0;
        // Widened to 64 bits before the shift, which reaches 56 for a u64; an int could not hold
        // that.
        for (int i = 0; i < bytes; ++i) v |= uint64_t{p[i]} << (8 * i);
        p += bytes;
        left -= static_cast<size_t>(bytes);
        return v;
    }
    uint8_t u8(const char* what) { return static_cast<uint8_t>(unsigned_(1, what)); }
    uint16_t u16(const char* what) { return static_cast<uint16_t>(unsigned_(2, what)); }
    uint32_t u32(const char* what) { return static_cast<uint32_t>(unsigned_(4, what)); }
    uint64_t u64(const char* what) { return unsigned_(8, what); }
    void fail(const std::string& why) {
        // The first error is kept, since a later one may only be a result of the zeros returned
        // after it.
        if (error.empty()) error = why;
    }
    // Printable text only: whatever is shown of it cannot move a terminal
    // or a message box around.
    std::string text(const char* what) {
        const size_t n = u16(what);
        // Comes before take, so an excessive length is reported as too long rather than truncated,
        // and take then fails without copying.
        if (n > kMaxTextBytes) fail(std::string(what) + " too long");
        if (!take(n, what)) return {};
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        left -= n;
        // Read as unsigned, so UTF-8 bytes from 0x80 up pass; as negative chars they would count
        // as below 0x20.
        for (unsigned char c : s)
            if (c < 0x20 || c == 0x7F) fail(std::string(what) + " has a control character");
        return s;
    }
    std::vector<uint8_t> block(size_t limit, const char* what) {
        const size_t n = u32(what);
        if (n > limit) fail(std::string(what) + " too long");
        if (!take(n, what)) return {};
        std::vector<uint8_t> b(p, p + n);
        p += n;
        left -= n;
        return b;
    }
};

void writeGame(Writer& w, const Game& g) {
    w.u64(g.romHash);
    w.u32(g.romSize);
    w.text(g.romName);
    w.u32(static_cast<uint32_t>(g.systemKind));
    w.block(g.battery);
}

void readGame(Reader& r, Game& g) {
    g.romHash = r.u64("ROM hash");
    g.romSize = r.u32("ROM size");
    g.romName = r.text("ROM name");
    if (g.romName.find('/') != std::string::npos) r.fail("ROM name holds a folder");
    g.systemKind = static_cast<int32_t>(r.u32("system kind"));
    // Values from 0x80000000 up turn negative in the cast, hence the test on both ends.
    if (g.systemKind < 0 || g.systemKind > 6) r.fail("unknown system kind");
    g.battery = r.block(kMaxBatteryBytes, "battery save");
}

void writeSettings(Writer& w, const MachineSettings& s) {
    w.u8(s.gbcSgbBorder);
    w.u8(s.haltOnUnknownOpcode);
    w.u8(s.unlicensedMode);
    w.u8(s.spriteLimit);
    // The count and the loop below share the same cap: with 12 codes, 10 is written and 10 texts
    // follow, so the reader stays aligned.
    w.u8(static_cast<uint8_t>(std::min(s.cheats.size(), kMaxCheatCodes)));
    for (size_t i = 0; i < s.cheats.size() && i < kMaxCheatCodes; ++i) w.text(s.cheats[i]);
}

void readSettings(Reader& r, MachineSettings& s) {
    s.gbcSgbBorder = r.u8("border rule");
    s.haltOnUnknownOpcode = r.u8("halt rule");
    s.unlicensedMode = r.u8("unlicensed mode");
    s.spriteLimit = r.u8("sprite limit");
    if (s.gbcSgbBorder > 2 || s.haltOnUnknownOpcode > 1 || s.unlicensedMode > 3 ||
        s.spriteLimit > 1)
        r.fail("setting out of range");
    const size_t count = r.u8("cheat count");
    if (count > kMaxCheatCodes) r.fail("more than 10 cheats");
    // Appends, so it relies on decodeMessage having reset the message; otherwise codes of an
    // earlier Setup would remain. The loop ends at the first bad code.
    for (size_t i = 0; i < count && r.error.empty(); ++i) s.cheats.push_back(r.text("cheat"));
}

void writeFields(Writer& w, const Message& m) {
    switch (m.kind) {
    case Kind::Hello:
        for (char c : kMagic) w.u8(static_cast<uint8_t>(c));
        w.u16(m.protocolVersion);
        w.text(m.programVersion);
        break;
    case Kind::Offer:
        w.text(m.sessionCode);
        writeGame(w, m.game);
        break;
    case Kind::Setup:
        writeGame(w, m.game);
        writeSettings(w, m.settings);
        w.u64(static_cast<uint64_t>(m.clockStart));
        break;
    case Kind::Refuse:
        w.u8(static_cast<uint8_t>(m.reason));
        w.text(m.detail);
        break;
    case Kind::Ping:
    case Kind::Pong:
        w.u64(m.stamp);
        break;
    case Kind::Start:
        w.u8(m.delay);
        w.u32(m.roundTripUs);
        break;
    case Kind::Input:
        w.u32(m.frame);
        w.u8(m.buttons);
        break;
    case Kind::Hash:
        w.u32(m.frame);
        w.u64(m.hash);
        break;
    case Kind::Ready:
    case Kind::Bye:
        break;
    }
}

void readFields(Reader& r, Message& m) {
    switch (m.kind) {
    case Kind::Hello: {
        char magic[8];
        for (char& c : magic) c = static_cast<char>(r.u8("magic"));
        if (r.error.empty() && std::memcmp(magic, kMagic, sizeof magic) != 0)
            r.fail("not a velnor link");
        // The version comes before anything whose form may change with it.
        m.protocolVersion = r.u16("protocol version");
        m.programVersion = r.text("program version");
        break;
    }
    case Kind::Offer:
        m.sessionCode = r.text("session code");
        readGame(r, m.game);
        break;
    case Kind::Setup:
        readGame(r, m.game);
        readSettings(r, m.settings);
        // The signed time travels as its 64-bit pattern, so a negative value survives the round
        // trip.
        m.clockStart = static_cast<int64_t>(r.u64("clock start"));
        break;
    case Kind::Refuse:
        m.reason = static_cast<RefuseReason>(r.u8("reason"));
        // Assumes the reasons are numbered without gaps; a reason added after Invalid must move
        // this bound.
        if (m.reason < RefuseReason::Version || m.reason > RefuseReason::Invalid)
            r.fail("unknown refusal");
        m.detail = r.text("refusal detail");
        break;
    case Kind::Ping:
    case Kind::Pong:
        m.stamp = r.u64("stamp");
        break;
    case Kind::Start:
        m.delay = r.u8("delay");
        // A truncated Start reads as delay 0 and fails here too, but the earlier "truncated" error
        // stands.
        if (m.delay < 1 || m.delay > 30) r.fail("delay out of range");
        m.roundTripUs = r.u32("round trip");
        break;
    case Kind::Input:
        m.frame = r.u32("frame");
        m.buttons = r.u8("buttons");
        break;
    case Kind::Hash:
        m.frame = r.u32("frame");
        m.hash = r.u64("hash");
        break;
    case Kind::Ready:
    case Kind::Bye:
        break;
    }
}

}  // namespace

void encodeMessage(const Message& m, std::vector<uint8_t>& out) {
    // Built apart because the length goes out first and is known only once the fields are written.
    std::vector<uint8_t> body;
    Writer w{body};
    w.u8(static_cast<uint8_t>(m.kind));
    writeFields(w, m);
    // The length counts the kind byte but not itself. An Input for frame 300 with button A is 06
    // 00 00 00, 09, 2C 01 00 00, 01.
    Writer{out}.u32(static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
}

DecodeResult decodeMessage(const uint8_t* bytes, size_t size, Message& m) {
    // The default result is NeedMore with 0 bytes used, so the caller keeps its bytes and tries
    // again when more have come.
    if (size < 4) return {};
    const uint32_t length = static_cast<uint32_t>(bytes[0]) | bytes[1] << 8 | bytes[2] << 16 |
                            static_cast<uint32_t>(bytes[3]) << 24;
    // Judged before waiting for the body, so an impossible length fails at once instead of asking
    // for bytes without end. Ruling out 0 also guarantees the kind byte and keeps `length - 1`
    // from wrapping.
    if (length == 0 || length > kMaxMessageBytes)
        return {Decode::Bad, 0, "message length " + std::to_string(length) + " out of range"};
    // The subtraction cannot wrap, as size is at least 4 here.
    if (size - 4 < length) return {};
    // Clears what an earlier message left. After a Bad result `m` may be partly filled and must
    // not be used.
    m = Message{};
    const uint8_t kind = bytes[4];
    // Relies on Kind running from Hello to Bye without gaps; a kind added after Bye must move the
    // upper bound.
    if (kind < static_cast<uint8_t>(Kind::Hello) || kind > static_cast<uint8_t>(Kind::Bye))
        return {Decode::Bad, 0, "unknown message kind " + std::to_string(kind)};
    m.kind = static_cast<Kind>(kind);
    // Starts after the 4 length bytes and the kind byte, and ends with this message, so no field
    // can reach into the next one.
    Reader r{bytes + 5, length - 1, {}};
    readFields(r, m);
    // Fields must use up the message exactly; leftover bytes mean the sides disagree on its form.
    if (r.error.empty() && r.left != 0) r.error = "message longer than its fields";
    if (!r.error.empty()) return {Decode::Bad, 0, r.error};
    // The caller drops this many bytes to reach the next message: 10 for an Input, whose length is
    // 6.
    return {Decode::Ok, 4 + size_t{length}, {}};
}

}  // namespace velnor::netlink

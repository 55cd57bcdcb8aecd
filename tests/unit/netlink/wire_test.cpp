// The link messages on the wire: every kind survives the round trip, a
// message cut anywhere waits for more, and damaged forms are refused.
#include <gtest/gtest.h>

#include "netlink/wire.h"

namespace velnor::netlink {
namespace {

// encodeMessage appends to its output, so each message gets a vector of its own.
std::vector<uint8_t> wire(const Message& m) {
    std::vector<uint8_t> out;
    encodeMessage(m, out);
    return out;
}

// The lengths matter as well as the values: the five-letter code, seven-letter name and five
// battery bytes fix the offsets that DamagedFormsAreRefused edits.
Message offer() {
    Message m;
    m.kind = Kind::Offer;
    m.sessionCode = "otter";
    m.game.romHash = 0x0123456789ABCDEFull;
    m.game.romSize = 32768;
    m.game.romName = "tobu.gb";
    m.game.systemKind = 4;
    m.game.battery = {1, 2, 3, 4, 5};
    return m;
}

TEST(NetWire, EveryKindRoundTrips) {
    std::vector<Message> all;
    Message hello;
    hello.kind = Kind::Hello;
    hello.protocolVersion = kProtocolVersion;
    hello.programVersion = "0.1.0";
    all.push_back(hello);
    all.push_back(offer());
    Message setup = offer();
    setup.kind = Kind::Setup;
    setup.sessionCode.clear();
    setup.settings = {2, 0, 3, 1, {"00A-17B-C49", "01B-C4F"}};
    setup.clockStart = 1767225600;
    all.push_back(setup);
    for (Kind k : {Kind::Ready, Kind::Bye}) {
        Message m;
        m.kind = k;
        all.push_back(m);
    }
    Message refuse;
    refuse.kind = Kind::Refuse;
    refuse.reason = RefuseReason::MissingRom;
    refuse.detail = "ucity.gbc";
    all.push_back(refuse);
    Message start;
    start.kind = Kind::Start;
    start.delay = 3;
    start.roundTripUs = 38000;
    all.push_back(start);
    Message input;
    input.kind = Kind::Input;
    // Close to the top of 32 bits, so a frame number narrowed or read as signed on the way would
    // not come back the same.
    input.frame = 0xFFFFFFFE;
    input.buttons = 0xA5;
    all.push_back(input);
    Message hash;
    hash.kind = Kind::Hash;
    hash.frame = 120;
    hash.hash = ~0ull;
    all.push_back(hash);

    for (const Message& m : all) {
        SCOPED_TRACE(static_cast<int>(m.kind));
        const std::vector<uint8_t> bytes = wire(m);
        Message back;
        DecodeResult r = decodeMessage(bytes.data(), bytes.size(), back);
        ASSERT_EQ(r.status, Decode::Ok) << r.error;
        EXPECT_EQ(r.used, bytes.size());
        // Messages are compared by encoding the decoded one again: a field that was sent but lost
        // or altered in decoding changes these bytes.
        EXPECT_EQ(wire(back), bytes);
        // Cut anywhere short of its end, a message is only not there yet.
        for (size_t cut = 0; cut < bytes.size(); ++cut)
            EXPECT_EQ(decodeMessage(bytes.data(), cut, back).status, Decode::NeedMore) << cut;
    }
}

TEST(NetWire, DamagedFormsAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> good = wire(offer());
    // Each edit works on a fresh copy, so a case carries one fault only. at() throws if an offset
    // falls outside the message.
    auto edited = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b.at(at) = value;
        return b;
    };
    // Offer: length(4) kind(1) code(2+5) hash(8) size(4) name(2+7) kind(4) battery(4+5)
    const size_t nameAt = 4 + 1 + 7 + 8 + 4;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // The length counts everything after itself, here 42 bytes, and becomes 43. Without this the
    // added byte would lie outside the message, as the start of the next one, and the offer would
    // still be good.
    longer[0] += 1;
    Message bigBattery = offer();
    // The encoder writes the oversized battery as it is, so the limit is tested in the decoder.
    bigBattery.game.battery.assign(kMaxBatteryBytes + 1, 0);
    Message tooManyCheats;
    tooManyCheats.kind = Kind::Setup;
    tooManyCheats.settings.cheats.assign(10, "01B-C4F");
    std::vector<uint8_t> cheats = wire(tooManyCheats);
    // Found from the end: 8 bytes of clock, ten cheats of 2 + 7 bytes each, then the one-byte
    // count before them.
    const size_t countAt = cheats.size() - 8 - 10 * 9 - 1;
    cheats[countAt] = 11;
    Message badDelay;
    badDelay.kind = Kind::Start;
    badDelay.delay = 0;
    Message badMagic;
    badMagic.kind = Kind::Hello;
    std::vector<uint8_t> magic = wire(badMagic);
    // Byte 5 is the first after the length (4) and the kind (1).
    magic[5] = 'X';

    const Case cases[] = {
        {"zero length", {0, 0, 0, 0, 1}},
        {"huge length", {0xFF, 0xFF, 0xFF, 0xFF, 1}},
        {"unknown kind", {1, 0, 0, 0, 99}},
        {"kind zero", {1, 0, 0, 0, 0}},
        {"trailing bytes", longer},
        {"name with a folder", edited(nameAt + 2 + 3, '/')},
        {"name with a control character", edited(nameAt + 2, '\n')},
        {"name longer than the message", edited(nameAt, 200)},
        {"system kind 7", edited(nameAt + 2 + 7, 7)},
        {"battery too long", wire(bigBattery)},
        {"eleven cheats", cheats},
        {"delay 0", wire(badDelay)},
        {"not a velnor link", magic},
    };
    // The answer must be Bad and not NeedMore, even for the huge length with just one byte behind
    // it: waiting for the rest would leave the link hanging on a message that can't be accepted.
    for (const Case& c : cases) {
        Message m;
        EXPECT_EQ(decodeMessage(c.bytes.data(), c.bytes.size(), m).status, Decode::Bad) << c.what;
    }
}

}  // namespace
}  // namespace velnor::netlink

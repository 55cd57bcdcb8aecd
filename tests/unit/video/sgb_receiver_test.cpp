#include <gtest/gtest.h>

#include <algorithm>

#include "input/key_names.h"
#include "sgb_fixture.h"

using namespace velnor;
using velnor::testing::packet;
using velnor::testing::SgbRig;

namespace {

bool allZero(const uint8_t* p, int n) { return std::all_of(p, p + n, [](uint8_t b) { return b == 0; }); }

TEST(SgbReceiver, Pal01PacketSetsPalettesAndClearsTheBuffer) {
    SgbRig r;
    r.send(packet(0x00, 1, {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0x11, 0x11,
                            0x22, 0x22, 0x33, 0x33, 0x44, 0x44}));
    const uint16_t* c = r.sgb().sgbColors;
    const uint16_t want0[4] = {0x001F, 0x03E0, 0x7C00, 0x1111};
    const uint16_t want1[4] = {0x001F, 0x2222, 0x3333, 0x4444};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i], want0[i]) << i;
        EXPECT_EQ(c[4 + i], want1[i]) << i;
    }
    EXPECT_TRUE(allZero(r.sgb().sgbPacketBuffer, 112));
    EXPECT_EQ(r.sgb().sgbReceiveState, 0);
    EXPECT_EQ(r.sgb().sgbTimer, 0);
}

// Development kits read P1 twice after every write of a packet: the reads
// set the handshake bit and leave the packet alone.
TEST(SgbReceiver, ReadsBetweenThePulsesKeepThePacket) {
    SgbRig r;
    const auto pal = packet(0x00, 1, {0x34, 0x12});
    auto writeAndRead = [&](uint8_t v) {
        r.write(v);
        r.read();
        r.read();
    };
    writeAndRead(0x00);
    writeAndRead(0x30);
    for (int i = 0; i < 128; ++i) {
        writeAndRead((pal[i / 8] >> (i % 8)) & 1 ? 0x10 : 0x20);
        if (i == 40) {
            EXPECT_EQ(r.sgb().sgbReceiveState, 2);
            EXPECT_NE(r.sgb().sgbTimer, 0);
            EXPECT_EQ(r.sgb().sgbHandshake & 4, 4);
        }
        writeAndRead(0x30);
    }
    writeAndRead(0x20);
    writeAndRead(0x30);
    EXPECT_EQ(r.sgb().sgbColors[0], 0x1234);
}

TEST(SgbReceiver, TwoPacketCommandWaitsForTheSecondStopBit) {
    SgbRig r;
    // ATTR_LIN with 20 lines: the last data byte is byte 21, in packet 2.
    auto first = packet(0x05, 2, {20});
    for (int i = 0; i < 14; ++i) first[2 + i] = static_cast<uint8_t>(i);  // columns 0-13, palette 0
    velnor::testing::Packet second{};
    second[5] = 0x80 | 0x60 | 17;  // byte 21: row 17, palette 3
    r.send(first);
    EXPECT_EQ(r.sgb().sgbPacketCount, 1);
    std::fill(std::begin(r.sgb().sgbAttrMap), std::end(r.sgb().sgbAttrMap), 1);
    r.read();  // a joypad read between packets does not lose the first
    r.send(second);
    EXPECT_EQ(r.sgb().sgbAttrMap[17 * 20 + 19], 3);  // row 17 in palette 3 over column 13
    EXPECT_EQ(r.sgb().sgbAttrMap[0 * 20 + 13], 0);
    EXPECT_EQ(r.sgb().sgbAttrMap[0 * 20 + 19], 1);
    EXPECT_EQ(r.sgb().sgbPacketCount, 0);
}

TEST(SgbReceiver, StatesAndTimerOfEachWrite) {
    struct Case {
        int state, value, wantState;
        bool armed;
    };
    const Case cases[] = {
        {0, 0x00, 1, true},  {0, 0x10, 0, false}, {0, 0x20, 0, false}, {0, 0x30, 0, false},
        {1, 0x00, 1, true},  {1, 0x30, 2, true},  {1, 0x10, 0, false}, {1, 0x20, 0, false},
        {2, 0x00, 1, false}, {2, 0x10, 2, true},  {2, 0x20, 2, true},  {2, 0x30, 2, true},
        {7, 0x00, 1, true},  // a state value no write produces counts as idle
    };
    for (const Case& c : cases) {
        SgbRig r;
        r.sgb().sgbReceiveState = c.state;
        r.sgb().sgbTimer = 5;
        r.sgb().sgbHandshake = 3;
        r.write(static_cast<uint8_t>(c.value | 0xC5));  // only bits 4-5 count
        SCOPED_TRACE(::testing::Message() << c.state << " " << c.value);
        EXPECT_EQ(r.sgb().sgbReceiveState, c.wantState);
        EXPECT_EQ(r.sgb().sgbTimer, c.armed ? kSgbReceiveTimeout : 0);
        if (c.state == 2) {
            EXPECT_EQ(r.sgb().sgbHandshake, 0);
        }
    }
}

TEST(SgbReceiver, PacketCountsOutsideTheBufferAreDropped) {
    // Count 0 never completes: seven packets fill the buffer, the eighth
    // must not land beyond it, and the receiver starts afresh.
    SgbRig r;
    for (int i = 0; i < 7; ++i) r.send(packet(0x00, 0, {0x55, 0x55}));
    EXPECT_EQ(r.sgb().sgbPacketCount, 0);
    EXPECT_TRUE(allZero(r.sgb().sgbPacketBuffer, 112));
    r.send(packet(0x00, 1, {0x34, 0x12}));
    EXPECT_EQ(r.sgb().sgbColors[0], 0x1234);

    // Counters a damaged state brought in.
    struct Case {
        int packetCount, byteIndex;
    };
    for (const Case c : {Case{7, 0}, Case{1000, 3}, Case{-2, 0}, Case{0, 16}, Case{3, -1}}) {
        SgbRig d;
        d.sgb().sgbReceiveState = 2;
        d.sgb().sgbPacketCount = c.packetCount;
        d.sgb().sgbByteIndex = c.byteIndex;
        d.bit(1);
        EXPECT_EQ(d.sgb().sgbPacketCount, 0) << c.packetCount << " " << c.byteIndex;
        EXPECT_EQ(d.sgb().sgbReceiveState, 0);
        d.send(packet(0x00, 1, {0x34, 0x12}));
        EXPECT_EQ(d.sgb().sgbColors[0], 0x1234);
    }
}

// One cycle of the multiplayer adapter: both lines in turn, a read, both
// released; then the id the next read with no line selected shows.
int nextPlayer(SgbRig& r) {
    r.write(0x20);
    r.write(0x10);
    r.read();
    r.write(0x30);
    return r.read() & 0x0F;
}

TEST(SgbReceiver, MultiplayerIdsAfterReset) {
    SgbRig r;
    r.send(packet(0x11, 1, {0x01}));
    r.write(0x30);
    EXPECT_EQ(r.read(), 0xFE);  // the first request after a reset starts at 14
    EXPECT_EQ(nextPlayer(r), 15);
    EXPECT_EQ(nextPlayer(r), 14);
    EXPECT_EQ(nextPlayer(r), 15);
    // Without a read between them the id stays.
    r.write(0x30);
    r.write(0x20);
    r.write(0x10);
    r.write(0x30);
    EXPECT_EQ(r.sgb().sgbPlayerId, 15);

    // Four players, asked again: from 15 down to 12 and round.
    r.send(packet(0x11, 1, {0x03}));
    r.write(0x30);
    EXPECT_EQ(r.read() & 0x0F, 15);
    for (int want : {14, 13, 12, 15}) EXPECT_EQ(nextPlayer(r), want);

    r.send(packet(0x11, 1, {0x00}));
    EXPECT_EQ(r.sgb().sgbMultiplayer, 0);
    r.write(0x30);
    EXPECT_EQ(r.read(), 0xFF);
}

TEST(SgbReceiver, EachPlayerIdReadsItsOwnPad) {
    SgbRig r;
    setKeyboardFocus(r.app.input, true);
    const int keys[4] = {0x10, 0x11, 0x12, 0x13};  // Q W E R as A of players 1-4
    for (int p = 0; p < 4; ++p) r.app.settings.playerKeys[p][0] = keys[p];
    r.send(packet(0x11, 1, {0x03}));
    // Ids 14, 13, 12, 15 read players 2, 3, 4, 1; only player 3 holds A.
    setKey(r.app.input, keys[2], true);
    for (int id : {14, 13, 12, 15}) {
        ASSERT_EQ(r.sgb().sgbPlayerId, id);
        r.write(0x10);
        EXPECT_EQ(r.read() & 1, id == 13 ? 0 : 1) << id;
        r.write(0x20);
        r.read();
        r.write(0x30);
    }
}

TEST(SgbReceiver, IconEnStopsReception) {
    SgbRig r;
    r.send(packet(0x0E, 1, {0x04}));
    EXPECT_EQ(r.sgb().sgbPacketsEnabled, 0);
    r.send(packet(0x00, 1, {0x34, 0x12}));
    EXPECT_EQ(r.sgb().sgbColors[0], 0x7FFF);
}

}  // namespace

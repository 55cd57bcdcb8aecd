// The Super GB packet receiver. The game sends 16-byte packets through the
// two select lines of the joypad register: both low is the reset pulse,
// one low is a 0 or 1 bit, both high ends each pulse. 128 bits, least
// significant first, and a stop bit make one packet; byte 0 of the first
// packet says how many packets the command has.
#include <cstring>

#include "records/shared.h"
#include "video/sgb.h"
#include "video/sgb_commands.h"

namespace velnor {

namespace {

constexpr int kPackets = 7;
constexpr int kPacketBytes = 16;

// The multiplayer adapter hands the pad to the next player: 15, 14 (and
// 13, 12 with four players), then 15 again.
void stepPlayerId(SgbState& s) {
    const int last = s.sgbFourPlayers ? 12 : 14;
    s.sgbPlayerId -= 1;
    if (s.sgbPlayerId < last || s.sgbPlayerId > 15) s.sgbPlayerId = 15;
}

void idleWrite(SgbState& s, int v) {
    switch (v) {
    case 0x00:
        s.sgbReceiveState = 1;
        s.sgbTimer = kSgbReceiveTimeout;
        return;
    case 0x30:
        if (s.sgbMultiplayer) {
            // Both lines selected, a read and both released: the game has
            // finished with this player's pad.
            if ((s.sgbHandshake & 7) == 7) {
                s.sgbHandshake = 0;
                stepPlayerId(s);
            } else {
                s.sgbHandshake &= 3;
            }
        }
        break;
    case 0x10: s.sgbHandshake |= 2; break;
    default: s.sgbHandshake |= 1; break;
    }
    s.sgbTimer = 0;
}

void resetPulseWrite(SgbState& s, int v) {
    if (v == 0x10 || v == 0x20) {
        s.sgbReceiveState = 0;
        s.sgbTimer = 0;
        return;
    }
    if (v == 0x30) {
        s.sgbReceiveState = 2;
        s.sgbByteIndex = 0;
        s.sgbBitCount = 0;
    }
    s.sgbTimer = kSgbReceiveTimeout;
}

// Packets are dropped whole when the receiver's counters point outside the
// buffer: a command whose packet count is 0 never completes and would run
// past the seventh packet, and a loaded state may hold any value.
void dropPackets(SgbState& s) {
    std::memset(s.sgbPacketBuffer, 0, sizeof s.sgbPacketBuffer);
    s.sgbPacketCount = 0;
    s.sgbByteIndex = 0;
    s.sgbBitCount = 0;
    s.sgbReceiveState = 0;
    s.sgbTimer = 0;
}

void endOfPulse(MachineShared& shared, Machine& m) {
    SgbState& s = shared.sgb;
    if (s.sgbBitCount < 128) {
        if (s.sgbPacketCount < 0 || s.sgbPacketCount >= kPackets || s.sgbByteIndex < 0 ||
            s.sgbByteIndex >= kPacketBytes)
            return dropPackets(s);
        uint8_t& byte = s.sgbPacketBuffer[s.sgbPacketCount * kPacketBytes + s.sgbByteIndex];
        byte = static_cast<uint8_t>((byte >> 1) | (s.sgbCurrentBit & 0x80));
        s.sgbBitCount += 1;
        if (s.sgbBitCount % 8 == 0) s.sgbByteIndex += 1;
        s.sgbTimer = kSgbReceiveTimeout;
        return;
    }
    // The stop bit.
    s.sgbBitCount = 0;
    s.sgbByteIndex = 0;
    s.sgbPacketCount += 1;
    s.sgbTimer = 0;
    if (s.sgbPacketCount == (s.sgbPacketBuffer[0] & 7)) {
        s.sgbPacketCount = 0;
        s.sgbReceiveState = 0;
        sgbDispatch(shared, m);
    } else if (s.sgbPacketCount >= kPackets) {
        dropPackets(s);
    }
}

void receivingWrite(MachineShared& shared, Machine& m, int v) {
    SgbState& s = shared.sgb;
    s.sgbHandshake = 0;
    switch (v) {
    case 0x00:
        s.sgbReceiveState = 1;
        s.sgbTimer = 0;
        return;
    case 0x20: s.sgbCurrentBit = 0; break;
    case 0x10: s.sgbCurrentBit = 0x80; break;
    default: return endOfPulse(shared, m);
    }
    s.sgbTimer = kSgbReceiveTimeout;
}

}  // namespace

void sgbJoypadWrite(MachineShared& shared, Machine& m, uint8_t value) {
    SgbState& s = shared.sgb;
    const int v = value & 0x30;
    switch (s.sgbReceiveState) {
    case 1: return resetPulseWrite(s, v);
    case 2: return receivingWrite(shared, m, v);
    default:
        s.sgbReceiveState = 0;  // also any value a loaded state brought
        return idleWrite(s, v);
    }
}

// A read of P1 leaves the packet being received alone: development kits
// read P1 twice after every write of a packet bit.
void sgbJoypadRead(SgbState& sgb) { sgb.sgbHandshake |= 4; }

}  // namespace velnor

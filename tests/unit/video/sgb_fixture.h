// A Super GB machine with video on the headless display and the border
// buffers, and a sender that pulses packets through 0xFF00 as games do.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "core/bus.h"
#include "records/io_register.h"
#include "system/run_frame.h"
#include "video/sgb.h"
#include "video/sgb_commands.h"
#include "video_fixture.h"

namespace velnor::testing {

using Packet = std::array<uint8_t, 16>;

// Byte 0 = command x 8 + packet count, then the parameters P1, P2, ...
inline Packet packet(int command, int count, std::initializer_list<int> params = {}) {
    Packet p{};
    p[0] = static_cast<uint8_t>(command << 3 | count);
    int i = 1;
    for (int v : params) p[i++] = static_cast<uint8_t>(v);
    return p;
}

struct SgbRig : VideoRig {
    explicit SgbRig(int kind = SystemSgb, bool colorGame = false) : VideoRig(32, kind, colorGame) {
        sgbAllocBuffers(app.sgb);
        m->cartInfo->sgbSupport = 1;
        sgbReset(app.sgb);
    }
    ~SgbRig() { sgbFreeBuffers(app.sgb); }

    SgbState& sgb() { return app.sgb; }
    // Carries out a command as if its packets had just arrived, and hands
    // out the frames it finished as runFrame does after the step.
    void dispatch(std::initializer_list<Packet> packets) {
        int at = 0;
        for (const Packet& p : packets) {
            std::copy(p.begin(), p.end(), app.sgb.sgbPacketBuffer + at);
            at += 16;
        }
        sgbDispatch(app, *m);
        handOutFrames(app, *m);
    }
    uint8_t& attr(int x, int y) { return app.sgb.sgbAttrMap[y * 20 + x]; }
    void fillAttr(int palette) {
        for (uint8_t& a : app.sgb.sgbAttrMap) a = static_cast<uint8_t>(palette);
    }
    void write(uint8_t v) { ioWrite(*m, P1, v); }
    uint8_t read() { return plainRead(*m, P1); }

    void resetPulse() {
        write(0x00);
        write(0x30);
    }
    void bit(int one) {
        write(one ? 0x10 : 0x20);
        write(0x30);
    }
    // The first `bits` bits of a packet, least significant first, after the
    // reset pulse; the stop bit only when the whole packet went.
    void send(const Packet& p, int bits = 128) {
        resetPulse();
        for (int i = 0; i < bits; ++i) bit((p[i / 8] >> (i % 8)) & 1);
        if (bits == 128) bit(0);
    }
};

}  // namespace velnor::testing

// A machine with all four generators sounding, for the sound benchmarks.
#pragma once

#include "system/app.h"
#include "system/machine.h"
#include "sound/sound.h"

namespace velnor::bench {

// Triggers all four channels again (without a sound reset, which would
// move the write position back to the start of the ring).
inline void startAllChannels(Machine& m) {
    const uint8_t writes[][2] = {
        {0x26, 0x80}, {0x24, 0x77}, {0x25, 0xFF},                             // master, routing
        {0x10, 0x27}, {0x11, 0x80}, {0x12, 0xF7}, {0x13, 0x00}, {0x14, 0x86},  // sweep down, 1 envelope
        {0x16, 0x40}, {0x17, 0xA0}, {0x18, 0x40}, {0x19, 0x87},
        {0x1A, 0x80}, {0x1C, 0x20}, {0x1D, 0x80}, {0x1E, 0x86},
        {0x21, 0xF3}, {0x22, 0x25}, {0x23, 0x80},
    };
    for (const auto& w : writes) writeSoundRegister(m, 0xFF00 | w[0], w[1]);
}

// The clocks of one frame, sample by sample as the execution step does it.
inline void runSoundFrame(Machine& m) {
    m.soundClock -= 70224;
    while (m.soundClock <= 0) {
        m.soundClock += m.app->sound.cyclesPerSample;
        soundSampleStep(m);
    }
}

}  // namespace velnor::bench

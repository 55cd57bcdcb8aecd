// A machine with all four generators sounding, for the sound benchmarks.
#pragma once

#include "records/io_register.h"
#include "system/app.h"
#include "system/machine.h"
#include "sound/sound.h"

namespace velnor::bench {

// Triggers all four channels again (without a sound reset, which would
// move the write position back to the start of the ring).
inline void startAllChannels(Machine& m) {
    const struct {
        IoRegister address;
        uint8_t value;
    } writes[] = {
        {NR52, 0x80}, {NR50, 0x77}, {NR51, 0xFF},                             // master, routing
        {NR10, 0x27}, {NR11, 0x80}, {NR12, 0xF7}, {NR13, 0x00}, {NR14, 0x86},  // sweep down, 1 envelope
        {NR21, 0x40}, {NR22, 0xA0}, {NR23, 0x40}, {NR24, 0x87},
        {NR30, 0x80}, {NR32, 0x20}, {NR33, 0x80}, {NR34, 0x86},
        {NR42, 0xF3}, {NR43, 0x25}, {NR44, 0x80},
    };
    for (const auto& w : writes) writeSoundRegister(m, w.address, w.value);
}

// The clocks of one frame, sample by sample as the execution step does it.
inline void runSoundFrame(Machine& m) {
    m.soundClock -= 70224;
    while (m.soundClock <= 0) {
        m.soundClock += m.app->sound.cyclesPerSample;
        soundSampleStep(m);
    }
}

// The same clocks as the frame run makes them: the samples due are counted
// and made in one run at the frame's end.
inline void runSoundFrameInRuns(Machine& m) {
    m.soundClock -= 70224;
    int32_t due = 0;
    while (m.soundClock <= 0) {
        m.soundClock += m.app->sound.cyclesPerSample;
        due += 1;
    }
    soundSampleSteps(m, due);
}

}  // namespace velnor::bench

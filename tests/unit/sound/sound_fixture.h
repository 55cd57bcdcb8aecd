// A machine with a freshly reset sound state and its own application record.
#pragma once

#include <gtest/gtest.h>

#include "records/io_register.h"
#include "system/app.h"
#include "system/machine.h"
#include "sound/sound.h"

namespace velnor::test {

struct SoundFixture : ::testing::Test {
    App app;
    Machine* m = nullptr;

    void SetUp() override {
        m = createMachine(app);
        // A fatal failure here makes the test framework skip the test body, so tests can use m
        // without checking it.
        ASSERT_NE(m, nullptr);
        app.firstMachine = app.currentMachine = m;
        resetSound(*m);
        // Bit 7 is the master switch. It is on before a test's own code runs, so tests can write
        // channel registers straight away.
        write(NR52, 0x80);
    }
    void TearDown() override {
        destroyMachine(m);
        closeAudioStream(app.host.soundStream);
    }
    void write(uint16_t address, uint8_t value) { writeSoundRegister(*m, address, value); }
    uint8_t nr52() const { return m->memory[NR52]; }
    SoundState& sound() { return m->sound; }
};

}  // namespace velnor::test

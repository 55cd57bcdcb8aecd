// A machine with a ROM of NOPs, monochrome or Color, and the two ways the
// core tests drive it: bus writes as the CPU makes them, and idle steps of
// exactly 4 clocks (a halted CPU with interrupts off).
#pragma once

#include <gtest/gtest.h>

#include "core/bus.h"
#include "core/step.h"
#include "support/fixtures.h"

namespace velnor::testing {

struct CoreMachine : TestApp {
    explicit CoreMachine(bool color = false) {
        HeaderFields fields;
        fields.cgb = color ? 0x80 : 0x00;
        installRom(*machine, makeRomImage(fields));
        // The tests count steps: every halted step is one call.
        app.step.singleStep = true;
    }
    Machine& m() { return *machine; }
    uint8_t& reg(uint16_t address) { return machine->memory[address]; }

    // The store path behind the cartridge controller.
    void write(uint16_t address, uint8_t value) {
        if (!ioWrite(*machine, address, value))
            machine->readPage[address >> 12][address & 0xFFF] = value;
    }
    uint8_t read(uint16_t address) { return plainRead(*machine, address); }

    void idle(int steps) {
        machine->haltState = 2;
        machine->ime = 0;
        for (int i = 0; i < steps; ++i) stepMachine(*machine);
    }
    // Idle steps until `done` holds; the number of steps taken, or -1.
    template <typename Done>
    int idleUntil(Done done, int limit = 1000000) {
        machine->haltState = 2;
        machine->ime = 0;
        for (int i = 1; i <= limit; ++i) {
            stepMachine(*machine);
            if (done()) return i;
        }
        return -1;
    }
};

}  // namespace velnor::testing

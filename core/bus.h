// The memory bus behind the cartridge controller: plain reads, I/O register
// writes with their side effects, instruction fetches and the LCD/interrupt
// helpers the execution step uses.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

enum InterruptBit : uint8_t {
    IntVblank = 1,
    IntStat = 2,
    IntTimer = 4,
    IntSerial = 8,
    IntJoypad = 16,
};

uint8_t plainRead(Machine& machine, uint16_t address);
bool ioWrite(Machine& machine, uint16_t address, uint8_t value);
uint8_t fetchByte(Machine& machine, uint16_t address);
uint16_t fetchWord(Machine& machine, uint16_t address);
void storeWordDirect(Machine& machine, uint16_t address, uint16_t value);
void copyMemory(Machine& machine, uint16_t dest, uint16_t source, int count);
void setStatMode(Machine& machine, int mode);
void updateLycFlag(Machine& machine);
void requestInterrupt(Machine& machine, uint8_t bit);
void hdmaStep(Machine& machine);

}  // namespace velnor

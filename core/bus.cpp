#include "core/bus.h"

#include "core/machine.h"

namespace velnor {

uint8_t plainRead(Machine& m, uint16_t a) { return m.readPage[a >> 12][a & 0xFFF]; }
bool ioWrite(Machine&, uint16_t, uint8_t) { return false; }
uint8_t fetchByte(Machine& m, uint16_t a) { return m.readPage[a >> 12][a & 0xFFF]; }
uint16_t fetchWord(Machine& m, uint16_t a) {
    return static_cast<uint16_t>(fetchByte(m, a) | fetchByte(m, static_cast<uint16_t>(a + 1)) << 8);
}
void storeWordDirect(Machine& m, uint16_t a, uint16_t v) {
    m.readPage[a >> 12][a & 0xFFF] = static_cast<uint8_t>(v);
    uint16_t b = static_cast<uint16_t>(a + 1);
    m.readPage[b >> 12][b & 0xFFF] = static_cast<uint8_t>(v >> 8);
}
void copyMemory(Machine&, uint16_t, uint16_t, int) {}
void setStatMode(Machine& m, int mode) {
    m.memory[0xFF41] = static_cast<uint8_t>((m.memory[0xFF41] & 0x7C) | 0x80 | mode);
}
void updateLycFlag(Machine&) {}
void requestInterrupt(Machine& m, uint8_t bit) { m.memory[0xFF0F] |= bit; }
void hdmaStep(Machine&) {}

}  // namespace velnor

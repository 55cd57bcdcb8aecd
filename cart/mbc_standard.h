// Write handlers and read hooks of the licensed controllers with simple
// register sets. A write handler sees every CPU write; a read hook returns
// true when it supplies the byte itself.
#pragma once

#include <cstdint>

namespace velnor {

struct Machine;

using MapperWriteHandler = void (*)(Machine& machine, uint16_t address, uint8_t value);
using MapperReadHook = bool (*)(Machine& machine, uint16_t address, uint8_t& value);

void writeNone(Machine& machine, uint16_t address, uint8_t value);
void writeMbc1(Machine& machine, uint16_t address, uint8_t value);
void writeMbc2(Machine& machine, uint16_t address, uint8_t value);
void writeMbc3(Machine& machine, uint16_t address, uint8_t value);
void writeMbc5(Machine& machine, uint16_t address, uint8_t value);
void writeCamera(Machine& machine, uint16_t address, uint8_t value);

bool readMbc3(Machine& machine, uint16_t address, uint8_t& value);
bool readCamera(Machine& machine, uint16_t address, uint8_t& value);

// The common RAM enable rule: both bits of 0x0A set.
void writeRamEnable(Machine& machine, uint8_t value);

}  // namespace velnor

// Every I/O register by name with its bits, for the register viewer: the
// names of the hardware documentation (LCDC, STAT, NR52, ...), the bits
// from 7 down to 0 ("" for a bit with no meaning).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velnor {

struct Machine;

struct IoRegisterInfo {
    uint16_t address;
    const char* name;
    const char* bits[8];  // bit 7 first
    bool colorOnly;       // only a Color machine has it
};

const std::vector<IoRegisterInfo>& ioRegisterTable();

// The names of the bits set in `value` ("LCD on, BG on"), or "".
std::string setBitNames(const IoRegisterInfo& info, uint8_t value);

// The state behind the registers, a line each: the timer, the LCD mode and
// line, the interrupts, the four sound channels.
std::vector<std::string> machineStateLines(const Machine& machine);

}  // namespace velnor

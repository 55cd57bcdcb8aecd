// Battery-backed cartridge RAM and cartridge clocks on disk: a raw image
// named after the ROM (".sav" for the first machine, ".sv2" for the
// second) in the save directory, with no header and no checksum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/machine.h"

namespace velnor {

// Every write to battery-backed data (cartridge RAM, MBC2 RAM, the MBC7
// EEPROM, TAMA5 memory, a clock set) calls this.
inline void markBatteryDirty(Machine& machine) { machine.batteryChanges += 1; }

// True when nothing had to be written or the new file replaced the old
// one in full; on false the previous file is left as it was. A pending
// background write of the machine is finished first. False without
// writing while the machine's existing file could not be read.
bool writeBatterySave(Machine& machine);

// True when there is no file; false when the file is shorter than its RAM
// part (the bytes that arrived stay in RAM), or when it exists but cannot
// be read (then the machine's file is not written over until a later read
// succeeds). forceSavName makes the second machine read the first
// machine's ".sav" name.
bool readBatterySave(Machine& machine, bool forceSavName);

// Full path of the battery file of a machine.
std::string batterySavePath(const Machine& machine, bool forceSavName);

// The file's bytes as they would be written now: the RAM image, then the
// clock parts that apply. Empty when the cartridge gets no file.
std::vector<uint8_t> batteryFileBytes(Machine& machine);

// Where the file's RAM image lives in the machine (the memory image at
// 0xA000 or cartRam) and its size; size 0 when the cartridge gets no file.
struct BatteryRam {
    uint8_t* data = nullptr;
    size_t size = 0;
};
BatteryRam batteryRam(const Machine& machine);
// The clock parts of the file alone, as they would be written now (empty
// for a cartridge without them).
std::vector<uint8_t> batteryClockBytes(Machine& machine);
// Takes clock parts back as reading the file does: a short part leaves the
// missing integers as they are, and the clock registers are latched.
void takeBatteryClockBytes(Machine& machine, const uint8_t* bytes, size_t size);

// Takes a battery file's bytes as a read of the file would (a short image
// fills what it reaches), from memory: the other side of a network link
// sends its save this way.
void loadBatteryBytes(Machine& machine, const std::vector<uint8_t>& bytes);

}  // namespace velnor

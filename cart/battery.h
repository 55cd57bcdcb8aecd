// Battery-backed cartridge RAM and cartridge clocks on disk: a raw image
// named after the ROM (".sav" for the first machine, ".sv2" for the
// second) in the save directory, with no header and no checksum.
#pragma once

#include <string>

#include "core/machine.h"

namespace velnor {

// Every write to battery-backed data (cartridge RAM, MBC2 RAM, the MBC7
// EEPROM, TAMA5 memory, a clock set) calls this.
inline void markBatteryDirty(Machine& machine) { machine.batteryChanges += 1; }

// True when nothing had to be written or the new file replaced the old
// one in full; on false the previous file is left as it was.
bool writeBatterySave(Machine& machine);

// True when there is no file; false when the file is shorter than its RAM
// part (the bytes that arrived stay in RAM). forceSavName makes the second
// machine read the first machine's ".sav" name.
bool readBatterySave(Machine& machine, bool forceSavName);

// Full path of the battery file of a machine.
std::string batterySavePath(const Machine& machine, bool forceSavName);

// The file a save is written to before it is renamed over the old one.
std::string batteryTempPath(const std::string& savePath);

}  // namespace velnor

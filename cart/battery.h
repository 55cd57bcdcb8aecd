// Battery-backed cartridge RAM and cartridge clocks on disk.
#pragma once

namespace velnor {

struct Machine;

bool writeBatterySave(Machine& machine);
bool readBatterySave(Machine& machine, bool forceSavName);

}  // namespace velnor

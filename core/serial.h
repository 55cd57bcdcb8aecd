// The serial port: transfer timing, the link between two machines and the
// device behind the port.
#pragma once

#include <cstdint>

namespace velnor {

struct MachineShared;
struct Machine;

void serialLinkPickup(Machine& machine);
void serialStep(Machine& machine);
void selectSerialDevice(MachineShared& shared);
// Devices behind the port. Mode 0: the game drove a transfer (the result is
// the byte received); mode 1: the device drives the clock.
uint8_t noSerialDevice(MachineShared& shared, const Machine& machine, int mode);
uint8_t barcodeBoy(MachineShared& shared, const Machine& machine, int mode);

// The second machine is active and holds a ROM. Without a ROM it idles: it
// is not stepped, its clock stands still and its serial port is off the
// cable, so the first machine runs as if alone.
bool lockStepRunning(const MachineShared& shared);

}  // namespace velnor

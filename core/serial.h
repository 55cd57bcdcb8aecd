// The serial port: transfer timing, the link between two machines and the
// device behind the port.
#pragma once

#include <cstdint>

namespace velnor {

struct App;
struct Machine;

void serialLinkPickup(Machine& machine);
void serialStep(Machine& machine);
void selectSerialDevice(App& app);
// Devices behind the port. Mode 0: the game drove a transfer (the result is
// the byte received); mode 1: the device drives the clock.
uint8_t noSerialDevice(App& app, const Machine& machine, int mode);
uint8_t barcodeBoy(App& app, const Machine& machine, int mode);

}  // namespace velnor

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
uint8_t noSerialDevice(App& app, int mode);

}  // namespace velnor

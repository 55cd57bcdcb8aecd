#include "core/serial.h"

#include <cstdlib>
#include <ctime>

#include "core/app.h"
#include "core/machine.h"

namespace velnor {

void serialLinkPickup(Machine&) {}
void serialStep(Machine&) {}

uint8_t noSerialDevice(App&, int) { return 0xFF; }

void selectSerialDevice(App& app) {
    app.barcodePosition = 0;
    app.barcodeState = 1;
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    app.barcodeReady = 0;
    app.serialDeviceCallback = noSerialDevice;
}

}  // namespace velnor

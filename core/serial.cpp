#include "core/serial.h"


#include "core/bus.h"
#include "records/io_register.h"
#include "system/second_machine.h"

namespace velnor {

namespace {

// SC bit 7 starts a transfer, bit 0 chooses the internal clock.
bool waitsForExternalClock(const uint8_t* memory) { return (memory[SC] & 0x81) == 0x80; }

// A second machine without a ROM is not stepped, so it can neither take a
// byte nor hand one over.
bool linked(const Machine& m) { return m.linkPeerMemory && lockStepRunning(*m.app); }

void finishTransfer(Machine& m, uint8_t received) {
    m.memory[SB] = received;
    m.serialClock = 0;
    m.memory[SC] &= 0x7F;
    requestInterrupt(m, IntSerial);
    m.serialProgress = 0;
}

uint8_t deviceByte(App& app, const Machine& m, int mode) {
    return (app.serial.serialDeviceCallback ? app.serial.serialDeviceCallback : noSerialDevice)(app, m, mode);
}

void drivenTransferDone(Machine& m) {
    App& app = *m.app;
    if (linked(m) && waitsForExternalClock(m.linkPeerMemory)) {
        // The peer completes when it next steps and finds the byte waiting.
        app.link.linkByte = m.memory[SB];
        app.link.linkByteWaiting = 1;
        finishTransfer(m, m.linkPeerMemory[SB]);
        return;
    }
    const uint8_t sent = m.memory[SB];
    const uint8_t received = deviceByte(app, m, 0);
    if (app.serial.externalDevice == 0 && app.host.serialOut) app.host.serialOut(app.host.serialOutContext, m, sent);
    finishTransfer(m, received);
}

}  // namespace

void serialLinkPickup(Machine& m) {
    App& app = *m.app;
    if (!linked(m) || !app.link.linkByteWaiting || !waitsForExternalClock(m.memory)) return;
    finishTransfer(m, app.link.linkByte);
    app.link.linkByteWaiting = 0;
}

void serialStep(Machine& m) {
    App& app = *m.app;
    const uint8_t control = m.memory[SC];
    if (!(control & 0x80)) return;
    if (control & 0x01) {
        m.serialClock -= app.step.stepClocksUnscaled;
        if (m.serialClock <= 0) drivenTransferDone(m);
        return;
    }
    // An external clock comes only from a device that is ready to send;
    // otherwise the transfer waits for the other machine.
    if (app.serial.externalDevice == 0 || !app.serial.barcodeReady) return;
    m.serialClock -= app.step.stepClocksUnscaled;
    if (m.serialClock <= 0) finishTransfer(m, deviceByte(app, m, 1));
}

uint8_t noSerialDevice(App&, const Machine&, int) { return 0xFF; }

void selectSerialDevice(App& app) {
    app.serial.barcodePosition = 0;
    app.serial.barcodeState = 1;
    app.serial.random.seed(static_cast<uint32_t>(hostNow(app)));
    app.serial.barcodeReady = 0;
    app.serial.serialDeviceCallback = app.serial.externalDevice == 1 ? barcodeBoy : noSerialDevice;
}

}  // namespace velnor

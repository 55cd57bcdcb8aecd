#include "core/serial.h"

#include "core/bus.h"
#include "records/io_register.h"

namespace velnor {

namespace {

// SC bit 7 starts a transfer, bit 0 chooses the internal clock.
bool waitsForExternalClock(const uint8_t* memory) { return (memory[SC] & 0x81) == 0x80; }

// A second machine without a ROM is not stepped, so it can neither take a
// byte nor hand one over.
bool linked(const Machine& m) { return m.linkPeerMemory && lockStepRunning(*m.shared); }

void finishTransfer(Machine& m, uint8_t received) {
    m.memory[SB] = received;
    m.serialClock = 0;
    m.memory[SC] &= 0x7F;
    requestInterrupt(m, IntSerial);
    m.serialProgress = 0;
}

uint8_t deviceByte(MachineShared& shared, const Machine& m, int mode) {
    return (shared.serial.serialDeviceCallback ? shared.serial.serialDeviceCallback : noSerialDevice)(shared, m, mode);
}

void drivenTransferDone(Machine& m) {
    MachineShared& shared = *m.shared;
    if (linked(m) && waitsForExternalClock(m.linkPeerMemory)) {
        // The peer completes when it next steps and finds the byte waiting.
        shared.link.linkByte = m.memory[SB];
        shared.link.linkByteWaiting = 1;
        finishTransfer(m, m.linkPeerMemory[SB]);
        return;
    }
    const uint8_t sent = m.memory[SB];
    const uint8_t received = deviceByte(shared, m, 0);
    if (shared.serial.externalDevice == 0 && shared.host.serialOut) shared.host.serialOut(shared.host.serialOutContext, m, sent);
    finishTransfer(m, received);
}

}  // namespace

bool lockStepRunning(const MachineShared& shared) {
    return shared.secondMachineActive && shared.secondMachine && shared.secondMachine->romLoaded;
}

void serialLinkPickup(Machine& m) {
    MachineShared& shared = *m.shared;
    if (!linked(m) || !shared.link.linkByteWaiting || !waitsForExternalClock(m.memory)) return;
    finishTransfer(m, shared.link.linkByte);
    shared.link.linkByteWaiting = 0;
}

void serialStep(Machine& m) {
    MachineShared& shared = *m.shared;
    const uint8_t control = m.memory[SC];
    if (!(control & 0x80)) return;
    if (control & 0x01) {
        m.serialClock -= shared.step.stepClocksUnscaled;
        if (m.serialClock <= 0) drivenTransferDone(m);
        return;
    }
    // An external clock comes only from a device that is ready to send;
    // otherwise the transfer waits for the other machine.
    if (shared.serial.externalDevice == 0 || !shared.serial.barcodeReady) return;
    m.serialClock -= shared.step.stepClocksUnscaled;
    if (m.serialClock <= 0) finishTransfer(m, deviceByte(shared, m, 1));
}

uint8_t noSerialDevice(MachineShared&, const Machine&, int) { return 0xFF; }

void selectSerialDevice(MachineShared& shared) {
    shared.serial.barcodePosition = 0;
    shared.serial.barcodeState = 1;
    shared.serial.random.seed(static_cast<uint32_t>(hostNow(shared)));
    shared.serial.barcodeReady = 0;
    shared.serial.serialDeviceCallback = shared.serial.externalDevice == 1 ? barcodeBoy : noSerialDevice;
}

}  // namespace velnor

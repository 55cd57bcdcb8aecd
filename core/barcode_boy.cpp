// The Barcode Boy reader: a handshake of 0x10, then, after the game sends
// 0x07, two nine-digit copies of a barcode sent one digit per externally
// clocked transfer.
#include "records/shared.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "core/serial.h"

namespace velnor {

namespace {

enum BarcodeState : int32_t { BarcodeIdle = 0, BarcodeSending = 1, BarcodeHandshake = 2,
                              BarcodeAfter55 = 3 };

// Both copies keep the prefix 1, 7, 0, 2 and share five new digits.
void drawNewBarcode(MachineShared& shared) {
    for (int i = 0; i < 5; ++i) {
        uint8_t digit = static_cast<uint8_t>(shared.serial.random() % 10);
        shared.serial.barcodeDigits[13 + i] = digit;
        shared.serial.barcodeDigits[4 + i] = digit;
    }
}

uint8_t gameDrove(MachineShared& shared, const Machine& m) {
    shared.serial.barcodePosition = 0;
    switch (m.memory[SB]) {
    case 0x10:
        shared.serial.barcodeState = BarcodeHandshake;
        shared.serial.barcodeReady = 1;
        return 0x10;
    case 0x07: shared.serial.barcodeState = BarcodeSending; return 0xFF;
    case 0x55: shared.serial.barcodeState = BarcodeAfter55; return 0xFF;
    default: shared.serial.barcodeState = BarcodeIdle; return 0xFF;
    }
}

uint8_t deviceDrives(MachineShared& shared) {
    if (shared.serial.barcodeState == BarcodeHandshake) return 7;
    if (shared.serial.barcodeState != BarcodeSending) return 0xFF;
    // The position moves before the read, so digit 0 goes out only as the
    // last byte, when the next barcode is drawn.
    shared.serial.barcodePosition += 1;
    if (shared.serial.barcodePosition > 17) {
        shared.serial.barcodePosition = 0;
        drawNewBarcode(shared);
        shared.serial.barcodeState = BarcodeIdle;
    }
    return shared.serial.barcodeDigits[shared.serial.barcodePosition];
}

}  // namespace

uint8_t barcodeBoy(MachineShared& shared, const Machine& m, int mode) {
    return mode == 0 ? gameDrove(shared, m) : deviceDrives(shared);
}

}  // namespace velnor

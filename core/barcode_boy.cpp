// The Barcode Boy reader: a handshake of 0x10, then, after the game sends
// 0x07, two nine-digit copies of a barcode sent one digit per externally
// clocked transfer.
#include "system/app.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "core/serial.h"

namespace velnor {

namespace {

enum BarcodeState : int32_t { BarcodeIdle = 0, BarcodeSending = 1, BarcodeHandshake = 2,
                              BarcodeAfter55 = 3 };

// Both copies keep the prefix 1, 7, 0, 2 and share five new digits.
void drawNewBarcode(App& app) {
    for (int i = 0; i < 5; ++i) {
        uint8_t digit = static_cast<uint8_t>(app.serial.random() % 10);
        app.serial.barcodeDigits[13 + i] = digit;
        app.serial.barcodeDigits[4 + i] = digit;
    }
}

uint8_t gameDrove(App& app, const Machine& m) {
    app.serial.barcodePosition = 0;
    switch (m.memory[SB]) {
    case 0x10:
        app.serial.barcodeState = BarcodeHandshake;
        app.serial.barcodeReady = 1;
        return 0x10;
    case 0x07: app.serial.barcodeState = BarcodeSending; return 0xFF;
    case 0x55: app.serial.barcodeState = BarcodeAfter55; return 0xFF;
    default: app.serial.barcodeState = BarcodeIdle; return 0xFF;
    }
}

uint8_t deviceDrives(App& app) {
    if (app.serial.barcodeState == BarcodeHandshake) return 7;
    if (app.serial.barcodeState != BarcodeSending) return 0xFF;
    // The position moves before the read, so digit 0 goes out only as the
    // last byte, when the next barcode is drawn.
    app.serial.barcodePosition += 1;
    if (app.serial.barcodePosition > 17) {
        app.serial.barcodePosition = 0;
        drawNewBarcode(app);
        app.serial.barcodeState = BarcodeIdle;
    }
    return app.serial.barcodeDigits[app.serial.barcodePosition];
}

}  // namespace

uint8_t barcodeBoy(App& app, const Machine& m, int mode) {
    return mode == 0 ? gameDrove(app, m) : deviceDrives(app);
}

}  // namespace velnor

// Serial transfers: with no device, between two linked machines and with
// the Barcode Boy.
#include <vector>

#include "core/serial.h"
#include "core_fixture.h"
#include "records/io_register.h"

namespace velnor {
namespace {

using testing::CoreMachine;

void recordByte(void* context, const Machine&, uint8_t byte) {
    static_cast<std::vector<uint8_t>*>(context)->push_back(byte);
}

struct SerialMachine : CoreMachine {
    std::vector<uint8_t> sent;
    explicit SerialMachine(bool color = false) : CoreMachine(color) {
        app.host.serialOut = recordByte;
        app.host.serialOutContext = &sent;
        reg(IF) = 0xE0;
    }
    bool done() { return !(reg(SC) & 0x80); }
};

TEST(Serial, DrivenTransferWithNoDeviceReceivesFF) {
    struct Case {
        bool color;
        uint8_t control;
        int steps;  // of 4 clocks
    };
    const Case cases[] = {
        {false, 0x81, 4096 / 4}, {false, 0x83, 4096 / 4}, {true, 0x81, 4096 / 4},
        {true, 0x83, 128 / 4},  // fast clock: 16 clocks per bit
    };
    for (const Case& c : cases) {
        SerialMachine t(c.color);
        t.write(SB, 0x42);
        t.write(SC, c.control);
        SCOPED_TRACE(::testing::Message() << "color " << c.color << " SC " << int(c.control));
        EXPECT_EQ(t.idleUntil([&] { return t.done(); }), c.steps);
        EXPECT_EQ(t.reg(SB), 0xFF);
        EXPECT_EQ(t.reg(SC), c.control & 0x7F);
        EXPECT_EQ(t.reg(IF), 0xE8);
        EXPECT_EQ(t.m().serialClock, 0);
        EXPECT_EQ(t.sent, std::vector<uint8_t>{0x42});
    }
}

TEST(Serial, TransferCountsUnshiftedClocks) {
    SerialMachine t(true);
    t.m().doubleSpeed = 1;
    t.write(SC, 0x81);
    EXPECT_EQ(t.idleUntil([&] { return t.done(); }), 4096 / 4);
}

TEST(Serial, ExternalClockWithNoPartnerNeverCompletes) {
    for (int device : {0, 1}) {
        SerialMachine t;
        t.app.serial.externalDevice = device;
        selectSerialDevice(t.app);  // the Barcode Boy is not ready yet
        t.write(SB, 0x42);
        t.write(SC, 0x80);
        EXPECT_EQ(t.idleUntil([&] { return t.done(); }, 100000), -1) << device;
        EXPECT_EQ(t.reg(SB), 0x42);
        EXPECT_EQ(t.reg(IF) & IntSerial, 0);
        EXPECT_TRUE(t.sent.empty());
    }
}

TEST(Serial, TwoMachinesExchangeBytes) {
    SerialMachine t;
    Machine& one = t.m();
    Machine* two = createMachine(t.app);
    ASSERT_NE(two, nullptr);
    t.app.secondMachine = two;
    // A machine without a ROM idles off the cable.
    testing::installRom(*two, testing::makeRomImage(testing::HeaderFields{}));
    t.app.secondMachineActive = 1;
    one.linkPeerMemory = two->memory;
    two->linkPeerMemory = one.memory;
    two->memory[IF] = 0xE0;
    one.haltState = two->haltState = 2;
    one.ime = two->ime = 0;

    t.write(SB, 0x42);  // machine 1 waits for the clock
    t.write(SC, 0x80);
    ioWrite(*two, SB, 0x99);  // machine 2 drives it
    ioWrite(*two, SC, 0x81);

    auto stepBoth = [&] {
        t.app.currentMachine = &one;
        stepMachine(one);
        t.app.currentMachine = two;
        stepMachine(*two);
    };
    for (int i = 0; i < 4096 / 4 - 1; ++i) stepBoth();
    EXPECT_EQ(two->memory[SC], 0x81);
    stepBoth();
    EXPECT_EQ(two->memory[SB], 0x42);
    EXPECT_EQ(two->memory[SC], 0x01);
    EXPECT_EQ(two->memory[IF], 0xE8);
    EXPECT_EQ(one.memory[SC], 0x80);  // picks the byte up at its next step
    EXPECT_EQ(t.app.link.linkByteWaiting, 1);

    t.app.currentMachine = &one;
    stepMachine(one);
    EXPECT_EQ(one.memory[SB], 0x99);
    EXPECT_EQ(one.memory[SC], 0x00);
    EXPECT_EQ(one.memory[IF], 0xE8);
    EXPECT_EQ(t.app.link.linkByteWaiting, 0);
    EXPECT_TRUE(t.sent.empty());  // a link exchange is not serial output

    // With the partner not waiting, a driven transfer falls back to 0xFF.
    ioWrite(*two, SC, 0x81);
    t.app.currentMachine = two;
    for (int i = 0; i < 4096 / 4; ++i) stepMachine(*two);
    EXPECT_EQ(two->memory[SB], 0xFF);
    destroyMachine(two);
}

TEST(Serial, BarcodeBoyHandshakeAndDigits) {
    SerialMachine t;
    App& app = t.app;
    app.serial.externalDevice = 1;
    selectSerialDevice(app);

    auto transfer = [&](uint8_t control, uint8_t sb) {
        t.write(SB, sb);
        t.write(SC, control);
        EXPECT_NE(t.idleUntil([&] { return t.done(); }, 2000), -1);
        return t.reg(SB);
    };
    EXPECT_EQ(transfer(0x81, 0x10), 0x10);  // handshake
    EXPECT_EQ(app.serial.barcodeReady, 1);
    EXPECT_EQ(transfer(0x80, 0x00), 7);      // the reader now drives the clock
    EXPECT_EQ(transfer(0x80, 0x00), 7);
    EXPECT_EQ(transfer(0x81, 0x07), 0xFF);   // start sending
    const uint8_t digits[] = {7, 0, 2, 1, 4, 9, 4, 0, 1, 7, 0, 2, 1, 4, 9, 4, 0, 1};
    for (uint8_t digit : digits) EXPECT_EQ(transfer(0x80, 0x00), digit);
    EXPECT_EQ(transfer(0x80, 0x00), 0xFF);   // done until asked again
    EXPECT_TRUE(t.sent.empty());             // a device is attached

    // The new barcode keeps the prefix and repeats its five digits.
    const uint8_t* d = app.serial.barcodeDigits;
    EXPECT_EQ(std::vector<uint8_t>(d, d + 4), (std::vector<uint8_t>{1, 7, 0, 2}));
    EXPECT_EQ(std::vector<uint8_t>(d + 9, d + 13), (std::vector<uint8_t>{1, 7, 0, 2}));
    EXPECT_EQ(std::vector<uint8_t>(d + 4, d + 9), std::vector<uint8_t>(d + 13, d + 18));
    for (int i = 0; i < 18; ++i) EXPECT_LE(d[i], 9);

    EXPECT_EQ(transfer(0x81, 0x07), 0xFF);
    EXPECT_EQ(transfer(0x80, 0x00), 7);
    EXPECT_EQ(transfer(0x81, 0x33), 0xFF);  // any other byte stops the reader
    EXPECT_EQ(transfer(0x80, 0x00), 0xFF);
}

}  // namespace
}  // namespace velnor

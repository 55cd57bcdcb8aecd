// One emulated handheld: a plain record with the fields in their documented
// order (system/machine.h constructs, allocates, resets and releases it).
// Every CPU access goes through the 16-entry page table readPage.
#pragma once

#include <cstdint>

#include "records/controller_state.h"
#include "records/mapper_kind.h"
#include "records/sound_state.h"

namespace velnor {

struct App;
struct CartridgeInfo;
struct MachineShared;

// haltState values.
enum HaltState : int32_t {
    HaltRunning = 0,
    HaltHalted = 2,       // idle steps of 4 clocks until an interrupt
    HaltRepeatNext = 3,   // HALT with IME off and an interrupt pending: the next byte runs twice
};

enum SystemKind : int32_t {
    SystemAuto = 0,
    SystemGb = 1,
    SystemPocket = 2,
    SystemGba = 3,
    SystemColor = 4,
    SystemSgb = 5,
    SystemSgb2 = 6,
};

constexpr int kRomFileNameLength = 256;  // characters, plus a terminator

struct Machine {
    char16_t romFileName[kRomFileNameLength + 1];
    uint8_t romLoaded;
    uint8_t regA;
    uint8_t regF;
    uint16_t regBC, regDE, regHL;
    uint16_t regSP, regPC;
    int32_t flagC, flagH, flagZ, flagN;
    int32_t systemKind;
    int32_t frameCounter;
    // Joypad lines: 1 = released, 0 = pressed.
    int32_t buttonUp, buttonDown, buttonLeft, buttonRight;
    int32_t buttonA, buttonB, buttonSelect, buttonStart;
    int32_t prevButtonUp, prevButtonDown, prevButtonLeft, prevButtonRight;
    int32_t prevButtonA, prevButtonB, prevButtonSelect, prevButtonStart;
    // The bank registers every cartridge controller keeps in its own way
    // (romBank is the bank shown in messages and save states), and the
    // Color banks of work and video RAM.
    int32_t mbcMode;
    int32_t ramEnabled;
    int32_t romBank;
    int32_t ramBank;
    int32_t wramBank;
    int32_t vramBank;
    uint16_t romBankHigh, romBankLow;
    uint8_t lcdJustDisabled;
    int32_t lcdWarmupFrames;
    int32_t lcdOffLineClock;
    int32_t serialProgress;
    int32_t vblankPending;
    int32_t statIrqDelay;     // clocks
    int32_t lineRenderDelay;  // clocks
    int32_t totalFrames;
    int32_t mode3Length;
    int32_t pendingWy;
    int32_t ime;
    int32_t haltState;  // a HaltState
    int32_t doubleSpeed;
    int32_t lastStatIrqLine;
    int32_t timerPeriod;  // clocks per TIMA increment
    int32_t cgbMode;
    int32_t divClock;     // clocks until the next DIV increment
    int32_t timerClock;   // clocks until the next TIMA increment
    int32_t lcdClock;     // clocks until the next LCD mode event
    int32_t serialPeriod; // clocks per serial bit
    int32_t serialClock;  // clocks until the running transfer completes
    int32_t soundClock;   // clocks until the next output sample
    int32_t imePending;
    int32_t timerEnabled;  // TAC bit 2 as written (0 or 4)
    int32_t lcdEnabled;
    int32_t hdmaSource, hdmaDest, hdmaLength;
    int32_t hdmaActive;
    int32_t dmaStall;  // clocks
    int32_t bgMapBase, winMapBase;
    int32_t tileDataBase;
    uint8_t bgpShades[4], obp0Shades[4], obp1Shades[4];
    int32_t lineSpriteCount;
    uint16_t bgPaletteRam[32];
    uint16_t objPaletteRam[32];
    int32_t windowLineMarker;
    MapperKind mapperReadKind, mapperWriteKind;
    uint8_t* memory;   // 64 KiB address-space image
    uint8_t* cartRam;  // 128 KiB
    uint8_t* vram;     // 16 KiB: bank 0 at 0x0000, bank 1 at 0x2000
    uint8_t* wram;     // 32 KiB: bank n at n * 0x1000
    uint8_t* readPage[16];
    // Bit n set: page n is read straight from readPage, with no Game Genie
    // code, ROM XOR, controller hook or watch on it (core/bus.h). Set only
    // while a frame runs without single steps; 0 (every access checked)
    // everywhere else.
    uint16_t fetchDirectPages, readDirectPages;
    uint8_t* rom;
    CartridgeInfo* cartInfo;
    uint8_t* linkPeerMemory;

    // Each controller's own state (records/controller_state.h).
    CartClock rtc;
    Mbc3State mbc3;
    CameraState camera;
    HuC3State huc3;
    Mbc7State mbc7;
    MulticartState multicart;
    Tama5State tama5;
    SintaxState sintax;
    int32_t rumbleFrames;  // frames of visual shake left (an MBC5 motor)

    SoundState sound;

    uint8_t* frameBuffers[4];     // 160 x 144 output pixels each
    uint8_t* frameBufferRing[4];  // entry 0 is the render target
    // Frames finished by the step and not yet handed out: the LCD sequencer
    // (a drawn vertical blank, an LCD-off frame) and the Super GB's mask
    // count them; runFrame presents each after the step that finished it.
    int32_t framesReady;

    // Host link: the application record this machine belongs to (for
    // system/ and the front ends), its parts the machines share (what the
    // hardware below system/ works on: the same record), and the size of the
    // rom buffer (every bank window stays inside it).
    App* app;
    MachineShared* shared;
    uint32_t romBufferBytes;
    // Counts the writes to battery-backed data (cartridge RAM, EEPROM,
    // clock sets); the shell's write-behind saves once it stops changing.
    uint32_t batteryChanges;
    // Set when a battery file exists but could not be read: it is not
    // written over until a later read of this machine succeeds.
    uint8_t batteryReadFailed;
    // The shell's write-behind of this machine's battery file; null in
    // headless runs and tests.
    struct BatteryWriter* batteryWriter;
    // What the battery file held after velnor's own part (other programs
    // keep a clock there), written back after it; owned, null when none.
    uint8_t* batteryExtra;
    uint32_t batteryExtraBytes;
    // Sees every data access of the CPU (reads through the bus, writes) with
    // its value; null unless a debugger watches this machine.
    void (*watchHook)(Machine& machine, uint16_t address, uint8_t value, bool write);
    void* watchContext;
    // Where the battery file goes (BatteryPlace).
    uint8_t batteryPlace;
};

enum BatteryPlace : uint8_t {
    BatteryByPlace = 0,   // ".sav" for the first machine, ".sv2" for the second
    BatteryAsFirst = 1,   // ".sav" from either place: a network link's joining
                          // side runs its own game as the second machine
    BatteryInMemory = 2,  // no file: the data came from the other side of a
                          // network link and is only held here
};

}  // namespace velnor

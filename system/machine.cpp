/*
 * Sets up, resets and frees one emulated machine. createMachine zeroes the record before it
 * allocates, so a failure at any step can be undone by the same release code that ends a machine's
 * life. The memory map stays unset until resetMachine runs, and that needs the buffers, the
 * cartridge info and a non-null app. A reset picks the modes first, because the memory map and the
 * start registers both follow cgbMode. Machines of one app share its Super GB state, which belongs
 * to the first machine.
 */
#include "system/machine.h"

#include <cstring>
#include <ctime>
#include <new>

#include "cart/cartridge_info.h"
#include "cart/mappers.h"
#include "cart/rom_loader.h"
#include "cart/rom_window.h"
#include "records/io_register.h"
#include "system/app.h"
#include "core/serial.h"
#include "input/joypad.h"
#include "sound/sound.h"
#include "video/frame_output.h"
#include "video/palette.h"
#include "video/sgb.h"

namespace velnor {

namespace {

// The registers as the boot ROM leaves them. A machine is constructed with
// N set (as F = 0xB0 would not say); every reset clears it.
void setPowerOnRegisters(Machine& m, int32_t flagN) {
    m.regA = 0x01;
    // The flags are held twice, packed in F and as single fields, so both are set together: 0xB0
    // is binary 1011 0000, which is Z, H and C set and N clear.
    m.regF = 0xB0;
    m.flagC = 1;
    m.flagH = 1;
    m.flagZ = 1;
    m.flagN = flagN;
    m.regBC = 0x0013;
    m.regDE = 0x00D8;
    m.regHL = 0x014D;
    m.regSP = 0xFFFE;
    m.regPC = 0x0100;
}

}  // namespace

// Zeroing drops every pointer without freeing it, so this must run before allocation and never on
// a machine that still holds buffers. A null app is accepted; the HuC3 base time then comes from
// std::time.
void constructMachine(Machine& m, App* app) {
    std::memset(static_cast<void*>(&m), 0, sizeof m);
    m.sound = SoundState{};
    m.app = app;
    m.shared = app;
    if (app) app->system.resetMachine = resetMachine;
    setPowerOnRegisters(m, 1);
    m.buttonUp = m.buttonDown = m.buttonLeft = m.buttonRight = 1;
    m.buttonA = m.buttonB = m.buttonSelect = m.buttonStart = 1;
    // A reset sets the current button fields to 1 again but leaves these previous ones alone.
    m.prevButtonUp = m.prevButtonDown = m.prevButtonLeft = m.prevButtonRight = 1;
    m.prevButtonA = m.prevButtonB = m.prevButtonSelect = m.prevButtonStart = 1;
    m.romBank = 1;
    m.wramBank = 1;
    m.romBankLow = 0;
    m.pendingWy = -1;
    m.lastStatIrqLine = -1;
    m.windowLineMarker = -1;
    m.timerPeriod = 1024;
    m.divClock = 256;
    m.timerClock = 1024;
    m.lcdClock = 82;
    m.serialPeriod = 512;
    m.lcdEnabled = 1;
    m.hdmaDest = 0x8000;
    m.bgpShades[0] = 0;
    m.bgpShades[1] = m.bgpShades[2] = m.bgpShades[3] = 3;
    for (int i = 0; i < 4; ++i) m.obp0Shades[i] = m.obp1Shades[i] = 3;
    m.huc3.baseTime = static_cast<int32_t>(app ? hostNow(*app) : std::time(nullptr));
    m.huc3.writing = 2;
    m.huc3.value = 1;
}

// Stops at the first allocation that fails and keeps the earlier ones; releaseMachine can free
// them, as the pointers not reached are still null from constructMachine.
bool allocateMachineMemory(Machine& m) {
    // Zero-filled at allocation: a fresh machine is then the same on every
    // run, which keeps headless runs repeatable.
    m.memory = new (std::nothrow) uint8_t[0x10000]();
    if (!m.memory) return false;
    // Not zero-filled like the others, since the next fill sets every byte to 0xFF.
    m.cartRam = new (std::nothrow) uint8_t[0x20000];
    if (!m.cartRam) return false;
    std::memset(m.cartRam, 0xFF, 0x20000);
    m.vram = new (std::nothrow) uint8_t[0x4000]();
    if (!m.vram) return false;
    m.wram = new (std::nothrow) uint8_t[0x8000]();
    if (!m.wram) return false;
    m.cartInfo = new (std::nothrow) CartridgeInfo();
    return m.cartInfo != nullptr;
}

namespace {

struct IoResetValue {
    uint16_t address;
    uint8_t value;
};

// Each address appears once, so the order of the rows is free. resetMemoryMap overwrites some of
// these values for a Color game, for example LY from 0x00 to 0x90.
constexpr IoResetValue kIoResetValues[] = {
    {P1, 0xFF}, {SB, 0x00}, {SC, 0x00}, {DIV, 0x00}, {TIMA, 0x00},
    {TMA, 0x00}, {TAC, 0x00}, {IF, 0xE1}, {NR10, 0x80}, {NR11, 0xBF},
    {NR12, 0xF3}, {NR13, 0xFF}, {NR14, 0xBF}, {NR20, 0xFF}, {NR21, 0x3F},
    {NR22, 0x00}, {NR23, 0xFF}, {NR24, 0xBF}, {NR30, 0x7F}, {NR31, 0xFF},
    {NR32, 0x9F}, {NR33, 0xFF}, {NR34, 0xBF}, {NR40, 0xFF}, {NR41, 0xFF},
    {NR42, 0x00}, {NR43, 0x00}, {NR44, 0xBF}, {NR50, 0x77}, {NR51, 0xF3},
    {NR52, 0xF1}, {LCDC, 0x91}, {STAT, 0x81}, {SCY, 0x00}, {SCX, 0x00},
    {LY, 0x00}, {LYC, 0x00}, {DMA, 0x00}, {BGP, 0xFC}, {OBP0, 0xFF},
    {OBP1, 0xFF}, {WY, 0x00}, {WX, 0x00}, {KEY1, 0x00}, {VBK, 0xFE},
    {HDMA1, 0x00}, {HDMA2, 0x00}, {HDMA3, 0x00}, {HDMA4, 0x00}, {HDMA5, 0x00},
    {BCPS, 0x00}, {BCPD, 0x00}, {OCPS, 0x00}, {OCPD, 0x00}, {SVBK, 0x00},
    {IE, 0x00},
};

}  // namespace

void resetMemoryMap(Machine& m) {
    uint8_t* mem = m.memory;
    const CartridgeInfo& info = *m.cartInfo;
    std::memset(mem + 0x8000, 0, 0x1FFF);  // 0x9FFF keeps its value
    std::memset(mem + 0xFE00, 0, 0xA0);
    // This fills only the copy in the flat memory. cartRam is left untouched, so saved games
    // survive a reset. MBC2 RAM has four bits per cell, hence 0x0F.
    std::memset(mem + 0xA000, info.mbcFamily == FamilyMbc2 ? 0x0F : 0xFF, 0x2000);
    mem[0xBCCC] = 0xC9;
    std::memset(mem + 0xC000, 0, 0xFFF);  // 0xCFFF keeps its value
    mem[0xC100] = 0xFF;

    // Each readPage entry covers 4 KiB, so address 0x4ABC falls in page 4. Without a ROM the pages
    // point into a blank image and are never null. Pages 4 to 7 start at offset 0x4000, which is
    // bank 1 and agrees with romBank below.
    uint8_t* rom = m.rom ? m.rom : blankRomImage();
    for (int page = 0; page < 8; ++page) m.readPage[page] = rom + page * 0x1000;
    if (m.cgbMode) {
        m.readPage[8] = m.vram;
        m.readPage[9] = m.vram + 0x1000;
    } else {
        m.readPage[8] = mem + 0x8000;
        m.readPage[9] = mem + 0x9000;
    }
    // Size code 3 and up means at least 32 KiB of banked RAM, read from cartRam starting at bank
    // 0; smaller RAM is read from the flat memory.
    if (info.ramSizeCode >= 3) {
        m.readPage[10] = m.cartRam;
        m.readPage[11] = m.cartRam + 0x1000;
    } else {
        m.readPage[10] = mem + 0xA000;
        m.readPage[11] = mem + 0xB000;
    }
    m.readPage[12] = mem + 0xC000;
    // Offset 0x1000 is work RAM bank 1, matching wramBank below. Page 12 stays in the flat memory
    // even in Color mode.
    m.readPage[13] = m.cgbMode ? m.wram + 0x1000 : mem + 0xD000;
    m.readPage[14] = mem + 0xE000;
    m.readPage[15] = mem + 0xF000;

    std::memset(mem + 0xFEA0, 0xFF, 0x60);
    for (const IoResetValue& io : kIoResetValues) mem[io.address] = io.value;

    m.bgpShades[0] = 0;
    m.bgpShades[1] = m.bgpShades[2] = m.bgpShades[3] = 3;
    for (int i = 0; i < 4; ++i) m.obp0Shades[i] = m.obp1Shades[i] = 3;

    m.mbcMode = 0;
    m.romBankHigh = 0;
    m.romBankLow = 1;
    m.romBank = 1;
    m.ramBank = 0;
    m.wramBank = 1;
    m.vramBank = 0;
    m.mbc3.clockSelected = 0;

    if (m.cgbMode && info.cgbSupport != 0) {
        m.hdmaSource = 0;
        m.hdmaDest = 0x8000;
        mem[LY] = 0x90;
        mem[LYC] = 0x00;
        mem[STAT] = 0x81;
        mem[HDMA5] = 0xFF;
        mem[RP] = 0x02;
        mem[BCPS] = 0xC0;
        mem[OCPS] = 0xC0;
        mem[OPRI] = 0xFE;
        mem[UNDOC72] = mem[UNDOC73] = mem[UNDOC74] = 0x00;
        mem[UNDOC75] = 0x8F;
        mem[PCM12] = mem[PCM34] = 0x00;
    }

    // Must follow the register table. With LCDC at 0x91, bits 3 and 6 are clear and bit 4 is set,
    // so both maps start at 0x1800 and the tiles at 0, counted from 0x8000.
    uint8_t lcdc = mem[LCDC];
    m.bgMapBase = (lcdc & 0x08) ? 0x1C00 : 0x1800;
    m.winMapBase = (lcdc & 0x40) ? 0x1C00 : 0x1800;
    m.tileDataBase = (lcdc & 0x10) ? 0 : 0x800;

    applyMonoPalette(m, MonoPaletteForm::Reset);
    std::memset(m.vram, 0, 0x4000);
}

// Later assignments win. A GBA in Color mode ends with A = 0x11 and B = 1, the pair by which
// software recognises it.
void resetCpuRegisters(Machine& m) {
    setPowerOnRegisters(m, 0);
    m.haltState = HaltRunning;
    m.ime = 0;
    m.imePending = 0;
    m.serialClock = 0;
    m.doubleSpeed = 0;
    m.lastStatIrqLine = -1;
    m.divClock = 256;
    m.timerClock = 1024;
    m.lcdClock = 82;
    m.serialPeriod = 512;
    if (m.systemKind == SystemGba) m.regBC = 0x0113;
    else if (m.systemKind == SystemPocket || m.systemKind == SystemSgb2) m.regA = 0xFF;
    if (m.cgbMode) m.regA = 0x11;
    // The Super GB's boot program leaves its own values (C = 0x14 is how
    // software tells it from a handheld); only the first machine can be one.
    const App* app = m.app;
    // A null firstMachine counts as first, which covers a reset made before the app has recorded
    // its machine.
    const bool first = !app || app->firstMachine == nullptr || app->firstMachine == &m;
    if (first && app && app->sgb.superGbActive && !m.cgbMode) {
        m.regA = m.systemKind == SystemSgb2 ? 0xFF : 0x01;
        m.regF = 0x00;
        m.flagC = m.flagH = m.flagZ = m.flagN = 0;
        m.regBC = 0x0014;
        m.regDE = 0x0000;
        m.regHL = 0xC060;
    }
}

void resetMachine(Machine& m, int fullReset) {
    App& app = *m.app;
    // Both old modes are read before chooseMachineModes overwrites them; the colour table and
    // screen size checks below compare against them.
    const int wasSuperGb = app.sgb.superGbActive;
    const int wasCgb = m.cgbMode;
    app.emulationRunning = 1;

    chooseMachineModes(m, fullReset);
    fillAllFrameBuffers(m);

    if (app.settings.realColors &&
        (wasCgb != m.cgbMode || m.systemKind == SystemColor || m.systemKind == SystemGba ||
         m.systemKind == SystemAuto))
        buildColorLut(app);

    if (!wasSuperGb && app.sgb.superGbActive && app.host.screenSizeChanged)
        app.host.screenSizeChanged(app, 256, 224);
    else if (wasSuperGb && !app.sgb.superGbActive && app.host.screenSizeChanged)
        app.host.screenSizeChanged(app, 160, 144);

    m.buttonUp = m.buttonDown = m.buttonLeft = m.buttonRight = 1;
    m.buttonA = m.buttonB = m.buttonSelect = m.buttonStart = 1;
    resetTiltKeys(app);

    m.vblankPending = 0;
    m.statIrqDelay = 0;
    m.lineRenderDelay = 0;
    m.lineSpriteCount = 0;
    m.lcdOffLineClock = 0;
    m.serialProgress = 0;
    m.timerEnabled = 0;
    m.hdmaActive = 0;
    m.hdmaSource = 0;
    m.hdmaLength = 0;
    m.dmaStall = 0;
    m.frameCounter = 0;
    m.lcdEnabled = 1;
    m.windowLineMarker = -1;
    m.hdmaDest = 0x8000;

    resetMemoryMap(m);
    resetCpuRegisters(m);
    resetSound(m);
    clearMapperState(m);
    selectSerialDevice(app);

    app.speedupActive = 0;
    // The Super GB state is the first machine's: resetting the second one
    // (created beside a Super GB game but not yet linked) leaves it alone.
    if (app.firstMachine && app.firstMachine != &m) return;
    app.sgb.sgbMaskMode = SgbMaskOff;
    app.sgb.sgbMultiplayer = 0;

    if (app.sgb.superGbActive) {
        sgbReset(app.sgb);
        presentBorder(app);
    }
}

// Every freed pointer is set to null, so a half-built machine or a second call is handled too. The
// record itself stays; destroyMachine deletes it. readPage is not cleared and must not be read
// through until the next resetMemoryMap.
void releaseMachine(Machine& m) {
    delete[] m.memory;
    m.memory = nullptr;
    delete[] m.cartRam;
    m.cartRam = nullptr;
    delete[] m.vram;
    m.vram = nullptr;
    delete[] m.wram;
    m.wram = nullptr;
    for (uint8_t*& buffer : m.frameBuffers) {
        delete[] buffer;
        buffer = nullptr;
    }
    // Ring entries are only cleared, not deleted: the ring does not own its buffers.
    for (uint8_t*& entry : m.frameBufferRing) entry = nullptr;
    unloadRom(m);
    delete m.cartInfo;
    m.cartInfo = nullptr;
    delete[] m.batteryExtra;
    m.batteryExtra = nullptr;
    m.batteryExtraBytes = 0;
}

Machine* createMachine(App& app) {
    auto* m = new (std::nothrow) Machine;
    if (!m) return nullptr;
    constructMachine(*m, &app);
    if (!allocateMachineMemory(*m) || !allocFrameBuffers(*m)) {
        destroyMachine(m);
        return nullptr;
    }
    return m;
}

void destroyMachine(Machine* m) {
    if (!m) return;
    releaseMachine(*m);
    delete m;
}

}  // namespace velnor

// The LCD mode sequencer: what happens when the LCD counter of a line runs
// out (the end of the OAM scan, of the transfer, of the horizontal blank,
// of a vertical-blank line), the vertical-blank work, and the frame clock
// that keeps time while the LCD is off.
#include "core/lcd_modes.h"

#include "cart/cartridge_info.h"
#include "core/bus.h"
#include "core/halted_steps.h"
#include "core/step.h"
#include "input/joypad.h"
#include "records/io_register.h"
#include "video/frame_output.h"
#include "video/renderer.h"

namespace velnor {

namespace {

// LCD mode lengths in clocks (after the speed shift).
constexpr int32_t kMode2Clocks = 82;
constexpr int32_t kMode3Clocks = 172;
constexpr int32_t kMode3And0Clocks = 375;
constexpr int32_t kLineClocks = 456;
constexpr int32_t kLine153Clocks = 24;
constexpr int32_t kLine0VblankClocks = 450;
constexpr int32_t kLcdOffMode2Until = 352;

void pollKeyboard(MachineShared& shared, Machine& m) {
    if (shared.sgb.sgbMultiplayer) pollHotkeys(shared);
    else pollJoypad(shared, m, 0);
}

// The joypad interrupt is only checked once per frame, against the
// buttons now and at the previous vertical blank.
void joypadInterrupt(Machine& m) {
    const uint8_t select = m.memory[P1] & 0x30;
    const bool buttonsHeld = !(m.buttonA && m.buttonB && m.buttonSelect && m.buttonStart) ||
                             !(m.prevButtonA && m.prevButtonB && m.prevButtonSelect &&
                               m.prevButtonStart);
    const bool directionsHeld =
        !(m.buttonUp && m.buttonDown && m.buttonLeft && m.buttonRight) ||
        !(m.prevButtonUp && m.prevButtonDown && m.prevButtonLeft && m.prevButtonRight);
    if (((select & 0x10) || select == 0) && buttonsHeld) requestInterrupt(m, IntJoypad);
    if (((select & 0x20) || select == 0) && directionsHeld) requestInterrupt(m, IntJoypad);
}

void rememberButtons(Machine& m) {
    m.prevButtonUp = m.buttonUp;
    m.prevButtonDown = m.buttonDown;
    m.prevButtonLeft = m.buttonLeft;
    m.prevButtonRight = m.buttonRight;
    m.prevButtonA = m.buttonA;
    m.prevButtonB = m.buttonB;
    m.prevButtonSelect = m.buttonSelect;
    m.prevButtonStart = m.buttonStart;
}

void startVblank(Machine& m) {
    MachineShared& shared = *m.shared;
    uint8_t* mem = m.memory;
    setStatMode(m, 1);
    if (m.lcdWarmupFrames == 0 && shared.sgb.sgbMaskMode == SgbMaskOff && isDrawnFrame(m))
        m.framesReady += 1;
    if (m.pendingWy != -1) {
        mem[WY] = static_cast<uint8_t>(m.pendingWy);
        m.pendingWy = -1;
    }
    if (m.lcdWarmupFrames != 0) m.lcdWarmupFrames -= 1;
    m.totalFrames += 1;
    m.frameCounter += 1;
    // A vertical blank also starts a new LCD-off frame period. The LCD frame
    // is 162 clocks longer than that period, so the period is re-armed
    // rather than let the difference pile up (which would end a burst of
    // frames at once when the LCD is next switched off, and eventually
    // overflow).
    shared.step.frameClock += kFrameClocks;
    if (shared.step.frameClock < kFrameClocks) shared.step.frameClock = kFrameClocks;
    m.windowLineMarker = -1;
    m.vblankPending = 1;
    m.lcdClock += m.cgbMode ? 22 : 28;
}

void endHblank(Machine& m) {
    uint8_t* mem = m.memory;
    mem[LY] += 1;
    updateLycFlag(m);
    if (mem[LY] > 143) {
        startVblank(m);
        return;
    }
    setStatMode(m, 2);
    m.lcdClock += kMode2Clocks;
    const uint8_t stat = mem[STAT];
    if ((stat & 0x44) == 0x44) m.statIrqDelay = 36;
    // The STAT sources are ORed on the hardware: the mode 2 source asks
    // on every line, whether or not the LY=LYC source is enabled too.
    else if (stat & 0x20) requestInterrupt(m, IntStat);
}

void vblankWork(Machine& m) {
    MachineShared& shared = *m.shared;
    m.lastStatIrqLine = -1;
    m.lcdClock += m.cgbMode ? 434 : 428;
    requestInterrupt(m, IntVblank);
    const uint8_t stat = m.memory[STAT];
    if (stat & 0x10) requestInterrupt(m, IntStat);
    if ((stat & 0x44) == 0x44) requestInterrupt(m, IntStat);
    pollKeyboard(shared, m);
    joypadInterrupt(m);
    rememberButtons(m);
    m.vblankPending = 0;
    if (m.cartInfo && m.cartInfo->mbcFamily == FamilyMbc7) updateTilt(shared);
}

void endVblankLine(Machine& m) {
    uint8_t* mem = m.memory;
    if (m.vblankPending) {
        vblankWork(m);
        return;
    }
    if (mem[LY] == 0) {
        setStatMode(m, 2);
        m.lcdClock += kMode2Clocks;
        return;
    }
    if (mem[LY] <= 152) {
        mem[LY] += 1;
        m.lcdClock += mem[LY] == 153 ? kLine153Clocks : kLineClocks;
    } else {
        mem[LY] = 0;
        m.lcdClock += kLine0VblankClocks;
    }
    const uint8_t stat = mem[STAT];
    if (m.cgbMode && mem[LY] == 153 && !(stat & 0x40) && (stat & 0x08)) m.statIrqDelay = 317;
    updateLycFlag(m);
    if ((mem[STAT] & 0x44) == 0x44) requestInterrupt(m, IntStat);
}

void endOamScan(Machine& m) {
    const uint8_t* mem = m.memory;
    // A window starting low on the screen on the LYC line draws later.
    if (mem[LYC] == mem[LY] && mem[WY] >= 131 && mem[WY] <= 143)
        m.lineRenderDelay = 180 - m.lcdClock;
    else
        m.lineRenderDelay = 65;
    setStatMode(m, 3);
    m.mode3Length = kMode3Clocks;
    m.lcdClock += kMode3Clocks;
}

void endTransfer(Machine& m) {
    setStatMode(m, 0);
    m.lcdClock += kMode3And0Clocks - m.mode3Length;
    if (m.memory[STAT] & 0x08) requestInterrupt(m, IntStat);
    if (m.hdmaActive) hdmaStep(m);
}

}  // namespace

[[gnu::noinline]] void lcdModeEvent(Machine& m) {
    switch (m.memory[STAT] & 3) {
    case 0: endHblank(m); break;
    case 1: endVblankLine(m); break;
    case 2: endOamScan(m); break;
    default: endTransfer(m); break;
    }
}

namespace {

// A longer walk gains nothing: a frame's vertical blank is ten lines.
constexpr int kMostQuietEvents = 16;
// The line whose LY=LYC source asks for the STAT interrupt.
bool lycAsks(uint8_t stat, const uint8_t* mem, int line) {
    return (stat & 0x40) && line == mem[LYC];
}

}  // namespace

// Walks the mode events ahead from the current mode as the sequencer would
// take them, while each is quiet: it requests no interrupt and starts no
// HDMA block, no STAT interrupt delay, no line drawing and no frame. What
// makes one quiet (the STAT sources, LYC, an HDMA) changes only on register
// writes, which bring the counters up to date and ask for a new deadline.
int64_t clocksToNeededModeEvent(const Machine& m, int64_t limit, int* endingMode) {
    const uint8_t* mem = m.memory;
    const uint8_t stat = mem[STAT];
    int mode = stat & 3;
    int line = mem[LY];
    int64_t clocks = m.lcdClock;
    int ignored;
    int& ending = endingMode ? *endingMode : ignored;
    // The usual case, from a transfer (after the line's OAM scan or its
    // drawing) with no source asking: its end and the horizontal blank's
    // are quiet, and the next OAM scan's end is needed.
    const int32_t hblank = kMode3And0Clocks - m.mode3Length;
    if (mode == 3 && clocks > 0 && !(stat & 0x28) && !m.hdmaActive && line < 143 &&
        !lycAsks(stat, mem, line + 1) && hblank >= kLongestStepClocks) {
        ending = 2;
        return clocks + hblank + kMode2Clocks;
    }
    ending = -1;
    for (int n = 0; n < kMostQuietEvents && clocks > 0 && clocks < limit; ++n) {
        ending = mode;
        int32_t next;
        switch (mode) {
        case 3:
            if ((stat & 0x08) || m.hdmaActive) return clocks;
            next = kMode3And0Clocks - m.mode3Length;
            mode = 0;
            break;
        case 0:
            if (line >= 143 || (stat & 0x20) || lycAsks(stat, mem, line + 1)) return clocks;
            next = kMode2Clocks;
            line += 1;
            mode = 2;
            break;
        case 1:
            if (m.vblankPending) return clocks;
            if (line == 0) {
                next = kMode2Clocks;
                mode = 2;
                break;
            }
            line = line <= 152 ? line + 1 : 0;
            if (lycAsks(stat, mem, line)) return clocks;
            // Line 153 of a Color machine: the mode 0 source asks late.
            if (m.cgbMode && line == 153 && (stat & 0x08)) return clocks;
            next = line == 153 ? kLine153Clocks : line == 0 ? kLine0VblankClocks : kLineClocks;
            break;
        default:
            // The end of the OAM scan starts the line's drawing countdown
            // from the step it falls on.
            return clocks;
        }
        // A quiet event must start a mode at least as long as the longest
        // step, so that no step ends two of them.
        if (next < kLongestStepClocks) return clocks;
        clocks += next;
        ending = -1;
    }
    return clocks;
}

void lineDrawingDue(Machine& m) {
    m.lineRenderDelay = 0;
    if (m.memory[LY] <= 143 && isDrawnFrame(m) && m.lcdWarmupFrames == 0) drawLine(m);
}

void takeQuietModeEvents(Machine& m) {
    for (int n = 0; n <= kMostQuietEvents && m.lcdClock <= 0; ++n) lcdModeEvent(m);
}

namespace {

void showLcdOffFrame(Machine& m) {
    MachineShared& shared = *m.shared;
    if (shared.sgb.sgbMaskMode != SgbMaskOff) return;
    if (shared.settings.lcdOffClearScreen) blankScreen(m);
    m.framesReady += 1;
}

}  // namespace

void advanceLcdOff(Machine& m, int32_t clocks) {
    advancePeriodic(m.lcdOffLineClock, clocks, kLineClocks);
    uint8_t& stat = m.memory[STAT];
    stat &= 0xFC;
    if (m.lcdOffLineClock > kLcdOffMode2Until) stat |= 2;
}

// With the LCD off only frames and the mode-2 part of STAT keep time.
[[gnu::noinline]] void lcdOffStep(Machine& m) {
    MachineShared& shared = *m.shared;
    const int32_t clocks = shared.step.stepClocks;
    m.lcdOffLineClock -= clocks;
    shared.step.frameClock -= clocks;
    if (m.lcdOffLineClock <= 0) m.lcdOffLineClock += kLineClocks;
    uint8_t& stat = m.memory[STAT];
    stat &= 0xFC;
    if (m.lcdOffLineClock > kLcdOffMode2Until) stat |= 2;
    if (m.lcdJustDisabled) {
        m.lcdJustDisabled = 0;
        showLcdOffFrame(m);
    }
    if (shared.step.frameClock <= 0) {
        m.frameCounter += 1;
        shared.step.frameClock += kFrameClocks;
        pollKeyboard(shared, m);
        showLcdOffFrame(m);
    }
}

}  // namespace velnor

#include "core/event_deadline.h"

#include <algorithm>

#include "core/halted_steps.h"
#include "core/lcd_modes.h"
#include "core/step.h"
#include "records/io_register.h"
#include "sound/sound.h"

namespace velnor {

namespace {

constexpr int32_t kDivPeriod = 256;
// A deadline this far off is never reached inside a frame; it keeps the
// sums in range.
constexpr int64_t kMaxBudget = 1 << 20;

// The conditions under which the step lowers the delayed line's countdown.
bool lineDrawingCounting(const Machine& m) {
    return m.lineRenderDelay != 0 && m.shared->sgb.sgbMaskMode == SgbMaskOff;
}

// A transfer the step counts down (the condition of the step itself).
bool serialCounting(const Machine& m) {
    const uint8_t control = m.memory[SC];
    return (control & 0x80) && ((control & 1) || m.shared->serial.externalDevice != 0);
}

}  // namespace

int32_t eventBudget(const Machine& m) {
    const MachineShared& shared = *m.shared;
    if (shared.secondMachineActive || serialCounting(m)) return 0;
    if (shared.sgb.superGbActive && shared.sgb.sgbTimer != 0) return 0;
    // The periodic counters taken in closed form must reload no faster than
    // the longest step.
    if (m.divClock <= 0 || m.soundClock <= 0 || shared.sound.cyclesPerSample < kLongestStepClocks) return 0;
    int64_t budget;
    if (m.lcdEnabled) {
        budget = std::min<int64_t>(clocksToNeededModeEvent(m, kMaxBudget), kMaxBudget);
    } else {
        // With the LCD off the frame's end is the event; the line clock
        // and the STAT mode bits follow in closed form. The step that
        // switches it off (an LCDC write, an ordinary step) shows the
        // frame.
        if (m.lcdJustDisabled || m.lcdOffLineClock <= 0) return 0;
        budget = std::min<int64_t>(m.shared->step.frameClock, kMaxBudget);
    }
    if (m.timerEnabled) {
        if (m.timerClock <= 0 || m.timerPeriod < kLongestStepClocks) return 0;
        // Increments short of the wrap change only TIMA; the wrap requests
        // the interrupt. The timer counts clocks before the speed shift.
        const int64_t untilWrap =
            m.timerClock + static_cast<int64_t>(255 - m.memory[TIMA]) * m.timerPeriod;
        const int shift = m.doubleSpeed;
        budget = std::min(budget, (untilWrap + (int64_t{1} << shift) - 1) >> shift);
    }
    if (lineDrawingCounting(m)) budget = std::min<int64_t>(budget, m.lineRenderDelay);
    if (m.statIrqDelay != 0) budget = std::min<int64_t>(budget, m.statIrqDelay);
    return budget > 0 ? static_cast<int32_t>(budget) : 0;
}

void catchUpCounters(Machine& m) {
    MachineShared& shared = *m.shared;
    uint8_t* mem = m.memory;
    const int32_t lag = lagClocks(shared.step);
    const int32_t unscaled = lag << m.doubleSpeed;
    shared.step.budgetAtCatchUp = shared.step.eventBudget;
    mem[DIV] = static_cast<uint8_t>(mem[DIV] + advancePeriodic(m.divClock, unscaled, kDivPeriod));
    if (m.timerEnabled)
        mem[TIMA] = static_cast<uint8_t>(
            mem[TIMA] + advancePeriodic(m.timerClock, unscaled, m.timerPeriod));
    shared.step.frameClock -= lag;
    if (m.lcdEnabled) {
        m.lcdClock -= lag;
        if (m.lcdClock <= 0) takeQuietModeEvents(m);
    } else {
        advanceLcdOff(m, lag);
    }
    if (lineDrawingCounting(m)) m.lineRenderDelay -= lag;
    if (m.statIrqDelay != 0) m.statIrqDelay -= lag;
    const int32_t samples = advancePeriodic(m.soundClock, lag, shared.sound.cyclesPerSample);
    if (samples != 0) addSamples(m, samples);
}

}  // namespace velnor

#include "core/halted_steps.h"

#include <algorithm>

#include "records/shared.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "core/event_deadline.h"
#include "core/lcd_modes.h"
#include "sound/sound.h"

namespace velnor {

namespace {

constexpr int32_t kHaltedStepClocks = 4;  // unscaled: DIV, TIMA and serial
constexpr int kHaltedStepShift = 2;       // log2 of kHaltedStepClocks
constexpr int32_t kDivPeriod = 256;
constexpr int32_t kLcdOffLineClocks = 456;
// Longer skips gain nothing (a frame ends far sooner) and keep every
// product of steps and clocks well inside 32 bits.
constexpr int64_t kMaxSkip = 1 << 20;

// The step (counted from 1) on which a countdown of `counter` clocks,
// lowered by 1 << `shift` clocks each step, reaches 0 or less. A halted
// step is 4 clocks, or 2 for the LCD and sound in double speed.
int64_t stepOfExpiry(int64_t counter, int shift) {
    if (counter <= (int64_t{1} << shift)) return 1;
    return (counter + (int64_t{1} << shift) - 1) >> shift;
}

// A serial transfer counts down only with its own clock, or with a device
// that drives the external clock and is ready to send.
bool serialCounting(const Machine& m) {
    const uint8_t control = m.memory[SC];
    if (!(control & 0x80)) return false;
    if (control & 0x01) return true;
    return m.shared->serial.externalDevice != 0 && m.shared->serial.barcodeReady;
}

bool lineDrawingCounting(const Machine& m) {
    return m.lineRenderDelay != 0 && m.shared->sgb.sgbMaskMode == 0;
}

}  // namespace

// Lowers a countdown that reloads with `period` each time it runs out, by
// `total` clocks taken in steps no longer than the period: each expiry adds
// the period once, so the counter ends in (0, period]. Returns the number
// of expiries. The counter must be above 0. A run holds few expiries of
// any counter, so they are counted off rather than divided out.
int32_t advancePeriodic(int32_t& counter, int32_t total, int32_t period) {
    int32_t left = counter - total;
    int32_t expiries = 0;
    while (left <= 0) {
        left += period;
        ++expiries;
    }
    counter = left;
    return expiries;
}

namespace {

// Whether halted steps may be taken at once from here: none must be an
// ordinary one for the interrupt, the EI, a link byte or a second machine,
// and the counters advanced in closed form must be in their usual range.
bool haltedSkipAllowed(const Machine& m, int32_t clocks) {
    const MachineShared& shared = *m.shared;
    const uint8_t* mem = m.memory;
    if ((clocks != 4 && clocks != 2) || m.imePending || shared.link.linkByteWaiting || shared.secondMachineActive) return false;
    if (m.ime == 1 && (mem[IF] & mem[IE] & 0x1F) != 0) return false;  // dispatched on this step
    return m.divClock > 0 && m.soundClock > 0 && shared.sound.cyclesPerSample >= clocks;
}

// The step (from 1) on which a counter other than the LCD's and the line
// drawing's runs out (kMaxSkip + 1 if none does by then); 0 when no step
// may be skipped.
int64_t firstOtherEventStep(const Machine& m, int shift) {
    const MachineShared& shared = *m.shared;
    int64_t first = kMaxSkip + 1;
    auto bound = [&first](int64_t counter, int perStepShift) {
        first = std::min(first, stepOfExpiry(counter, perStepShift));
    };
    if (shared.sgb.superGbActive && shared.sgb.sgbTimer != 0) bound(shared.sgb.sgbTimer, shift);
    if (m.timerEnabled) {
        if (m.timerClock <= 0 || m.timerPeriod < kHaltedStepClocks) return 0;
        // Increments short of the wrap change only TIMA; the wrap requests
        // the interrupt.
        const int64_t untilWrap =
            m.timerClock + static_cast<int64_t>(255 - m.memory[TIMA]) * m.timerPeriod;
        bound(untilWrap, kHaltedStepShift);
    }
    if (serialCounting(m)) bound(m.serialClock, kHaltedStepShift);
    if (m.statIrqDelay != 0) bound(m.statIrqDelay, shift);
    return first;
}

// The counters taken before the LCD's by `steps` halted steps: the Super
// GB timer, DIV, TIMA and the frame clock.
void advanceTimers(Machine& m, int32_t steps, int32_t clocks) {
    MachineShared& shared = *m.shared;
    uint8_t* mem = m.memory;
    const int32_t total = steps * clocks;
    const int32_t unscaled = steps * kHaltedStepClocks;
    if (shared.sgb.superGbActive && shared.sgb.sgbTimer != 0) shared.sgb.sgbTimer -= total;
    mem[DIV] = static_cast<uint8_t>(mem[DIV] + advancePeriodic(m.divClock, unscaled, kDivPeriod));
    if (m.timerEnabled)
        mem[TIMA] = static_cast<uint8_t>(
            mem[TIMA] + advancePeriodic(m.timerClock, unscaled, m.timerPeriod));
    shared.step.frameClock -= total;
}

// The counters taken after the LCD's: the serial clock, the delayed STAT
// interrupt and the sound samples.
void advanceLateCounters(Machine& m, int32_t steps, int32_t clocks) {
    const int32_t total = steps * clocks;
    if (serialCounting(m)) m.serialClock -= steps * kHaltedStepClocks;
    if (m.statIrqDelay != 0) m.statIrqDelay -= total;
    const int32_t samples = advancePeriodic(m.soundClock, total, m.shared->sound.cyclesPerSample);
    if (samples != 0) addSamples(m, samples);
}

// The counters other than the LCD's and the line drawing's, by `steps`
// halted steps.
void advanceOtherCounters(Machine& m, int32_t steps, int32_t clocks) {
    advanceTimers(m, steps, clocks);
    advanceLateCounters(m, steps, clocks);
}

// The LCD's counter and the line drawing's countdown by `steps` halted
// steps on which only quiet mode events fall.
void advanceLcdQuietly(Machine& m, int32_t steps, int32_t clocks) {
    const int32_t total = steps * clocks;
    m.lcdClock -= total;
    if (m.lcdClock <= 0) takeQuietModeEvents(m);
    if (lineDrawingCounting(m)) m.lineRenderDelay -= total;
}

}  // namespace

int32_t takeHaltedStretch(Machine& m, int32_t clocks, int32_t limit) {
    if (!m.lcdEnabled) {
        const int32_t steps = std::min(haltedStepsBeforeEvent(m, clocks), limit);
        if (steps > 0) takeHaltedSteps(m, steps, clocks);
        return steps;
    }
    if (!haltedSkipAllowed(m, clocks)) return 0;
    const int shift = clocks == 4 ? 2 : 1;
    // The step the stretch stops before: a counter's event, or the caller's
    // limit.
    const int64_t other = std::min<int64_t>(firstOtherEventStep(m, shift), int64_t{limit} + 1);
    if (other <= 1) return 0;
    int64_t taken = 0;
    int endingMode = 0;
    int64_t modeAt = 0;  // the step (from now) of the needed mode event; 0: to be found
    for (;;) {
        // Only a mode event moves the needed one; the line's drawing leaves
        // it where it was.
        if (modeAt <= 0)
            modeAt = stepOfExpiry(clocksToNeededModeEvent(m, kMaxSkip << shift, &endingMode), shift);
        int64_t at = modeAt;
        if (lineDrawingCounting(m)) at = std::min(at, stepOfExpiry(m.lineRenderDelay, shift));
        // The end of the OAM scan requests nothing and, like the line's
        // drawing, sees only the LCD's registers, which a halted CPU leaves
        // alone: both are taken inside. Every other needed mode event ends
        // the stretch.
        int64_t stop = other - taken;
        if (endingMode != 2) stop = std::min(stop, modeAt);
        if (at >= stop) {
            advanceLcdQuietly(m, static_cast<int32_t>(stop - 1), clocks);
            taken += stop - 1;
            break;
        }
        // The event's own step, in an ordinary step's order: the mode
        // event, then the drawing countdown.
        advanceLcdQuietly(m, static_cast<int32_t>(at - 1), clocks);
        m.lcdClock -= clocks;
        if (m.lcdClock <= 0) lcdModeEvent(m);
        if (lineDrawingCounting(m)) {
            m.lineRenderDelay -= clocks;
            if (m.lineRenderDelay <= 0) lineDrawingDue(m);
        }
        taken += at;
        modeAt -= at;
    }
    advanceOtherCounters(m, static_cast<int32_t>(taken), clocks);
    return static_cast<int32_t>(taken);
}

int32_t haltedStepsBeforeEvent(const Machine& m, int32_t clocks) {
    if (!haltedSkipAllowed(m, clocks)) return 0;
    const int shift = clocks == 4 ? 2 : 1;
    int64_t first = firstOtherEventStep(m, shift);
    if (first == 0) return 0;
    auto bound = [&first](int64_t counter, int perStepShift) {
        first = std::min(first, stepOfExpiry(counter, perStepShift));
    };
    if (m.lcdEnabled) {
        bound(clocksToNeededModeEvent(m, kMaxSkip << shift), shift);
    } else {
        if (m.lcdJustDisabled || m.lcdOffLineClock <= 0) return 0;
        bound(m.shared->step.frameClock, shift);
    }
    if (lineDrawingCounting(m)) bound(m.lineRenderDelay, shift);
    return static_cast<int32_t>(first - 1);
}

void takeHaltedSteps(Machine& m, int32_t steps, int32_t clocks) {
    const int32_t total = steps * clocks;
    advanceTimers(m, steps, clocks);
    // With the LCD off the STAT mode bits follow the line clock; the
    // ordinary step after the skip sets them from where it stands.
    if (m.lcdEnabled) {
        m.lcdClock -= total;
        if (m.lcdClock <= 0) takeQuietModeEvents(m);
    } else {
        advancePeriodic(m.lcdOffLineClock, total, kLcdOffLineClocks);
    }
    if (lineDrawingCounting(m)) m.lineRenderDelay -= total;
    advanceLateCounters(m, steps, clocks);
}

}  // namespace velnor

/*
 * Sets the cartridge clock's source and start, then carries emulated machine clocks into whole
 * seconds, keeping the remainder below kClockHz for the next call.
 */
#include "system/app.h"

namespace velnor {

void setCartridgeClock(App& app, ClockSource source, int64_t startSeconds) {
    app.clock = CartridgeClock{};
    app.clock.source = source;
    app.clock.seconds = startSeconds;
}

void advanceCartridgeClock(App& app, int32_t clocks) {
    CartridgeClock& c = app.clock;
    if (c.source != ClockEmulated) return;
    c.clocks += clocks;
    while (c.clocks >= kClockHz) {
        c.clocks -= kClockHz;
        c.seconds += 1;
    }
}

}  // namespace velnor

#include "system/app.h"

#include <ctime>

namespace velnor {

int64_t hostNow(const App& app) {
    if (app.clock.source == ClockEmulated) return app.clock.seconds;
    if (app.host.nowSeconds) return app.host.nowSeconds(app.host.nowSecondsContext);
    return static_cast<int64_t>(std::time(nullptr));
}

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

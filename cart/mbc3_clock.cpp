// The MBC3 real-time clock, brought up to date from the wall clock when the
// game latches it. The stored base time lets it run while the program is
// closed.
#include <ctime>

#include "cart/cart_clock.h"
#include "cart/mappers.h"
#include "records/shared.h"
#include "records/machine.h"

namespace velnor {

int32_t cartridgeNow(const Machine& m) {
    const int64_t now = m.shared ? hostNow(*m.shared) : static_cast<int64_t>(std::time(nullptr));
    return static_cast<int32_t>(now);  // the 32-bit count the files keep
}

ClockTime advanceClockTime(const Machine& m, int64_t elapsed) {
    ClockTime t{int64_t{m.rtcSeconds} + elapsed % 60, m.rtcMinutes, m.rtcHours, m.rtcDays};
    if (t.seconds > 59) { t.seconds -= 60; t.minutes += 1; }
    t.minutes += (elapsed / 60) % 60;
    if (t.minutes > 59) { t.minutes -= 60; t.hours += 1; }
    t.hours += (elapsed / 3600) % 24;
    if (t.hours > 23) { t.hours -= 24; t.days += 1; }
    t.days += elapsed / 86400;
    return t;
}

void updateMbc3Clock(Machine& m) {
    const int32_t now = cartridgeNow(m);
    if (m.rtcControl & 0x40) {  // halted: the time passing now is lost
        m.rtcBaseTime = now;
        return;
    }
    const int64_t elapsed = int64_t{now} - m.rtcBaseTime;
    if (elapsed > 0) {
        auto [seconds, minutes, hours, days] = advanceClockTime(m, elapsed);
        if (days > 255) {
            if (days > 511) {
                days %= 512;
                m.rtcControl |= 0x80;  // day counter carry
            }
            m.rtcControl = (m.rtcControl & ~1) | (days > 255 ? 1 : 0);
        }
        m.rtcSeconds = static_cast<int32_t>(seconds);
        m.rtcMinutes = static_cast<int32_t>(minutes);
        m.rtcHours = static_cast<int32_t>(hours);
        m.rtcDays = static_cast<int32_t>(days);
    }
    m.rtcBaseTime = now;
}

void latchClockRegisters(Machine& m) {
    m.rtcLatched[0] = m.rtcSeconds;
    m.rtcLatched[1] = m.rtcMinutes;
    m.rtcLatched[2] = m.rtcHours;
    m.rtcLatched[3] = m.rtcDays;
    m.rtcLatched[4] = m.rtcControl;
    m.rtcLatched[5] = m.rtcRegister;
    m.rtcLatched[6] = m.rtcBaseTime;
}

}  // namespace velnor

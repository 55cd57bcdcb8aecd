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
    ClockTime t{int64_t{m.rtc.seconds} + elapsed % 60, m.rtc.minutes, m.rtc.hours, m.rtc.days};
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
    if (m.rtc.control & 0x40) {  // halted: the time passing now is lost
        m.rtc.baseTime = now;
        return;
    }
    const int64_t elapsed = int64_t{now} - m.rtc.baseTime;
    if (elapsed > 0) {
        auto [seconds, minutes, hours, days] = advanceClockTime(m, elapsed);
        if (days > 255) {
            if (days > 511) {
                days %= 512;
                m.rtc.control |= 0x80;  // day counter carry
            }
            m.rtc.control = (m.rtc.control & ~1) | (days > 255 ? 1 : 0);
        }
        m.rtc.seconds = static_cast<int32_t>(seconds);
        m.rtc.minutes = static_cast<int32_t>(minutes);
        m.rtc.hours = static_cast<int32_t>(hours);
        m.rtc.days = static_cast<int32_t>(days);
    }
    m.rtc.baseTime = now;
}

void latchClockRegisters(Machine& m) {
    m.mbc3.latched[0] = m.rtc.seconds;
    m.mbc3.latched[1] = m.rtc.minutes;
    m.mbc3.latched[2] = m.rtc.hours;
    m.mbc3.latched[3] = m.rtc.days;
    m.mbc3.latched[4] = m.rtc.control;
    m.mbc3.latched[5] = m.mbc3.clockRegister;
    m.mbc3.latched[6] = m.rtc.baseTime;
}

}  // namespace velnor

/*
 * Turns typed breakpoints and watchpoints into records and formats trace and watch lines. Both
 * parsers pass their numbers through parseAddress and report failure by the returned text. They
 * fill the caller's record as they go, so after an error it may be partly changed. traceLine takes
 * its bytes, bank and flags from the machine_view functions.
 */
#include "debug/points_text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "debug/disassembler.h"
#include "debug/machine_view.h"
#include "records/machine.h"

namespace velnor {

namespace {

bool parseAddress(std::string text, unsigned long max, unsigned long& value) {
    if (text.starts_with("$")) text.erase(0, 1);
    else if (text.starts_with("0x") || text.starts_with("0X")) text.erase(0, 2);
    // Checked once the prefix is gone, so "$FFFF" passes and a lone "$" fails. Four digits also
    // keep strtoul far from overflow.
    if (text.empty() || text.size() > 4) return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 16);
    // strtoul takes signs and blanks; an address is hexadecimal digits only.
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return *end == '\0' && value <= max;
}

}  // namespace

std::string parseBreakpoint(const std::string& text, Breakpoint& b) {
    const size_t colon = text.find(':');
    unsigned long address, bank;
    if (!parseAddress(text.substr(0, colon), 0xFFFF, address))
        return "'" + text + "' is not an address (hexadecimal, e.g. 0150 or 01:4000)";
    b.address = static_cast<uint16_t>(address);
    // Stays -1 when the text has no colon; substr(0, npos) above then took the whole text as the
    // address.
    b.bank = -1;
    if (colon != std::string::npos) {
        if (!parseAddress(text.substr(colon + 1), 0x1FF, bank)) return "'" + text + "': bad bank";
        b.bank = static_cast<int>(bank);
    }
    return {};
}

std::string parseWatchpoint(const std::string& text, Watchpoint& w) {
    std::string range = text;
    // Both kinds start on and a suffix turns one off: "C000:r" leaves only onRead set, "C000:rw"
    // changes nothing.
    w.onRead = w.onWrite = true;
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
        const std::string kind = text.substr(colon + 1);
        if (kind == "r") w.onWrite = false;
        else if (kind == "w") w.onRead = false;
        else if (kind != "rw") return "'" + kind + "': expected r, w or rw";
        range = text.substr(0, colon);
    }
    const size_t dash = range.find('-');
    unsigned long first, last;
    if (!parseAddress(range.substr(0, dash), 0xFFFF, first)) return "'" + text + "' is not an address";
    // Without a dash the range is the single address, first and last being equal.
    last = first;
    if (dash != std::string::npos && !parseAddress(range.substr(dash + 1), 0xFFFF, last))
        return "'" + text + "' is not an address range";
    if (last < first) return "'" + text + "': the range ends before it starts";
    w.first = static_cast<uint16_t>(first);
    w.last = static_cast<uint16_t>(last);
    return {};
}

std::string traceLine(const Machine& m, uint64_t clocks) {
    uint8_t bytes[3];
    // Three bytes are read whatever the instruction's length. The cast wraps the address, so at PC
    // FFFF the other two come from 0000 and 0001.
    for (int i = 0; i < 3; ++i) bytes[i] = peekByte(m, static_cast<uint16_t>(m.regPC + i));
    const int length = instructionLength(bytes[0]);
    char opcodes[12] = {};
    for (int i = 0; i < 3; ++i) {
        if (i < length) std::snprintf(opcodes + i * 3, 4, "%02X ", bytes[i]);
        else std::snprintf(opcodes + i * 3, 4, "   ");
    }
    // Three slots of two digits and a blank make nine characters; the cut at index 8 drops the
    // last blank. Unused slots were filled with blanks, so the register columns line up for one,
    // two or three bytes.
    opcodes[8] = '\0';
    char line[160];
    std::snprintf(line, sizeof line,
                  "%02X:%04X %s A=%02X F=%02X B=%02X C=%02X D=%02X E=%02X H=%02X L=%02X SP=%04X "
                  "cycles=%llu",
                  mappedBank(m, m.regPC), m.regPC, opcodes, m.regA, flagsByte(m), m.regBC >> 8,
                  m.regBC & 0xFF, m.regDE >> 8, m.regDE & 0xFF, m.regHL >> 8, m.regHL & 0xFF,
                  m.regSP, static_cast<unsigned long long>(clocks));
    return line;
}

std::string watchLine(const WatchHit& hit) {
    char line[64];
    std::snprintf(line, sizeof line, "watch %c %02X:%04X %04X=%02X", hit.write ? 'w' : 'r',
                  hit.bank, hit.pc, hit.address, hit.value);
    return line;
}

}  // namespace velnor

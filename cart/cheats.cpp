// Game Genie codes for the Game Boy: for a code ABC-DEF-GHI the value is
// AB, the address is the digits F, C, D, E XOR 0xF000, and the compare
// value comes from G and I, scrambled.
#include "cart/cheats.h"

#include "records/shared.h"
#include "records/page_table.h"
#include "records/machine.h"

namespace velnor {

namespace {

int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    return -1;
}

// Three hexadecimal digits from `at`, or -1.
int threeDigits(std::u16string_view code, size_t at) {
    int value = 0;
    for (size_t i = at; i < at + 3; ++i) {
        int digit = hexDigit(code[i]);
        if (digit < 0) return -1;
        value = value << 4 | digit;
    }
    return value;
}

}  // namespace

bool parseGameGenie(std::u16string_view code, Cheat& cheat) {
    const bool longForm = code.size() == 11;
    if (!longForm && code.size() != 7) return false;
    if (code[3] != u'-' || (longForm && code[7] != u'-')) return false;
    const int a = threeDigits(code, 0);
    const int b = threeDigits(code, 4);
    const int c = longForm ? threeDigits(code, 8) : 0;
    if (a < 0 || b < 0 || c < 0) return false;
    cheat = Cheat{};
    cheat.newValue = static_cast<uint8_t>(a >> 4);
    cheat.address = static_cast<uint16_t>((((b >> 4) & 0xFF) | (b & 0x0F) << 12 | (a & 0x0F) << 8) ^
                                          0xF000);
    if (longForm) {
        const unsigned packed = ((c >> 8) & 0x0F) << 4 | (c & 0x0F);  // middle digit unused
        const unsigned rotated = (packed >> 2 | packed << 6) & 0xFF;
        cheat.compareValue = static_cast<uint8_t>(rotated ^ 0xBA);
        cheat.hasCompare = 1;
    }
    code.copy(cheat.text, code.size());
    return true;
}

bool addCheat(CheatTable& table, std::u16string_view code) {
    Cheat cheat;
    if (!parseGameGenie(code, cheat) || table.cheatCount >= kMaxCheats) return false;
    table.cheats[table.cheatCount] = cheat;
    table.cheatCount += 1;
    return true;
}

// An index outside the table removes nothing.
void removeCheat(CheatTable& table, int index) {
    if (index < 0 || index >= table.cheatCount) return;
    for (int i = index; i + 1 < table.cheatCount; ++i) table.cheats[i] = table.cheats[i + 1];
    table.cheatCount -= 1;
    table.cheats[table.cheatCount] = Cheat{};
}

namespace {

bool patchApplies(const Machine& m, const Cheat& cheat, uint16_t address) {
    return cheat.address == address && (!cheat.hasCompare || cheat.compareValue == pageByte(m, address));
}

}  // namespace

bool cheatLookup(const Machine& m, uint16_t address, uint8_t& value) {
    const CheatTable& table = m.shared->cheats;
    for (int i = 0; i < table.cheatCount; ++i)
        if (patchApplies(m, table.cheats[i], address)) {
            value = table.cheats[i].newValue;
            return true;
        }
    for (int i = 0; i < table.listedCount; ++i)
        if (patchApplies(m, table.listed[i], address)) {
            value = table.listed[i].newValue;
            return true;
        }
    return false;
}

}  // namespace velnor

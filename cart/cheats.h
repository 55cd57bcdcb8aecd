// Game Genie codes: one table of at most ten patches shared by both
// machines. A patch replaces the byte the CPU reads at one address,
// optionally only while the byte really there equals a compare value.
#pragma once

#include <cstdint>
#include <string_view>

namespace velnor {

struct Machine;

struct Cheat {
    char16_t text[12];  // the code as typed: 11 characters and a terminator
    uint8_t newValue;
    uint8_t compareValue;  // eleven-character codes only
    uint16_t address;
    int32_t hasCompare;  // 1 for eleven-character codes
};

constexpr int kMaxCheats = 10;

// Entries 0 .. cheatCount - 1 are in use, in the order they were added.
struct CheatTable {
    int32_t cheatCount = 0;
    Cheat cheats[kMaxCheats] = {};
};

// "xxx-xxx-xxx" or "xxx-xxx" in hexadecimal digits of either case; false
// for any other form and when the table is full.
bool addCheat(CheatTable& table, std::u16string_view code);
void removeCheat(CheatTable& table, int index);

// The first entry for `address` whose compare value, if it has one, equals
// the raw byte now mapped there (before read hooks and the ROM XOR).
bool cheatLookup(const Machine& machine, uint16_t address, uint8_t& value);

}  // namespace velnor

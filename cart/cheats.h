// Game Genie codes: one table of at most ten patches shared by both
// machines. A patch replaces the byte the CPU reads at one address,
// optionally only while the byte really there equals a compare value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/cheat_table.h"

namespace velnor {

struct Machine;

// "ttVVLLHH": eight hexadecimal digits of either case with a known type
// byte; the address of a bank form must lie in that bank's window.
bool parseGameShark(std::string_view code, RamPatch& patch);
// A Game Genie code in the Cheat form, without touching any table.
bool parseGameGenie(std::u16string_view code, Cheat& cheat);

// The codes a player keeps per game, with a name and an on/off switch.
struct CheatListEntry {
    std::string name;
    std::string code;  // Game Genie or GameShark, as typed
    bool enabled = true;
};

struct CheatList {
    std::vector<CheatListEntry> entries;
    // Lines of the file that could not be read, written back as they were.
    std::vector<std::string> unreadable;
};

bool validCheatCode(const std::string& code);
// The list's switched-on codes become the table's listed codes and patches
// (the dialog's codes stay as they are).
void applyCheatList(CheatTable& table, const CheatList& list);

// The text file: "on" or "off", a tab, the code, a tab, the name.
std::string cheatListBytes(const CheatList& list);
// The number of lines that could not be read (kept in `unreadable`).
int parseCheatList(const std::string& bytes, CheatList& list);
// romFileName + ".cht" beside the battery file.
std::string cheatListPath(const Machine& machine);

// "xxx-xxx-xxx" or "xxx-xxx" in hexadecimal digits of either case; false
// for any other form and when the table is full.
bool addCheat(CheatTable& table, std::u16string_view code);
void removeCheat(CheatTable& table, int index);

// The first entry for `address` whose compare value, if it has one, equals
// the raw byte now mapped there (before read hooks and the ROM XOR).
bool cheatLookup(const Machine& machine, uint16_t address, uint8_t& value);

}  // namespace velnor

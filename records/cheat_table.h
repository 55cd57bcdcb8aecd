// Game Genie codes: one table of at most ten patches shared by both
// machines, with the codes of the cheat list and the GameShark patches
// (cart/cheats.h parses and applies them).
#pragma once

#include <cstdint>
#include <vector>

namespace velnor {

struct Cheat {
    char16_t text[12];  // the code as typed: 11 characters and a terminator
    uint8_t newValue;
    uint8_t compareValue;  // eleven-character codes only
    uint16_t address;
    int32_t hasCompare;  // 1 for eleven-character codes
};

constexpr int kMaxCheats = 10;

// A GameShark code "ttVVLLHH" writes VV to the address HHLL once every
// frame, as the adapter's hook in the vertical-blank handler does. Type
// 0x01 (and 0x00) writes as the game would; 0x8X writes into cartridge RAM
// bank X (for A000-BFFF), 0x9X into work RAM bank X (for D000-DFFF; bank 0
// selects 1 as the bank register does).
enum class RamPatchKind : uint8_t { Plain, CartRamBank, WorkRamBank };

struct RamPatch {
    RamPatchKind kind = RamPatchKind::Plain;
    uint8_t bank = 0;
    uint8_t value = 0;
    uint16_t address = 0;
};

// Entries 0 .. cheatCount - 1 are in use, in the order they were added.
// After them come the codes of the cheat list (switched on, Game Genie
// codes in `listed`) and the GameShark patches of the list and of the
// command line.
struct CheatTable {
    int32_t cheatCount = 0;
    Cheat cheats[kMaxCheats] = {};
    int32_t listedCount = 0;
    std::vector<Cheat> listed;
    std::vector<RamPatch> ramPatches;
};

}  // namespace velnor

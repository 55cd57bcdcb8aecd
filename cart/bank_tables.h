// Bank limits of a cartridge by its header size codes. The window helpers of
// rom_window.h keep every window inside the rom buffer whatever these say.
#pragma once

#include <cstdint>

namespace velnor {

// ROM size codes 0x52-0x54 (72, 80 and 96 banks) are treated as the next
// power of two, 128 banks, so mask and top bank agree. Codes outside the
// header's range (0xBE raises code 8 to 9, a bad-dump rule can take 0 below
// 0) use the nearest end of the table.
inline int romTableIndex(int32_t romSizeCode) {
    if (romSizeCode >= 0x52 && romSizeCode <= 0x54) return 7;
    if (romSizeCode < 0) return 0;
    if (romSizeCode > 8) return 8;
    return romSizeCode;
}

// (32 KiB << code) - 1.
inline uint32_t romMask(int32_t romSizeCode) {
    return (0x8000u << romTableIndex(romSizeCode)) - 1;
}

// (2 << code) - 1.
inline int topRomBank(int32_t romSizeCode) { return (2 << romTableIndex(romSizeCode)) - 1; }

// Code 7 is a 64 KiB part (as its battery file is), so eight banks.
inline int topRamBank(int32_t ramSizeCode) {
    static constexpr int kTop[8] = {0, 0, 0, 3, 15, 7, 0, 7};
    return ramSizeCode >= 0 && ramSizeCode < 8 ? kTop[ramSizeCode] : 0;
}

inline int clampBank(int bank, int top) { return bank > top ? top : bank; }

}  // namespace velnor

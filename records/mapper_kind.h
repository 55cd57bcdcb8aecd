// The cartridge controller kinds the header decoder chooses; the write
// handler and the read hook are picked by these values (two fields of the
// machine, each stored as a 32-bit value in save states).
#pragma once

#include <cstdint>

namespace velnor {

enum class MapperKind : int32_t {
    None = 0,
    Mbc1 = 1,
    Mbc2 = 2,
    Mbc3 = 3,
    Mbc5 = 4,
    Camera = 5,
    HuC3 = 6,
    Mbc7 = 7,
    Tama5 = 8,
    Rockman99 = 9,
    Mbc1Collection = 10,
    Multicart4000 = 11,
    Mmm01 = 12,
    Multicart5000 = 13,
    MulticartA100 = 14,
    LiCheng = 15,
    Sintax = 16,
};

constexpr int kMapperKindCount = static_cast<int>(MapperKind::Sintax) + 1;

}  // namespace velnor

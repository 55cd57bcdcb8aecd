// One Game Genie patch as the instruction fetch consults it: the byte read
// at `address` becomes `value`, only while the byte really there equals
// `compare` when a compare value is given.
#pragma once

#include <cstdint>

namespace velnor {

struct Cheat {
    uint16_t address = 0;
    int compare = -1;  // -1 = no compare value
    uint8_t value = 0;
};

}  // namespace velnor

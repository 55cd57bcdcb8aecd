/*
 * Maps evdev key codes to scan codes, and a few scan codes on to Windows virtual-key codes. The
 * two functions keep no state and can be chained; both return 0 for a code they don't map, which
 * leaves the caller free to try another way.
 */
#include "platform/scan_codes.h"

namespace velnor {

namespace {

struct Pair {
    int from, to;
};

// evdev codes above the set-1 block (1..88) whose scan codes carry the
// extended prefix (0xE0, folded into bit 7) or sit elsewhere.
const Pair kEvdevExtended[] = {
    {89, 0x73},  {92, 0x79},  {93, 0x70},  {94, 0x7B},  {96, 0x9C},  {97, 0x9D},
    {98, 0xB5},  {99, 0xB7},  {100, 0xB8}, {102, 0xC7}, {103, 0xC8}, {104, 0xC9},
    {105, 0xCB}, {106, 0xCD}, {107, 0xCF}, {108, 0xD0}, {109, 0xD1}, {110, 0xD2},
    {111, 0xD3}, {113, 0xA0}, {114, 0xAE}, {115, 0xB0}, {116, 0xDE}, {117, 0x8D},
    {119, 0xC5}, {121, 0xB3}, {124, 0x7D}, {125, 0xDB}, {126, 0xDC}, {127, 0xDD},
    {128, 0xE8}, {140, 0xA1}, {142, 0xDF}, {143, 0xE3}, {155, 0xEC}, {156, 0xE6},
    {157, 0xEB}, {158, 0xEA}, {159, 0xE9}, {163, 0x99}, {164, 0xA2}, {165, 0x90},
    {166, 0xA4}, {172, 0xB2}, {173, 0xE7}, {183, 0x64}, {184, 0x65}, {185, 0x66},
    {217, 0xE5}, {226, 0xED},
};

}  // namespace

int scanCodeFromEvdev(int code) {
    // In this block the two numberings agree, so the code passes through. 84 and 85 are left out
    // and, being absent from the table too, give 0.
    if (code >= 1 && code <= 88 && code != 84 && code != 85) return code;
    for (const Pair& p : kEvdevExtended)
        if (p.from == code) return p.to;
    return 0;
}

int virtualKeyFromScanCode(int scan) {
    // Scan code 0x04 gives 0x33, the digit 3.
    if (scan >= 0x02 && scan <= 0x0A) return 0x31 + (scan - 0x02);  // 1..9
    if (scan == 0x0B) return 0x30;                                   // 0
    if (scan == 0x2B) return 0xDC;                                   // VK_OEM_5
    if (scan == 0x0D) return 0xBB;                                   // VK_OEM_PLUS
    return 0;
}

}  // namespace velnor

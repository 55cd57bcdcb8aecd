// The Super GB commands: palettes, the attribute map, the multiplayer
// request, the screen mask. P1 is byte 1 of the first packet; the bytes of
// later packets follow at 16, 32, ...
#include <algorithm>
#include <cstring>

#include "records/shared.h"
#include "records/machine.h"
#include "video/frame_output.h"
#include "video/render_line.h"
#include "video/sgb.h"
#include "video/sgb_commands.h"

namespace velnor {

namespace {

// The values are the upper five bits of the first packet byte; the lower three are the packet
// count. 0x51 is therefore PalSet (0x0A) in one packet.
enum SgbCommand {
    Pal01 = 0x00,
    Pal23 = 0x01,
    Pal03 = 0x02,
    Pal12 = 0x03,
    AttrBlk = 0x04,
    AttrLin = 0x05,
    AttrDiv = 0x06,
    AttrChr = 0x07,
    SouTrn = 0x09,
    PalSet = 0x0A,
    PalTrn = 0x0B,
    IconEn = 0x0E,
    MltReq = 0x11,
    ChrTrn = 0x13,
    PctTrn = 0x14,
    AttrTrn = 0x15,
    AttrSet = 0x16,
    MaskEn = 0x17,
};

constexpr int kColumns = 20;
constexpr int kRows = 18;
constexpr int kAttrFiles = 45;

// Low byte first: 0x1F, 0x7C gives 0x7C1F.
uint16_t word(const uint8_t* p, int at) {
    return static_cast<uint16_t>(p[at] | p[at + 1] << 8);
}


// One byte per cell, row by row, so (3, 2) is index 43. Nothing is checked here: callers keep x
// below 20 and y below 18.
uint8_t& cell(SgbState& sgb, int x, int y) { return sgb.sgbAttrMap[y * kColumns + x]; }

// Colour 0 is shared by all four palettes (the renderer takes it from
// palette 0), and a border drawn with colour 0 of palette 4 shows it too.
void setPalettes(MachineShared& shared, const uint8_t* p, int a, int b) {
    uint16_t* colors = shared.sgb.sgbColors;
    const uint16_t c0 = word(p, 1);
    if (a == 0 && shared.sgb.sgbBorderUsesColor0) {
        // These are colour 0 of border palettes 4 to 7, at palette * 16. They must be set before
        // renderBorder, because drawTile copies colours into the image as it draws.
        colors[64] = colors[80] = colors[96] = colors[112] = c0;
        renderBorder(shared);
    }
    colors[a * 4] = c0;
    colors[b * 4] = c0;
    // Colours 1 to 3 of palette a are the words at bytes 3, 5 and 7, those of palette b at 9, 11
    // and 13.
    for (int i = 1; i < 4; ++i) {
        colors[a * 4 + i] = word(p, 1 + 2 * i);
        colors[b * 4 + i] = word(p, 7 + 2 * i);
    }
}

// Each set is six bytes: control, palettes, then the two corners. Sets apply in order, so a later
// one overwrites an earlier one where they overlap. Twelve sets end at byte 73, within the seven
// packets of 16 bytes. If x2 is less than x1, no cell is within and the whole map counts as
// outside.
void attrBlk(SgbState& sgb, const uint8_t* p) {
    const int sets = std::clamp<int>(p[1], 1, 12);
    for (int i = 0; i < sets; ++i) {
        const uint8_t* d = p + 2 + 6 * i;
        const int control = d[0] & 7;
        const int inside = d[1] & 3, line = (d[1] >> 2) & 3, outside = (d[1] >> 4) & 3;
        const int x1 = d[2] & 31, y1 = d[3] & 31, x2 = d[4] & 31, y2 = d[5] & 31;
        for (int y = 0; y < kRows; ++y) {
            for (int x = 0; x < kColumns; ++x) {
                const bool within = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                const bool strictly = x > x1 && x < x2 && y > y1 && y < y2;
                if (strictly) {
                    if (control & 1) cell(sgb, x, y) = static_cast<uint8_t>(inside);
                } else if (within) {
                    // With only the inside chosen, the edge belongs to it.
                    if (control & 2) cell(sgb, x, y) = static_cast<uint8_t>(line);
                    else if (control == 1) cell(sgb, x, y) = static_cast<uint8_t>(inside);
                } else if (control & 4) {
                    cell(sgb, x, y) = static_cast<uint8_t>(outside);
                }
            }
        }
    }
}

// Each byte colours a whole row or column: 0xC5 has bit 7 set, so it gives row 5 palette 2. The
// limit of 110 plus the two leading bytes makes 112, exactly seven packets. Line numbers past the
// edge land on the last row or column.
void attrLin(SgbState& sgb, const uint8_t* p) {
    const int lines = std::min<int>(p[1], 110);
    for (int i = 0; i < lines; ++i) {
        const uint8_t d = p[2 + i];
        const uint8_t palette = (d >> 5) & 3;
        if (d & 0x80) {
            const int y = std::min(d & 31, kRows - 1);
            for (int x = 0; x < kColumns; ++x) cell(sgb, x, y) = palette;
        } else {
            const int x = std::min(d & 31, kColumns - 1);
            for (int y = 0; y < kRows; ++y) cell(sgb, x, y) = palette;
        }
    }
}

// Splits the map at one line. With bit 6 set and p[2] = 9, rows 0 to 8 get "before", row 9 gets
// "on" and rows 10 to 17 get "after".
void attrDiv(SgbState& sgb, const uint8_t* p) {
    const uint8_t after = p[1] & 3, before = (p[1] >> 2) & 3, on = (p[1] >> 4) & 3;
    const bool horizontal = p[1] & 0x40;
    const int at = std::min<int>(p[2], horizontal ? kRows - 1 : kColumns - 1);
    for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kColumns; ++x) {
            const int n = horizontal ? y : x;
            cell(sgb, x, y) = n < at ? before : n == at ? on : after;
        }
    }
}

// Palettes are packed four to a byte with the first cell in the top bits: 0x1B gives 0, 1, 2, 3.
// The count is capped at 360 cells, so the last byte read is 95. Filling wraps to the next row or
// column and stops at the end of the map.
void attrChr(SgbState& sgb, const uint8_t* p) {
    int x = std::min(p[1] & 31, kColumns - 1);
    int y = std::min(p[2] & 31, kRows - 1);
    const int count = std::min((p[3] + 256 * p[4]) & 0x1FF, kColumns * kRows);
    const bool downwards = p[5] & 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t palette = (p[6 + i / 4] >> (6 - 2 * (i % 4))) & 3;
        if (!downwards) {
            cell(sgb, x, y) = palette;
            if (++x == kColumns) {
                x = 0;
                if (++y == kRows) return;
            }
        } else {
            // Top to bottom, palette 0 leaves the cell as it was.
            if (palette != 0) cell(sgb, x, y) = palette;
            if (++y == kRows) {
                y = 0;
                if (++x == kColumns) return;
            }
        }
    }
}

// Each file is a complete map of 360 bytes, so file 2 starts at byte 720. The six-bit number can
// reach 63 and is limited to 44, the last file.
void attrSet(SgbState& sgb, int file) {
    file = std::min(file, kAttrFiles - 1);
    std::memcpy(sgb.sgbAttrMap, sgb.sgbAttrFiles + file * kColumns * kRows,
                kColumns * kRows);
}

void palSet(MachineShared& shared, Machine& m, const uint8_t* p) {
    SgbState& s = shared.sgb;
    for (int k = 0; k < 4; ++k) {
        // The number has nine bits, 0 to 511, and each system palette is four colours long.
        const int number = p[1 + 2 * k] + 256 * (p[2 + 2 * k] & 1);
        std::memcpy(s.sgbColors + k * 4, s.sgbSystemPalettes + number * 4, 4 * sizeof(uint16_t));
    }
    if (p[9] & 0x80) attrSet(shared.sgb, p[9] & 0x3F);
    if (p[9] & 0x40) {
        s.sgbMaskMode = SgbMaskOff;
        // The rest of the frame being drawn is not shown.
        m.lcdWarmupFrames = 1;
    }
}

void mltReq(SgbState& s, const uint8_t* p) {
    if (p[1] & 1) {
        s.sgbMultiplayer = 1;
        s.sgbFourPlayers = (p[1] >> 1) & 1;
        // The first request after a reset starts at 14 and later ones at 15; stepPlayerId counts
        // down from there each time the game finishes with a pad.
        s.sgbPlayerId = s.sgbMultiplayerFresh ? 14 : 15;
        s.sgbMultiplayerFresh = 0;
    } else {
        s.sgbMultiplayer = 0;
        s.sgbFourPlayers = 0;
        s.sgbPlayerId = 15;
    }
}

void maskEn(MachineShared& shared, Machine& m, const uint8_t* p) {
    SgbState& s = shared.sgb;
    // Read before the mode is overwritten, so a repeated freeze command does not copy the frame
    // again.
    const int previous = s.sgbMaskMode;
    s.sgbMaskMode = p[1] & 3;
    switch (s.sgbMaskMode) {
    case SgbMaskOff:
        m.lcdWarmupFrames = 1;
        break;
    case SgbMaskFreeze:
        // Frozen on the newest finished frame alone, so a mixed picture
        // does not stay blended.
        if (shared.settings.mixFrames != 0 && previous == SgbMaskOff && m.frameBufferRing[0] &&
            m.frameBufferRing[1]) {
            std::memcpy(m.frameBufferRing[0], m.frameBufferRing[1],
                        160 * 144 * (shared.screen.pixelDepth / 8));
            m.framesReady += 1;
        }
        break;
    case SgbMaskBlack:
        fillAllFrameBuffers(m, 0);
        m.framesReady += 1;
        break;
    default:
        // The fill uses colour 0 as it stands when the command arrives.
        fillAllFrameBuffers(m, outputPixel(shared.screen, s.sgbColors[0]));
        m.framesReady += 1;
        break;
    }
}

}  // namespace

// The receiver calls this after the last packet's stop bit, with its counters already back at
// zero.
void sgbDispatch(MachineShared& shared, Machine& m) {
    SgbState& s = shared.sgb;
    const uint8_t* p = s.sgbPacketBuffer;
    switch (p[0] >> 3) {
    case Pal01:
        setPalettes(shared, p, 0, 1);
        // Only a freeze is lifted here; the other masks stay on.
        if (s.sgbMaskMode == SgbMaskFreeze) s.sgbMaskMode = SgbMaskOff;
        break;
    case Pal23: setPalettes(shared, p, 2, 3); break;
    case Pal03: setPalettes(shared, p, 0, 3); break;
    case Pal12: setPalettes(shared, p, 1, 2); break;
    case AttrBlk: attrBlk(shared.sgb, p); break;
    case AttrLin: attrLin(shared.sgb, p); break;
    case AttrDiv: attrDiv(shared.sgb, p); break;
    case AttrChr: attrChr(shared.sgb, p); break;
    case SouTrn: sgbVramTransfer(shared.sgb, m); break;  // no sound to play it on
    case PalSet: palSet(shared, m, p); break;
    case PalTrn: sgbPalTrn(shared.sgb, m); break;
    // Once bit 2 has switched packets off, no later command can switch them on again; sgbReset
    // does.
    case IconEn: s.sgbPacketsEnabled = (p[1] & 4) ? 0 : 1; break;
    case MltReq: mltReq(shared.sgb, p); break;
    case ChrTrn: sgbChrTrn(shared, m, p); break;
    case PctTrn: sgbPctTrn(shared, m); break;
    case AttrTrn: sgbAttrTrn(shared.sgb, m); break;
    case AttrSet:
        attrSet(shared.sgb, p[1] & 0x3F);
        if (p[1] & 0x40) s.sgbMaskMode = SgbMaskOff;
        break;
    case MaskEn: maskEn(shared, m, p); break;
    default: break;  // SOUND, ATRC_EN, TEST_EN, DATA_SND, DATA_TRN, JUMP and above
    }
    // This comes last because p points into the buffer. Without it, a command claiming more data
    // than it sent would read bytes of an earlier command instead of zeros.
    std::memset(s.sgbPacketBuffer, 0, sizeof s.sgbPacketBuffer);
}

}  // namespace velnor

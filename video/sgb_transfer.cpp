// Super GB screen transfers: the game puts a block of data on its
// background (13 rows of 20 tiles, 4160 bytes) and sends a transfer
// command; the Super GB reads the block from the picture's tiles.
#include <cstring>

#include "cart/battery.h"
#include "cart/cartridge_info.h"
#include "records/io_register.h"
#include "records/shared.h"
#include "records/page_table.h"
#include "common/messages.h"
#include "video/frame_output.h"
#include "video/sgb.h"
#include "video/sgb_commands.h"

namespace velnor {

namespace {

constexpr int kTilesPart = 1, kTilesHighPart = 2, kMapPart = 4;

// A complete border: drawn, the frozen picture put back over it, and for
// a Color game with "GBC with Initial SGB Border" the restart in colour
// inside the border just received.
void borderFinished(MachineShared& shared, Machine& m) {
    SgbState& s = shared.sgb;
    s.sgbBorderUsesColor0 = 0;
    renderBorder(shared);
    if (s.sgbMaskMode == SgbMaskFreeze) m.framesReady += 1;
    s.sgbBorderReceived = 1;
    s.sgbBorderParts = 0;

    Machine* first = shared.firstMachine;
    if (!first || shared.settings.gbcSgbBorder != 2) return;
    if (!(first->cartInfo && first->cartInfo->cgbSupport) && first->systemKind != SystemColor)
        return;
    s.superGbActive = 0;
    first->cgbMode = 1;
    s.sgbMaskMode = SgbMaskOff;
    if (!writeBatterySave(*first)) showMessage(shared, MsgWritingSaveFailed);
    shared.system.resetMachine(*first, 0);
    if (!readBatterySave(*first, false)) showMessage(shared, MsgReadingSaveFailed);
}

}  // namespace

void sgbVramTransfer(SgbState& sgb, const Machine& m) {
    const uint8_t lcdc = m.memory[LCDC];
    const uint16_t map = (lcdc & 0x08) ? 0x9C00 : 0x9800;
    uint8_t* out = sgb.sgbTransferBuffer;
    for (int row = 0; row < 13; ++row) {
        for (int column = 0; column < 20; ++column) {
            const uint8_t tile = pageByte(m, static_cast<uint16_t>(map + row * 32 + column));
            const uint16_t data = (lcdc & 0x10) ? static_cast<uint16_t>(0x8000 + tile * 16)
                                                : static_cast<uint16_t>(0x8800 + (tile ^ 0x80) * 16);
            for (int i = 0; i < 16; ++i) *out++ = pageByte(m, static_cast<uint16_t>(data + i));
        }
    }
}

void sgbPalTrn(SgbState& sgb, const Machine& m) {
    sgbVramTransfer(sgb, m);
    const uint8_t* in = sgb.sgbTransferBuffer;
    for (int i = 0; i < 512 * 4; ++i)
        sgb.sgbSystemPalettes[i] = static_cast<uint16_t>(in[2 * i] | in[2 * i + 1] << 8);
}

void sgbAttrTrn(SgbState& sgb, const Machine& m) {
    sgbVramTransfer(sgb, m);
    const uint8_t* in = sgb.sgbTransferBuffer;
    uint8_t* files = sgb.sgbAttrFiles;
    // Four cells a byte, the first in the top bits.
    for (int i = 0; i < 45 * 360 / 4; ++i)
        for (int k = 0; k < 4; ++k) files[i * 4 + k] = (in[i] >> (6 - 2 * k)) & 3;
}

void sgbChrTrn(MachineShared& shared, Machine& m, const uint8_t* p) {
    SgbState& s = shared.sgb;
    sgbVramTransfer(s, m);
    if (!s.sgbBorderTiles) return;
    const bool high = p[1] & 1;
    std::memcpy(s.sgbBorderTiles + (high ? 4096 : 0), s.sgbTransferBuffer, 4096);
    s.sgbBorderParts |= high ? kTilesHighPart : kTilesPart;
    if (s.sgbBorderParts == (kTilesPart | kTilesHighPart | kMapPart)) borderFinished(shared, m);
}

void sgbPctTrn(MachineShared& shared, Machine& m) {
    SgbState& s = shared.sgb;
    sgbVramTransfer(s, m);
    if (!s.sgbBorderMap) return;
    const uint8_t* in = s.sgbTransferBuffer;
    std::memcpy(s.sgbBorderMap, in, 2048);
    uint16_t* colors = s.sgbColors;
    for (int i = 0; i < 64; ++i)
        colors[64 + i] = static_cast<uint16_t>(in[2048 + 2 * i] | in[2049 + 2 * i] << 8);
    // Colour 0 of every border palette is the screen's colour 0.
    colors[64] = colors[80] = colors[96] = colors[112] = colors[0];
    if (colors[113] == 0xF09F && colors[125] == 0) colors[113] = colors[125] = colors[0];
    s.sgbBorderParts |= kMapPart;
    if (s.sgbBorderParts & (kTilesPart | kTilesHighPart)) borderFinished(shared, m);
}

}  // namespace velnor

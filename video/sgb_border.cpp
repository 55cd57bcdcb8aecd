// The Super GB border: 32 x 28 tiles of 8 x 8 pixels with 16 colours, the
// game picture in the 160 x 144 hole at (48, 40).
#include "records/shared.h"
#include "video/frame_output.h"
#include "video/sgb.h"

namespace velnor {

namespace {

// Tile rows are planar: bytes 2r and 2r + 1 carry colour bits 0 and 1,
// bytes 16 + 2r and 17 + 2r bits 2 and 3; bit 7 is the left-hand pixel.
void drawTile(SgbState& s, int column, int row) {
    const uint8_t* entry = s.sgbBorderMap + (row * 32 + column) * 2;
    const uint8_t* tile = s.sgbBorderTiles + entry[0] * 32;
    const uint8_t attr = entry[1];
    const int palette = 4 + ((attr >> 2) & 3);
    const int x0 = column * 8, y0 = row * 8;
    const bool corner = (x0 < 48 || x0 > 208) && (y0 < 40 || y0 > 184);
    for (int r = 0; r < 8; ++r) {
        const int sr = (attr & 0x80) ? 7 - r : r;
        const uint8_t b0 = tile[2 * sr], b1 = tile[2 * sr + 1];
        const uint8_t b2 = tile[16 + 2 * sr], b3 = tile[17 + 2 * sr];
        uint16_t* out = s.sgbBorderImage + (y0 + r) * 256 + x0;
        for (int px = 0; px < 8; ++px) {
            const int bit = (attr & 0x40) ? px : 7 - px;
            const int c = ((b0 >> bit) & 1) | ((b1 >> bit) & 1) << 1 | ((b2 >> bit) & 1) << 2 |
                          ((b3 >> bit) & 1) << 3;
            if (palette == 4 && c == 0 && corner) s.sgbBorderUsesColor0 = 1;
            out[px] = s.sgbColors[palette * 16 + c];
        }
    }
}

}  // namespace

void renderBorder(MachineShared& shared) {
    SgbState& s = shared.sgb;
    if (s.sgbBorderTiles && s.sgbBorderMap) {
        for (int row = 0; row < 28; ++row)
            for (int column = 0; column < 32; ++column) drawTile(s, column, row);
    }
    presentBorder(shared);
}

}  // namespace velnor

/*
 * Renders tiles, maps, sprites and palettes into pictures straight from the machine's memory. The
 * tile-based views build a four-colour table with paletteColor, find the tile rows through
 * videoRam, and let drawTile write 8x8 blocks into a picture made by blank. The attribute pictures
 * skip tile data and paint cells in fixed marker colours. Super GB colours and attributes come
 * from App, the rest from Machine. drawScrollFrame overwrites pixels, so it has to run after the
 * map is drawn.
 */
#include "debug/video_views.h"

#include "debug/machine_view.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "system/app.h"

namespace velnor {

namespace {

// A palette register holds four 2-bit shades, colour 0 lowest: with 0xFC, colour 0 gives shade 0
// and colour 1 gives (0xFC >> 2) & 3 = 3, black.
uint32_t shadeThrough(uint8_t palette, int color) { return greyOf((palette >> (color * 2)) & 3); }

// The colour of colour number `c` in the chosen palette.
uint32_t paletteColor(const App& app, const Machine& m, TilePalette palette, int index, int c) {
    switch (palette) {
    case TilePalette::Grey: return greyOf(c);
    case TilePalette::Background:
        if (m.cgbMode) return rgbOf15(m.bgPaletteRam[(index & 7) * 4 + c]);
        return shadeThrough(m.memory[BGP], c);
    case TilePalette::Object:
        if (m.cgbMode) return rgbOf15(m.objPaletteRam[(index & 7) * 4 + c]);
        return shadeThrough(m.memory[index & 1 ? OBP1 : OBP0], c);
    case TilePalette::SuperGb: {
        // Colour 0 is shared by the four screen palettes.
        const int slot = c == 0 ? 0 : (index & 3) * 4 + c;
        return rgbOf15(app.sgb.sgbColors[slot]);
    }
    }
    return greyOf(c);
}

// Draws one tile from its 16 bytes, two per row. There is no clipping: the caller must keep the
// 8x8 block inside the picture. With transparent0, colour 0 is written as 0 rather than skipped,
// so it replaces what was there.
void drawTile(const uint8_t* rows, bool flipX, bool flipY, const uint32_t colors[4], Picture& p,
              int left, int top, bool transparent0) {
    for (int y = 0; y < 8; ++y) {
        const int row = flipY ? 7 - y : y;
        const uint8_t low = rows[row * 2], high = rows[row * 2 + 1];
        for (int x = 0; x < 8; ++x) {
            const int c = tilePixel(low, high, flipX ? 7 - x : x);
            p.pixels[static_cast<size_t>(top + y) * p.width + left + x] =
                transparent0 && c == 0 ? 0 : colors[c];
        }
    }
}

Picture blank(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    return p;
}

// Offset in a video RAM bank of tile `number` of the map, with the data
// area LCDC bit 4 chooses (signed numbers from 0x9000 when it is clear).
int tileOffset(const Machine& m, uint8_t number) {
    if (m.memory[LCDC] & 0x10) return number * 16;
    // The number is signed here: 0xFF is -1 and gives 0x0FF0, 0x80 is -128 and gives 0x0800.
    return 0x1000 + static_cast<int8_t>(number) * 16;
}

}  // namespace

uint32_t rgbOf15(uint16_t color) {
    const unsigned r = color & 31, g = (color >> 5) & 31, b = (color >> 10) & 31;
    // Copying the top three bits into the low ones makes the range reach both ends: level 31
    // becomes 248 | 7 = 255, level 16 becomes 128 | 4 = 132. Bit 15 of the input is ignored.
    return 0xFF000000u | (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}

uint32_t greyOf(int shade) {
    static const uint32_t kShades[4] = {0xFFFFFFFFu, 0xFFAAAAAAu, 0xFF555555u, 0xFF000000u};
    return kShades[shade & 3];
}

Picture tilesPicture(const App& app, const Machine& m, int bank, TilePalette palette, int index) {
    Picture p = blank(128, 192);
    uint32_t colors[4];
    for (int c = 0; c < 4; ++c) colors[c] = paletteColor(app, m, palette, index, c);
    const uint8_t* data = videoRam(m, bank);
    // 384 tiles of 16 bytes are 0x1800 bytes, so the loop stops just where the tile maps begin.
    for (int tile = 0; tile < 384; ++tile)
        drawTile(data + tile * 16, false, false, colors, p, (tile % 16) * 8, (tile / 16) * 8, false);
    return p;
}

Picture tileMapPicture(const App& app, const Machine& m, int map) {
    Picture p = blank(256, 256);
    const int base = map ? 0x1C00 : 0x1800;
    for (int cell = 0; cell < 1024; ++cell) {
        const uint8_t number = videoRam(m, 0)[base + cell];
        // The attributes sit in bank 1 at the same offset as the tile number in bank 0. A
        // monochrome machine gets 0, which means palette 0, bank 0 and no flips.
        const uint8_t attributes = m.cgbMode ? m.vram[0x2000 + base + cell] : 0;
        uint32_t colors[4];
        for (int c = 0; c < 4; ++c)
            colors[c] = paletteColor(app, m, TilePalette::Background, attributes & 7, c);
        const uint8_t* rows = videoRam(m, (attributes >> 3) & 1) + tileOffset(m, number);
        drawTile(rows, attributes & 0x20, attributes & 0x40, colors, p, (cell % 32) * 8,
                 (cell / 32) * 8, false);
    }
    return p;
}

namespace {

// Eight hues that tell the palette numbers apart.
const uint32_t kNumberColors[8] = {0xFF404040u, 0xFFE04040u, 0xFF40C040u, 0xFF4060E0u,
                                   0xFFE0C040u, 0xFFC040C0u, 0xFF40C0C0u, 0xFFE0E0E0u};

// Moves each channel halfway towards 0x80: 0x30 becomes 0x18 + 0x40 = 0x58. The mask removes bits
// shifted in from the neighbouring channel, and the sum is at most 0xBF, so nothing carries over.
uint32_t lighter(uint32_t color) { return 0xFF000000u | (((color >> 1) & 0x7F7F7Fu) + 0x404040u); }

}  // namespace

Picture attributeMapPicture(const Machine& m, int map, bool bankAndFlips) {
    Picture p = blank(256, 256);
    const int base = map ? 0x1C00 : 0x1800;
    for (int cell = 0; cell < 1024; ++cell) {
        const uint8_t a = m.cgbMode ? m.vram[0x2000 + base + cell] : 0;
        const uint32_t color = bankAndFlips ? ((a & 0x08) ? 0xFF3050C0u : 0xFF303030u) : kNumberColors[a & 7];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                uint32_t c = color;
                // A cell flipped both ways is lightened once, leaving only its bottom right
                // quarter in the base colour.
                if (bankAndFlips && (((a & 0x20) && x < 4) || ((a & 0x40) && y < 4))) c = lighter(c);
                // Tested last so that the 2x2 dot in the middle of the cell stays white over the
                // flip shading.
                if (bankAndFlips && (a & 0x80) && x >= 3 && x <= 4 && y >= 3 && y <= 4) c = 0xFFFFFFFFu;
                p.pixels[static_cast<size_t>((cell / 32) * 8 + y) * 256 + (cell % 32) * 8 + x] = c;
            }
    }
    return p;
}

Picture sgbAttributePicture(const App& app) {
    Picture p = blank(20, 18);
    for (int i = 0; i < 20 * 18; ++i) p.pixels[i] = kNumberColors[app.sgb.sgbAttrMap[i] & 3];
    return p;
}

// Needs a 256 x 256 picture, as the row stride is fixed. The & 255 does the wrapping: with SCX 200
// the right edge falls at (200 + 159) & 255 = 103.
void drawScrollFrame(const Machine& m, Picture& p, uint32_t color) {
    const int scx = m.memory[SCX], scy = m.memory[SCY];
    auto dot = [&](int x, int y) { p.pixels[static_cast<size_t>(y & 255) * 256 + (x & 255)] = color; };
    for (int x = 0; x < 160; ++x) {
        dot(scx + x, scy);
        dot(scx + x, scy + 143);
    }
    for (int y = 0; y < 144; ++y) {
        dot(scx, scy + y);
        dot(scx + 159, scy + y);
    }
    // The window's origin on the screen, WX - 7 and WY, as a small cross.
    const int wx = m.memory[WX] - 7, wy = m.memory[WY];
    // The cross is drawn only if the origin is on the screen, whether or not the window is
    // enabled. The origin is relative to the screen, so the scroll is added to place it on the
    // map.
    if (wx >= 0 && wx < 160 && wy < 144)
        for (int d = -3; d <= 3; ++d) {
            dot(scx + wx + d, scy + wy);
            dot(scx + wx, scy + wy + d);
        }
}

std::vector<SpriteInfo> spriteTable(const Machine& m) {
    std::vector<SpriteInfo> table;
    const int height = (m.memory[LCDC] & 0x04) ? 16 : 8;
    const int line = m.memory[LY];
    int onLine = 0;
    for (int i = 0; i < 40; ++i) {
        // OAM stores Y before X. Both offsets can make a position negative, for a sprite partly or
        // wholly off the top or left edge.
        const uint8_t* entry = m.memory + 0xFE00 + i * 4;
        SpriteInfo s{i, entry[1] - 8, entry[0] - 16, entry[2], entry[3], false, false};
        // The OAM scan takes the first ten sprites in OAM order whose rows
        // cover the line, wherever their X puts them.
        if (line >= s.y && line < s.y + height) {
            s.onLine = true;
            // onLine still holds the number of earlier sprites on the line, so the eleventh sees
            // 10 and is the first one marked dropped.
            s.dropped = onLine >= 10;
            ++onLine;
        }
        table.push_back(s);
    }
    return table;
}

Picture spritePicture(const App& app, const Machine& m, int index) {
    const bool tall = m.memory[LCDC] & 0x04;
    Picture p = blank(8, tall ? 16 : 8);
    const uint8_t* entry = m.memory + 0xFE00 + (index % 40) * 4;
    const uint8_t attributes = entry[3];
    // Color mode takes the palette from attribute bits 0-2, a monochrome machine from bit 4, which
    // picks OBP0 or OBP1.
    const int palette = m.cgbMode ? (attributes & 7) : (attributes >> 4) & 1;
    uint32_t colors[4];
    for (int c = 0; c < 4; ++c) colors[c] = paletteColor(app, m, TilePalette::Object, palette, c);
    const uint8_t* bank = videoRam(m, m.cgbMode ? (attributes >> 3) & 1 : 0);
    const bool flipY = attributes & 0x40;
    for (int half = 0; half < (tall ? 2 : 1); ++half) {
        // A tall sprite's top half is the even tile; flipped, the halves swap.
        const int tile = tall ? (entry[2] & 0xFE) + (flipY ? 1 - half : half) : entry[2];
        // Sprite tiles count unsigned from the start of the bank, so tileOffset and LCDC bit 4
        // play no part here.
        drawTile(bank + tile * 16, attributes & 0x20, flipY, colors, p, 0, half * 8, true);
    }
    return p;
}

std::vector<PaletteRow> paletteRows(const App& app, const Machine& m) {
    std::vector<PaletteRow> rows;
    auto fromRam = [&](const char* kind, const uint16_t* ram) {
        for (int i = 0; i < 8; ++i) {
            PaletteRow row{std::string(kind) + " " + std::to_string(i), {}, {}};
            for (int c = 0; c < 4; ++c) {
                // Bit 15 carries no colour and is masked off, so raw holds just the 15 bits that
                // rgbOf15 uses.
                row.raw[c] = ram[i * 4 + c] & 0x7FFF;
                row.colors[c] = rgbOf15(row.raw[c]);
            }
            rows.push_back(row);
        }
    };
    if (m.cgbMode) {
        fromRam("BG", m.bgPaletteRam);
        fromRam("OBJ", m.objPaletteRam);
    } else {
        const struct {
            const char* name;
            uint16_t address;
        } kRegisters[] = {{"BGP", BGP}, {"OBP0", OBP0}, {"OBP1", OBP1}};
        for (const auto& r : kRegisters) {
            PaletteRow row{r.name, {}, {}};
            for (int c = 0; c < 4; ++c) {
                row.raw[c] = (m.memory[r.address] >> (c * 2)) & 3;
                row.colors[c] = greyOf(row.raw[c]);
            }
            rows.push_back(row);
        }
    }
    if (app.sgb.superGbActive) {
        for (int i = 0; i < 4; ++i) {
            PaletteRow row{"SGB " + std::to_string(i), {}, {}};
            for (int c = 0; c < 4; ++c) {
                // Colour 0 comes from slot 0 in all four rows, as in paletteColor; row 2, colour 3
                // reads slot 11.
                row.raw[c] = app.sgb.sgbColors[c == 0 ? 0 : i * 4 + c] & 0x7FFF;
                row.colors[c] = rgbOf15(row.raw[c]);
            }
            rows.push_back(row);
        }
    }
    return rows;
}

}  // namespace velnor

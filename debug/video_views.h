// Pictures of video memory for the viewers, made from the machine's records
// as they are now (no register is read through the bus): the tiles of a
// bank, the two tile maps, the sprites and the palettes. Pixels are
// 0xFFRRGGBB, rows top to bottom.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velnor {

struct App;
struct Machine;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// 15-bit Color RGB (bits 0-4 red) as 0xFFRRGGBB, each 5-bit level widened.
uint32_t rgbOf15(uint16_t color);
// The four monochrome shades, from white to black.
uint32_t greyOf(int shade);

// What the tiles are shown in.
enum class TilePalette {
    Grey,        // shades 0-3 straight
    Background,  // BGP, or Color background palette `index`
    Object,      // OBP0/OBP1 (index 0/1), or Color object palette `index`
    SuperGb,     // Super GB screen palette `index` (0-3)
};

// The 384 tiles of video RAM bank `bank` (0-1) as 16 columns x 24 rows of
// 8x8: 128 x 192 pixels. Tile n sits at column n % 16, row n / 16.
Picture tilesPicture(const App& app, const Machine& machine, int bank, TilePalette palette,
                     int index);

// The 32 x 32 map at 0x9800 (`map` 0) or 0x9C00 (1): 256 x 256 pixels, with
// the tile data area LCDC bit 4 chooses and, in Color mode, each tile's
// attributes (palette, bank, flips).
Picture tileMapPicture(const App& app, const Machine& machine, int map);

// The map's Color attributes, a cell 8x8 pixels: coloured by palette
// number (0-7), or with `bankAndFlips` dark for bank 0 and blue for bank 1,
// the left half lighter when flipped across, the top half when flipped up,
// and a white dot for the priority over sprites.
Picture attributeMapPicture(const Machine& machine, int map, bool bankAndFlips);

// The Super GB attribute map: a pixel per 8x8 cell of the screen (20 x 18),
// coloured by the cell's palette number (0-3).
Picture sgbAttributePicture(const App& app);

// Draws the 160 x 144 rectangle the background scroll shows (wrapping at
// the map's edges) over a map picture, and the window's origin as a cross.
void drawScrollFrame(const Machine& machine, Picture& map, uint32_t color);

// One OAM entry.
struct SpriteInfo {
    int index;
    int x, y;  // screen position (OAM X - 8, OAM Y - 16)
    uint8_t tile, attributes;
    bool onLine;  // on the line LY is at now
    bool dropped; // on that line but past the tenth sprite there
};
std::vector<SpriteInfo> spriteTable(const Machine& machine);
// Sprite `index` as 8 x 8 or 8 x 16 pixels (LCDC bit 2), in its palette,
// colour 0 transparent (shown as 0x00000000).
Picture spritePicture(const App& app, const Machine& machine, int index);

// Palettes as rows of four colours: background then object palettes (8 + 8
// in Color mode, BGP + OBP0 + OBP1 otherwise), then the four Super GB
// screen palettes when Super GB is on. `raw` holds each colour's 15-bit
// value (or the shade number on a monochrome machine).
struct PaletteRow {
    std::string name;
    uint32_t colors[4];
    uint16_t raw[4];
};
std::vector<PaletteRow> paletteRows(const App& app, const Machine& machine);

// Bits 0-1 (colour numbers 0-3) of the pixel at x of tile row `low`/`high`.
inline int tilePixel(uint8_t low, uint8_t high, int x) {
    return ((low >> (7 - x)) & 1) | (((high >> (7 - x)) & 1) << 1);
}

}  // namespace velnor

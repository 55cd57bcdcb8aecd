// Background, window and the line's output. Sprites are in sprites.cpp.
#include "video/renderer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cart/cartridge_info.h"
#include "records/shared.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "video/frame_output.h"
#include "video/render_line.h"

namespace velnor {

namespace {

// Super GB colour of a background, window or sprite pixel: the cell's
// screen palette, except that shade 0 always comes from palette 0.
uint16_t sgbColour(const SgbState& sgb, int ly, int x, int shade) {
    int p = shade == 0 ? 0 : sgb.sgbAttrMap[(ly >> 3) * 20 + (x >> 3)] & 3;
    return sgb.sgbColors[p * 4 + shade];
}

// Bit number of a one-bit mask (the first pixel of a tile row).
int bitIndex(int mask) { return 31 - __builtin_clz(static_cast<unsigned>(mask)); }

// The shades of the pixels from `mask` on (the first visible pixel of the
// row), and how many of them fall on the run from column x to `end`.
struct RowPixels {
    uint64_t shades;
    int count;
};

inline RowPixels rowPixels(int lo, int hi, int mask, int x, int end) {
    const int skip = 7 - bitIndex(mask);
    return {(kLowPlane[lo] | kHighPlane[hi]) >> (8 * skip), std::min(8 - skip, end - x)};
}

// The same for a tile known to be whole and inside the run (`whole` true).
template <class Whole>
inline RowPixels tilePixels(int lo, int hi, int mask, int x, int end, Whole) {
    if constexpr (Whole::value) return {kLowPlane[lo] | kHighPlane[hi], 8};
    else return rowPixels(lo, hi, mask, x, end);
}

// The palette of a run of tiles. With SSE2 each colour is also kept spread
// over eight 16-bit lanes; those are rebuilt only when the palette changes
// from one tile to the next, which on most lines is never.
struct TilePalette {
    const uint16_t* colours = nullptr;
#if defined(__SSE2__)
    __m128i lanes[4];
#endif
};

inline void usePalette(TilePalette& p, const uint16_t* colours) {
    if (p.colours == colours) return;
    p.colours = colours;
#if defined(__SSE2__)
    for (int n = 0; n < 4; ++n) p.lanes[n] = _mm_set1_epi16(static_cast<short>(colours[n]));
#endif
}

// Writes the owner codes and colour values of up to eight pixels.
inline void emitPixels(uint16_t* owners, uint16_t* line, RowPixels row, int ownerBase,
                       const TilePalette& palette) {
    if (row.count == 8) {
#if defined(__SSE2__)
        // All eight at once: the shades widened to 16-bit lanes give the
        // owner codes, and four compares pick the palette colours.
        const __m128i shades = _mm_unpacklo_epi8(
            _mm_cvtsi64_si128(static_cast<long long>(row.shades)), _mm_setzero_si128());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(owners),
                         _mm_add_epi16(shades, _mm_set1_epi16(static_cast<short>(ownerBase))));
        __m128i colours = _mm_setzero_si128();
        // Unrolled so that the four shade numbers are constants.
#pragma GCC unroll 4
        for (int n = 0; n < 4; ++n) {
            const __m128i hit = _mm_cmpeq_epi16(shades, _mm_set1_epi16(static_cast<short>(n)));
            colours = _mm_or_si128(colours, _mm_and_si128(hit, palette.lanes[n]));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(line), colours);
#else
#pragma GCC unroll 8
        for (int i = 0; i < 8; ++i, row.shades >>= 8) {
            const int n = static_cast<int>(row.shades & 3);
            owners[i] = static_cast<uint16_t>(ownerBase + n);
            line[i] = palette.colours[n];
        }
#endif
        return;
    }
    for (int i = 0; i < row.count; ++i, row.shades >>= 8) {
        const int n = static_cast<int>(row.shades & 3);
        owners[i] = static_cast<uint16_t>(ownerBase + n);
        line[i] = palette.colours[n];
    }
}

// Where the tile loops put a line's pixels. The plain target writes colour
// values into the line buffer, converted by writeLine at the end of the line.
struct PlainOut {
    uint16_t* line;
    TilePalette palette;

    void begin() { palette.colours = nullptr; }
    void use(const uint16_t* colours) { usePalette(palette, colours); }
    void emit(uint16_t* owners, int x, RowPixels row, int ownerBase) {
        emitPixels(owners + x, line + x, row, ownerBase, palette);
    }
    void put(int x, uint16_t colour) { line[x] = colour; }
    void fill(uint16_t colour) {
        for (int x = 0; x < 160; ++x) line[x] = colour;
    }
};

#if defined(__SSE2__)
// Eight output pixels of a whole tile row from its shade numbers (one a
// byte), and their owner codes when the line has sprites that ask for them.
template <class Pixel>
[[gnu::always_inline]] inline void putWholeTile(uint16_t* owners, Pixel* line, uint64_t shadeBytes,
                                                __m128i lanes, __m128i ownerBase, bool withOwners) {
    const __m128i shades = _mm_cvtsi64_si128(static_cast<long long>(shadeBytes));
    if (withOwners)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(owners),
                         _mm_add_epi16(_mm_unpacklo_epi8(shades, _mm_setzero_si128()), ownerBase));
    __m128i* out = reinterpret_cast<__m128i*>(line);
    if constexpr (sizeof(Pixel) == 2) {
        _mm_storeu_si128(out, shadePixels16(lanes, shades));
    } else {
        __m128i low, high;
        shadePixels32(lanes, shades, low, high);
        _mm_storeu_si128(out, low);
        _mm_storeu_si128(out + 1, high);
    }
}

// The direct target writes output pixels into the frame buffer row: the four
// colours of the palette in use are converted through the colour table once,
// when the palette changes, and a byte shuffle picks the pixels of a tile
// row, so the line needs no conversion pass of its own. Most lines go
// through drawMonoLineDirect and drawColorLineDirect; the tile-by-tile
// loops take it only on Super GB lines (colours by the cell under a pixel)
// and for the monochrome window over the blank line of the user's switched-off
// background layer.
template <class Pixel>
struct DirectOut {
    Pixel* line;
    const Pixel* lut;
    // The eight Color background palettes already converted (Color games).
    const __m128i* colorLanes = nullptr;
    // False when no sprite is on the line: the owner codes would not be read.
    bool withOwners = true;
    const uint16_t* colours = nullptr;
    __m128i lanes = _mm_setzero_si128();

    void begin() { colours = nullptr; }
    void use(const uint16_t* c) {
        if (colours == c) return;
        colours = c;
        lanes = paletteLanes(lut, c);
    }
    void emit(uint16_t* owners, int x, RowPixels row, int ownerBase) {
        // A cut tile still writes all eight pixels when they fit in the
        // line: the ones past its count are drawn over by the next tile of
        // the run, or by the window, which covers every column from the
        // background's end to the end of the line.
        if (row.count != 8 && x > 152) {
            alignas(16) Pixel pixels[16 / sizeof(Pixel)];
            _mm_store_si128(reinterpret_cast<__m128i*>(pixels), lanes);
            for (int i = 0; i < row.count; ++i, row.shades >>= 8) {
                const int n = static_cast<int>(row.shades & 3);
                owners[x + i] = static_cast<uint16_t>(ownerBase + n);
                line[x + i] = pixels[n];
            }
            return;
        }
        putWholeTile(owners + x, line + x, row.shades, lanes,
                     _mm_set1_epi16(static_cast<short>(ownerBase)), withOwners);
    }
    void put(int x, uint16_t colour) { line[x] = lut[colour]; }
    void fill(uint16_t colour) {
        const Pixel p = lut[colour];
        for (int x = 0; x < 160; ++x) line[x] = p;
    }
};

template <class T>
struct IsDirect : std::false_type {};
template <class Pixel>
struct IsDirect<DirectOut<Pixel>> : std::true_type {};
#endif

struct TileRun {
    int rowBase;  // map offset of the tile row in video RAM
    int column;   // map column, wraps at 32
    int fineRow;
    int x;        // first screen column
    int mask;     // bit of the first pixel in the first tile
    int ownerBase;
    int end = 160;  // the column after the last one drawn
};

#if defined(__SSE2__)
// The shade numbers (one a byte) of a line's background and window, with
// eight bytes of room on both sides: every tile is stored whole, cut ones
// too, at the column of its first pixel even when that lies left of the
// screen; what falls beyond the screen lands in the room, and the pixels a
// tile stores past its run are stored over by the next tile or the window.
struct ShadeLine {
    alignas(16) uint8_t bytes[8 + 160 + 8];
    uint8_t* at(int x) { return bytes + 8 + x; }
};

// Shade numbers times four (see kLowPlane): the byte shuffle's index of a
// 32-bit pixel's first byte, and twice that of a 16-bit one.
inline constexpr std::array<uint64_t, 256> kLowPlane4 = spreadPlane(4);
inline constexpr std::array<uint64_t, 256> kHighPlane4 = spreadPlane(8);

// Tiles of a map row from column `x` (first pixel, -7 to 159) while x is
// before `end`, into `shades` as kLowPlane4 numbers; in stretches that end
// where the map row wraps, so that the tile loop does not wrap its column.
inline void monoShadeTiles(ShadeLine& shades, const uint8_t* map, const uint8_t* rows,
                           size_t tileFlip, size_t column, int x, int end) {
    while (x < end) {
        const int stop = std::min(end, x + static_cast<int>(32 - column) * 8);
        // Two tiles a turn: the loop's own count and branch are a fifth of
        // a tile's work.
        const uint8_t* tile = map + column;
#pragma GCC unroll 2
        for (; x < stop; x += 8) {
            const uint8_t* row = rows + ((*tile++ ^ tileFlip) << 4);
            const uint64_t bytes = kLowPlane4[row[0]] | kHighPlane4[row[1]];
            std::memcpy(shades.at(x), &bytes, 8);
        }
        column = 0;
    }
}

// Output pixels of the whole line from its shade numbers (kLowPlane4)
// through one palette, and the owner codes (background n, window 0x100 + n
// from column `windowFrom` on) when the line has sprites that read them.
template <class Pixel>
void monoShadesOut(ShadeLine& shades, Pixel* line, __m128i lanes, uint16_t* owners,
                   int windowFrom, bool withOwners) {
    if (withOwners) {
        const __m128i from = _mm_set1_epi16(static_cast<short>(windowFrom));
        __m128i xs = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        for (int x = 0; x < 160; x += 8) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shades.at(x)));
            const __m128i window = _mm_andnot_si128(_mm_cmplt_epi16(xs, from), _mm_set1_epi16(0x100));
            const __m128i n = _mm_srli_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), 2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(owners + x), _mm_add_epi16(n, window));
            xs = _mm_add_epi16(xs, _mm_set1_epi16(8));
        }
    }
    __m128i* out = reinterpret_cast<__m128i*>(line);
#pragma GCC unroll 4
    for (int x = 0; x < 160; x += 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(shades.at(x)));
        const __m128i twice = _mm_unpacklo_epi8(bytes, bytes);
        if constexpr (sizeof(Pixel) == 2) {
            // 4n in both bytes of a lane: 2n and 2n + 1.
            const __m128i index = _mm_or_si128(_mm_srli_epi16(twice, 1), _mm_set1_epi16(0x0100));
            _mm_storeu_si128(out++, shuffleBytes(lanes, index));
        } else {
            const __m128i bytes4 = _mm_set1_epi32(0x03020100);
            _mm_storeu_si128(out++, shuffleBytes(lanes, _mm_or_si128(_mm_unpacklo_epi16(twice, twice), bytes4)));
            _mm_storeu_si128(out++, shuffleBytes(lanes, _mm_or_si128(_mm_unpackhi_epi16(twice, twice), bytes4)));
        }
    }
}

// The four output pixels of the monochrome palette `colours`, kept from
// line to line while the colours and the colour table stay the same.
template <class Pixel>
__m128i monoPaletteLanes(ScreenState& s, const Pixel* lut, const uint16_t* colours) {
    ScreenState::ReadyMonoPalette& ready = s.readyMono;
    uint64_t words;
    std::memcpy(&words, colours, 8);
    if (words != ready.words || ready.lutVersion != s.colorLutVersion ||
        ready.pixelDepth != s.pixelDepth) {
        ready.words = words;
        ready.lutVersion = s.colorLutVersion;
        ready.pixelDepth = s.pixelDepth;
        _mm_store_si128(reinterpret_cast<__m128i*>(ready.lanes), paletteLanes(lut, colours));
    }
    return _mm_load_si128(reinterpret_cast<const __m128i*>(ready.lanes));
}

// kFlipPlanes with the shade numbers times four (see kLowPlane4).
inline constexpr std::array<uint64_t, 1024> kPlanes4 = [] {
    std::array<uint64_t, 1024> t{};
    for (size_t i = 0; i < 1024; ++i) t[i] = kFlipPlanes[i] * 4;
    return t;
}();

// Eight output pixels of a tile row from its kPlanes4 shade numbers (two
// vectors at 32 bits, `high` unused at 16), and their owner codes.
template <class Pixel>
struct TileVectors {
    __m128i owners, low, high;
};
template <bool withOwners, class Pixel>
[[gnu::always_inline]] inline TileVectors<Pixel> tileVectors4(uint64_t shadeBytes, __m128i lanes,
                                                              __m128i ownerBase) {
    TileVectors<Pixel> v;
    const __m128i shades = _mm_cvtsi64_si128(static_cast<long long>(shadeBytes));
    if (withOwners)
        v.owners = _mm_add_epi16(_mm_srli_epi16(_mm_unpacklo_epi8(shades, _mm_setzero_si128()), 2),
                                 ownerBase);
    const __m128i twice = _mm_unpacklo_epi8(shades, shades);
    if constexpr (sizeof(Pixel) == 2) {
        v.low = shuffleBytes(lanes, _mm_or_si128(_mm_srli_epi16(twice, 1), _mm_set1_epi16(0x0100)));
    } else {
        const __m128i bytes4 = _mm_set1_epi32(0x03020100);
        v.low = shuffleBytes(lanes, _mm_or_si128(_mm_unpacklo_epi16(twice, twice), bytes4));
        v.high = shuffleBytes(lanes, _mm_or_si128(_mm_unpackhi_epi16(twice, twice), bytes4));
    }
    return v;
}

template <bool withOwners, class Pixel>
[[gnu::always_inline]] inline void putTile4(uint16_t* owners, Pixel* line, uint64_t shadeBytes,
                                            __m128i lanes, __m128i ownerBase) {
    const TileVectors<Pixel> v = tileVectors4<withOwners, Pixel>(shadeBytes, lanes, ownerBase);
    if (withOwners) _mm_storeu_si128(reinterpret_cast<__m128i*>(owners), v.owners);
    __m128i* out = reinterpret_cast<__m128i*>(line);
    _mm_storeu_si128(out, v.low);
    if constexpr (sizeof(Pixel) == 4) _mm_storeu_si128(out + 1, v.high);
}

// The same into eight columns whose first `keep` keep what they show.
template <bool withOwners, class Pixel>
inline void blendTile4(uint16_t* owners, Pixel* line, uint64_t shadeBytes, __m128i lanes,
                       __m128i ownerBase, int keep) {
    const TileVectors<Pixel> v = tileVectors4<withOwners, Pixel>(shadeBytes, lanes, ownerBase);
    const __m128i old16 =
        _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<short>(keep)), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
    auto blend = [](__m128i* at, __m128i old, __m128i fresh) {
        const __m128i was = _mm_loadu_si128(at);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(old, was), _mm_andnot_si128(old, fresh)));
    };
    if (withOwners) blend(reinterpret_cast<__m128i*>(owners), old16, v.owners);
    __m128i* out = reinterpret_cast<__m128i*>(line);
    if constexpr (sizeof(Pixel) == 2) {
        blend(out, old16, v.low);
    } else {
        blend(out, _mm_unpacklo_epi16(old16, old16), v.low);
        blend(out + 1, _mm_unpackhi_epi16(old16, old16), v.high);
    }
}

// Where the tiles of one Color-mode map row come from.
struct ColorMapRow {
    const uint8_t* map;       // tile numbers, bank 0
    const uint8_t* rows[4];   // row of tile 0 by bank (attribute bit 3) and vertical flip (bit 6)
    int ownerBase;            // 0 background, 0x100 window
};

// Color-mode tiles of a map row from column `x` (first pixel, -7 to 159,
// before `end`) while x is before `end`, into the frame buffer row; the
// first tile takes its tile numbering from `firstFlip` (the window's, from
// LCDC itself), the others from `tileFlip`; `palettes` holds the
// eight converted palettes (paletteMask 7) or the one of compatibility mode
// (mask 0). Every tile goes out as eight pixels: one cut by the screen's
// left edge is shifted to column 0 and the pixels past it are drawn over by
// the next tile or the window; one cut by the right edge is blended into the
// last eight columns. The whole tiles run in stretches that end where the
// map row wraps, with everything in locals so that the vector stores do not
// make the loop reload it.
template <bool priorityAllowed, bool withOwners, class Pixel>
[[gnu::noinline]] void colorLineTiles(const ColorMapRow& from, size_t firstFlip, size_t tileFlip,
                                      size_t column, int x, int end, Pixel* line,
                                      uint16_t* owners, const __m128i* palettes,
                                      size_t paletteMask) {
    const uint8_t* map = from.map;
    const uint8_t* attrs = map + 0x2000;
    const uint8_t* rowOf[10] = {from.rows[0], from.rows[1], nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, from.rows[2], from.rows[3]};
    const __m128i ownerOf[2] = {
        _mm_set1_epi16(static_cast<short>(from.ownerBase)),
        _mm_set1_epi16(static_cast<short>(priorityAllowed ? 0x300 : from.ownerBase))};
    struct Tile {
        uint64_t shades;
        __m128i lanes, owner;
    };
    auto tileAt = [&](size_t k, size_t flip) __attribute__((always_inline)) {
        const size_t attr = attrs[k];
        const uint8_t* row = rowOf[(attr & 0x48) >> 3] + ((map[k] ^ flip) << 4);
        // Bit 5 (horizontal flip) picks the reversed half of the plane table.
        const uint64_t* planes = kPlanes4.data() + (attr & 0x20) * 16;
        return Tile{planes[row[0]] | planes[256 + row[1]], palettes[attr & paletteMask],
                    ownerOf[attr >> 7]};
    };
    {
        const Tile t = tileAt(column, firstFlip);
        if (x < 0)
            putTile4<withOwners>(owners, line, t.shades >> (8 * -x), t.lanes, t.owner);
        else if (x <= 152)
            putTile4<withOwners>(owners + x, line + x, t.shades, t.lanes, t.owner);
        else
            blendTile4<withOwners>(owners + 152, line + 152, t.shades << (8 * (x - 152)), t.lanes,
                                   t.owner, x - 152);
        x += 8;
        column = (column + 1) & 31;
    }
    const int wholeEnd = std::min(end, 153);
    while (x < wholeEnd) {
        const int stop = std::min(wholeEnd, x + static_cast<int>(32 - column) * 8);
        for (; x < stop; x += 8, ++column) {
            const Tile t = tileAt(column, tileFlip);
            putTile4<withOwners>(owners + x, line + x, t.shades, t.lanes, t.owner);
        }
        column &= 31;
    }
    if (x < end) {
        const Tile t = tileAt(column, tileFlip);
        blendTile4<withOwners>(owners + 152, line + 152, t.shades << (8 * (x - 152)), t.lanes,
                               t.owner, x - 152);
    }
}
#endif

// Tile numbers as offsets from the tile data base: the signed (0x8800) mode
// flips the top bit. The first window tile takes its mode from LCDC itself.
int tileNumberFlip(const Machine& m, bool fromLcdc) {
    const bool isSigned = fromLcdc ? !(m.memory[LCDC] & 0x10) : m.tileDataBase == 0x800;
    return isSigned ? 0x80 : 0;
}

// Monochrome tiles from the map row into the line, from run.x to 159.
template <class Out>
void drawMonoTiles(Machine& m, Out& out, TileRun run, bool firstSignedByLcdc) {
    MachineShared& shared = *m.shared;
    ScreenState& s = shared.screen;
    const uint8_t* vram = m.memory + 0x8000;
    const bool sgb = shared.sgb.superGbActive != 0;
    const int ly = m.memory[LY];
    uint16_t colours[4];
    for (int n = 0; n < 4; ++n) colours[n] = m.bgPaletteRam[m.bgpShades[n]];
    out.begin();
    if (!sgb) out.use(colours);
    uint16_t* owners = s.lineOwner;
    const uint8_t* rows = vram + m.tileDataBase + run.fineRow * 2;
    const int flip = tileNumberFlip(m, false);
    int x = run.x;
    // One tile row from `mask` on; the first tile is drawn on its own so
    // that the others have their whole row and the usual numbering.
    auto drawTile = [&](int mask, int tileFlip, auto whole) __attribute__((always_inline)) {
        const uint8_t* row = rows + (vram[run.rowBase + run.column] ^ tileFlip) * 16;
        RowPixels pixels = tilePixels(row[0], row[1], mask, x, run.end, whole);
        if (sgb) {
            for (int i = 0; i < pixels.count; ++i, ++x, pixels.shades >>= 8) {
                const int n = static_cast<int>(pixels.shades & 3);
                owners[x] = static_cast<uint16_t>(run.ownerBase + n);
                out.put(x, sgbColour(shared.sgb, ly, x, m.bgpShades[n]));
            }
        } else {
            out.emit(owners, x, pixels, run.ownerBase);
            x += pixels.count;
        }
        run.column = (run.column + 1) & 31;
    };
    if (x < run.end) drawTile(run.mask, tileNumberFlip(m, firstSignedByLcdc), std::false_type{});
    while (x <= run.end - 8) drawTile(0x80, flip, std::true_type{});
    if (x < run.end) drawTile(0x80, flip, std::false_type{});
}

// Color-mode tiles: numbers from bank 0, attributes from bank 1. The two
// switches are template arguments so that the per-tile loop does not test
// them (and keeps them out of its short supply of registers).
template <bool firstSignedByLcdc, bool priorityAllowed, class Out>
void drawColorTiles(Machine& m, Out& out, TileRun run) {
    ScreenState& s = m.shared->screen;
    const uint8_t* vram = m.vram;
    const bool colorGame = isColorGame(m);
    // Compatibility mode: BGP shades into the first four palette words.
    uint16_t compat[4] = {};
    if (!colorGame)
        for (int n = 0; n < 4; ++n) compat[n] = m.bgPaletteRam[m.bgpShades[n]];
    out.begin();
    uint16_t* owners = s.lineOwner;
    // The row of tile 0 for each combination of the attribute's bank (bit 3)
    // and vertical flip (bit 6).
    const uint8_t* rows[4];
    for (int k = 0; k < 4; ++k)
        rows[k] = vram + ((k & 1) ? 0x2000 : 0) + m.tileDataBase +
                  ((k & 2) ? 7 - run.fineRow : run.fineRow) * 2;
    const int flip = tileNumberFlip(m, false);
    int x = run.x;
    auto drawTile = [&](int mask, int tileFlip, auto whole) __attribute__((always_inline)) {
        const int mapOffset = run.rowBase + run.column;
        const int attr = vram[0x2000 + mapOffset];
        const uint8_t* row =
            rows[((attr >> 3) & 1) | ((attr >> 5) & 2)] + (vram[mapOffset] ^ tileFlip) * 16;
        int lo = row[0], hi = row[1];
        if (attr & 0x20) {
            lo = bitReverse[lo];
            hi = bitReverse[hi];
        }
        // Priority-attributed pixels of background and window share one code.
        const int ownerBase = (priorityAllowed && (attr & 0x80)) ? 0x300 : run.ownerBase;
        out.use(colorGame ? m.bgPaletteRam + (attr & 7) * 4 : compat);
        RowPixels pixels = tilePixels(lo, hi, mask, x, run.end, whole);
        out.emit(owners, x, pixels, ownerBase);
        x += pixels.count;
        run.column = (run.column + 1) & 31;
    };
    if (x < run.end) drawTile(run.mask, tileNumberFlip(m, firstSignedByLcdc), std::false_type{});
    while (x <= run.end - 8) drawTile(0x80, flip, std::true_type{});
    if (x < run.end) drawTile(0x80, flip, std::false_type{});
}

template <class Out>
void fillLine(ScreenState& s, Out& out, uint16_t colour) {
    for (int x = 0; x < 160; ++x) s.lineOwner[x] = 0;
    out.fill(colour);
}

// The window covers the line when it is switched on, has started (LY >=
// WY) and is inside the screen.
bool windowOnLine(const Machine& m) {
    const uint8_t* mem = m.memory;
    if (!(mem[LCDC] & 0x20) || !(m.shared->screen.layerEnable & 2)) return false;
    return mem[LY] >= mem[WY] && mem[WX] - 7 <= 159 && m.windowLineMarker <= 143;
}

// The background up to the window's first column: the window draws every
// pixel from there to the end of the line over it, so those background
// pixels would never be seen.
TileRun backgroundRun(const Machine& m) {
    const uint8_t* mem = m.memory;
    const int y = (mem[LY] + mem[SCY]) & 255;
    const int scx = mem[SCX];
    const int end = windowOnLine(m) ? std::max(mem[WX] - 7, 0) : 160;
    return TileRun{m.bgMapBase + (y >> 3) * 32, scx >> 3, y & 7, 0, 1 << (7 - (scx & 7)), 0, end};
}

// The window over the line; its own line counter advances only on lines it
// draws.
template <class Out>
void drawWindow(Machine& m, Out& out, bool color) {
    const int wx = m.memory[WX];
    if (!windowOnLine(m)) return;
    if (m.windowLineMarker == -1) m.windowLineMarker = 0;
    const int w = m.windowLineMarker;
    TileRun run{m.winMapBase + (w >> 3) * 32, 0, w & 7, wx - 7, 0x80, 0x100};
    if (run.x < 0) {
        run.mask = 0x80 >> (7 - wx);
        run.x = 0;
    }
    if (color && isColorGame(m)) drawColorTiles<true, true>(m, out, run);
    else if (color) drawColorTiles<true, false>(m, out, run);
    else drawMonoTiles(m, out, run, true);
    ++m.windowLineMarker;
}

#if defined(__SSE2__)
// The background and window of a monochrome line (not Super GB) into output
// pixels: both layers' shade numbers first, then one conversion through the
// line's palette, so the window costs no setup, palette or cut tiles of
// its own. Out of line, so that the tile loops have the registers to
// themselves (inlined into the line step they reloaded their pointers from
// the stack on every tile).
template <class Pixel>
[[gnu::noinline]] void drawMonoLineDirect(Machine& m, DirectOut<Pixel>& out) {
    const uint8_t* mem = m.memory;
    const uint8_t* vram = mem + 0x8000;
    const uint8_t* tiles = vram + m.tileDataBase;
    const size_t flip = static_cast<size_t>(tileNumberFlip(m, false));
    ShadeLine shades;
    const bool window = windowOnLine(m);
    const int windowX = mem[WX] - 7;
    const int windowFrom = window ? std::max(windowX, 0) : 160;
    if (windowFrom > 0) {
        const int y = (mem[LY] + mem[SCY]) & 255;
        const int scx = mem[SCX];
        monoShadeTiles(shades, vram + m.bgMapBase + (y >> 3) * 32, tiles + (y & 7) * 2, flip,
                       static_cast<size_t>(scx >> 3), -(scx & 7), windowFrom);
    }
    if (window) {
        if (m.windowLineMarker == -1) m.windowLineMarker = 0;
        const int w = m.windowLineMarker;
        const uint8_t* map = vram + m.winMapBase + (w >> 3) * 32;
        const uint8_t* rows = tiles + (w & 7) * 2;
        // The first window tile takes its addressing mode from LCDC itself.
        monoShadeTiles(shades, map, rows, static_cast<size_t>(tileNumberFlip(m, true)), 0, windowX,
                       windowX + 1);
        monoShadeTiles(shades, map, rows, flip, 1, windowX + 8, 160);
        ++m.windowLineMarker;
    }
    ScreenState& s = m.shared->screen;
    uint16_t colours[4];
#pragma GCC unroll 4
    for (int n = 0; n < 4; ++n) colours[n] = m.bgPaletteRam[m.bgpShades[n]];
    monoShadesOut(shades, out.line, monoPaletteLanes(s, out.lut, colours), s.lineOwner, windowFrom,
                  out.withOwners);
}
#endif

template <class Out>
void drawBackgroundMono(Machine& m, Out& out) {
    MachineShared& shared = *m.shared;
    ScreenState& s = shared.screen;
    if ((m.memory[LCDC] & 1) && (s.layerEnable & 1)) {
#if defined(__SSE2__)
        if constexpr (IsDirect<Out>::value) {
            if (!shared.sgb.superGbActive) {
                drawMonoLineDirect(m, out);
                return;
            }
        }
#endif
        drawMonoTiles(m, out, backgroundRun(m), false);
    } else {
        const int s0 = m.bgpShades[0];
        fillLine(s, out, shared.sgb.superGbActive ? shared.sgb.sgbColors[s0] : m.bgPaletteRam[s0]);
        // A cleared LCDC bit 0 hides the window too; only the user's layer
        // switch leaves it visible over the blank line.
        if (s.layerEnable & 1) return;
    }
    drawWindow(m, out, false);
}

#if defined(__SSE2__)
// The background (unless `background` is false: the line is filled already)
// and window of a Color-mode line into output pixels, with no setup, cut
// tiles or palette of the window's own.
template <bool withOwners, class Pixel>
void colorLineDirect(Machine& m, DirectOut<Pixel>& out, bool background) {
    const uint8_t* mem = m.memory;
    const uint8_t* vram = m.vram;
    const bool colorGame = isColorGame(m);
    __m128i compat = _mm_setzero_si128();
    if (!colorGame) {
        // Compatibility mode: BGP shades into the first four palette words.
        uint16_t colours[4];
        for (int n = 0; n < 4; ++n) colours[n] = m.bgPaletteRam[m.bgpShades[n]];
        compat = paletteLanes(out.lut, colours);
    }
    const __m128i* palettes = colorGame ? out.colorLanes : &compat;
    const size_t paletteMask = colorGame ? 7 : 0;
    Pixel* pixels = out.line;
    uint16_t* owners = m.shared->screen.lineOwner;
    const uint8_t* tiles = vram + m.tileDataBase;
    auto mapRow = [&](int mapBase, int y, int ownerBase) {
        ColorMapRow r{vram + mapBase + (y >> 3) * 32, {}, ownerBase};
        for (int k = 0; k < 4; ++k)
            r.rows[k] = tiles + ((k & 1) ? 0x2000 : 0) + ((k & 2) ? 7 - (y & 7) : y & 7) * 2;
        return r;
    };
    const size_t flip = static_cast<size_t>(tileNumberFlip(m, false));
    const bool window = windowOnLine(m);
    const int windowX = mem[WX] - 7;
    const int windowFrom = window ? std::max(windowX, 0) : 160;
    if (background && windowFrom > 0) {
        const int scx = mem[SCX];
        colorLineTiles<true, withOwners>(mapRow(m.bgMapBase, (mem[LY] + mem[SCY]) & 255, 0), flip,
                                         flip, static_cast<size_t>(scx >> 3), -(scx & 7),
                                         windowFrom, pixels, owners, palettes, paletteMask);
    }
    if (window) {
        if (m.windowLineMarker == -1) m.windowLineMarker = 0;
        const ColorMapRow row = mapRow(m.winMapBase, m.windowLineMarker, 0x100);
        // The first window tile takes its addressing mode from LCDC itself.
        const size_t firstFlip = static_cast<size_t>(tileNumberFlip(m, true));
        if (colorGame)
            colorLineTiles<true, withOwners>(row, firstFlip, flip, 0, windowX, 160, pixels, owners,
                                             palettes, paletteMask);
        else
            colorLineTiles<false, withOwners>(row, firstFlip, flip, 0, windowX, 160, pixels, owners,
                                              palettes, paletteMask);
        ++m.windowLineMarker;
    }
}

template <class Pixel>
[[gnu::noinline]] void drawColorLineDirect(Machine& m, DirectOut<Pixel>& out, bool background) {
    if (out.withOwners) colorLineDirect<true>(m, out, background);
    else colorLineDirect<false>(m, out, background);
}
#endif

// Out of line: inlined, its registers and spills would cost the monochrome
// lines too.
template <class Out>
[[gnu::noinline]] void drawBackgroundColor(Machine& m, Out& out) {
    ScreenState& s = m.shared->screen;
    const bool colorGame = isColorGame(m);
    // A Color game's LCDC bit 0 is the sprite master priority, not a
    // background switch.
    if (((m.memory[LCDC] & 1) || colorGame) && (s.layerEnable & 1)) {
#if defined(__SSE2__)
        if constexpr (IsDirect<Out>::value) {
            drawColorLineDirect(m, out, true);
            return;
        }
#endif
        drawColorTiles<false, true>(m, out, backgroundRun(m));
    } else {
        fillLine(s, out, colorGame ? m.bgPaletteRam[0] : m.bgPaletteRam[m.bgpShades[0]]);
        if (s.layerEnable & 1) return;
#if defined(__SSE2__)
        if constexpr (IsDirect<Out>::value) {
            drawColorLineDirect(m, out, false);
            return;
        }
#endif
    }
    drawWindow(m, out, true);
}

void writeLine(Machine& m) {
    const ScreenState& s = m.shared->screen;
    const int ly = m.memory[LY];
    // Unrolled: a table lookup per pixel is all the work, so the loop's own
    // count and branch would otherwise be half of it.
    if (s.pixelDepth == 16) {
        uint16_t* out = reinterpret_cast<uint16_t*>(m.frameBufferRing[0]) + ly * 160;
#pragma GCC unroll 8
        for (int x = 0; x < 160; ++x) out[x] = s.colorLut16[s.lineColors[x]];
    } else {
        uint32_t* out = reinterpret_cast<uint32_t*>(m.frameBufferRing[0]) + ly * 160;
#pragma GCC unroll 8
        for (int x = 0; x < 160; ++x) out[x] = s.colorLut32[s.lineColors[x]];
    }
}

bool spritesShown(const Machine& m) {
    return (m.memory[LCDC] & 2) && (m.shared->screen.layerEnable & 4) && m.lcdWarmupFrames == 0;
}

void drawLinePlain(Machine& m) {
    ScreenState& s = m.shared->screen;
    PlainOut out{s.lineColors, {}};
    if (m.cgbMode) drawBackgroundColor(m, out);
    else drawBackgroundMono(m, out);
    m.lineSpriteCount = 0;
    if (spritesShown(m)) drawSprites(m, LineTarget{s.lineColors, nullptr, nullptr, nullptr}, false);
    writeLine(m);
}

#if defined(__SSE2__)
template <class Pixel>
void drawLineDirect(Machine& m, Pixel* row, const Pixel* lut, LineTarget target) {
    DirectOut<Pixel> out{row, lut};
    ScreenState& s = m.shared->screen;
    if (m.cgbMode && isColorGame(m)) out.colorLanes = readyPalettes(s, s.readyBg, m.bgPaletteRam);
    // The sprites are found first: a line without any needs no owner codes.
    const bool sprites = spritesShown(m);
    const LineSpriteList list = sprites ? findLineSprites(m) : LineSpriteList{nullptr, 0, true};
    out.withOwners = !list.known || list.count > 0;
    if (m.cgbMode) drawBackgroundColor(m, out);
    else drawBackgroundMono(m, out);
    m.lineSpriteCount = 0;
    // Not even called on a line known to have none.
    if (sprites && out.withOwners) drawSpritesDirect(m, target, list);
}

// The direct target needs the byte shuffle of SSSE3.
bool directLines(const ScreenState& s) {
    static const bool shuffle = __builtin_cpu_supports("ssse3");
    return shuffle && !s.plainLines;
}
#endif

}  // namespace

bool isColorGame(const Machine& m) { return m.cartInfo && m.cartInfo->cgbSupport != 0; }

void drawLine(Machine& m) {
    ScreenState& s = m.shared->screen;
    // Nothing to draw into before video start-up, nor below the screen.
    if (!hasColorLut(s) || !m.frameBufferRing[0] || m.memory[LY] > 143) return;
#if defined(__SSE2__)
    if (directLines(s)) {
        const int offset = m.memory[LY] * 160;
        if (s.pixelDepth == 16) {
            uint16_t* row = reinterpret_cast<uint16_t*>(m.frameBufferRing[0]) + offset;
            drawLineDirect(m, row, s.colorLut16.get(),
                           LineTarget{nullptr, row, nullptr, s.colorLut16.get()});
        } else {
            uint32_t* row = reinterpret_cast<uint32_t*>(m.frameBufferRing[0]) + offset;
            drawLineDirect(m, row, s.colorLut32.get(),
                           LineTarget{nullptr, nullptr, row, nullptr, s.colorLut32.get()});
        }
        return;
    }
#endif
    drawLinePlain(m);
}

#if defined(__SSE2__)
const __m128i* readyPalettes(const ScreenState& s, ScreenState::ReadyPalettes& ready,
                             const uint16_t* words) {
    const auto* now = reinterpret_cast<const __m128i*>(words);
    const auto* made = reinterpret_cast<const __m128i*>(ready.words);
    __m128i same = _mm_set1_epi8(-1);
    for (int i = 0; i < 4; ++i)
        same = _mm_and_si128(same, _mm_cmpeq_epi16(_mm_loadu_si128(now + i), _mm_load_si128(made + i)));
    auto* lanes = reinterpret_cast<__m128i*>(ready.lanes);
    if (_mm_movemask_epi8(same) == 0xFFFF && ready.lutVersion == s.colorLutVersion &&
        ready.pixelDepth == s.pixelDepth)
        return lanes;
    std::copy(words, words + 32, ready.words);
    ready.lutVersion = s.colorLutVersion;
    ready.pixelDepth = s.pixelDepth;
    for (int p = 0; p < 8; ++p)
        lanes[p] = s.pixelDepth == 16 ? paletteLanes(s.colorLut16.get(), words + p * 4)
                                      : paletteLanes(s.colorLut32.get(), words + p * 4);
    return lanes;
}
#endif

bool hasColorLut(const ScreenState& s) {
    return s.pixelDepth == 16 ? s.colorLut16 != nullptr : s.colorLut32 != nullptr;
}

uint32_t outputPixel(const ScreenState& s, uint16_t colour) {
    if (!hasColorLut(s)) return 0;
    return s.pixelDepth == 16 ? s.colorLut16[colour] : s.colorLut32[colour];
}

uint32_t blankPixel(const Machine& m) {
    const MachineShared& shared = *m.shared;
    // Only the first machine runs in Super GB mode.
    if (shared.sgb.superGbActive && (!shared.firstMachine || shared.firstMachine == &m)) return 0;
    return outputPixel(shared.screen, m.cgbMode ? 0x7FFF : m.bgPaletteRam[0]);
}

void blankScreen(Machine& m) { fillRenderTarget(m, blankPixel(m)); }

}  // namespace velnor

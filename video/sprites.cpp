// Sprites: the OAM scan of one line and the drawing of a sprite row, with
// the priority rules of monochrome, Color and compatibility modes.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>

#include "records/shared.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "video/render_line.h"
#include "video/renderer.h"

namespace velnor {

namespace {

// The priority rule of a sprite pixel against what the line shows there
// (lineOwner), shared by the row painters.
struct SpritePriority {
    bool priorities;  // false: a Color game with LCDC bit 0 clear shows every sprite in front
    bool behind;      // attribute bit 7: behind background and window colours 1-3
    bool cgb;         // Color: the earlier OAM entry wins; else the lower X
    int spriteX;
};

inline SpritePriority spritePriority(const Machine& m, bool colorGame, int attr, int spriteX) {
    const bool cgb = m.cgbMode != 0;
    return {!(cgb && colorGame && !(m.memory[LCDC] & 1)), (attr & 0x80) != 0, cgb, spriteX};
}

// Hidden by the background or the window.
inline bool hiddenByTiles(const SpritePriority& p, int owner) {
    if (!p.priorities) return false;
    if (p.behind && ((owner >= 1 && owner <= 0xFF) || (owner >= 0x101 && owner <= 0x1FF)))
        return true;
    return owner > 0x300;  // priority-attributed background or window colours 1-3
}

// Hidden by the sprite already drawn there (owner 0x200 + its OAM index):
// on Color the earlier entry wins, on the others the lower X (the earlier
// entry at equal X).
inline bool hiddenBySprite(const SpritePriority& p, const uint8_t* oam, int owner) {
    if (owner < 0x200 || owner > 0x2FF) return false;
    const int otherX = oam[(owner - 0x200) * 4 + 1];
    return p.cgb || !(p.spriteX < otherX);
}

inline bool spriteHidden(const SpritePriority& p, const uint8_t* oam, int owner) {
    return hiddenByTiles(p, owner) || hiddenBySprite(p, oam, owner);
}

#if defined(__SSE2__)
// The same rule for eight pixels at once: all ones in the lanes where the
// sprite stays hidden. Every lane on another sprite counts as hidden; a
// monochrome caller leaves those rows to the pixel-by-pixel rule.
inline __m128i hiddenLanes(const SpritePriority& p, __m128i owner, __m128i onSprite) {
    __m128i hidden = onSprite;
    if (!p.priorities) return hidden;
    hidden = _mm_or_si128(hidden, _mm_cmpgt_epi16(owner, _mm_set1_epi16(0x300)));
    if (p.behind) {
        const __m128i colour0 =
            _mm_cmpeq_epi16(_mm_and_si128(owner, _mm_set1_epi16(0xFF)), _mm_setzero_si128());
        const __m128i tiles = _mm_cmplt_epi16(owner, _mm_set1_epi16(0x200));
        hidden = _mm_or_si128(hidden, _mm_andnot_si128(colour0, tiles));
    }
    return hidden;
}
#endif

void drawSpriteRow(Machine& m, const LineTarget& target, int sprite, int row);

#if defined(__SSE2__)
// A sprite row wholly on the screen, eight pixels at once, into output
// pixels (the direct target, so the byte shuffle is there). False, with
// nothing drawn, when a monochrome sprite meets another sprite's pixel: the
// X positions decide there, pixel by pixel.
bool drawWholeRow(uint16_t* owners, const LineTarget& target, int left, int sprite,
                  unsigned visible, uint64_t shades, __m128i lanes, const SpritePriority& rule) {
    const __m128i owner = _mm_loadu_si128(reinterpret_cast<const __m128i*>(owners));
    const __m128i bit = _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128);
    const __m128i opaque =
        _mm_cmpeq_epi16(_mm_and_si128(_mm_set1_epi16(static_cast<short>(visible)), bit), bit);
    const __m128i onSprite = _mm_cmpeq_epi16(_mm_srli_epi16(owner, 8), _mm_set1_epi16(2));
    if (!rule.cgb && _mm_movemask_epi8(_mm_and_si128(onSprite, opaque))) return false;
    const __m128i draw = _mm_andnot_si128(hiddenLanes(rule, owner, onSprite), opaque);
    if (!_mm_movemask_epi8(draw)) return true;
    const __m128i self = _mm_set1_epi16(static_cast<short>(0x200 + sprite));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(owners),
                     _mm_or_si128(_mm_and_si128(draw, self), _mm_andnot_si128(draw, owner)));
    const __m128i shadeBytes = _mm_cvtsi64_si128(static_cast<long long>(shades));
    auto blend = [](__m128i mask, __m128i fresh, __m128i old) {
        return _mm_or_si128(_mm_and_si128(mask, fresh), _mm_andnot_si128(mask, old));
    };
    if (target.out32) {
        __m128i low, high;
        shadePixels32(lanes, shadeBytes, low, high);
        __m128i* out = reinterpret_cast<__m128i*>(target.out32 + left);
        _mm_storeu_si128(out, blend(_mm_unpacklo_epi16(draw, draw), low, _mm_loadu_si128(out)));
        _mm_storeu_si128(out + 1,
                         blend(_mm_unpackhi_epi16(draw, draw), high, _mm_loadu_si128(out + 1)));
    } else {
        __m128i* out = reinterpret_cast<__m128i*>(target.out16 + left);
        _mm_storeu_si128(out, blend(draw, shadePixels16(lanes, shadeBytes), _mm_loadu_si128(out)));
    }
    return true;
}
#endif
void drawSpriteRowFast(Machine& m, const LineTarget& target, int sprite, int row);

// A sprite found on the line; false once the sprite limit is reached.
// Hidden sprites (x 0 or above 167, y 0 or above 159) are skipped before
// the limit counts them.
inline bool spriteOnLine(Machine& m, const LineTarget& target, int i, int row, bool limit,
                         bool fast) {
    const uint8_t* entry = m.memory + 0xFE00 + i * 4;
    const int y = entry[0], x = entry[1];
    if (x < 1 || x > 167 || y < 1 || y > 159) return true;
    if (fast) drawSpriteRowFast(m, target, i, row);
    else drawSpriteRow(m, target, i, row);
    ++m.lineSpriteCount;
    return !(limit && m.lineSpriteCount >= 10);
}

}  // namespace

void drawSprites(Machine& m, const LineTarget& target, bool fast) {
    const uint8_t* oam = m.memory + 0xFE00;
    const bool tall = (m.memory[LCDC] & 0x04) != 0;
    const bool limit = m.shared->settings.spriteLimit;
    const int ly = m.memory[LY];
    const unsigned height = tall ? 16 : 8;
#if defined(__SSE2__)
    if (fast) {
        // Four entries at a time: the row of the sprite is LY + 16 - Y, and
        // in bytes (modulo 256) it is below the height exactly when the
        // sprite is on the line, since LY + 16 is at most 159.
        const __m128i base = _mm_set1_epi8(static_cast<char>(ly + 16));
        const __m128i last = _mm_set1_epi8(static_cast<char>(height - 1));
        for (int c = 0; c < 10; ++c) {
            const __m128i rows =
                _mm_sub_epi8(base, _mm_loadu_si128(reinterpret_cast<const __m128i*>(oam + c * 16)));
            unsigned hits = static_cast<unsigned>(
                                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(rows, last), rows))) &
                            0x1111;
            for (; hits; hits &= hits - 1) {
                const int i = c * 4 + __builtin_ctz(hits) / 4;
                if (!spriteOnLine(m, target, i, ly - oam[i * 4] + 16, limit, true)) return;
            }
        }
        return;
    }
#endif
    for (int i = 0; i < 40; ++i) {
        // Most sprites are not on the line: that test comes first.
        const int row = ly - oam[i * 4] + 16;
        if (static_cast<unsigned>(row) >= height) continue;
        if (!spriteOnLine(m, target, i, row, limit, false)) return;
    }
}

namespace {

void drawSpriteRow(Machine& m, const LineTarget& target, int sprite, int row) {
    MachineShared& shared = *m.shared;
    ScreenState& s = shared.screen;
    const uint8_t* oam = m.memory + 0xFE00;
    const uint8_t* entry = oam + sprite * 4;
    const bool tall = (m.memory[LCDC] & 0x04) != 0;
    const int spriteX = entry[1];
    const int attr = entry[3];
    const int tile = tall ? (entry[2] & 0xFE) : entry[2];
    const bool colorGame = isColorGame(m);
    const bool cgb = m.cgbMode != 0;

    if (attr & 0x40) row = (tall ? 15 : 7) - row;
    const uint8_t* data;
    if (cgb) data = m.vram + ((colorGame && (attr & 0x08)) ? 0x2000 : 0);
    else data = m.memory + 0x8000;
    const int lo = data[tile * 16 + row * 2], hi = data[tile * 16 + row * 2 + 1];

    const SpritePriority rule = spritePriority(m, colorGame, attr, spriteX);
    const bool obp1 = (attr & 0x10) != 0;
    const uint8_t* shades = obp1 ? m.obp1Shades : m.obp0Shades;
    const bool sgb = !cgb && shared.sgb.superGbActive;
    const int ly = m.memory[LY];
    // Shade 0 is transparent: a row without other shades draws nothing.
    const int opaque = lo | hi;
    if (opaque == 0) return;

    for (int i = 0; i < 8; ++i) {
        const int bit = 7 - i;
        if (!((opaque >> bit) & 1)) continue;
        const int n = ((lo >> bit) & 1) | (((hi >> bit) & 1) << 1);
        const int x = spriteX - 8 + ((attr & 0x20) ? 7 - i : i);
        if (x < 0 || x > 159) continue;
        if (spriteHidden(rule, oam, s.lineOwner[x])) continue;
        s.lineOwner[x] = static_cast<uint16_t>(0x200 + sprite);
        uint16_t colour;
        if (cgb && colorGame) {
            colour = m.objPaletteRam[(attr & 7) * 4 + n];
        } else if (cgb) {
            colour = m.objPaletteRam[shades[n] + (obp1 ? 4 : 0)];
        } else if (sgb) {
            const int shade = shades[n];
            const int p = shade == 0 ? 0 : shared.sgb.sgbAttrMap[(ly >> 3) * 20 + (x >> 3)] & 3;
            colour = shared.sgb.sgbColors[p * 4 + shade];
        } else {
            colour = m.objPaletteRam[shades[n]];
        }
        target.put(x, colour);
    }
}

// The same rules with the row's colours looked up once and only the opaque
// pixels on the screen visited.
void drawSpriteRowFast(Machine& m, const LineTarget& target, int sprite, int row) {
    MachineShared& shared = *m.shared;
    ScreenState& s = shared.screen;
    const uint8_t* oam = m.memory + 0xFE00;
    const uint8_t* entry = oam + sprite * 4;
    const bool tall = (m.memory[LCDC] & 0x04) != 0;
    const int spriteX = entry[1];
    const int attr = entry[3];
    const int tile = tall ? (entry[2] & 0xFE) : entry[2];
    const bool colorGame = isColorGame(m);
    const bool cgb = m.cgbMode != 0;

    if (attr & 0x40) row = (tall ? 15 : 7) - row;
    const uint8_t* data;
    if (cgb) data = m.vram + ((colorGame && (attr & 0x08)) ? 0x2000 : 0);
    else data = m.memory + 0x8000;
    int lo = data[tile * 16 + row * 2], hi = data[tile * 16 + row * 2 + 1];
    // Bit i of the planes is the pixel at left + i.
    if (!(attr & 0x20)) {
        lo = bitReverse[lo];
        hi = bitReverse[hi];
    }
    const int left = spriteX - 8;
    unsigned visible = static_cast<unsigned>(lo | hi);
    if (left < 0) visible &= 0xFFu << -left;
    if (left > 152) visible &= 0xFFu >> (left - 152);
    if (visible == 0) return;

    const SpritePriority rule = spritePriority(m, colorGame, attr, spriteX);
    const bool obp1 = (attr & 0x10) != 0;
    const uint8_t* shades = obp1 ? m.obp1Shades : m.obp0Shades;
    const bool sgb = !cgb && shared.sgb.superGbActive;
    const int ly = m.memory[LY];
    uint16_t colours[4];
    for (int n = 1; n < 4; ++n) {
        if (cgb && colorGame) colours[n] = m.objPaletteRam[(attr & 7) * 4 + n];
        else if (cgb) colours[n] = m.objPaletteRam[shades[n] + (obp1 ? 4 : 0)];
        else colours[n] = m.objPaletteRam[shades[n]];
    }
    uint32_t pixels[4] = {};
    if (!sgb)
        for (int n = 1; n < 4; ++n) pixels[n] = target.pixel(colours[n]);
#if defined(__SSE2__)
    if (!sgb && !target.colours && left >= 0 && left <= 152) {
        // The shade tables put bit 7 first.
        const __m128i lanes =
            target.out32
                ? _mm_setr_epi32(static_cast<int>(pixels[0]), static_cast<int>(pixels[1]),
                                 static_cast<int>(pixels[2]), static_cast<int>(pixels[3]))
                : _mm_setr_epi16(static_cast<short>(pixels[0]), static_cast<short>(pixels[1]),
                                 static_cast<short>(pixels[2]), static_cast<short>(pixels[3]), 0,
                                 0, 0, 0);
        if (drawWholeRow(s.lineOwner + left, target, left, sprite, visible,
                         kLowPlane[bitReverse[lo]] | kHighPlane[bitReverse[hi]], lanes, rule))
            return;
    }
#endif

    for (; visible; visible &= visible - 1) {
        const int i = __builtin_ctz(visible);
        const int x = left + i;
        const int n = ((lo >> i) & 1) | (((hi >> i) & 1) << 1);
        if (spriteHidden(rule, oam, s.lineOwner[x])) continue;
        s.lineOwner[x] = static_cast<uint16_t>(0x200 + sprite);
        if (sgb) {
            const int shade = shades[n];
            const int p = shade == 0 ? 0 : shared.sgb.sgbAttrMap[(ly >> 3) * 20 + (x >> 3)] & 3;
            target.put(x, shared.sgb.sgbColors[p * 4 + shade]);
        } else {
            target.putPixel(x, pixels[n]);
        }
    }
}

}  // namespace

LineSpriteList findLineSprites(Machine& m) {
    ScreenState::LineSprites& kept = m.shared->screen.lineSprites;
    const uint8_t* oam = m.memory + 0xFE00;
    const bool tall = (m.memory[LCDC] & 0x04) != 0;
    const int ly = m.memory[LY];
#if defined(__SSE2__)
    // Only the Y and X bytes of the entries decide which sprites a line has.
    const __m128i positions = _mm_set1_epi32(0x0000FFFF);
    const auto* now = reinterpret_cast<const __m128i*>(oam);
    const auto* seen = reinterpret_cast<const __m128i*>(kept.oam);
    __m128i moved = _mm_setzero_si128();
#pragma GCC unroll 10
    for (int c = 0; c < 10; ++c) {
        const __m128i changed = _mm_xor_si128(_mm_loadu_si128(now + c), _mm_load_si128(seen + c));
        moved = _mm_or_si128(moved, _mm_and_si128(changed, positions));
    }
    const bool same = _mm_movemask_epi8(_mm_cmpeq_epi8(moved, _mm_setzero_si128())) == 0xFFFF;
#else
    bool same = true;
    for (int i = 0; i < 160; i += 4)
        same = same && oam[i] == kept.oam[i] && oam[i + 1] == kept.oam[i + 1];
#endif
    if (!same || tall != kept.tall) {
        // Lists made now might serve this line only: they wait until OAM
        // holds still for a line.
        std::memcpy(kept.oam, oam, 160);
        kept.tall = tall;
        kept.built = false;
        return {nullptr, 0, false};
    }
    if (!kept.built) {
        // Each drawable entry into the lists of the lines it covers; entries
        // at X 0 or above 167, or Y 0 or above 159, never draw nor count
        // towards the limit.
        std::memset(kept.count, 0, sizeof kept.count);
        const int height = tall ? 16 : 8;
        for (int i = 0; i < 40; ++i) {
            const int y = oam[i * 4], x = oam[i * 4 + 1];
            if (x < 1 || x > 167 || y < 1 || y > 159) continue;
            const int top = y - 16;
            for (int line = std::max(top, 0); line < std::min(top + height, 144); ++line)
                kept.index[line][kept.count[line]++] = static_cast<uint8_t>(i);
        }
        kept.built = true;
    }
    return {kept.index[ly], kept.count[ly], true};
}

#if defined(__SSE2__)
namespace {

// What every sprite row of a line shares, looked up once for the line.
struct SpriteLine {
    const uint8_t* oam;
    const uint8_t* tiles[2];  // tile data for attribute bit 3 clear and set
    int tileMask;             // 8x16 sprites ignore bit 0 of the tile number
    int lastRow;              // 7 or 15: the vertical flip
    bool cgb;
    bool priorities;          // see SpritePriority
    bool colorGame;           // Color palettes by attribute bits 0-2, else by bit 4
    const __m128i* palettes;
};

// The rows of the line's sprites, in list order: a row whole on the screen
// eight pixels at once (the rule of drawWholeRow, its opaque pixels found
// from the shade numbers); the screen's edges, and a monochrome sprite
// meeting another, pixel by pixel. Everything the loop reads is in locals,
// so that its vector stores do not make it reload them.
template <class Pixel>
[[gnu::noinline]] void drawSpriteRows(Machine& m, const LineTarget& target, Pixel* out,
                                      const SpriteLine& line, const uint8_t* index, int count) {
    const uint8_t* oam = line.oam;
    const uint8_t* tiles[2] = {line.tiles[0], line.tiles[1]};
    const size_t tileMask = static_cast<size_t>(line.tileMask);
    const int lastRow = line.lastRow;
    const bool cgb = line.cgb, priorities = line.priorities;
    const unsigned paletteShift = line.colorGame ? 0 : 4, paletteMask = line.colorGame ? 7 : 1;
    const __m128i* palettes = line.palettes;
    uint16_t* owners = m.shared->screen.lineOwner;
    const int base = m.memory[LY] + 16;
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < count; ++k) {
        const size_t sprite = index[k];
        const uint8_t* entry = oam + sprite * 4;
        const int row = base - entry[0];
        const int left = entry[1] - 8;
        if (left < 0 || left > 152) {
            drawSpriteRowFast(m, target, static_cast<int>(sprite), row);
            continue;
        }
        const size_t attr = entry[3];
        const int dataRow = (attr & 0x40) ? lastRow - row : row;
        const uint8_t* data = tiles[(attr >> 3) & 1] + (entry[2] & tileMask) * 16 + dataRow * 2;
        if ((data[0] | data[1]) == 0) continue;
        // Lane j is the pixel at left + j: bit 7 first, or bit 0 when flipped.
        const uint64_t* planes = kFlipPlanes.data() + (attr & 0x20) * 16;
        const __m128i shadeBytes =
            _mm_cvtsi64_si128(static_cast<long long>(planes[data[0]] | planes[256 + data[1]]));
        const __m128i transparent = _mm_cmpeq_epi16(_mm_unpacklo_epi8(shadeBytes, zero), zero);
        __m128i* ownerAt = reinterpret_cast<__m128i*>(owners + left);
        const __m128i owner = _mm_loadu_si128(ownerAt);
        const __m128i onSprite = _mm_cmpeq_epi16(_mm_srli_epi16(owner, 8), _mm_set1_epi16(2));
        if (!cgb && _mm_movemask_epi8(_mm_andnot_si128(transparent, onSprite))) {
            // The X positions decide against the other sprite, pixel by pixel.
            drawSpriteRowFast(m, target, static_cast<int>(sprite), row);
            continue;
        }
        const SpritePriority rule{priorities, (attr & 0x80) != 0, cgb, entry[1]};
        const __m128i draw =
            _mm_andnot_si128(_mm_or_si128(hiddenLanes(rule, owner, onSprite), transparent),
                             _mm_set1_epi8(-1));
        if (!_mm_movemask_epi8(draw)) continue;
        const __m128i self = _mm_set1_epi16(static_cast<short>(0x200 + sprite));
        _mm_storeu_si128(ownerAt, _mm_or_si128(_mm_and_si128(draw, self), _mm_andnot_si128(draw, owner)));
        const __m128i lanes = palettes[(attr >> paletteShift) & paletteMask];
        auto blend = [](__m128i* at, __m128i mask, __m128i fresh) {
            _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(mask, fresh),
                                              _mm_andnot_si128(mask, _mm_loadu_si128(at))));
        };
        __m128i* pixels = reinterpret_cast<__m128i*>(out + left);
        if constexpr (sizeof(Pixel) == 4) {
            __m128i low, high;
            shadePixels32(lanes, shadeBytes, low, high);
            blend(pixels, _mm_unpacklo_epi16(draw, draw), low);
            blend(pixels + 1, _mm_unpackhi_epi16(draw, draw), high);
        } else {
            blend(pixels, draw, shadePixels16(lanes, shadeBytes));
        }
    }
}

}  // namespace
#endif

void drawSpritesDirect(Machine& m, const LineTarget& target, LineSpriteList list) {
    const MachineShared& shared = *m.shared;
#if defined(__SSE2__)
    if (list.known && list.count == 0) return;
    const bool cgb = m.cgbMode != 0;
    if (!list.known || (!cgb && shared.sgb.superGbActive)) {
        // The Super GB colours follow the cell under each pixel.
        drawSprites(m, target, true);
        return;
    }
    const bool colorGame = isColorGame(m);
    const bool tall = (m.memory[LCDC] & 0x04) != 0;
    ScreenState& s = m.shared->screen;
    __m128i two[2];
    const __m128i* palettes = two;
    if (cgb && colorGame) {
        palettes = readyPalettes(s, s.readyObj, m.objPaletteRam);
    } else {
        // OBP0 and OBP1: their shades pick from the first four sprite
        // colours, or in compatibility mode from four each.
        uint16_t colours[2][4];
        for (int n = 0; n < 4; ++n) {
            colours[0][n] = m.objPaletteRam[m.obp0Shades[n]];
            colours[1][n] = m.objPaletteRam[m.obp1Shades[n] + (cgb ? 4 : 0)];
        }
        for (int p = 0; p < 2; ++p)
            two[p] = target.out32 ? paletteLanes(target.lut32, colours[p])
                                  : paletteLanes(target.lut16, colours[p]);
    }
    const uint8_t* bank0 = cgb ? m.vram : m.memory + 0x8000;
    const SpriteLine line{m.memory + 0xFE00,
                          {bank0, (cgb && colorGame) ? m.vram + 0x2000 : bank0},
                          tall ? 0xFE : 0xFF,
                          tall ? 15 : 7,
                          cgb,
                          !(cgb && colorGame && !(m.memory[LCDC] & 1)),
                          cgb && colorGame,
                          palettes};
    const int count = shared.settings.spriteLimit ? std::min(list.count, 10) : list.count;
    if (target.out32) drawSpriteRows(m, target, target.out32, line, list.index, count);
    else drawSpriteRows(m, target, target.out16, line, list.index, count);
    m.lineSpriteCount = count;
#else
    (void)list;
    drawSprites(m, target, true);
#endif
}

}  // namespace velnor

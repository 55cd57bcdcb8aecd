/*
 * Turns 15-bit colour words into display pixels through a table of all 65536 values, and loads the
 * palette words of games that bring no colours of their own. The table depends on the channel
 * shifts and pixel depth chosen at video start-up, so those must be set before it is built.
 * Palette changes write colour words only and need no rebuild; a change of colour correction does.
 */
#include "video/palette.h"

#include <algorithm>
#include <cstring>

#include "cart/cartridge_info.h"
#include "records/shared.h"
#include "records/machine.h"
#include "video/render_line.h"

namespace velnor {

namespace {

struct Rgb {
    int r, g, b;
};

// Colour correction of the Color screen: lifts dark channels and mixes a
// little of the other channels into each.
Rgb correctColor(int r, int g, int b) {
    // Black stays black; 10 becomes 12, 20 becomes 23, and 28 or more stops at 30.
    auto lift = [](int c) { return c == 0 ? 0 : std::min(c + (c <= 15 ? 2 : 3), 30); };
    r = lift(r);
    g = lift(g);
    b = lift(b);
    // Each row of weights adds up to 14, so greys stay grey. Pure red 31 is lifted to 30 and gives
    // 21, 4, 4.
    return {(10 * r + 3 * g + b) / 14, 2 * (5 * g + b + r) / 14, 2 * (5 * b + r + g) / 14};
}

// The darker, less saturated screen of the GBA.
Rgb correctGba(int r, int g, int b) {
    // 3 becomes 0, 24 becomes 20 and 31 becomes 28.
    auto drop = [](int c) { return std::max(c - (c <= 24 ? 4 : 3), 0); };
    r = drop(r);
    g = drop(g);
    b = drop(b);
    return {(12 * r + g + b) / 14, (12 * g + b + r) / 14, (12 * b + r + g) / 14};
}

void setFour(uint16_t* dst, const uint16_t* src) { std::memcpy(dst, src, 4 * sizeof *dst); }

// Compares the whole title, not a prefix: "OS" needs a zero byte after it unless it fills the
// field.
bool titleIs(const CartridgeInfo& info, const char* text) {
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < sizeof info.title; ++i) {
        const char c = i < n ? text[i] : '\0';
        if (static_cast<char>(info.title[i]) != c) return false;
        if (c == '\0') return true;
    }
    return n == sizeof info.title;
}

}  // namespace

void buildColorLut(MachineShared& shared) {
    ScreenState& s = shared.screen;
    const Machine* first = shared.firstMachine;
    const bool corrected = first && first->cgbMode && shared.settings.realColors;
    const bool gba = corrected && first->systemKind == SystemGba;
    // Tells users of converted palettes that the table changed; 0 is skipped on wrap-around.
    if (++s.colorLutVersion == 0) s.colorLutVersion = 1;
    for (uint32_t i = 0; i < 65536; ++i) {
        // Red is in the low five bits; bit 15 is ignored, so 0x8000 and 0 give the same pixel.
        const int r = i & 31, g = (i >> 5) & 31, b = (i >> 10) & 31;
        Rgb c = !corrected ? Rgb{r, g, b} : gba ? correctGba(r, g, b) : correctColor(r, g, b);
        const uint32_t pixel = static_cast<uint32_t>(c.r) << s.redShift |
                               static_cast<uint32_t>(c.g) << s.greenShift |
                               static_cast<uint32_t>(c.b) << s.blueShift;
        if (s.pixelDepth == 16) {
            if (s.colorLut16) s.colorLut16[i] = static_cast<uint16_t>(pixel);
        } else if (s.colorLut32) {
            s.colorLut32[i] = pixel;
        }
    }
}

void applyMonoPalette(Machine& m, MonoPaletteForm form) {
    const int k = m.shared->settings.gbPalette;
    const bool colorGame = isColorGame(m);
    if (form == MonoPaletteForm::Menu) {
        // A Color game sets its own palettes, so the menu leaves it alone.
        if ((m.cgbMode && colorGame) || k < 0 || k > 3) return;
    } else if (m.cgbMode && colorGame) {
        for (uint16_t& word : m.bgPaletteRam) word = 0x7FFF;
        // These two titles expect the Color boot colours in the background
        // palette as well.
        if (titleIs(*m.cartInfo, "BUGS CC3 CRACK") || titleIs(*m.cartInfo, "OS"))
            setFour(m.bgPaletteRam, kMonoPalettes[0]);
        setFour(m.objPaletteRam, kMonoPalettes[0]);
        return;
    } else if (m.cgbMode) {
        applyCompatPalette(m, 1);
        return;
    } else if (k < 0 || k > 3) {
        return;
    }
    setFour(m.bgPaletteRam, kMonoPalettes[k]);
    setFour(m.objPaletteRam, kMonoPalettes[k]);
    setFour(m.objPaletteRam + 4, kMonoPalettes[k]);
}

// Sprite colours for OBP0 go in the first four words, those for OBP1 in the next four.
void applyCompatPalette(Machine& m, int k) {
    if (k < 0 || k > 11) return;
    setFour(m.bgPaletteRam, kCompatBgPalettes[k]);
    setFour(m.objPaletteRam, kCompatObj0Palettes[k]);
    setFour(m.objPaletteRam + 4, kCompatObj1Palettes[k]);
}

void toggleRealColors(MachineShared& shared) {
    shared.settings.realColors = !shared.settings.realColors;
    const Machine* first = shared.firstMachine;
    if (!shared.settings.realColors || (first && first->romLoaded && first->cgbMode)) buildColorLut(shared);
}

void selectCompatPalette(MachineShared& shared, int k) {
    // Either pointer may be null, and Color games keep their own palettes.
    for (Machine* m : {shared.firstMachine, shared.secondMachine})
        if (m && m->cgbMode && !isColorGame(*m)) applyCompatPalette(*m, k);
}

}  // namespace velnor

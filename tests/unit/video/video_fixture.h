// A machine with video started on the headless display, the plain colour
// table and fixtures for video RAM, OAM and the LCD registers.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "cart/cartridge_info.h"
#include "records/io_register.h"
#include "system/app.h"
#include "system/machine.h"
#include "platform/headless/display.h"
#include "video/frame_output.h"
#include "video/renderer.h"

namespace velnor::testing {

struct VideoRig {
    App app;
    std::unique_ptr<HeadlessDisplay> display;
    Machine* m = nullptr;

    // kind: SystemGb (monochrome) or SystemColor; colorGame: the cartridge
    // has Color support.
    explicit VideoRig(int bits = 32, int kind = SystemGb, bool colorGame = false) {
        app.settings.realColors = false;
        display = createHeadlessDisplay(bits);
        m = createMachine(app);
        app.firstMachine = app.currentMachine = m;
        m->systemKind = kind;
        m->cartInfo->cgbSupport = colorGame ? 1 : 0;
        startVideo(app, headlessDisplay(*display));
        resetMachine(*m, 1);
        // BGP 0xE4 and OBP 0xE4 / 0xE4: shade n for colour n.
        for (int i = 0; i < 4; ++i) m->bgpShades[i] = m->obp0Shades[i] = m->obp1Shades[i] = i;
        reg(LCDC) = 0x93;  // LCD, background, sprites on; unsigned tiles
        setLcdc(0x93);
    }
    ~VideoRig() {
        shutdownVideo(app);
        destroyMachine(m);
    }
    VideoRig(const VideoRig&) = delete;
    VideoRig& operator=(const VideoRig&) = delete;

    uint8_t& reg(int address) { return m->memory[address]; }
    void setLcdc(uint8_t v) {
        reg(LCDC) = v;
        m->bgMapBase = (v & 0x08) ? 0x1C00 : 0x1800;
        m->winMapBase = (v & 0x40) ? 0x1C00 : 0x1800;
        m->tileDataBase = (v & 0x10) ? 0 : 0x800;
    }
    // Video RAM as the renderer reads it: the memory image on monochrome
    // machines, bank 0 (or 1) of vram in Color mode.
    uint8_t* vram(int bank = 0) {
        return m->cgbMode ? m->vram + bank * 0x2000 : m->memory + 0x8000;
    }
    // Tile `index` (unsigned addressing): every row the same solid colour.
    void solidTile(int index, int colour, int bank = 0) {
        for (int r = 0; r < 8; ++r) tileRow(index, r, colour, bank);
    }
    void tileRow(int index, int row, int colour, int bank = 0) {
        uint8_t* t = vram(bank) + index * 16 + row * 2;
        t[0] = (colour & 1) ? 0xFF : 0;
        t[1] = (colour & 2) ? 0xFF : 0;
    }
    void sprite(int i, int y, int x, int tile, int attr = 0) {
        uint8_t* o = m->memory + 0xFE00 + i * 4;
        o[0] = static_cast<uint8_t>(y);
        o[1] = static_cast<uint8_t>(x);
        o[2] = static_cast<uint8_t>(tile);
        o[3] = static_cast<uint8_t>(attr);
    }
    // A sprite on line ly whose tile (0, left empty) shows nothing: the
    // direct drawing makes the owner codes only for lines with sprites.
    void emptySpriteOn(int ly) { sprite(39, ly + 16, 100, 0); }
    void line(int ly) {
        reg(LY) = static_cast<uint8_t>(ly);
        drawLine(*m);
    }
    uint32_t pixel(int x, int y) const {
        const uint8_t* t = m->frameBufferRing[0];
        if (app.screen.pixelDepth == 16) return reinterpret_cast<const uint16_t*>(t)[y * 160 + x];
        return reinterpret_cast<const uint32_t*>(t)[y * 160 + x];
    }
    uint32_t out(uint16_t colour) const {
        return app.screen.pixelDepth == 16 ? app.screen.colorLut16[colour]
                                           : app.screen.colorLut32[colour];
    }
    // Monochrome machine, black-and-white palette: the pixel of shade n.
    uint32_t shade(int n) const {
        static const uint16_t bw[4] = {0x7FFF, 0x5294, 0x294A, 0x0000};
        return out(bw[n]);
    }
    uint16_t owner(int x) const { return app.screen.lineOwner[x]; }
};

}  // namespace velnor::testing

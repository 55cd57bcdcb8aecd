// Video start-up, surfaces and frame buffers. Presentation is in present.cpp.
#include "video/frame_output.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <new>

#include "system/app.h"
#include "records/machine.h"
#include "common/messages.h"
#include "video/filters.h"
#include "video/palette.h"
#include "video/renderer.h"
#include "video/sgb.h"

namespace velnor {

namespace {

constexpr int kFramePixels = 160 * 144;
constexpr int kMixPixels = 23240;

int lowestBit(uint32_t mask) {
    if (mask == 0) return 0;
    int n = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// Channel positions from the display's masks; 5-bit channel values sit in
// the top bits of 8-bit channels and 565 green loses its lowest bit.
bool choosePixelFormat(ScreenState& s, const DisplayFormat& f) {
    s.redShift = lowestBit(f.redMask);
    s.greenShift = lowestBit(f.greenMask);
    s.blueShift = lowestBit(f.blueMask);
    s.mixMask = 0x0421;
    const bool is565 = (f.redMask == 0xF800 && f.greenMask == 0x07E0 && f.blueMask == 0x001F) ||
                       (f.redMask == 0x001F && f.greenMask == 0x07E0 && f.blueMask == 0xF800);
    if (is565) {
        s.greenShift += 1;
        s.mixMask = 0x0821;
    } else if (f.bitsPerPixel == 32 || f.bitsPerPixel == 24) {
        s.redShift += 3;
        s.greenShift += 3;
        s.blueShift += 3;
    }
    // Frame buffers and filters know 16- and 32-bit pixels only; a 24-bit
    // surface could not hold them.
    if (f.bitsPerPixel != 16 && f.bitsPerPixel != 32) return false;
    s.pixelDepth = f.bitsPerPixel;
    return true;
}

bool readPitch(ScreenState& s) {
    int pitchBytes = 0;
    if (!s.display.lock(s.display.context, s.gameSurface, &pitchBytes)) return false;
    s.display.unlock(s.display.context, s.gameSurface);
    s.surfacePitch = pitchBytes / (s.pixelDepth / 8);
    return true;
}

void releaseSurfaces(ScreenState& s) {
    if (s.gameSurface) s.display.releaseSurface(s.display.context, s.gameSurface);
    if (s.borderSurface) s.display.releaseSurface(s.display.context, s.borderSurface);
    s.gameSurface = s.borderSurface = nullptr;
}

}  // namespace

bool startVideo(App& app, const Display& display) {
    ScreenState& s = app.screen;
    s.display = display;
    DisplayFormat format;
    if (!display.queryFormat(display.context, &format)) {
        showNarrowMessage(app, "DirectDraw Create failed!");
        shutdownVideo(app);
        return false;
    }
    s.gameSurface = display.createSurface(display.context, 160, 144);
    if (!s.gameSurface) {
        showNarrowMessage(app, "DirectDraw: Create gb surface failed!");
        shutdownVideo(app);
        return false;
    }
    s.borderSurface = display.createSurface(display.context, 256, 224);
    if (!s.borderSurface) {
        showNarrowMessage(app, "DirectDraw: Create border surface failed!");
        shutdownVideo(app);
        return false;
    }
    display.fill(display.context, s.gameSurface, 0);
    display.fill(display.context, s.borderSurface, 0);
    if (!choosePixelFormat(s, format) || !readPitch(s)) {
        showNarrowMessage(app, "DirectDraw: Create gb surface failed!");
        shutdownVideo(app);
        return false;
    }

    const bool w16 = s.pixelDepth == 16;
    const int bytes = s.pixelDepth / 8;
    if (w16) s.colorLut16.reset(new (std::nothrow) uint16_t[65536]);
    else s.colorLut32.reset(new (std::nothrow) uint32_t[65536]);
    s.mixBuffer.reset(new (std::nothrow) uint8_t[kMixPixels * bytes]());
    s.borderBuffer.reset(new (std::nothrow) uint8_t[256 * 224 * bytes]());
    bool ok = (w16 ? s.colorLut16 != nullptr : s.colorLut32 != nullptr) && s.mixBuffer &&
              s.borderBuffer;
    if (ok && app.firstMachine && !app.firstMachine->frameBuffers[0])
        ok = allocFrameBuffers(*app.firstMachine);
    if (!ok) {
        showMessage(app, MsgNotEnoughMemory);
        shutdownVideo(app);
        return false;
    }
    // The plain table: realColors takes effect at the next reset.
    const bool realColors = app.settings.realColors;
    app.settings.realColors = false;
    buildColorLut(app);
    app.settings.realColors = realColors;
    if (app.firstMachine) fillAllFrameBuffers(*app.firstMachine, 0);

    s.presentFrameCallback = w16 ? presentPlain16 : presentPlain32;
    s.presentBorderCallback = w16 ? presentBorder16 : presentBorder32;
    s.gameFilterFn = s.borderFilterFn = w16 ? copyFilter16 : copyFilter32;
    s.gameScale = s.borderScale = 1;
    s.started = true;

    const std::string& dir = app.settings.programDirectory;
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        // Screenshots then land in whatever directory the program started in.
    }
    if (display.addFontFile)
        display.addFontFile(display.context, (dir.empty() ? std::string(".") : dir) +
                                                 "/PCPaintBoldSmall.ttf");
    return true;
}

DisplayRect gamePictureRect(const App& app, DisplayRect r) {
    if (app.secondMachineActive) r.right = r.left + (r.right - r.left) / 2;
    if (sgbBorderShown(app)) {
        const double sx = (r.right - r.left) / 256.0, sy = (r.bottom - r.top) / 224.0;
        r.left += static_cast<int>(std::lround(sx * 48));
        r.right = r.left + static_cast<int>(std::lround(sx * 160));
        r.top += static_cast<int>(std::lround(sy * 40));
        r.bottom = r.top + static_cast<int>(std::lround(sy * 144));
    }
    return r;
}

bool recreateSurfaces(App& app) {
    ScreenState& s = app.screen;
    if (!s.started) return false;
    releaseSurfaces(s);
    s.gameSurface = s.display.createSurface(s.display.context, 160 * s.gameScale, 144 * s.gameScale);
    s.borderSurface =
        s.display.createSurface(s.display.context, 256 * s.borderScale, 224 * s.borderScale);
    if (!s.gameSurface || !s.borderSurface || !readPitch(s)) {
        showNarrowMessage(app, "DirectDraw Createsurface failed!");
        shutdownVideo(app);
        return false;
    }
    s.gameFilterFn = chooseFilter(app.settings.videoFilter, s.pixelDepth).fn;
    s.borderFilterFn = chooseFilter(app.settings.borderFilter, s.pixelDepth).fn;
    if (app.firstMachine && app.firstMachine->romLoaded && app.sgb.superGbActive)
        presentBorder(app);
    if (s.display.selectFont) s.display.selectFont(s.display.context, 8 * s.gameScale);
    return true;
}

void shutdownVideo(App& app) {
    ScreenState& s = app.screen;
    s.colorLut16.reset();
    s.colorLut32.reset();
    s.mixBuffer.reset();
    s.borderBuffer.reset();
    if (s.display.releaseSurface) releaseSurfaces(s);
    s.presentFrameCallback = nullptr;
    s.presentBorderCallback = nullptr;
    s.gameFilterFn = s.borderFilterFn = nullptr;
    s.started = false;
}

void selectPresentCallbacks(App& app) {
    ScreenState& s = app.screen;
    if (!s.started) return;
    const bool w16 = s.pixelDepth == 16;
    const bool mix = app.settings.mixFrames == 1 || app.settings.mixFrames == 2;
    if (mix) s.presentFrameCallback = w16 ? mixAndPresent16 : mixAndPresent32;
    else s.presentFrameCallback = w16 ? presentPlain16 : presentPlain32;
    s.presentBorderCallback = w16 ? presentBorder16 : presentBorder32;
}

bool allocFrameBuffers(Machine& m) {
    for (int i = 0; i < 4; ++i) {
        m.frameBuffers[i] = new (std::nothrow) uint8_t[kFramePixels * 4]();
        if (!m.frameBuffers[i]) return false;
        m.frameBufferRing[i] = m.frameBuffers[i];
    }
    return true;
}

void fill16(void* p, uint32_t value, int n) {
    uint32_t* words = static_cast<uint32_t*>(p);
    for (int i = 0; i < n / 2; ++i) words[i] = value;
}

void fill32(void* p, uint32_t value, int n) {
    uint32_t* words = static_cast<uint32_t*>(p);
    for (int i = 0; i < n; ++i) words[i] = value;
}

void copy16(void* dst, const void* src, int n) { std::memcpy(dst, src, n * 2); }
void copy32(void* dst, const void* src, int n) { std::memcpy(dst, src, n * 4); }

static void fillBuffer(const Machine& m, uint8_t* buffer, uint32_t pixel) {
    if (!buffer) return;
    if (m.app->screen.pixelDepth == 16) fill16(buffer, (pixel & 0xFFFF) * 0x10001u, kFramePixels);
    else fill32(buffer, pixel, kFramePixels);
}

void fillAllFrameBuffers(Machine& m, uint32_t pixel) {
    for (uint8_t* buffer : m.frameBuffers) fillBuffer(m, buffer, pixel);
}

void fillAllFrameBuffers(Machine& m) { fillAllFrameBuffers(m, blankPixel(m)); }

void fillRenderTarget(Machine& m, uint32_t pixel) { fillBuffer(m, m.frameBufferRing[0], pixel); }

void toggleLayer(App& app, int bit) {
    static const char* const kNames[3] = {"BG", "WIN", "Sprites"};
    if (bit < 0 || bit > 2) return;
    int& layers = app.screen.layerEnable;
    layers ^= 1 << bit;
    const bool on = layers & (1 << bit);
    showScreenMessage(app, std::string(kNames[bit]) + (on ? " on" : " off"), 40, app.firstMachine);
}

static bool knownFilter(int value) { return value == 0 || value == 1 || value == 2 || value == 4 || value == 5; }

bool setGameFilter(App& app, int value) {
    if (!knownFilter(value) || value == app.settings.videoFilter) return false;
    app.settings.videoFilter = value;
    app.screen.gameScale = filterScale(value);
    return recreateSurfaces(app);
}

bool setBorderFilter(App& app, int value) {
    if (!knownFilter(value) || value == app.settings.borderFilter) return false;
    app.settings.borderFilter = value;
    app.screen.borderScale = filterScale(value);
    return recreateSurfaces(app);
}

bool applyFilterSettings(App& app) {
    Settings& st = app.settings;
    if (!knownFilter(st.videoFilter)) st.videoFilter = 0;
    if (!knownFilter(st.borderFilter)) st.borderFilter = 0;
    app.screen.gameScale = filterScale(st.videoFilter);
    app.screen.borderScale = filterScale(st.borderFilter);
    return recreateSurfaces(app);
}

void showScreenMessage(App& app, const std::string& text, int frames, Machine* machine) {
    ScreenState& s = app.screen;
    s.messageText = text;
    s.messageFrames = frames;
    s.messageMachine = machine;
}

}  // namespace velnor

// Video start-up, surfaces and frame buffers. Presentation is in present.cpp.
#include "video/frame_output.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <new>

#include "records/shared.h"
#include "records/machine.h"
#include "common/messages.h"
#include "video/filters.h"
#include "video/palette.h"
#include "video/renderer.h"
#include "video/sgb.h"

namespace velnor {

namespace {

constexpr int kFramePixels = 160 * 144;
// More than the 160 x 144 = 23040 pixels of a frame, so a whole mixed frame fits.
constexpr int kMixPixels = 23240;

// Counts right shifts until the low bit is 1: 0x07E0 gives 5. Zero is caught first, as the loop
// would never end on it.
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
        // 565 green has six bits from bit 5, so a 5-bit value starts at bit 6. Mask 0x0821 marks
        // bits 0, 5 and 11, the lowest of each 565 channel; 0x0421 marks 0, 5 and 10.
        s.greenShift += 1;
        s.mixMask = 0x0821;
    } else if (f.bitsPerPixel == 32 || f.bitsPerPixel == 24) {
        // Red mask 0xFF0000 gives shift 16 + 3 = 19, so channel value 31 lands as 0xF80000.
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

// Locks the surface just to learn its pitch, then turns bytes into pixels: 640 bytes at 32 bits is
// 160. pixelDepth is the divisor and must be set before.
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

bool startVideo(MachineShared& shared, const Display& display) {
    ScreenState& s = shared.screen;
    // Stored before anything can fail, because shutdownVideo releases the surfaces through it.
    s.display = display;
    DisplayFormat format;
    if (!display.queryFormat(display.context, &format)) {
        showNarrowMessage(shared, "DirectDraw Create failed!");
        shutdownVideo(shared);
        return false;
    }
    s.gameSurface = display.createSurface(display.context, 160, 144);
    if (!s.gameSurface) {
        showNarrowMessage(shared, "DirectDraw: Create gb surface failed!");
        shutdownVideo(shared);
        return false;
    }
    s.borderSurface = display.createSurface(display.context, 256, 224);
    if (!s.borderSurface) {
        showNarrowMessage(shared, "DirectDraw: Create border surface failed!");
        shutdownVideo(shared);
        return false;
    }
    display.fill(display.context, s.gameSurface, 0);
    display.fill(display.context, s.borderSurface, 0);
    // readPitch divides by the depth that choosePixelFormat sets, so the order matters; a refused
    // format skips readPitch.
    if (!choosePixelFormat(s, format) || !readPitch(s)) {
        showNarrowMessage(shared, "DirectDraw: Create gb surface failed!");
        shutdownVideo(shared);
        return false;
    }

    const bool w16 = s.pixelDepth == 16;
    const int bytes = s.pixelDepth / 8;
    // With 65536 entries, a 16-bit colour value can index the table without a range check.
    if (w16) s.colorLut16.reset(new (std::nothrow) uint16_t[65536]);
    else s.colorLut32.reset(new (std::nothrow) uint32_t[65536]);
    s.mixBuffer.reset(new (std::nothrow) uint8_t[kMixPixels * bytes]());
    s.borderBuffer.reset(new (std::nothrow) uint8_t[256 * 224 * bytes]());
    bool ok = (w16 ? s.colorLut16 != nullptr : s.colorLut32 != nullptr) && s.mixBuffer &&
              s.borderBuffer;
    // Buffers made before video start-up are kept; allocating again would lose their pointers.
    if (ok && shared.firstMachine && !shared.firstMachine->frameBuffers[0])
        ok = allocFrameBuffers(*shared.firstMachine);
    if (!ok) {
        showMessage(shared, MsgNotEnoughMemory);
        shutdownVideo(shared);
        return false;
    }
    // The plain table: realColors takes effect at the next reset.
    const bool realColors = shared.settings.realColors;
    // buildColorLut reads the setting itself, so it is switched off around the call and then put
    // back.
    shared.settings.realColors = false;
    buildColorLut(shared);
    shared.settings.realColors = realColors;
    if (shared.firstMachine) fillAllFrameBuffers(*shared.firstMachine, 0);

    s.presentFrameCallback = w16 ? presentPlain16 : presentPlain32;
    s.presentBorderCallback = w16 ? presentBorder16 : presentBorder32;
    s.gameFilterFn = s.borderFilterFn = w16 ? copyFilter16 : copyFilter32;
    // Scales start at 1 with copy filters, whatever the settings say; applyFilterSettings brings
    // in the configured ones.
    s.gameScale = s.borderScale = 1;
    // Set last: recreateSurfaces, selectPresentCallbacks and blitGameScreen do nothing until it is
    // true.
    s.started = true;

    const std::string& dir = shared.settings.programDirectory;
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        // Screenshots then land in whatever directory the program started in.
    }
    if (display.addFontFile)
        display.addFontFile(display.context, (dir.empty() ? std::string(".") : dir) +
                                                 "/PCPaintBoldSmall.ttf");
    return true;
}

DisplayRect gamePictureRect(const MachineShared& shared, DisplayRect r) {
    if (shared.secondMachineActive) r.right = r.left + (r.right - r.left) / 2;
    if (sgbBorderShown(shared.sgb, shared.settings)) {
        const double sx = (r.right - r.left) / 256.0, sy = (r.bottom - r.top) / 224.0;
        // The factors are taken before left and top move, and right and bottom are measured from
        // the moved corner. A 512 x 448 area at 0, 0 has factors of 2 and gives left 96, right
        // 416, top 80, bottom 368.
        r.left += static_cast<int>(std::lround(sx * 48));
        r.right = r.left + static_cast<int>(std::lround(sx * 160));
        r.top += static_cast<int>(std::lround(sy * 40));
        r.bottom = r.top + static_cast<int>(std::lround(sy * 144));
    }
    return r;
}

// The scales must be set before this, since they size the surfaces: scale 2 makes a 320 x 288 game
// surface. The old surfaces go first, so a failure leaves nothing to fall back on and shuts video
// down.
bool recreateSurfaces(MachineShared& shared) {
    ScreenState& s = shared.screen;
    if (!s.started) return false;
    releaseSurfaces(s);
    s.gameSurface = s.display.createSurface(s.display.context, 160 * s.gameScale, 144 * s.gameScale);
    s.borderSurface =
        s.display.createSurface(s.display.context, 256 * s.borderScale, 224 * s.borderScale);
    if (!s.gameSurface || !s.borderSurface || !readPitch(s)) {
        showNarrowMessage(shared, "DirectDraw Createsurface failed!");
        shutdownVideo(shared);
        return false;
    }
    s.gameFilterFn = chooseFilter(shared.settings.videoFilter, s.pixelDepth).fn;
    s.borderFilterFn = chooseFilter(shared.settings.borderFilter, s.pixelDepth).fn;
    // The new border surface does not hold the old picture, so a running Super GB game's border is
    // drawn again at once.
    if (shared.firstMachine && shared.firstMachine->romLoaded && shared.sgb.superGbActive)
        presentBorder(shared);
    if (s.display.selectFont) s.display.selectFont(s.display.context, 8 * s.gameScale);
    return true;
}

// Works from any stage of a failed start and can be repeated, since released pointers are nulled.
// Without callbacks, presentFrame and presentBorder do nothing. The machines' frame buffers are
// left alone.
void shutdownVideo(MachineShared& shared) {
    ScreenState& s = shared.screen;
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

void selectPresentCallbacks(MachineShared& shared) {
    ScreenState& s = shared.screen;
    if (!s.started) return;
    const bool w16 = s.pixelDepth == 16;
    // startVideo installs the plain callbacks, so this must run after it for mixing to take
    // effect.
    const bool mix = shared.settings.mixFrames == 1 || shared.settings.mixFrames == 2;
    if (mix) s.presentFrameCallback = w16 ? mixAndPresent16 : mixAndPresent32;
    else s.presentFrameCallback = w16 ? presentPlain16 : presentPlain32;
    s.presentBorderCallback = w16 ? presentBorder16 : presentBorder32;
}

// For a machine without buffers, since old pointers are overwritten. Presentation later reorders
// frameBufferRing but not frameBuffers, so the ring alone tells the age of a frame.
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
    // Multiplying by 0x10001 puts the pixel in both halves of the word: 0x1234 becomes 0x12341234.
    if (m.shared->screen.pixelDepth == 16) fill16(buffer, (pixel & 0xFFFF) * 0x10001u, kFramePixels);
    else fill32(buffer, pixel, kFramePixels);
}

void fillAllFrameBuffers(Machine& m, uint32_t pixel) {
    for (uint8_t* buffer : m.frameBuffers) fillBuffer(m, buffer, pixel);
}

void fillAllFrameBuffers(Machine& m) { fillAllFrameBuffers(m, blankPixel(m)); }

// Ring entry 0 is the buffer being drawn; the older frames that mixing reads stay as they are.
void fillRenderTarget(Machine& m, uint32_t pixel) { fillBuffer(m, m.frameBufferRing[0], pixel); }

void blankNewestFrames(Machine& m) {
    // Zero is the same at either depth and the full 32-bit room is cleared, so the pixel depth
    // does not matter here.
    for (int i = 0; i < 2; ++i)
        if (m.frameBufferRing[i]) std::memset(m.frameBufferRing[i], 0, kFramePixels * 4);
}

void toggleLayer(MachineShared& shared, int bit) {
    static const char* const kNames[3] = {"BG", "WIN", "Sprites"};
    if (bit < 0 || bit > 2) return;
    int& layers = shared.screen.layerEnable;
    // With layers at 7, bit 1 gives 7 ^ 2 = 5 and the text "WIN off".
    layers ^= 1 << bit;
    const bool on = layers & (1 << bit);
    showScreenMessage(shared, std::string(kNames[bit]) + (on ? " on" : " off"), 40, shared.firstMachine);
}

static bool knownFilter(int value) { return value == 0 || value == 1 || value == 2 || value == 4 || value == 5; }

bool setGameFilter(MachineShared& shared, int value) {
    if (!knownFilter(value) || value == shared.settings.videoFilter) return false;
    shared.settings.videoFilter = value;
    // Set before recreateSurfaces, which sizes the surface by it. Before video start-up the value
    // is still stored, though the result is false.
    shared.screen.gameScale = filterScale(value);
    return recreateSurfaces(shared);
}

bool setBorderFilter(MachineShared& shared, int value) {
    if (!knownFilter(value) || value == shared.settings.borderFilter) return false;
    shared.settings.borderFilter = value;
    shared.screen.borderScale = filterScale(value);
    return recreateSurfaces(shared);
}

bool applyFilterSettings(MachineShared& shared) {
    Settings& st = shared.settings;
    if (!knownFilter(st.videoFilter)) st.videoFilter = 0;
    if (!knownFilter(st.borderFilter)) st.borderFilter = 0;
    shared.screen.gameScale = filterScale(st.videoFilter);
    shared.screen.borderScale = filterScale(st.borderFilter);
    // Runs even when no value changed, which replaces the scales of 1 left by startVideo.
    return recreateSurfaces(shared);
}

void showScreenMessage(MachineShared& shared, const std::string& text, int frames, Machine* machine) {
    ScreenState& s = shared.screen;
    // There is one message slot, so a new text replaces the one showing. drawMessage counts down
    // only when this machine is presented; a null machine matches none.
    s.messageText = text;
    s.messageFrames = frames;
    s.messageMachine = machine;
}

}  // namespace velnor

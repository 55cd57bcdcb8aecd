// Presenting frames: plain or mixed with the previous frames against LCD
// flicker, filtered into the game surface, shaken by the rumble, labelled
// with the status message and shown at screenRect; and the Super GB border.
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "records/shared.h"
#include "records/machine.h"
#include "video/filters.h"
#include "video/frame_output.h"

namespace velnor {

namespace {

constexpr int kFramePixels = 160 * 144;

#if defined(__SSE2__)
__m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#endif

// Newest frames against older ones, channel by channel on packed pixels.
// 16 bits: the lowest bit of every channel is dropped before halving so no
// channel borrows from its neighbour; two pixels go in one word.
void mix16(const ScreenState& s, const Machine& m, bool mixMore) {
    const uint32_t keep = ~(static_cast<uint32_t>(s.mixMask) * 0x10001u);
    auto half = [keep](uint32_t x) { return (x & keep) >> 1; };
    const uint32_t* f0 = reinterpret_cast<const uint32_t*>(m.frameBufferRing[0]);
    const uint32_t* f1 = reinterpret_cast<const uint32_t*>(m.frameBufferRing[1]);
    uint32_t* out = reinterpret_cast<uint32_t*>(s.mixBuffer.get());
    if (mixMore) {
        const uint32_t* f2 = reinterpret_cast<const uint32_t*>(m.frameBufferRing[2]);
        const uint32_t* f3 = reinterpret_cast<const uint32_t*>(m.frameBufferRing[3]);
        for (int i = 0; i < kFramePixels / 2; ++i) {
            const uint32_t a = half(f0[i]) + half(f1[i]);
            const uint32_t b = half(f2[i]) + half(f3[i]);
            out[i] = half(a) + half(half(a) + half(b));
        }
    } else {
        for (int i = 0; i < kFramePixels / 2; ++i) out[i] = half(f0[i]) + half(f1[i]);
    }
}

// 32 bits: every channel's three low bits are 0, so whole-word sums and
// shifts stay exact per channel (four words at a time where SSE2 is there:
// the same sums and shifts, lane by lane).
void mix32(const ScreenState& s, const Machine& m, bool mixMore) {
    const uint32_t* f0 = reinterpret_cast<const uint32_t*>(m.frameBufferRing[0]);
    const uint32_t* f1 = reinterpret_cast<const uint32_t*>(m.frameBufferRing[1]);
    uint32_t* out = reinterpret_cast<uint32_t*>(s.mixBuffer.get());
    int i = 0;
    if (mixMore) {
        const uint32_t* f2 = reinterpret_cast<const uint32_t*>(m.frameBufferRing[2]);
        const uint32_t* f3 = reinterpret_cast<const uint32_t*>(m.frameBufferRing[3]);
#if defined(__SSE2__)
        for (; i + 4 <= kFramePixels; i += 4) {
            const __m128i a = _mm_srli_epi32(_mm_add_epi32(load4(f0 + i), load4(f1 + i)), 1);
            const __m128i b = _mm_srli_epi32(_mm_add_epi32(load4(f2 + i), load4(f3 + i)), 1);
            const __m128i three = _mm_add_epi32(a, _mm_add_epi32(a, a));
            store4(out + i, _mm_srli_epi32(_mm_add_epi32(three, b), 2));
        }
#endif
        for (; i < kFramePixels; ++i) {
            const uint32_t a = (f0[i] + f1[i]) >> 1;
            const uint32_t b = (f2[i] + f3[i]) >> 1;
            out[i] = (3 * a + b) >> 2;
        }
    } else {
#if defined(__SSE2__)
        for (; i + 4 <= kFramePixels; i += 4)
            store4(out + i, _mm_srli_epi32(_mm_add_epi32(load4(f0 + i), load4(f1 + i)), 1));
#endif
        for (; i < kFramePixels; ++i) out[i] = (f0[i] + f1[i]) >> 1;
    }
}

void mixAndPresent(MachineShared& shared, Machine& m, void (*mix)(const ScreenState&, const Machine&, bool)) {
    uint8_t** ring = m.frameBufferRing;
    const bool mixMore = shared.settings.mixFrames == 2 && !m.cgbMode && !shared.sgb.superGbActive;
    mix(shared.screen, m, mixMore);
    if (mixMore) {
        // The oldest buffer becomes the next render target.
        uint8_t* oldest = ring[3];
        ring[3] = ring[2];
        ring[2] = ring[1];
        ring[1] = ring[0];
        ring[0] = oldest;
    } else {
        uint8_t* t = ring[0];
        ring[0] = ring[1];
        ring[1] = t;
    }
    blitGameScreen(shared, m, shared.screen.mixBuffer.get());
}

void presentPlain(MachineShared& shared, Machine& m) { blitGameScreen(shared, m, m.frameBufferRing[0]); }

// The border picture through the colour table, filtered into the border
// surface and shown over the whole client area.
template <typename T>
void presentBorderAt(ScreenState& s, const SgbState& sgb, const T* lut) {
    if (!s.started || !lut || !s.borderSurface) return;
    T* buffer = reinterpret_cast<T*>(s.borderBuffer.get());
    for (int i = 0; i < 256 * 224; ++i) buffer[i] = lut[sgb.sgbBorderImage[i]];
    const Display& d = s.display;
    int pitchBytes = 0;
    uint8_t* pixels = d.lock(d.context, s.borderSurface, &pitchBytes);
    if (!pixels) return;
    s.borderFilterFn(pixels, buffer, 256, 224, pitchBytes / static_cast<int>(sizeof(T)),
                     s.borderScale);
    d.unlock(d.context, s.borderSurface);
    const DisplayRect dest = d.clientRect ? d.clientRect(d.context) : DisplayRect{0, 0, 256, 224};
    if (d.blit(d.context, s.borderSurface, dest) == BlitResult::SurfaceLost && d.restore)
        d.restore(d.context, s.borderSurface);
}

}  // namespace

void presentPlain16(MachineShared& shared, Machine& m) { presentPlain(shared, m); }
void presentPlain32(MachineShared& shared, Machine& m) { presentPlain(shared, m); }
void mixAndPresent16(MachineShared& shared, Machine& m) { mixAndPresent(shared, m, mix16); }
void mixAndPresent32(MachineShared& shared, Machine& m) { mixAndPresent(shared, m, mix32); }
void presentBorder16(MachineShared& shared) { presentBorderAt<uint16_t>(shared.screen, shared.sgb, shared.screen.colorLut16.get()); }
void presentBorder32(MachineShared& shared) { presentBorderAt<uint32_t>(shared.screen, shared.sgb, shared.screen.colorLut32.get()); }

namespace {

// Filters src into the game surface; false when it cannot be locked.
bool filterIntoSurface(MachineShared& shared, const void* src) {
    ScreenState& s = shared.screen;
    const Display& d = s.display;
    int pitchBytes = 0;
    uint8_t* pixels = d.lock(d.context, s.gameSurface, &pitchBytes);
    if (!pixels) return false;
    s.surfacePitch = pitchBytes / (s.pixelDepth / 8);
    effectiveFilter(s.gameFilterFn, shared.settings.filterUseMmx)(pixels, src, 160, 144,
                                                               s.surfacePitch, s.gameScale);
    d.unlock(d.context, s.gameSurface);
    return true;
}

bool messageDue(const ScreenState& s, const Machine& m) {
    return s.messageFrames > 0 && s.messageMachine == &m;
}

}  // namespace

void blitGameScreen(MachineShared& shared, Machine& m, const void* src) {
    ScreenState& s = shared.screen;
    if (!s.started || !s.gameSurface) return;
    const Display& d = s.display;
    // A picture that is only repeated pixels goes to the window in one
    // stretch when the layer can: the surface the filter would fill is
    // needed only for the status text drawn into it.
    const bool direct = d.blitPicture && repeatsPixels(s.gameFilterFn) && !messageDue(s, m);
    if (!direct && !filterIntoSurface(shared, src)) return;  // no picture this frame

    const DisplayRect saved = s.screenRect;
    s.shakeApplied = 0;
    if (shared.settings.visualRumble && m.rumbleFrames != 0) {
        --m.rumbleFrames;
        if (m.rumbleFrames % 2 == 0) {
            s.screenRect.left -= 5;
            s.screenRect.right -= 5;
            s.shakeApplied = 1;
        }
    }
    drawMessage(shared, m);
    // The second machine's picture sits right of the first.
    if (shared.secondMachineActive && &m == shared.secondMachine) {
        const int w = s.screenRect.width();
        s.screenRect.left += w;
        s.screenRect.right += w;
    }
    const bool shown = direct && d.blitPicture(d.context, src, 160, 144, s.gameScale, s.screenRect);
    if (!shown && (!direct || filterIntoSurface(shared, src)) &&
        d.blit(d.context, s.gameSurface, s.screenRect) == BlitResult::SurfaceLost && d.restore)
        d.restore(d.context, s.gameSurface);
    s.screenRect = saved;
}

void drawMessage(MachineShared& shared, const Machine& m) {
    ScreenState& s = shared.screen;
    if (!messageDue(s, m)) return;
    --s.messageFrames;
    const Display& d = s.display;
    if (!d.drawText) return;
    const int k = s.gameScale;
    // An outline in pink around the white text.
    static const int kOutline[8][2] = {{3, 3}, {1, 1}, {1, 3}, {3, 1}, {3, 2}, {1, 2}, {2, 3}, {2, 1}};
    for (const auto& o : kOutline)
        d.drawText(d.context, s.gameSurface, o[0] * k, o[1] * k, s.messageText, 0xFF0080);
    d.drawText(d.context, s.gameSurface, 2 * k, 2 * k, s.messageText, 0xFFFFFF);
}

void presentFrame(MachineShared& shared, Machine& m) {
    if (shared.screen.presentFrameCallback) shared.screen.presentFrameCallback(shared, m);
}

void presentBorder(MachineShared& shared) {
    if (shared.screen.presentBorderCallback) shared.screen.presentBorderCallback(shared);
}

}  // namespace velnor

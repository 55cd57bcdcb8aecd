// The picture and the sound of the core: an in-memory display whose
// window surface is what RetroArch shows, and a sound stream that passes
// on every sample the mixer makes.
#include "libretro/core.h"

#include <cstring>

#include "sound/sound.h"
#include "video/sgb.h"
#include "video/frame_output.h"

namespace velnor::libretro {

namespace {

constexpr int kBlockValues = 735 * 2;  // one 1/60 s block of the mixer

// The mixer's block arrives whole; the part of it handed out after the
// last frame is not handed out again.
bool lockBlock(void* context, int offset, int bytes, AudioLock& lock) {
    static int16_t scratch[kBlockValues];
    if (bytes != static_cast<int>(sizeof scratch)) return false;
    lock.first = scratch;
    lock.firstBytes = bytes;
    lock.second = nullptr;
    lock.secondBytes = 0;
    return true;
}

void unlockBlock(void* context, const AudioLock& lock) {
    Core& c = *static_cast<Core*>(context);
    const auto* values = static_cast<const int16_t*>(lock.first);
    const int count = lock.firstBytes / 2;
    if (c.audioSent < count) c.audio.insert(c.audio.end(), values + c.audioSent, values + count);
    c.audioSent = 0;
}

bool notPlaying(void*) { return false; }

void windowSizeChanged(MachineShared& app, int width, int height) {
    Core& c = *static_cast<Core*>(app.host.shell);
    HeadlessDisplay& d = *c.display;
    if (d.client.width() == width && d.client.height() == height) return;
    d.client = {0, 0, width, height};
    fitWindowToClient(d);
    app.screen.screenRect = gamePictureRect(app, d.client);
    c.geometryChanged = true;
}

}  // namespace

bool startOutput(Core& c) {
    App& app = c.app;
    c.display = createHeadlessDisplay(32);
    c.display->keepShown = false;
    c.display->keepWindow = true;
    fitWindowToClient(*c.display);
    app.host.shell = &c;
    app.host.screenSizeChanged = windowSizeChanged;
    // RetroArch scales and filters the picture itself.
    app.settings.videoSize = 1;
    app.settings.videoFilter = 0;
    app.settings.borderFilter = 0;
    app.settings.visualRumble = false;  // the pad's motor shakes instead
    if (!startVideo(app, headlessDisplay(*c.display))) return false;
    applyFilterSettings(app);
    selectPresentCallbacks(app);

    AudioStream& s = app.host.soundStream;
    s.context = &c;
    s.isPlaying = notPlaying;  // never waits for a play position
    s.lock = lockBlock;
    s.unlock = unlockBlock;
    app.settings.soundOn = 1;
    startSoundOutput(app, true);
    return true;
}

void stopOutput(Core& c) {
    c.app.host.soundStream = AudioStream{};
    shutdownVideo(c.app);
}

void currentGeometry(const Core& c, unsigned& width, unsigned& height) {
    width = static_cast<unsigned>(c.display->client.width());
    height = static_cast<unsigned>(c.display->client.height());
}

int colourForm(const App& app) {
    const Machine* first = app.firstMachine;
    const bool corrected = first && first->cgbMode && app.settings.realColors;
    return corrected ? (first->systemKind == SystemGba ? 2 : 1) : 0;
}

// The border stays after a Color game with "GBC with Initial SGB Border"
// has left the Super GB for Color mode.
void fitPictureToModes(Core& c) {
    App& app = c.app;
    if (sgbBorderShown(app.sgb, app.settings)) {
        windowSizeChanged(app, 256, 224);
        presentBorder(app);
        c.borderForm = colourForm(app);
    } else {
        windowSizeChanged(app, 160, 144);
    }
}

void handOutFrame(Core& c) {
    Callbacks& cb = callbacks();
    if (c.geometryChanged) {
        retro_game_geometry g{};
        currentGeometry(c, g.base_width, g.base_height);
        g.max_width = 256;
        g.max_height = 224;
        g.aspect_ratio = static_cast<float>(g.base_width) / static_cast<float>(g.base_height);
        environment(RETRO_ENVIRONMENT_SET_GEOMETRY, &g);
        c.geometryChanged = false;
    }
    // The border is drawn when it arrives, in the colours of that moment;
    // when the machine then moves to Color mode (or the colours option
    // changes), it is shown again in the new colours, so the picture
    // depends on the machine's state alone, as after a state load.
    if (sgbBorderShown(c.app.sgb, c.app.settings) && colourForm(c.app) != c.borderForm) {
        presentBorder(c.app);
        c.borderForm = colourForm(c.app);
    }
    const HeadlessSurface& w = c.display->window;
    if (cb.video) cb.video(w.pixels.data(), static_cast<unsigned>(w.width),
                           static_cast<unsigned>(w.height), static_cast<size_t>(w.pitchBytes));

    // The samples of the block still being filled, up to where the mixer is.
    const SoundState& s = c.machine->sound;
    if (s.outputPos > c.audioSent) {
        c.audio.insert(c.audio.end(), s.outputBlock + c.audioSent, s.outputBlock + s.outputPos);
        c.audioSent = s.outputPos;
    }
    size_t done = 0;
    const size_t frames = c.audio.size() / 2;
    while (cb.audioBatch && done < frames) {
        const size_t taken = cb.audioBatch(c.audio.data() + 2 * done, frames - done);
        if (taken == 0) break;
        done += taken;
    }
    c.audio.clear();
}

}  // namespace velnor::libretro

// Where the shell meets the sound stream: the few operations the menu,
// the keys and the window messages need from it.
#include "app/shell.h"
#include "records/machine.h"
#include "platform/audio_stream.h"
#include "platform/sdl/audio_stream.h"
#include "sound/sound.h"
#include "video/sgb.h"

namespace velnor {

namespace {

bool channelPlaying(MachineShared& app) { return audioIsPlaying(app.host.soundStream); }
void channelStop(MachineShared& app) { audioStop(app.host.soundStream); }
void channelPlay(MachineShared& app) { audioPlay(app.host.soundStream); }

}  // namespace

bool startSound(Shell& shell, bool headless) {
    App& app = shell.app;
    app.host.soundPlaying = channelPlaying;
    app.host.stopSound = channelStop;
    app.host.playSound = channelPlay;
    bool opened = true;
    if (headless) openHeadlessAudioStream(app.host.soundStream);
    else opened = openSdlAudioStream(app.host.soundStream);
    // -1 in velnor.cfg only says the run that wrote it had no sound output;
    // with output now, "Sound On" must work again.
    if (opened && app.settings.soundOn == -1) app.settings.soundOn = 1;
    // Without a device: "FSOUND_Init failed!", soundOn -1, silence.
    startSoundOutput(app, opened);
    return opened;
}

void stopSound(Shell& shell) { closeAudioStream(shell.app.host.soundStream); }

void mute(Shell& shell) {
    shell.muted = true;
    audioSetMute(shell.app.host.soundStream, true);
}

void unmute(Shell& shell) {
    shell.muted = false;
    audioSetMute(shell.app.host.soundStream, false);
}

void playSoundChannel(Shell& shell) { audioPlay(shell.app.host.soundStream); }
void stopSoundChannel(Shell& shell) { audioStop(shell.app.host.soundStream); }

bool borderMode(const Shell& shell) {
    return sgbBorderShown(shell.app.sgb, shell.app.settings);
}

}  // namespace velnor

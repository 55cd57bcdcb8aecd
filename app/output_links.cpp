// Where the shell meets the sound stream: the few operations the menu,
// the keys and the window messages need from it.
#include "app/shell.h"
#include "core/machine.h"

namespace velnor {

namespace {

bool channelPlaying(App& app) { return shellOf(app).soundChannelPlaying; }
void channelStop(App& app) { stopSoundChannel(shellOf(app)); }
void channelPlay(App& app) { playSoundChannel(shellOf(app)); }

}  // namespace

// --- sound -----------------------------------------------------------------
// INTEGRATION(audio stream): open the 44100 Hz looping stream here; until
// then the channel state is kept without output.

bool startSound(Shell& shell) {
    App& app = shell.app;
    app.soundPlaying = channelPlaying;
    app.stopSound = channelStop;
    app.playSound = channelPlay;
    shell.soundAvailable = true;
    return true;
}

void stopSound(Shell& shell) {
    shell.soundChannelPlaying = false;
    shell.soundAvailable = false;
}

void mute(Shell& shell) { shell.muted = true; }
void unmute(Shell& shell) { shell.muted = false; }

void playSoundChannel(Shell& shell) {
    if (shell.soundAvailable) shell.soundChannelPlaying = true;
}

void stopSoundChannel(Shell& shell) { shell.soundChannelPlaying = false; }

bool borderMode(const Shell& shell) {
    const App& app = shell.app;
    return app.sgb.superGbActive || (app.settings.gbcSgbBorder && app.sgb.sgbBorderReceived);
}

}  // namespace velnor

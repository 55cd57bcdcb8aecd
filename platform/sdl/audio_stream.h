// The desktop sound back end: the looping sample played by SDL2's audio
// callback on SDL's own thread.
#pragma once

#include "platform/audio_stream.h"

namespace velnor {

// Opens the default audio device (44100 Hz, stereo, signed 16-bit) and
// installs the back end in `out`, not yet playing. False when SDL
// has no device (`out` is then "no library").
bool openSdlAudioStream(AudioStream& out);

// What the callback saw since playback started or the last reset. A block
// is fresh once written and stale once played; entering a stale block is
// an underrun (the ring repeats old sound). Latency runs from the write of
// a block to the callback reaching it.
struct SdlAudioStats {
    int blocksPlayed = 0;
    int underruns = 0;
    double maxLatencyMs = 0;
    double meanLatencyMs = 0;
    double maxWriteGapMs = 0;    // longest time between two block writes
    int deviceBufferFrames = 0;  // frames SDL asks for per callback
    int callbacks = 0;           // since the open, playing or not
};
SdlAudioStats sdlAudioStats(const AudioStream& out);
void resetSdlAudioStats(AudioStream& out);

// A held stream is called back but takes nothing, so its play position
// stands still while it still counts as playing: a sound server that
// stalls.
void holdSdlAudio(AudioStream& out, bool hold);

}  // namespace velnor

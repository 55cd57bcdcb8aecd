// The sound output: one looping sample of 7350 stereo 16-bit frames at
// 44100 Hz that the mixer fills block by block while the back end plays it
// round and round. A back end is a record of function pointers and their
// context; a record whose functions are null is "no sound library": nothing
// plays and every lock fails.
#pragma once

#include <cstdint>
#include <string>

namespace velnor {

constexpr int kSoundSampleFrames = 7350;
constexpr int kSoundSampleBytes = kSoundSampleFrames * 4;  // left, right int16
constexpr int kSoundRate = 44100;

// Direct write access to a byte range of the sample; the second piece is
// used only when the range wraps around the end of the sample.
struct AudioLock {
    void* first = nullptr;
    int firstBytes = 0;
    void* second = nullptr;
    int secondBytes = 0;
};

struct AudioStream {
    void* context = nullptr;
    // Starts playback at the start of the sample; it loops until stopped.
    void (*play)(void* context) = nullptr;
    void (*stop)(void* context) = nullptr;
    bool (*isPlaying)(void* context) = nullptr;
    // Play position in frames within the sample (x 4 gives the byte offset).
    int (*position)(void* context) = nullptr;
    bool (*lock)(void* context, int offset, int bytes, AudioLock& lock) = nullptr;
    // The written bytes become audible when the play position reaches them.
    void (*unlock)(void* context, const AudioLock& lock) = nullptr;
    // Global mute; the sample keeps playing silently.
    void (*setMute)(void* context, bool mute) = nullptr;
    void (*close)(void* context) = nullptr;
};

inline void audioPlay(const AudioStream& s) {
    if (s.play) s.play(s.context);
}
inline void audioStop(const AudioStream& s) {
    if (s.stop) s.stop(s.context);
}
inline bool audioIsPlaying(const AudioStream& s) { return s.isPlaying && s.isPlaying(s.context); }
inline int audioPosition(const AudioStream& s) { return s.position ? s.position(s.context) : 0; }
inline bool audioLock(const AudioStream& s, int offset, int bytes, AudioLock& lock) {
    return s.lock && s.lock(s.context, offset, bytes, lock);
}
inline void audioUnlock(const AudioStream& s, const AudioLock& lock) {
    if (s.unlock) s.unlock(s.context, lock);
}
inline void audioSetMute(const AudioStream& s, bool mute) {
    if (s.setMute) s.setMute(s.context, mute);
}

// Closes `out` (whatever its back end) and leaves "no library".
void closeAudioStream(AudioStream& out);

// The headless back end for tests and velnor-headless: its play position
// always reads 0, so writing a block never waits. Replaces `out`.
void openHeadlessAudioStream(AudioStream& out);

// Writes every block the mixer flushes from now on to a WAV file (44100 Hz,
// 16-bit stereo), opening the headless back end first when `out`
// has none. The file appears under `path` when the capture is closed (or
// the stream is); until then it is written beside it as path + ".part".
// False when the file cannot be created or another back end is in use.
bool openWavCapture(AudioStream& out, const std::string& path);
// Completes the WAV header and renames the file; false on a write error.
bool closeWavCapture(AudioStream& out);

}  // namespace velnor

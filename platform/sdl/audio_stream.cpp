// SDL2 sound back end. The sample memory and the play position are the only
// state shared with SDL's audio thread: the callback runs under the device
// lock, so the main thread takes the same lock to copy a block in, and the
// position is an atomic the main thread may read at any time. A lock hands
// out a staging copy, so SDL's lock is never held between calls.
//
// The callback reads a whole device buffer ahead of what is heard; the play
// position reported is the frame being heard, estimated from the end of the
// last callback's read, one buffer back, plus the time since that callback.
#include "platform/sdl/audio_stream.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>

#include "platform/audio_stream.h"

namespace velnor {

namespace {

constexpr int kBlockFrames = 735;
constexpr int kBlocks = kSoundSampleFrames / kBlockFrames;  // 10
using Clock = std::chrono::steady_clock;

struct SdlStream {
    SDL_AudioDeviceID device = 0;
    int bufferFrames = 0;
    std::atomic<int> position{0};  // frames read so far; written by the callback
    // Time of the last callback (microseconds since open) << 16 | the read
    // position it left; 0 until the first callback after play.
    std::atomic<uint64_t> lastCallback{0};
    Clock::time_point openedAt = Clock::now();
    std::atomic<bool> playing{false};
    std::atomic<bool> muted{false};
    std::atomic<bool> held{false};

    // Under the device lock.
    int callbacks = 0;
    uint8_t sample[kSoundSampleBytes] = {};
    bool fresh[kBlocks] = {};
    Clock::time_point writtenAt[kBlocks];
    int blocksPlayed = 0;
    int underruns = 0;
    double latencySumMs = 0;
    double maxLatencyMs = 0;

    // Main thread only.
    int stoppedPosition = 0;
    Clock::time_point lastWrite;
    double maxWriteGapMs = 0;
    uint8_t staging[kSoundSampleBytes] = {};
    int lockedOffset = 0;
    int lockedBytes = 0;
};

SdlStream& stream(void* context) { return *static_cast<SdlStream*>(context); }

void enterBlock(SdlStream& s, int block) {
    s.blocksPlayed += 1;
    if (!s.fresh[block]) {
        s.underruns += 1;
        return;
    }
    s.fresh[block] = false;
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - s.writtenAt[block]).count();
    s.latencySumMs += ms;
    if (ms > s.maxLatencyMs) s.maxLatencyMs = ms;
}

// SDL's thread, with the device lock held.
void SDLCALL fillAudio(void* userdata, Uint8* out, int bytes) {
    SdlStream& s = *static_cast<SdlStream*>(userdata);
    s.callbacks += 1;
    if (!s.playing.load(std::memory_order_relaxed) || s.held.load(std::memory_order_relaxed)) {
        std::memset(out, 0, static_cast<size_t>(bytes));
        return;
    }
    bool muted = s.muted.load(std::memory_order_relaxed);
    int pos = s.position.load(std::memory_order_relaxed);
    int frames = bytes / 4;
    while (frames > 0) {
        if (pos % kBlockFrames == 0) enterBlock(s, pos / kBlockFrames);
        int run = kBlockFrames - pos % kBlockFrames;
        if (run > frames) run = frames;
        if (muted)
            std::memset(out, 0, static_cast<size_t>(run) * 4);
        else
            std::memcpy(out, s.sample + pos * 4, static_cast<size_t>(run) * 4);
        out += run * 4;
        frames -= run;
        pos = (pos + run) % kSoundSampleFrames;
    }
    s.position.store(pos, std::memory_order_relaxed);
    uint64_t us = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s.openedAt).count());
    s.lastCallback.store(us << 16 | static_cast<uint64_t>(pos), std::memory_order_release);
}

int heardPosition(SdlStream& s) {
    uint64_t last = s.lastCallback.load(std::memory_order_acquire);
    if (last == 0) return 0;
    int readEnd = static_cast<int>(last & 0xFFFF);
    int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - s.openedAt).count() -
                 static_cast<int64_t>(last >> 16);
    int buffer = s.bufferFrames < kSoundSampleFrames ? s.bufferFrames : kSoundSampleFrames;
    int64_t played = us * kSoundRate / 1000000;
    if (played > buffer) played = buffer;
    if (played < 0) played = 0;
    return static_cast<int>((readEnd - buffer + played + kSoundSampleFrames) % kSoundSampleFrames);
}

void sdlPlay(void* c) {
    SdlStream& s = stream(c);
    SDL_LockAudioDevice(s.device);
    s.position.store(0);
    s.lastCallback.store(0);
    s.playing.store(true);
    SDL_UnlockAudioDevice(s.device);
}

void sdlStop(void* c) {
    SdlStream& s = stream(c);
    if (s.playing.load()) s.stoppedPosition = heardPosition(s);
    SDL_LockAudioDevice(s.device);
    s.playing.store(false);
    SDL_UnlockAudioDevice(s.device);
}

// A device SDL lost (unplugged) no longer calls back: it is not playing.
bool sdlIsPlaying(void* c) {
    SdlStream& s = stream(c);
    return s.playing.load() && SDL_GetAudioDeviceStatus(s.device) == SDL_AUDIO_PLAYING;
}
int sdlPosition(void* c) {
    SdlStream& s = stream(c);
    return s.playing.load() ? heardPosition(s) : s.stoppedPosition;
}

bool sdlLock(void* c, int offset, int bytes, AudioLock& lock) {
    if (offset < 0 || offset >= kSoundSampleBytes || bytes <= 0 || bytes > kSoundSampleBytes)
        return false;
    SdlStream& s = stream(c);
    s.lockedOffset = offset;
    s.lockedBytes = bytes;
    int first = bytes < kSoundSampleBytes - offset ? bytes : kSoundSampleBytes - offset;
    SDL_LockAudioDevice(s.device);
    std::memcpy(s.staging + offset, s.sample + offset, static_cast<size_t>(first));
    std::memcpy(s.staging, s.sample, static_cast<size_t>(bytes - first));
    SDL_UnlockAudioDevice(s.device);
    lock.first = s.staging + offset;
    lock.firstBytes = first;
    lock.second = bytes > first ? s.staging : nullptr;
    lock.secondBytes = bytes - first;
    return true;
}

void markWritten(SdlStream& s, int offset, int bytes, Clock::time_point now) {
    for (int b = offset / (kBlockFrames * 4); b * kBlockFrames * 4 < offset + bytes && b < kBlocks; ++b) {
        s.fresh[b] = true;
        s.writtenAt[b] = now;
    }
}

void sdlUnlock(void* c, const AudioLock& lock) {
    SdlStream& s = stream(c);
    int first = lock.firstBytes;
    int second = lock.secondBytes;
    Clock::time_point now = Clock::now();
    if (s.lastWrite != Clock::time_point{}) {
        double gap = std::chrono::duration<double, std::milli>(now - s.lastWrite).count();
        if (gap > s.maxWriteGapMs) s.maxWriteGapMs = gap;
    }
    s.lastWrite = now;
    SDL_LockAudioDevice(s.device);
    std::memcpy(s.sample + s.lockedOffset, s.staging + s.lockedOffset, static_cast<size_t>(first));
    std::memcpy(s.sample, s.staging, static_cast<size_t>(second));
    markWritten(s, s.lockedOffset, first, now);
    if (second > 0) markWritten(s, 0, second, now);
    SDL_UnlockAudioDevice(s.device);
}

void sdlSetMute(void* c, bool mute) { stream(c).muted.store(mute); }

void sdlClose(void* c) {
    SdlStream* s = &stream(c);
    SDL_CloseAudioDevice(s->device);  // joins SDL's audio thread
    delete s;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool isSdl(const AudioStream& s) { return s.close == sdlClose; }

}  // namespace

bool openSdlAudioStream(AudioStream& out) {
    closeAudioStream(out);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    auto* s = new SdlStream;
    SDL_AudioSpec want{};
    want.freq = kSoundRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // 1024 frames (23 ms) per callback; a whole number of milliseconds
    // per buffer keeps drivers that pace themselves by sleeping near 44100 Hz.
    want.samples = 1024;
    want.callback = fillAudio;
    want.userdata = s;
    SDL_AudioSpec have{};
    s->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s->device == 0) {
        delete s;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    s->bufferFrames = have.samples;
    AudioStream& a = out;
    a.context = s;
    a.play = sdlPlay;
    a.stop = sdlStop;
    a.isPlaying = sdlIsPlaying;
    a.position = sdlPosition;
    a.lock = sdlLock;
    a.unlock = sdlUnlock;
    a.setMute = sdlSetMute;
    a.close = sdlClose;
    SDL_PauseAudioDevice(s->device, 0);  // the callback plays silence until play
    return true;
}

SdlAudioStats sdlAudioStats(const AudioStream& out) {
    SdlAudioStats stats;
    if (!isSdl(out)) return stats;
    SdlStream& s = stream(out.context);
    SDL_LockAudioDevice(s.device);
    stats.blocksPlayed = s.blocksPlayed;
    stats.underruns = s.underruns;
    stats.maxLatencyMs = s.maxLatencyMs;
    stats.callbacks = s.callbacks;
    int fresh = s.blocksPlayed - s.underruns;
    stats.meanLatencyMs = fresh > 0 ? s.latencySumMs / fresh : 0;
    SDL_UnlockAudioDevice(s.device);
    stats.deviceBufferFrames = s.bufferFrames;
    stats.maxWriteGapMs = s.maxWriteGapMs;
    return stats;
}

void holdSdlAudio(AudioStream& out, bool hold) {
    if (isSdl(out)) stream(out.context).held.store(hold);
}

void resetSdlAudioStats(AudioStream& out) {
    if (!isSdl(out)) return;
    SdlStream& s = stream(out.context);
    SDL_LockAudioDevice(s.device);
    s.blocksPlayed = s.underruns = 0;
    s.latencySumMs = s.maxLatencyMs = 0;
    SDL_UnlockAudioDevice(s.device);
    s.maxWriteGapMs = 0;
}

}  // namespace velnor

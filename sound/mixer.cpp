// The mixer: four channel samples to one stereo frame, 735 frames to a
// block, each block into the next tenth of the looping stream sample.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "records/shared.h"
#include "records/machine.h"
#include "common/messages.h"
#include "sound/runs.h"
#include "sound/sound.h"

namespace velnor {

namespace {

int lowpass(int16_t h[5], int value, int level) {
    return level == 1 || level == 2 ? lowpassFiltered(h, value, level) : value;
}

// One side's output value from the sum of the channels it hears. Inline,
// like the two below: they run twice for every output sample.
[[gnu::always_inline]] inline int16_t sideValue(int sum, int masterVolume, int16_t history[5],
                                                const Settings& settings) {
    int value = sum * masterVolume * 60;
    if (settings.lowpassFilter) value = lowpass(history, value, settings.lowpassFilter);
    value *= settings.soundVolume;
    return static_cast<int16_t>(std::clamp(value, -32768, 32767));
}

// `routing` holds one bit per channel (channel 1 in bit 0); the sum takes
// each sample times its 0/1 bit, which costs less than a branch per channel.
[[gnu::always_inline]] inline int16_t mixSide(const int samples[4], int routing,
                                              int masterVolume, int16_t history[5],
                                              const Settings& settings) {
    int sum = samples[0] * (routing & 1) + samples[1] * (routing >> 1 & 1) +
              samples[2] * (routing >> 2 & 1) + samples[3] * (routing >> 3 & 1);
    return sideValue(sum, masterVolume, history, settings);
}

// Each side takes the volume field of the other side's routing bits: NR51
// bits 4-7 go with NR50 bits 0-2.
[[gnu::always_inline]] inline void mixOne(Machine& m) {
    SoundState& s = m.sound;
    const MachineShared& shared = *m.shared;
    int pos = s.channelSamplePos;
    const int samples[4] = {s.channelSamples[0][pos], s.channelSamples[1][pos],
                            s.channelSamples[2][pos], s.channelSamples[3][pos]};
    int heard = s.nr51 & (shared.sound.channelEnableMask * 0x11);
    int16_t left, right;
    if (heard == 0xFF) {
        // Every channel on both sides, as most games leave NR51: one sum.
        const int sum = samples[0] + samples[1] + samples[2] + samples[3];
        left = sideValue(sum, s.so1Volume, s.lowpassHistoryLeft, shared.settings);
        right = sideValue(sum, s.so2Volume, s.lowpassHistoryRight, shared.settings);
    } else {
        left = mixSide(samples, heard >> 4, s.so1Volume, s.lowpassHistoryLeft, shared.settings);
        right = mixSide(samples, heard & 0xF, s.so2Volume, s.lowpassHistoryRight, shared.settings);
    }
    if (shared.settings.reverseStereo) std::swap(left, right);
    s.outputBlock[s.outputPos++] = left;
    s.outputBlock[s.outputPos++] = right;
}

[[gnu::always_inline]] inline void makeSample(Machine& m) {
    SoundState& s = m.sound;
    if (!s.soundMasterOn) {
        // The generators stand still; the output is silence, not the last level.
        s.outputBlock[s.outputPos++] = 0;
        s.outputBlock[s.outputPos++] = 0;
    } else {
        stepChannels(m);
        mixOne(m);
    }
    s.channelSamplePos += 1;
    if (s.outputPos * 2 > kBlockBytes - 1) {
        s.channelSamplePos = 0;
        s.outputPos = 0;
        flushSoundBlock(m);
    }
}

// The sides as the vector mixer takes them, when it can: without the
// lowpass (its history runs sample by sample) and with the volumes in
// their ranges, so that each factor fits 16 bits.
bool vectorSides(const Machine& m, MixSide& left, MixSide& right) {
    const SoundState& s = m.sound;
    const MachineShared& shared = *m.shared;
    const Settings& settings = shared.settings;
    if (settings.lowpassFilter || static_cast<unsigned>(settings.soundVolume) > 4u ||
        static_cast<unsigned>(s.so1Volume) > 7u || static_cast<unsigned>(s.so2Volume) > 7u)
        return false;
    const int heard = s.nr51 & (shared.sound.channelEnableMask * 0x11);
    left = {heard >> 4, s.so1Volume * 60 * settings.soundVolume};
    right = {heard & 0xF, s.so2Volume * 60 * settings.soundVolume};
    if (settings.reverseStereo) std::swap(left, right);
    return true;
}

// `count` calls of mixOne with the lowpass on; each side's history goes
// with it when reverse stereo swaps where the sides go out.
void mixRunLowpass(Machine& m, int count) {
    SoundState& s = m.sound;
    const MachineShared& shared = *m.shared;
    const int heard = s.nr51 & (shared.sound.channelEnableMask * 0x11);
    LowpassSide left{heard >> 4, s.so1Volume * 60, s.lowpassHistoryLeft};
    LowpassSide right{heard & 0xF, s.so2Volume * 60, s.lowpassHistoryRight};
    if (shared.settings.reverseStereo) std::swap(left, right);
    const int pos = s.channelSamplePos;
    const int8_t* const channels[4] = {s.channelSamples[0] + pos, s.channelSamples[1] + pos,
                                       s.channelSamples[2] + pos, s.channelSamples[3] + pos};
    mixRunLowpassVector(channels, s.outputBlock + s.outputPos, count, left, right,
                        shared.settings.lowpassFilter, shared.settings.soundVolume);
    s.outputPos += 2 * count;
    s.channelSamplePos += count;
}

// `count` calls of mixOne, the positions moving.
void mixRun(Machine& m, int count) {
    SoundState& s = m.sound;
    const Settings& settings = m.shared->settings;
    const bool inRange = static_cast<unsigned>(settings.soundVolume) <= 4u &&
                         static_cast<unsigned>(s.so1Volume) <= 7u && static_cast<unsigned>(s.so2Volume) <= 7u;
    if (inRange && (settings.lowpassFilter == 1 || settings.lowpassFilter == 2)) return mixRunLowpass(m, count);
    MixSide left, right;
    if (!vectorSides(m, left, right)) {
        for (int i = 0; i < count; ++i) {
            mixOne(m);
            s.channelSamplePos += 1;
        }
        return;
    }
    const int pos = s.channelSamplePos;
    const int8_t* const channels[4] = {s.channelSamples[0] + pos, s.channelSamples[1] + pos,
                                       s.channelSamples[2] + pos, s.channelSamples[3] + pos};
    mixRunVector(channels, s.outputBlock + s.outputPos, count, left, right);
    s.outputPos += 2 * count;
    s.channelSamplePos += count;
}

// Samples left before the block is full and goes out (at least one).
int samplesBeforeFlush(int outputPos) { return (kBlockBytes - 1 - 2 * outputPos) / 4 + 1; }

// `count` samples as `count` calls of makeSample: in runs up to the end of
// the block, each generator over the whole run, then the mixer over it.
// Between two register writes nothing the generators or the mixer read
// changes but their own state.
void makeSamples(Machine& m, int32_t count) {
    SoundState& s = m.sound;
    while (count > 0) {
        const int n = std::min<int32_t>(count, std::max(samplesBeforeFlush(s.outputPos), 1));
        if (!s.soundMasterOn) {
            for (int i = 0; i < n; ++i) {
                s.outputBlock[s.outputPos++] = 0;
                s.outputBlock[s.outputPos++] = 0;
            }
            s.channelSamplePos += n;
        } else {
            stepChannelsRun(m, n);
            mixRun(m, n);
        }
        count -= n;
        if (s.outputPos * 2 > kBlockBytes - 1) {
            s.channelSamplePos = 0;
            s.outputPos = 0;
            flushSoundBlock(m);
        }
    }
}

}  // namespace

void mixSample(Machine& m) { mixOne(m); }

void soundSampleStep(Machine& m) {
    const MachineShared& shared = *m.shared;
    if (shared.settings.soundOn <= 0 || &m != shared.firstMachine) return;
    makeSample(m);
}

void soundSampleSteps(Machine& m, int32_t count) {
    const MachineShared& shared = *m.shared;
    if (shared.settings.soundOn <= 0 || &m != shared.firstMachine) return;
    makeSamples(m, count);
}

namespace {

// Waiting for the play position to leave the block about to be written is
// what ties the emulation speed to the sound card (unless speedup runs
// unlimited).
void writeBlock(MachineShared& shared, const int16_t* samples) {
    const AudioStream& stream = shared.host.soundStream;
    // Playing is asked again on every turn: a stream whose device went away
    // stops playing, and its position would never move again.
    while (speedupFactor(shared) != 0 && audioIsPlaying(stream)) {
        int p = audioPosition(stream);
        if (p == 0 || 4 * p < shared.sound.soundWritePos || 4 * p > shared.sound.soundWritePos + kBlockBytes) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    AudioLock lock;
    if (!audioLock(stream, shared.sound.soundWritePos, kBlockBytes, lock)) return;  // block dropped
    shared.sound.soundWritePos = (shared.sound.soundWritePos + kBlockBytes) % kSoundSampleBytes;
    const auto* block = reinterpret_cast<const uint8_t*>(samples);
    std::memcpy(lock.first, block, static_cast<size_t>(lock.firstBytes));
    if (lock.second) std::memcpy(lock.second, block + lock.firstBytes, static_cast<size_t>(lock.secondBytes));
    audioUnlock(stream, lock);
}

// At `factor` times the speed, each run of `factor` stereo frames becomes
// their average; a block goes out once `factor` blocks have filled it.
void writeFastBlock(MachineShared& shared, const int16_t* samples, int factor) {
    SoundOutput& out = shared.sound;
    for (int i = 0; i < kSamplesPerBlock; ++i) {
        out.fastSum[0] += samples[2 * i];
        out.fastSum[1] += samples[2 * i + 1];
        if (++out.fastCount < factor) continue;
        out.fastBlock[out.fastPos++] = static_cast<int16_t>(out.fastSum[0] / factor);
        out.fastBlock[out.fastPos++] = static_cast<int16_t>(out.fastSum[1] / factor);
        out.fastSum[0] = out.fastSum[1] = out.fastCount = 0;
        if (out.fastPos == kSamplesPerBlock * 2) {
            out.fastPos = 0;
            writeBlock(shared, out.fastBlock);
        }
    }
}

}  // namespace

void flushSoundBlock(Machine& m) {
    MachineShared& shared = *m.shared;
    const int factor = speedupFactor(shared);
    if (factor > 1) writeFastBlock(shared, m.sound.outputBlock, factor);
    else writeBlock(shared, m.sound.outputBlock);
}

void startSoundOutput(MachineShared& shared, bool backendOpened) {
    if (!backendOpened) {
        showMessage(shared, MsgSoundInitFailed);
        shared.settings.soundOn = -1;
        return;
    }
    if (shared.settings.soundOn != 0) audioPlay(shared.host.soundStream);
}

}  // namespace velnor

/*
 * Stands in for a sound device with a ring of sample bytes in memory, reached through the function
 * pointers of AudioStream. A caller locks a stretch of the ring, fills it and unlocks it; the
 * unlock also sends the samples to a WAV file while a capture is open. Lock bounds the sizes that
 * unlock relies on. A capture starts with a header of zero sizes and ends in finishWav, which both
 * closeWavCapture and the stream's own close run.
 */
#include "platform/audio_stream.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "common/file_writer.h"

namespace velnor {

namespace {

struct HeadlessStream {
    uint8_t sample[kSoundSampleBytes] = {};
    bool playing = false;
    bool muted = false;
    OutputFile wav;  // open while a capture runs
    uint32_t wavDataBytes = 0;
};

HeadlessStream& stream(void* context) { return *static_cast<HeadlessStream*>(context); }

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// The 44-byte RIFF header of a PCM file: 44100 Hz, 2 channels, 16 bits.
void wavHeader(uint8_t header[44], uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    // Counts everything after this field: the 44 header bytes less the first 8, plus the data.
    put32(header + 4, 36 + dataBytes);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    put32(header + 16, 16);
    put16(header + 20, 1);  // PCM
    put16(header + 22, 2);
    put32(header + 24, kSoundRate);
    put32(header + 28, kSoundRate * 4);
    put16(header + 32, 4);
    put16(header + 34, 16);
    std::memcpy(header + 36, "data", 4);
    put32(header + 40, dataBytes);
}

// The sample holds host-order int16 values; WAV data is little-endian.
void appendToWav(HeadlessStream& s, const void* data, int bytes) {
    // An unlock without a wrap passes a null second part of 0 bytes, which stops here before the
    // pointer is read.
    if (!outputFileOpen(s.wav) || bytes <= 0) return;
    const auto* values = static_cast<const int16_t*>(data);
    uint8_t out[kSoundSampleBytes];
    int count = bytes / 2;
    // Muted samples are written as zeros rather than skipped, so the capture keeps its length.
    for (int i = 0; i < count; ++i) put16(out + 2 * i, s.muted ? 0 : static_cast<uint16_t>(values[i]));
    writeOutput(s.wav, out, static_cast<size_t>(count) * 2);
    s.wavDataBytes += static_cast<uint32_t>(count) * 2;
}

void headlessPlay(void* c) { stream(c).playing = true; }
void headlessStop(void* c) { stream(c).playing = false; }
bool headlessIsPlaying(void* c) { return stream(c).playing; }
int headlessPosition(void*) { return 0; }

bool headlessLock(void* c, int offset, int bytes, AudioLock& lock) {
    if (offset < 0 || offset >= kSoundSampleBytes || bytes <= 0 || bytes > kSoundSampleBytes)
        return false;
    HeadlessStream& s = stream(c);
    lock.first = s.sample + offset;
    // The first part stops at the ring's end and the rest wraps to its start: 300 bytes asked for
    // 100 before the end give 100 here and 200 from sample[0].
    lock.firstBytes = bytes < kSoundSampleBytes - offset ? bytes : kSoundSampleBytes - offset;
    lock.second = bytes > lock.firstBytes ? s.sample : nullptr;
    lock.secondBytes = bytes - lock.firstBytes;
    return true;
}

void headlessUnlock(void* c, const AudioLock& lock) {
    HeadlessStream& s = stream(c);
    appendToWav(s, lock.first, lock.firstBytes);
    appendToWav(s, lock.second, lock.secondBytes);
}

void headlessSetMute(void* c, bool mute) { stream(c).muted = mute; }

// The header learns its sizes at the end; a device or pipe written in
// place keeps the header it started with.
bool finishWav(HeadlessStream& s) {
    if (!outputFileOpen(s.wav)) return true;
    uint8_t header[44];
    wavHeader(header, s.wavDataBytes);
    if (!writeOutputAt(s.wav, 0, header, sizeof header)) {
        abandonOutputFile(s.wav);
        return false;
    }
    return commitOutputFile(s.wav);
}

void headlessClose(void* c) {
    finishWav(stream(c));
    delete &stream(c);
}

bool isHeadless(const AudioStream& s) { return s.close == headlessClose; }

}  // namespace

void closeAudioStream(AudioStream& out) {
    if (out.close) out.close(out.context);
    out = AudioStream{};
}

void openHeadlessAudioStream(AudioStream& out) {
    closeAudioStream(out);
    AudioStream& s = out;
    s.context = new HeadlessStream;
    s.play = headlessPlay;
    s.stop = headlessStop;
    s.isPlaying = headlessIsPlaying;
    s.position = headlessPosition;
    s.lock = headlessLock;
    s.unlock = headlessUnlock;
    s.setMute = headlessSetMute;
    s.close = headlessClose;
}

bool openWavCapture(AudioStream& out, const std::string& path) {
    if (!out.close) openHeadlessAudioStream(out);
    // The cast below needs this test, since another kind of stream has a different context.
    if (!isHeadless(out)) return false;
    HeadlessStream& s = stream(out.context);
    // A running capture is completed first, and a failure there keeps the new one from starting.
    if (outputFileOpen(s.wav) && !finishWav(s)) return false;
    if (!openOutputFile(s.wav, path)) return false;
    s.wavDataBytes = 0;
    uint8_t header[44];
    // Holds the place of the 44 bytes so that samples follow it; finishWav writes the real sizes
    // over it.
    wavHeader(header, 0);
    writeOutput(s.wav, header, sizeof header);
    return true;
}

bool closeWavCapture(AudioStream& out) {
    if (!isHeadless(out)) return false;
    return finishWav(stream(out.context));
}

}  // namespace velnor

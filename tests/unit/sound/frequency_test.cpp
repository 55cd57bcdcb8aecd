// Tones measured in the WAV capture: a square at 11-bit frequency x has
// 132300 / (2047 - x) Hz at 44100 samples per second, one pass of the wave
// pattern 66150 / (2047 - x) Hz.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/io_register.h"
#include "tests/unit/sound/sound_fixture.h"

namespace velnor::test {

namespace {

uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

std::vector<uint8_t> readFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

// Left channel of a 44100 Hz 16-bit stereo WAV file.
std::vector<int16_t> readWavLeft(const std::string& path) {
    std::vector<uint8_t> b = readFile(path);
    std::vector<int16_t> left;
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0)
        return left;
    EXPECT_EQ(le16(&b[22]), 2);
    EXPECT_EQ(le32(&b[24]), 44100u);
    EXPECT_EQ(le16(&b[34]), 16);
    EXPECT_EQ(le32(&b[40]), b.size() - 44);
    EXPECT_EQ(le32(&b[4]), b.size() - 8);
    for (size_t i = 44; i + 3 < b.size(); i += 4) left.push_back(static_cast<int16_t>(le16(&b[i])));
    return left;
}

// Frequency from the sign changes: the first and last change span
// (changes - 1) half periods.
double measureFrequency(const std::vector<int16_t>& v) {
    int first = -1, last = -1, changes = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        if ((v[i - 1] < 0) != (v[i] < 0)) {
            if (first < 0) first = static_cast<int>(i);
            last = static_cast<int>(i);
            ++changes;
        }
    }
    if (changes < 3) return 0;
    return (changes - 1) / 2.0 / ((last - first) / 44100.0);
}

struct Frequency : SoundFixture {
    std::string path = ::testing::TempDir() + "velnor_tone_" + std::to_string(getpid()) + ".wav";

    void TearDown() override {
        std::remove(path.c_str());
        SoundFixture::TearDown();
    }

    // Plays the tone for two seconds of output into a fresh capture.
    std::vector<int16_t> capture(int channel, int x) {
        resetSound(*m);
        write(NR52, 0x80);
        write(NR50, 0x77);
        write(NR51, static_cast<uint8_t>(0x11 << channel));
        uint8_t lo = static_cast<uint8_t>(x), hi = static_cast<uint8_t>(0x80 | x >> 8);
        if (channel == 2) {
            for (int i = 0; i < 16; ++i) m->memory[WAVE_RAM + i] = i < 8 ? 0xFF : 0x00;
            write(NR30, 0x80);
            write(NR32, 0x20);
            write(NR33, lo);
            write(NR34, hi);
        } else {
            uint16_t base = channel == 0 ? NR10 : NR20;
            write(base + 1, 0x80);  // duty 2: half high, half low
            write(base + 2, 0xF0);
            write(base + 3, lo);
            write(base + 4, hi);
        }
        EXPECT_TRUE(openWavCapture(app.host.soundStream, path));
        for (int i = 0; i < 2 * 44100; ++i) soundSampleStep(*m);
        EXPECT_TRUE(closeWavCapture(app.host.soundStream));
        return readWavLeft(path);
    }
};

TEST_F(Frequency, TonesMatchTheRegisterFrequency) {
    for (int channel : {0, 1, 2}) {
        for (int x : {0, 1024, 2000}) {
            std::vector<int16_t> left = capture(channel, x);
            ASSERT_EQ(left.size(), 2u * 44100 / 735 * 735);  // whole blocks only
            double expected = (channel == 2 ? 66150.0 : 132300.0) / (2047 - x);
            EXPECT_NEAR(measureFrequency(left), expected, expected * 0.005)
                << "channel " << channel + 1 << " x " << x;
        }
    }
}

}  // namespace

}  // namespace velnor::test

/*
 * Turns a machine's picture into a numbered PNG file. takeScreenshot picks the machine, gets an
 * unused name from screenshotFileName and hands both to writeScreenshotPng, which passes the first
 * frame buffer on to writePixelsPng. The name is the ROM name in UTF-8, or the bracketed cartridge
 * title when the UTF-16 name is malformed. Depth and colour shifts come from the shared screen
 * state, so the buffer must be in that format.
 */
#include "video/screenshot.h"

#include <cstdio>
#include <sstream>
#include <png++/png.hpp>

#include "cart/cartridge_info.h"
#include "common/file_writer.h"
#include "records/shared.h"
#include "records/machine.h"
#include "common/text.h"
#include "video/frame_output.h"

namespace velnor {

namespace {

constexpr size_t kMaxNameBytes = 275;

// A high surrogate must be followed at once by a low one, and the pair is then skipped together:
// D83D DE00 passes, while D83D at the end or DE00 alone is reported.
bool hasLoneSurrogate(const std::u16string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const char16_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return true;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return true;
        }
    }
    return false;
}

// The multibyte form of the ROM name, cut to the size limit at a
// character boundary; false when it has no such form.
bool romNameBytes(const Machine& m, std::string& out) {
    std::u16string name(m.romFileName);
    if (hasLoneSurrogate(name)) return false;
    out = utf16ToUtf8(name);
    if (out.size() > kMaxNameBytes) {
        // Continuation bytes are 10xxxxxx, so stepping back over them drops a split character
        // whole: one occupying bytes 274 to 276 moves the cut from 275 to 274.
        size_t n = kMaxNameBytes;
        while (n > 0 && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80) --n;
        out.resize(n);
    }
    return true;
}

bool fileExists(const std::string& path) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return true;
    }
    return false;
}

}  // namespace

// The folder serves only the existence test; the returned name does not contain it, so the caller
// has to join the two.
std::string screenshotFileName(MachineShared& shared, Machine& m, const std::string& folder) {
    std::string stem;
    if (!romNameBytes(m, stem)) {
        const Machine* first = shared.firstMachine ? shared.firstMachine : &m;
        const uint8_t* t = first->cartInfo->title;
        std::string title;
        // The size bound matters for a title that fills its array with no terminating zero.
        for (size_t i = 0; i < sizeof first->cartInfo->title && t[i]; ++i)
            title += static_cast<char>(t[i]);
        stem = "[" + title + "]";
    }
    const std::string prefix = folder.empty() ? "" : folder + "/";
    for (int n = 1;; ++n) {
        // Sixteen bytes hold even a ten-digit number: underscore, digits, ".png" and the
        // terminator.
        char number[16];
        std::snprintf(number, sizeof number, "_%04d.png", n);
        std::string name = stem + number;
        if (!fileExists(prefix + name)) return name;
    }
}

std::string takeScreenshot(MachineShared& shared, bool ctrlDown) {
    Machine* m = ctrlDown && shared.secondMachine ? shared.secondMachine : shared.firstMachine;
    if (!m || !m->romLoaded) return "";
    const std::string name = screenshotFileName(shared, *m, "");
    showScreenMessage(shared, "Screenshot", 40, m);
    writeScreenshotPng(*m, name);
    return name;
}

bool writePixelsPng(const ScreenState& s, const uint8_t* pixels, int width, int height,
                    int pitchBytes, const std::string& path) {
    if (!pixels || width <= 0 || height <= 0) return false;
    png::image<png::rgb_pixel> image(width, height);
    for (int y = 0; y < height; ++y) {
        // The pitch is in bytes and may exceed the visible width, so each row is located from it
        // and not from the width.
        const uint8_t* row = pixels + static_cast<size_t>(y) * pitchBytes;
        for (int x = 0; x < width; ++x) {
            png::rgb_pixel p;
            if (s.pixelDepth == 32) {
                const uint32_t v = reinterpret_cast<const uint32_t*>(row)[x];
                p = png::rgb_pixel((v >> 16) & 255, (v >> 8) & 255, v & 255);
            } else {
                // Each channel is five bits scaled by 8, so 31 becomes 248.
                const uint32_t v = reinterpret_cast<const uint16_t*>(row)[x];
                p = png::rgb_pixel(((v >> s.redShift) & 31) * 8, ((v >> s.greenShift) & 31) * 8,
                                   ((v >> s.blueShift) & 31) * 8);
            }
            image.set_pixel(x, y, p);
        }
    }
    // Encoded in memory first: a file is written only whole, so a full disk
    // or a failing encoder never leaves a short or empty picture behind.
    std::ostringstream encoded;
    try {
        image.write_stream(encoded);
    } catch (const std::exception&) {
        return false;
    }
    if (!encoded) return false;
    return writeFileSafely(path, encoded.str());
}

bool writeScreenshotPng(Machine& m, const std::string& path) {
    const ScreenState& s = m.shared->screen;
    return writePixelsPng(s, m.frameBufferRing[0], 160, 144, 160 * (s.pixelDepth / 8), path);
}

}  // namespace velnor

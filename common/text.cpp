/*
 * Converts between UTF-8 and UTF-16 so that invalid input bytes survive a round trip. utf8ToUtf16
 * turns each byte it cannot decode into one unit in U+DC80..U+DCFF, and utf16ToUtf8 turns such a
 * unit back into that byte.
 */
#include "common/text.h"

#include <cstring>

namespace velnor {

// Does no validation, so a lone surrogate comes out as three bytes. U+20AC gives E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        unsigned char b = s[i];
        char32_t c = 0;
        size_t len = 0;
        if (b < 0x80) { c = b; len = 1; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
        bool valid = len > 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) valid = false;
            else c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (valid) {
            // Indexed by sequence length, this rejects overlong forms: C0 80 decodes to 0, below
            // 0x80, and would otherwise come back as one different byte.
            static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            bool surrogate = c >= 0xD800 && c <= 0xDFFF;
            if (c < minimum[len] || c > 0x10FFFF || surrogate) valid = false;
        }
        if (!valid) {
            // Only the lead byte is escaped and decoding resumes right after it, so C3 41 gives
            // U+DCC3 and then a normal "A".
            out += static_cast<char16_t>(0xDC00 | b);  // escaped byte 0x80..0xFF
            i += 1;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 | (c >> 10));
            out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

std::string utf16ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Without this skip the low half would be read again: in D83D DC80 (U+1F480) it would
            // add a stray byte 0x80.
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c & 0xFF);  // an escaped raw byte
            continue;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string utf16ToUtf8(const char16_t* text) { return utf16ToUtf8(std::u16string(text)); }

// The capacity counts code units, not bytes, and must be at least 1, or capacity - 1 wraps around.
// Clearing the field first supplies the terminator.
void copyToField(char16_t* field, size_t capacity, const std::u16string& text) {
    std::memset(field, 0, capacity * sizeof(char16_t));
    size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
    std::memcpy(field, text.data(), n * sizeof(char16_t));
}

}  // namespace velnor

// Conversions between the UTF-8 strings of the host and the UTF-16 strings
// the system keeps in its records and files.
#pragma once

#include <string>

namespace velnor {

void appendUtf8(std::string& out, char32_t codePoint);

// Lone surrogates and invalid bytes are carried through unchanged as far as
// UTF-16 can hold them (invalid bytes become U+DC80..U+DCFF, as Python's
// surrogateescape does), so a Linux file name survives the round trip.
std::u16string utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::u16string& text);
std::string utf16ToUtf8(const char16_t* text);

// Copies at most `capacity - 1` code units and terminates; the rest of the
// field is cleared.
void copyToField(char16_t* field, size_t capacity, const std::u16string& text);

}  // namespace velnor

// velnor.cfg keeps paths as raw UTF-16LE lines, so a path can be stored
// only when none of its UTF-16LE bytes is a line feed. Every path that goes
// into the file is checked here first.
#pragma once

#include <string>

namespace velnor {

// False when a UTF-16 unit of the path is U+0A00..U+0AFF or has the low
// byte 0x0A.
bool pathStorable(const std::string& path);
// `path` when it can be stored, otherwise `fallback`.
const std::string& storableOr(const std::string& path, const std::string& fallback);
extern const char* const kUnstorablePathMessage;

}  // namespace velnor

// velnor.cfg keeps paths as raw UTF-16LE bytes on lines ended by a 0x0A
// byte, so a path one of whose UTF-16LE bytes is 0x0A (U+0A00..U+0AFF, or
// any unit whose low byte is 0x0A, such as U+040A) would split its line
// and shift every later value. Every path that is written into the file
// passes this test first.
#pragma once

#include <string>

namespace velnor {

bool pathStorable(const std::string& path);

// `path` when it can be stored, otherwise `fallback`.
const std::string& storableOr(const std::string& path, const std::string& fallback);

extern const char* const kUnstorablePathMessage;

}  // namespace velnor

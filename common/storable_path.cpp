/*
 * Tests whether a path's UTF-16 form is free of 0x0A bytes.
 */
#include "common/storable_path.h"

#include "common/text.h"

namespace velnor {

const char* const kUnstorablePathMessage =
    "This path cannot be kept in velnor.cfg: one of its characters would break a line of "
    "the file (a UTF-16 byte 0x0A). Rename the file or folder.";

bool pathStorable(const std::string& path) {
    // Surrogate halves count too: U+1F40A becomes D83D DC0A, whose low byte fails.
    for (char16_t unit : utf8ToUtf16(path))
        if ((unit & 0xFF) == 0x0A || (unit >> 8) == 0x0A) return false;
    return true;
}

// Returns one of its arguments by reference, so both must outlive the result.
const std::string& storableOr(const std::string& path, const std::string& fallback) {
    return pathStorable(path) ? path : fallback;
}

}  // namespace velnor

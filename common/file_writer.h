// Every file the program replaces (battery saves, save states) goes through
// here, so that a crash, a kill or a full disk never costs the previous good
// copy: the bytes go to a temporary file beside the target, are forced to
// the disk, and only then take the target's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velnor {

// The whole file in one call. On false the target keeps its previous
// contents and no temporary file is left.
bool writeFileSafely(const std::string& path, const void* data, size_t size);
inline bool writeFileSafely(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeFileSafely(path, bytes.data(), bytes.size());
}

}  // namespace velnor

// ROM files named by their hash: the other side's ROM never travels, it is
// looked for among the files this side already has.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velnor::netlink {

// The FNV-1a hash and size of the file as stored (a ZIP archive is hashed
// as the archive). False when it cannot be read.
bool hashRomFile(const std::string& path, uint64_t& hash, uint32_t& size);

// The first regular file in the folders (not their subfolders) of that size
// and hash, or "".
std::string findRomByHash(const std::vector<std::string>& folders, uint64_t hash, uint32_t size);

}  // namespace velnor::netlink

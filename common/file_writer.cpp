#include "common/file_writer.h"

#include <cstdio>

#include <unistd.h>

namespace velnor {

namespace {

// Writes the whole file and makes sure it reached the disk; a file it
// created and could not complete is removed again.
bool writeWhole(const std::string& path, const void* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(data, 1, size, file) == size;
    ok = std::fflush(file) == 0 && ok;
    ok = fsync(fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (!ok) std::remove(path.c_str());
    return ok;
}

}  // namespace

bool writeFileSafely(const std::string& path, const void* data, size_t size) {
    const std::string temp = path + ".tmp";
    if (!writeWhole(temp, data, size)) return false;
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace velnor

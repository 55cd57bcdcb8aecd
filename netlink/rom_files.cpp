/*
 * Identifies ROM files by content, so that two sides can agree on a game without sending it. A
 * file is read in blocks through a running hash, and the folder search uses that same hash to
 * confirm a candidate.
 */
#include "netlink/rom_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "netlink/session.h"

namespace velnor::netlink {

namespace {

// The largest ROM image is 8 MiB; an archive may be a little larger.
constexpr uintmax_t kLargestRom = 16u << 20;

}  // namespace

bool hashRomFile(const std::string& path, uint64_t& hash, uint32_t& size) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    hash = 0xcbf29ce484222325ull;
    uintmax_t total = 0;
    uint8_t buffer[65536];
    size_t got;
    // The limit is tested after each read, so a huge file is given up soon after passing 16 MiB
    // and then fails below.
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0 && total <= kLargestRom) {
        hash = fnv1a(buffer, got, hash);
        total += got;
    }
    const bool ok = !std::ferror(f) && total <= kLargestRom;
    std::fclose(f);
    size = static_cast<uint32_t>(total);
    return ok;
}

std::string findRomByHash(const std::vector<std::string>& folders, uint64_t hash, uint32_t size) {
    namespace fs = std::filesystem;
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code fileEc;
            // The cheap size test comes first, so only files of the right length are read and
            // hashed.
            if (!it->is_regular_file(fileEc) || it->file_size(fileEc) != size || fileEc) continue;
            uint64_t h = 0;
            uint32_t s = 0;
            const std::string path = it->path().string();
            if (hashRomFile(path, h, s) && h == hash && s == size) return path;
        }
    }
    return {};
}

}  // namespace velnor::netlink

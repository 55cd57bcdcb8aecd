// Runs every file of a corpus folder through one fuzz entry point.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"

namespace {

// Hands over each directory entry in turn, without entering subfolders, all in this one process.
// The entry's return value is not looked at, so an input fails the run by bringing the process
// down. A folder with no entries gives exit code 1, so an empty corpus cannot pass as a success.
int replay(int (*entry)(const uint8_t*, size_t), const char* folder) {
    int count = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(file.path(), std::ios::binary);
        // The empty braces stand for the end-of-stream iterator. An empty file gives size 0, and
        // data() may then be null.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        entry(bytes.data(), bytes.size());
        ++count;
    }
    std::printf("replayed %d inputs of %s\n", count, folder);
    return count > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr,
                     "usage: velnor_fuzz_replay rom|zip|config|options|state|core_state|netlink CORPUS_DIR\n");
        return 2;
    }
    std::string target = argv[1];
#if VELNOR_FUZZ_CORE
    // The RetroArch core's state path (built where the core is).
    if (target == "core_state") return replay(velnor::fuzz::fuzzCoreState, argv[2]);
#endif
    // The last arm takes "rom" and every name not listed above it, so a new target needs its own
    // arm here as well as in the usage text.
    auto entry = target == "zip"      ? velnor::fuzz::fuzzZipArchive
                 : target == "config" ? velnor::fuzz::fuzzConfiguration
                 : target == "options" ? velnor::fuzz::fuzzOptions
                 : target == "state"  ? velnor::fuzz::fuzzSaveState
                 : target == "netlink" ? velnor::fuzz::fuzzNetMessages
                                      : velnor::fuzz::fuzzRomImage;
    return replay(entry, argv[2]);
}

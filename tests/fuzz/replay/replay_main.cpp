// Runs every file of a corpus folder through one fuzz entry point.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_targets.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: velnor_fuzz_replay rom|zip|config|options|state|netlink CORPUS_DIR\n");
        return 2;
    }
    std::string target = argv[1];
    auto entry = target == "zip"      ? velnor::fuzz::fuzzZipArchive
                 : target == "config" ? velnor::fuzz::fuzzConfiguration
                 : target == "options" ? velnor::fuzz::fuzzOptions
                 : target == "state"  ? velnor::fuzz::fuzzSaveState
                 : target == "netlink" ? velnor::fuzz::fuzzNetMessages
                                      : velnor::fuzz::fuzzRomImage;
    int count = 0;
    for (const auto& file : std::filesystem::directory_iterator(argv[2])) {
        std::ifstream in(file.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        entry(bytes.data(), bytes.size());
        ++count;
    }
    std::printf("replayed %d inputs of %s\n", count, argv[2]);
    return count > 0 ? 0 : 1;
}

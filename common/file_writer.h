// Every file the program writes goes through here, so that a crash, a full
// disk or a power cut never costs the previous good copy: the bytes go to
// a fresh temporary file beside the target (created exclusively under a
// unique name, so nothing planted there is followed), are forced to the
// disk, and only then take the target's name; the folder is forced too, so
// the new name survives a power cut.
//
// The target is found by following symlinks, so a linked save file is
// written where the link points and the link stays a link. A target that
// exists and is not a regular file is never replaced: a character device
// or a FIFO is written in place, anything else is refused. A regular
// target without write permission is refused, not replaced.
//
// The first write into a folder removes what killed writes left there:
// temporary files of the writer's own name pattern beside their targets,
// older than the process and not held by a running writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velnor {

struct OutputFile {
    int fd = -1;
    std::string target;     // the path the bytes end up at, symlinks followed
    std::string temporary;  // empty while writing in place (a device or FIFO)
    bool failed = false;    // a write fell short; the commit will fail
    int error = 0;          // errno of the first failure
};

// False (with `error` set) when the target cannot be written.
bool openOutputFile(OutputFile& file, const std::string& path);
// Appends every byte or marks the file failed.
bool writeOutput(OutputFile& file, const void* data, size_t size);
// Rewrites bytes already written (a header that learns its sizes at the
// end). A stream written in place that cannot seek keeps what it has.
bool writeOutputAt(OutputFile& file, uint64_t offset, const void* data, size_t size);
// Forces the bytes to disk and gives them the target's name. On false the
// target keeps its previous contents and no temporary file is left.
bool commitOutputFile(OutputFile& file);
// Drops what was written; the target is untouched.
void abandonOutputFile(OutputFile& file);
bool outputFileOpen(const OutputFile& file);

// The whole file in one call.
bool writeFileSafely(const std::string& path, const void* data, size_t size);
inline bool writeFileSafely(const std::string& path, const std::vector<uint8_t>& bytes) {
    return writeFileSafely(path, bytes.data(), bytes.size());
}
inline bool writeFileSafely(const std::string& path, const std::string& bytes) {
    return writeFileSafely(path, bytes.data(), bytes.size());
}

// Creates a folder and every missing folder above it; true when it exists.
bool createFolders(const std::string& path);

}  // namespace velnor

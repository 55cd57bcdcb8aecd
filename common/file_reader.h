// Reading the files the program finds at start-up (battery saves,
// velnor.cfg, velnor-options.cfg): only regular files, opened without
// blocking, so a FIFO, a device or a folder in a file's place can neither
// hang the program nor feed it without end.
#pragma once

#include <cstddef>
#include <string>

namespace velnor {

enum class FileOpen {
    Opened,
    Missing,   // nothing there (or a path through a non-folder)
    Unusable,  // there, but no regular file, unreadable, or too large
};

// A descriptor open for reading (close-on-exec, blocking again after the
// check) in `fd` when Opened.
FileOpen openRegularFile(const std::string& path, int& fd);

// The whole file when it is a regular file of at most `maxBytes` bytes
// (one that grows past them while it is read is Unusable as well).
FileOpen readSmallFile(const std::string& path, size_t maxBytes, std::string& bytes);

}  // namespace velnor

/*
 * Opens a path and checks the type on the resulting descriptor, so the file tested is the one
 * read; the bounded whole-file read builds on that and closes the descriptor itself.
 */
#include "common/file_reader.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velnor {

FileOpen openRegularFile(const std::string& path, int& fd) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileOpen::Missing : FileOpen::Unusable;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // The number is already closed and may be reused, so the caller must not see it.
        fd = -1;
        return FileOpen::Unusable;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return FileOpen::Opened;
}

FileOpen readSmallFile(const std::string& path, size_t maxBytes, std::string& bytes) {
    bytes.clear();
    int fd = -1;
    const FileOpen opened = openRegularFile(path, fd);
    if (opened != FileOpen::Opened) return opened;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) <= maxBytes;
    if (ok) {
        // One byte more than allowed tells a file that grew meanwhile.
        bytes.resize(maxBytes + 1);
        size_t got = 0;
        // A read may return less than asked, so this repeats until end of file or a full buffer.
        // With maxBytes 100, a got of 101 means too large.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        ok = ok && got <= maxBytes;
        // On failure the caller gets an empty string, not a partial file.
        bytes.resize(ok ? got : 0);
    }
    ::close(fd);
    return ok ? FileOpen::Opened : FileOpen::Unusable;
}

}  // namespace velnor

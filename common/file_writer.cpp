#include "common/file_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velnor {

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows a chain of symlinks to the path that is not one (it may not exist
// yet: a dangling link names the file to create). False on a loop.
bool resolveTarget(const std::string& path, std::string& out) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            out = current;
            return true;
        }
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
        link.resize(static_cast<size_t>(n));
        current = link[0] == '/' ? link : folderOf(current) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

void fail(OutputFile& file, int error) {
    if (!file.failed) file.error = error ? error : EIO;
    file.failed = true;
}

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The temporary names: the target's name, a dot, six of kTemporaryDigits,
// ".tmp".
constexpr char kTemporaryDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kTemporarySuffix = 1 + 6 + 4;

// The name of the file a temporary of this pattern was to become, or empty.
std::string temporaryBase(const std::string& name) {
    if (name.size() <= kTemporarySuffix || name.compare(name.size() - 4, 4, ".tmp") != 0)
        return {};
    const size_t dot = name.size() - kTemporarySuffix;
    if (name[dot] != '.') return {};
    for (size_t i = dot + 1; i < dot + 7; ++i)
        if (std::strchr(kTemporaryDigits, name[i]) == nullptr || name[i] == '\0') return {};
    return name.substr(0, dot);
}

// A writer holds an flock on its temporary until it is closed, and any
// temporary is renamed or removed at once after that.
const std::time_t kProcessStart = std::time(nullptr);
constexpr std::time_t kStaleSeconds = 60;

// The temporaries that writes killed half way left beside their targets
// (this one's, or any file still in the folder): regular files of the
// writer's own pattern, last written before this process began and a
// minute ago, that no writer holds locked. Once per folder and process.
void removeStaleTemporaries(const std::string& target) {
    static std::mutex lock;
    static std::set<std::string> done;
    const std::string folder = folderOf(target);
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!done.insert(folder).second) return;
    }
    const size_t slash = target.rfind('/');
    const std::string targetName = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string base = temporaryBase(name);
        if (base.empty()) continue;
        struct stat st {};
        if (base != targetName && ::fstatat(::dirfd(dir), base.c_str(), &st, 0) != 0) continue;
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_mtime >= kProcessStart || st.st_mtime > now - kStaleSeconds)
            continue;
        const int fd = ::openat(::dirfd(dir), name.c_str(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) (void)::unlinkat(::dirfd(dir), name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// A fresh file beside the target that nothing else can have opened or
// planted: O_EXCL refuses an existing name, a symlink included.
int createTemporary(const std::string& target, std::string& name) {
    removeStaleTemporaries(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint8_t random[6] = {};
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            const unsigned long mix = static_cast<unsigned long>(::getpid()) * 2654435761u + attempt;
            for (size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<uint8_t>(mix >> (i * 5));
        }
        std::string suffix;
        for (uint8_t r : random) suffix += kTemporaryDigits[r % 36];
        name = target + "." + suffix + ".tmp";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) (void)::flock(fd, LOCK_EX | LOCK_NB);  // a fresh file: nobody else has it
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

void syncFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);  // some file systems cannot sync a folder; the rename stands
    ::close(fd);
}

bool openInPlace(OutputFile& file) {
    // O_NONBLOCK: a FIFO nobody reads refuses at once instead of blocking.
    const int fd = ::open(file.target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    file.fd = fd;
    return true;
}

}  // namespace

bool openOutputFile(OutputFile& file, const std::string& path) {
    file = OutputFile{};
    if (path.empty()) {
        fail(file, ENOENT);
        return false;
    }
    // stat follows every link, the kernel's own /proc/self/fd ones too
    // (/dev/stdout on a pipe), so a device or FIFO is written through the
    // name it was given.
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        fail(file, errno);
        return false;
    }
    if (exists && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
        file.target = path;
        if (openInPlace(file)) return true;
        fail(file, errno);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        fail(file, S_ISDIR(st.st_mode) ? EISDIR : EPERM);
        return false;
    }
    if (!resolveTarget(path, file.target)) {
        fail(file, errno);
        return false;
    }
    // The rename would ignore the file's own permissions: a file without
    // write permission (even for root) is left as it is.
    if (exists && ((st.st_mode & 0222) == 0 || ::access(file.target.c_str(), W_OK) != 0)) {
        fail(file, EACCES);
        return false;
    }
    const int fd = createTemporary(file.target, file.temporary);
    if (fd < 0) {
        fail(file, errno);
        file.temporary.clear();
        return false;
    }
    file.fd = fd;
    if (exists) {
        // The new copy keeps the old one's permissions (and owner, where
        // the process may give it).
        (void)::fchmod(fd, st.st_mode & 07777);
        if (::geteuid() == 0) (void)::fchown(fd, st.st_uid, st.st_gid);
    }
    return true;
}

bool outputFileOpen(const OutputFile& file) { return file.fd >= 0; }

bool writeOutput(OutputFile& file, const void* data, size_t size) {
    if (file.fd < 0 || file.failed) return false;
    if (!writeAll(file.fd, static_cast<const uint8_t*>(data), size)) {
        fail(file, errno);
        return false;
    }
    return true;
}

bool writeOutputAt(OutputFile& file, uint64_t offset, const void* data, size_t size) {
    if (file.fd < 0 || file.failed) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(file.fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ESPIPE && file.temporary.empty()) return true;  // a pipe or terminal
        if (n <= 0) {
            fail(file, n == 0 ? ENOSPC : errno);
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

bool commitOutputFile(OutputFile& file) {
    if (file.fd < 0) return false;
    bool ok = !file.failed;
    const bool inPlace = file.temporary.empty();
    // A device or pipe may not support fsync; its bytes are already gone.
    if (ok && ::fsync(file.fd) != 0 && !(inPlace && (errno == EINVAL || errno == EROFS))) {
        fail(file, errno);
        ok = false;
    }
    if (::close(file.fd) != 0 && errno != EINTR) {
        fail(file, errno);
        ok = false;
    }
    file.fd = -1;
    if (inPlace) return ok;
    if (ok && std::rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        fail(file, errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(file.temporary.c_str());
        return false;
    }
    file.temporary.clear();
    syncFolder(file.target);
    return true;
}

void abandonOutputFile(OutputFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    if (!file.temporary.empty()) ::unlink(file.temporary.c_str());
    file.temporary.clear();
}

bool writeFileSafely(const std::string& path, const void* data, size_t size) {
    OutputFile file;
    if (!openOutputFile(file, path)) return false;
    if (!writeOutput(file, data, size)) {
        abandonOutputFile(file);
        return false;
    }
    return commitOutputFile(file);
}

bool createFolders(const std::string& path) {
    if (path.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

}  // namespace velnor

// The one writer every output goes through: whole files or none, the old
// copy kept on failure, symlinks followed, devices and FIFOs never
// replaced by regular files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/file_writer.h"
#include "support/fixtures.h"

namespace velnor {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;
using testing::TempDir;
using testing::folderEntries;
using testing::readFile;
using testing::writeFile;

const std::vector<uint8_t> kOld(100, 0x11), kNew(5000, 0x22);

TEST(FileWriter, ReplacesWholeAndKeepsPermissions) {
    TempDir dir;
    const std::string path = dir.file("out.bin");
    writeFile(path, kOld);
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(writeFileSafely(path, kNew));
    EXPECT_EQ(readFile(path), kNew);
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folderEntries(dir.path.string()), std::vector<std::string>{"out.bin"});
}

// A write that runs out of room (here: a file size limit, which fails
// like a full disk on any file system) leaves the old file and no
// temporary file behind.
TEST(FileWriter, FullDiskKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("out.bin");
    writeFile(path, kOld);
    {
        FileSizeLimit limit(1000);
        EXPECT_FALSE(writeFileSafely(path, kNew));
    }
    EXPECT_EQ(readFile(path), kOld);
    EXPECT_EQ(folderEntries(dir.path.string()), std::vector<std::string>{"out.bin"});
}

TEST(FileWriter, SymlinksAreFollowedAndStay) {
    TempDir dir;
    fs::create_directory(dir.path / "real");
    writeFile(dir.file("real/target.bin"), kOld);
    fs::create_symlink("real/target.bin", dir.path / "link.bin");
    ASSERT_TRUE(writeFileSafely(dir.file("link.bin"), kNew));
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.bin"));
    EXPECT_EQ(readFile(dir.file("real/target.bin")), kNew);

    // A dangling link names the file to create.
    fs::create_symlink("real/fresh.bin", dir.path / "dangling.bin");
    ASSERT_TRUE(writeFileSafely(dir.file("dangling.bin"), kNew));
    EXPECT_EQ(readFile(dir.file("real/fresh.bin")), kNew);

    // A link planted where a fixed temporary name would be is never
    // followed: its target stays as it was.
    writeFile(dir.file("victim.bin"), kOld);
    fs::create_symlink("victim.bin", dir.path / "out.bin.tmp");
    ASSERT_TRUE(writeFileSafely(dir.file("out.bin"), kNew));
    EXPECT_EQ(readFile(dir.file("victim.bin")), kOld);

    fs::create_symlink("loop2", dir.path / "loop1");
    fs::create_symlink("loop1", dir.path / "loop2");
    EXPECT_FALSE(writeFileSafely(dir.file("loop1"), kNew));
}

TEST(FileWriter, NonRegularTargetsAreNeverReplaced) {
    TempDir dir;
    // A character device is written in place: /dev/full refuses every
    // byte, /dev/null takes them; both stay devices.
    EXPECT_FALSE(writeFileSafely("/dev/full", kNew));
    EXPECT_TRUE(writeFileSafely("/dev/null", kNew));
    for (const char* device : {"/dev/full", "/dev/null"}) {
        struct stat st {};
        ASSERT_EQ(::stat(device, &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << device;
    }
    // A FIFO nobody reads fails at once instead of blocking.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0644), 0);
    EXPECT_FALSE(writeFileSafely(dir.file("fifo"), kNew));
    EXPECT_TRUE(fs::is_fifo(dir.path / "fifo"));
    // A folder is refused.
    fs::create_directory(dir.path / "folder");
    EXPECT_FALSE(writeFileSafely(dir.file("folder"), kNew));
    EXPECT_TRUE(fs::is_directory(dir.path / "folder"));
    // A file without write permission is not replaced, even by root.
    writeFile(dir.file("readonly.bin"), kOld);
    ::chmod(dir.file("readonly.bin").c_str(), 0444);
    EXPECT_FALSE(writeFileSafely(dir.file("readonly.bin"), kNew));
    EXPECT_EQ(readFile(dir.file("readonly.bin")), kOld);
    EXPECT_EQ(folderEntries(dir.path.string()),
              (std::vector<std::string>{"fifo", "folder", "readonly.bin"}));
}

// A streamed file rewrites its header at the end; abandoning it leaves
// the old copy.
TEST(FileWriter, StreamedFileWithHeaderRewrite) {
    TempDir dir;
    const std::string path = dir.file("stream.bin");
    OutputFile file;
    ASSERT_TRUE(openOutputFile(file, path));
    ASSERT_TRUE(writeOutput(file, "HDR?body", 8));
    ASSERT_TRUE(writeOutputAt(file, 3, "!", 1));
    ASSERT_TRUE(commitOutputFile(file));
    EXPECT_EQ(readFile(path), (std::vector<uint8_t>{'H', 'D', 'R', '!', 'b', 'o', 'd', 'y'}));

    ASSERT_TRUE(openOutputFile(file, path));
    writeOutput(file, "xx", 2);
    abandonOutputFile(file);
    EXPECT_EQ(readFile(path).size(), 8u);
    EXPECT_EQ(folderEntries(dir.path.string()), std::vector<std::string>{"stream.bin"});
}

// Writes killed half way leave temporaries beside their targets. The
// first write into the folder removes the stale ones of the writer's own
// pattern; a fresh one, one a writer holds, and every other name stay.
TEST(FileWriter, StaleTemporariesOfKilledWritesAreRemoved) {
    TempDir dir;
    writeFile(dir.file("game.sav"), kOld);
    writeFile(dir.file("game.st0"), kOld);
    struct Entry {
        const char* name;
        bool removed;
    };
    const Entry entries[] = {
        {"game.sav.k3x9q0.tmp", true},   // beside the file being written
        {"game.st0.aaaaaa.tmp", true},   // beside another file of the folder
        {"velnor.cfg.zz0012.tmp", false},  // its file is not there
        {"game.sav.K3X9Q0.tmp", false},  // not the writer's digits
        {"game.sav.k3x9q.tmp", false},   // five of them
        {"game.sav.k3x9q0.tmp.bak", false},
        {"game.sav.locked.tmp", false},  // a writer holds it
        {"game.sav.fresh0.tmp", false},  // written since this process began
    };
    for (const Entry& e : entries) writeFile(dir.file(e.name), kOld);
    fs::create_directory(dir.path / "game.sav.folder.tmp");
    fs::create_symlink("game.st0", dir.path / "game.sav.linked.tmp");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const Entry& e : entries)
        if (std::string(e.name) != "game.sav.fresh0.tmp") fs::last_write_time(dir.path / e.name, old);
    fs::last_write_time(dir.path / "game.sav.folder.tmp", old);
    const int held = ::open(dir.file("game.sav.locked.tmp").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_TRUE(writeFileSafely(dir.file("game.sav"), kNew));
    ::close(held);
    std::vector<std::string> left = {"game.sav", "game.sav.folder.tmp", "game.sav.linked.tmp",
                                     "game.st0"};
    for (const Entry& e : entries)
        if (!e.removed) left.push_back(e.name);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(folderEntries(dir.path.string()), left);
}

TEST(FileWriter, CreatesEveryMissingFolder) {
    TempDir dir;
    EXPECT_TRUE(createFolders(dir.file("a/b/c")));
    EXPECT_TRUE(fs::is_directory(dir.path / "a/b/c"));
    writeFile(dir.file("plain"), kOld);
    EXPECT_FALSE(createFolders(dir.file("plain/sub")));
}

}  // namespace
}  // namespace velnor

/*
 * Checks how a screenshot gets its file name, its pixels and its on-screen message, and what a
 * failed write leaves on disk. Each test builds its own rig and temporary folder, so numbering
 * starts from an empty directory. The name and pixel tests call the lower-level functions
 * directly, while the key test goes through takeScreenshot, which writes to the current directory.
 */
#include <gtest/gtest.h>

#include <png++/png.hpp>

#include "common/text.h"
#include "support/fixtures.h"
#include "video/screenshot.h"
#include "video_fixture.h"

using velnor::testing::TempDir;
using velnor::testing::VideoRig;
using namespace velnor;

TEST(Screenshot, FirstFreeNumber) {
    VideoRig rig;
    TempDir dir;
    copyToField(rig.m->romFileName, kRomFileNameLength + 1, u"Game");
    EXPECT_EQ(screenshotFileName(rig.app, *rig.m, dir.path.string()), "Game_0001.png");
    // Number 2 is taken but 1 is free, so the gap is used: the search looks for the lowest unused
    // number, not one past the highest.
    velnor::testing::writeFile(dir.file("Game_0002.png"), {1});
    EXPECT_EQ(screenshotFileName(rig.app, *rig.m, dir.path.string()), "Game_0001.png");
    velnor::testing::writeFile(dir.file("Game_0001.png"), {1});
    EXPECT_EQ(screenshotFileName(rig.app, *rig.m, dir.path.string()), "Game_0003.png");
    // A name without a multibyte form falls back to the cartridge title.
    const char16_t broken[] = {u'G', 0xD800, 0};
    copyToField(rig.m->romFileName, kRomFileNameLength + 1, broken);
    // Seven bytes are the six letters plus the terminating zero.
    std::memcpy(rig.m->cartInfo->title, "TETRIS", 7);
    EXPECT_EQ(screenshotFileName(rig.app, *rig.m, dir.path.string()), "[TETRIS]_0001.png");
}

TEST(Screenshot, PixelsAtBothDepths) {
    for (int bits : {16, 32}) {
        VideoRig rig(bits);
        TempDir dir;
        fillRenderTarget(*rig.m, rig.out(0x7FFF));
        rig.m->bgPaletteRam[0] = 0x001F;  // pure red at (0, 0) via a line fill
        rig.setLcdc(0x92);
        // Only row 0 is drawn, so the pixel read at (10, 100) still holds the white fill.
        rig.line(0);
        const std::string path = dir.file("shot.png");
        ASSERT_TRUE(writeScreenshotPng(*rig.m, path));
        png::image<png::rgb_pixel> image(path);
        ASSERT_EQ(image.get_width(), 160u);
        ASSERT_EQ(image.get_height(), 144u);
        const png::rgb_pixel white = image.get_pixel(10, 100);
        // A full 5-bit channel is 31, and 31 x 8 = 248; the low three bits stay zero, so white is
        // not 255.
        EXPECT_EQ(white.red, 248);
        EXPECT_EQ(white.green, 248);
        EXPECT_EQ(white.blue, 248);
        const png::rgb_pixel red = image.get_pixel(0, 0);
        EXPECT_EQ(red.red, 248) << bits;
        EXPECT_EQ(red.green, 0);
        EXPECT_EQ(red.blue, 0);
    }
}

TEST(Screenshot, KeyPicksMachineAndShowsMessage) {
    VideoRig rig;
    EXPECT_EQ(takeScreenshot(rig.app, true), "");  // no ROM loaded
    EXPECT_EQ(rig.app.screen.messageFrames, 0);

    TempDir dir;
    const auto previous = std::filesystem::current_path();
    // The working directory is process-wide, so it is put back before the temporary folder goes
    // away and later tests run.
    std::filesystem::current_path(dir.path);
    rig.m->romLoaded = 1;
    copyToField(rig.m->romFileName, kRomFileNameLength + 1, u"First");
    // Ctrl with one machine: the first machine's picture.
    EXPECT_EQ(takeScreenshot(rig.app, true), "First_0001.png");
    EXPECT_EQ(rig.app.screen.messageText, "Screenshot");
    EXPECT_EQ(rig.app.screen.messageFrames, 40);
    Machine* second = createMachine(rig.app);
    second->romLoaded = 1;
    copyToField(second->romFileName, kRomFileNameLength + 1, u"Second");
    rig.app.secondMachine = second;
    EXPECT_EQ(takeScreenshot(rig.app, true), "Second_0001.png");
    EXPECT_EQ(rig.app.screen.messageMachine, second);
    EXPECT_TRUE(std::filesystem::exists(dir.path / "Second_0001.png"));
    std::filesystem::current_path(previous);
    // The app's pointer is cleared first so that it never refers to a destroyed machine.
    rig.app.secondMachine = nullptr;
    destroyMachine(second);
}

// On a full disk the picture is reported as not written and the earlier
// file of that name stays whole; no empty or temporary file is left.
TEST(Screenshot, FullDiskKeepsTheEarlierPicture) {
    VideoRig rig;
    TempDir dir;
    fillRenderTarget(*rig.m, rig.out(0x7FFF));
    const std::string path = dir.file("shot.png");
    ASSERT_TRUE(writeScreenshotPng(*rig.m, path));
    const std::vector<uint8_t> earlier = velnor::testing::readFile(path);
    // A different colour makes the new picture's bytes differ, so a replaced file would show up in
    // the comparison.
    fillRenderTarget(*rig.m, rig.out(0x1234));
    {
        // Half the earlier size leaves too little room for another single-colour picture of the
        // same dimensions.
        velnor::testing::FileSizeLimit full(earlier.size() / 2);
        EXPECT_FALSE(writeScreenshotPng(*rig.m, path));
    }
    EXPECT_EQ(velnor::testing::readFile(path), earlier);
    EXPECT_EQ(velnor::testing::folderEntries(dir.path.string()),
              std::vector<std::string>{"shot.png"});
}

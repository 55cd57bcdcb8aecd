// The Debug menu's viewers show what video memory holds: each is compared
// with a picture decoded here from the machine's memory, in the plainest
// way, on the demo and the acid2 test pictures.
#include "app/debug/debug_tools.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "app/menu_ids.h"
#include "debug/machine_view.h"
#include "records/io_register.h"
#include "records/machine.h"
#include "shell_fixture.h"
#include "system/run_frame.h"

namespace velnor::gui {
namespace {

uint32_t grey(int shade) {
    static const uint32_t kShades[4] = {0xFFFFFFFFu, 0xFFAAAAAAu, 0xFF555555u, 0xFF000000u};
    return kShades[shade];
}

uint32_t rgb15(uint16_t c) {
    auto widen = [](unsigned v) { return v << 3 | v >> 2; };
    return 0xFF000000u | widen(c & 31) << 16 | widen((c >> 5) & 31) << 8 | widen((c >> 10) & 31);
}

// Colour number of pixel (x, y) of the 8x8 tile whose 16 bytes start at `tile`.
int colorNumber(const uint8_t* tile, int x, int y) {
    return ((tile[y * 2] >> (7 - x)) & 1) | ((tile[y * 2 + 1] >> (7 - x)) & 1) << 1;
}

// Where video RAM is: a monochrome machine keeps it in the address space.
const uint8_t* vramOf(const Machine& m) {
    return m.cgbMode ? m.vram : m.memory + 0x8000;
}

uint32_t pixelOf(const QImage& image, int x, int y) {
    return image.pixel(x, y) | 0xFF000000u;
}

void runFrames(StartedShell& s, int frames) {
    for (int i = 0; i < frames; ++i)
        runShellFrame(s.shell);
}

std::string testRom(const char* name) {
    return std::string(VELNOR_SHARED_TESTROMS) + "/acid2/" + name;
}

TEST(DebugViewers, TilesAreTheVideoRamBytes) {
    for (const std::string& rom : {std::string(VELNOR_DEMO_ROM), testRom("dmg-acid2.gb")}) {
        SCOPED_TRACE(rom);
        StartedShell s(rom);
        runFrames(s, 60);
        menuCommand(s.shell, MenuDebugTiles);
        const QImage shown = debugViewPicture(s.shell, MenuDebugTiles);
        ASSERT_EQ(shown.size(), QSize(128, 192));
        const Machine& m = s.first();
        for (int tile = 0; tile < 384; ++tile)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    ASSERT_EQ(pixelOf(shown, (tile % 16) * 8 + x, (tile / 16) * 8 + y),
                              grey(colorNumber(vramOf(m) + tile * 16, x, y)))
                        << "tile " << tile;
    }
}

// The background map of a frame, through its palette and (Color) attributes,
// with the scroll rectangle drawn over it: compared away from that frame.
void expectMapMatches(StartedShell& s) {
    menuCommand(s.shell, MenuDebugTileMaps);
    const QImage shown = debugViewPicture(s.shell, MenuDebugTileMaps);
    ASSERT_EQ(shown.size(), QSize(256, 256));
    const Machine& m = s.first();
    const uint8_t lcdc = m.memory[LCDC];
    int compared = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int cell = (y / 8) * 32 + x / 8;
            const uint8_t number = vramOf(m)[0x1800 + cell];
            const uint8_t a = m.cgbMode ? m.vram[0x3800 + cell] : 0;
            const int data =
                (lcdc & 0x10) ? number * 16 : 0x1000 + static_cast<int8_t>(number) * 16;
            const int tx = (a & 0x20) ? 7 - x % 8 : x % 8, ty = (a & 0x40) ? 7 - y % 8 : y % 8;
            const int c = colorNumber(vramOf(m) + ((a & 0x08) ? 0x2000 : 0) + data, tx, ty);
            const uint32_t expected = m.cgbMode ? rgb15(m.bgPaletteRam[(a & 7) * 4 + c])
                                                : grey((m.memory[BGP] >> (c * 2)) & 3);
            const uint32_t got = pixelOf(shown, x, y);
            if (got == 0xFFFF2020u) continue;  // the scroll rectangle or the window's cross
            ASSERT_EQ(got, expected) << x << "," << y;
            ++compared;
        }
    EXPECT_GT(compared, 256 * 256 - 1100);
}

TEST(DebugViewers, TheMapIsTheBackgroundTheGameSees) {
    for (const char* rom : {"dmg-acid2.gb", "cgb-acid2.gbc"}) {
        SCOPED_TRACE(rom);
        StartedShell s(testRom(rom));
        if (!s.first().romLoaded) GTEST_SKIP() << "no test ROMs";
        runFrames(s, 200);
        expectMapMatches(s);
    }
}

// The sprite sheet: sprite n at x = 8n, colour 0 clear, through OBP0/OBP1 or
// the Color object palettes, flipped as OAM says.
TEST(DebugViewers, SpritesAreTheOamEntries) {
    for (const char* rom : {"dmg-acid2.gb", "cgb-acid2.gbc"}) {
        SCOPED_TRACE(rom);
        StartedShell s(testRom(rom));
        if (!s.first().romLoaded) GTEST_SKIP() << "no test ROMs";
        runFrames(s, 200);
        menuCommand(s.shell, MenuDebugSprites);
        const QImage shown = debugViewPicture(s.shell, MenuDebugSprites);
        const Machine& m = s.first();
        const int height = (m.memory[LCDC] & 4) ? 16 : 8;
        ASSERT_EQ(shown.size(), QSize(320, height));
        int opaque = 0;
        for (int i = 0; i < 40; ++i) {
            const uint8_t* e = m.memory + 0xFE00 + i * 4;
            const uint8_t a = e[3];
            const int tileBase = height == 16 ? (e[2] & 0xFE) : e[2];
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < 8; ++x) {
                    const int sy = (a & 0x40) ? height - 1 - y : y, sx = (a & 0x20) ? 7 - x : x;
                    const uint8_t* tile = vramOf(m) + ((m.cgbMode && (a & 8)) ? 0x2000 : 0) +
                                          (tileBase + sy / 8) * 16;
                    const int c = colorNumber(tile, sx, sy % 8);
                    const uint32_t got = shown.pixel(i * 8 + x, y);
                    if (c == 0) {
                        ASSERT_EQ(qAlpha(got), 0) << i;
                        continue;
                    }
                    ++opaque;
                    const uint32_t expected =
                        m.cgbMode ? rgb15(m.objPaletteRam[(a & 7) * 4 + c])
                                  : grey((m.memory[(a & 0x10) ? OBP1 : OBP0] >> (c * 2)) & 3);
                    ASSERT_EQ(got, expected) << "sprite " << i;
                }
        }
        EXPECT_GT(opaque, 100);
    }
}

TEST(DebugViewers, PalettesAreThePaletteRam) {
    StartedShell s(testRom("cgb-acid2.gbc"));
    if (!s.first().romLoaded) GTEST_SKIP() << "no test ROMs";
    runFrames(s, 200);
    menuCommand(s.shell, MenuDebugPalettes);
    const QImage shown = debugViewPicture(s.shell, MenuDebugPalettes);
    ASSERT_EQ(shown.size(), QSize(32, 16 * 8));
    const Machine& m = s.first();
    for (int p = 0; p < 16; ++p)
        for (int c = 0; c < 4; ++c) {
            const uint16_t raw =
                p < 8 ? m.bgPaletteRam[p * 4 + c] : m.objPaletteRam[(p - 8) * 4 + c];
            EXPECT_EQ(pixelOf(shown, c * 8 + 3, p * 8 + 3), rgb15(raw & 0x7FFF)) << p << " " << c;
        }
}

// A byte typed into the memory viewer is a CPU write: at 0x2000 of an MBC1
// cartridge it switches the ROM bank.
TEST(DebugViewers, AMemoryEditSwitchesTheBank) {
    testing::TempDir dir;
    testing::HeaderFields fields;
    fields.type = 0x01;
    fields.romSize = 0x02;  // 128 KiB: eight banks, each starting with its number
    std::vector<uint8_t> image = testing::makeRomImage(fields, 0x20000);
    image[0x100] = 0x18;
    image[0x101] = 0xFE;
    testing::writeFile(dir.file("banks.gb"), image);
    StartedShell s(dir.file("banks.gb"));
    runFrames(s, 2);
    menuCommand(s.shell, MenuDebugMemory);
    QAbstractItemModel* model = memoryViewModel(s.shell);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->data(model->index(0x400, 0)).toString(), "01");
    EXPECT_EQ(model->headerData(0x400, Qt::Vertical).toString(), "ROM1:4000");
    ASSERT_TRUE(model->setData(model->index(0x200, 0), "05"));
    EXPECT_EQ(mappedBank(s.first(), 0x4000), 5);
    EXPECT_EQ(model->data(model->index(0x400, 0)).toString(), "05");
    EXPECT_EQ(model->headerData(0x400, Qt::Vertical).toString(), "ROM5:4000");
    EXPECT_FALSE(model->setData(model->index(0x200, 0), "1FF"));
}

QPushButton* button(QWidget* window, const QString& text) {
    for (QPushButton* b : window->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A breakpoint typed into the debugger holds the loop; Continue runs the
// instruction there, and the next pass through it stops again; taken away,
// the game runs on.
TEST(DebugViewers, ABreakpointHoldsTheGameUntilItGoesOn) {
    testing::TempDir dir;
    StartedShell s(writeTestRom(dir, "spin.gb"));
    ASSERT_TRUE(s.first().romLoaded);
    menuCommand(s.shell, MenuDebugger);
    QWidget* window = debugWindow(s.shell, MenuDebugger);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    auto* entry = window->findChild<QLineEdit*>();
    ASSERT_NE(entry, nullptr);
    entry->setText("break 0100");
    emit entry->returnPressed();
    EXPECT_FALSE(debuggerHolds(s.shell));
    runShellFrame(s.shell);
    ASSERT_TRUE(debuggerHolds(s.shell));
    EXPECT_EQ(s.first().regPC, 0x0100);
    const int frames = s.first().totalFrames;

    button(window, "Continue")->click();
    EXPECT_FALSE(debuggerHolds(s.shell));
    runShellFrame(s.shell);
    EXPECT_TRUE(debuggerHolds(s.shell));
    EXPECT_EQ(s.first().totalFrames, frames);  // stopped again inside the frame

    auto* list = window->findChild<QListWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_TRUE(list->currentItem()->text().startsWith(">* 00:0100"))
        << list->currentItem()->text().toStdString();
    EXPECT_TRUE(list->currentItem()->text().contains("JR $0100"));
    button(window, "Toggle Breakpoint")->click();
    button(window, "Continue")->click();
    runShellFrame(s.shell);
    runShellFrame(s.shell);
    EXPECT_FALSE(debuggerHolds(s.shell));
    EXPECT_GT(s.first().totalFrames, frames);
}

}  // namespace
}  // namespace velnor::gui

// The tiles, tile maps, sprites and palettes viewers.
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "app/debug/debug_windows.h"
#include "app/shell.h"
#include "debug/machine_view.h"
#include "records/io_register.h"
#include "records/machine.h"

namespace velnor {

namespace {

// A picture that reports where the pointer is, in picture pixels.
class PointerPicture : public QLabel {
public:
    // May be empty, and is tested before each call. The window builders set it after the picture
    // is made.
    std::function<void(int x, int y)> moved;
    // Must equal the scale the picture was last shown at, or the reported positions are wrong; the
    // refresh closures set both from the same spin box.
    int zoom = 2;

protected:
    // Divides widget coordinates by the zoom to get picture pixels: at zoom 3, x 47 is pixel 15.
    // Positions beyond the picture are passed on too, so the receivers check the bounds.
    void mouseMoveEvent(QMouseEvent* e) override {
        if (moved) moved(e->position().toPoint().x() / zoom, e->position().toPoint().y() / zoom);
        QLabel::mouseMoveEvent(e);
    }
};

// Mouse tracking delivers moves while no button is held. The top-left alignment puts picture pixel
// 0,0 at the label's corner, which the division in mouseMoveEvent() relies on.
PointerPicture* makePicture(QWidget* parent) {
    auto* picture = new PointerPicture;
    picture->setParent(parent);
    picture->setMouseTracking(true);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return picture;
}

// The lower limit of 1 matters beyond looks, since the pointer position is divided by this value.
QSpinBox* makeZoom(QWidget* parent, int value) {
    auto* zoom = new QSpinBox(parent);
    zoom->setRange(1, 4);
    zoom->setValue(value);
    zoom->setPrefix("Zoom ");
    zoom->setSuffix("x");
    return zoom;
}

// Needs firstMachine to be set. The closures call it each time they run instead of keeping the
// reference, so they follow the pointer if it changes.
Machine& first(Shell& shell) { return *shell.app.firstMachine; }

// The layout of the picture viewers: two choices and a zoom above the
// picture, the line about what is under the pointer below it. Changing a
// choice or the zoom redraws.
struct PictureWindow {
    QComboBox* first;
    QComboBox* second;
    QSpinBox* zoom;
    PointerPicture* picture;
    QLabel* info;
};

// The signals are connected only after the boxes and the zoom have their first values, so filling
// them does not start a refresh before the caller has set w.refresh. The handlers keep w by
// reference, so the DebugWindow must stay at the same address as long as the window lives.
PictureWindow makePictureWindow(Shell& shell, DebugWindow& w, const QString& title,
                                const QStringList& first, const QStringList& second) {
    QWidget* window = makeToolWindow(shell, title);
    PictureWindow p{new QComboBox(window), new QComboBox(window), makeZoom(window, 2),
                    makePicture(window), new QLabel("Tile -", window)};
    p.first->addItems(first);
    p.second->addItems(second);
    auto* controls = new QHBoxLayout;
    controls->addWidget(p.first);
    controls->addWidget(p.second);
    controls->addWidget(p.zoom);
    controls->addStretch();
    auto* layout = new QVBoxLayout(window);
    layout->addLayout(controls);
    layout->addWidget(p.picture, 1);
    layout->addWidget(p.info);
    w.window = window;
    for (QComboBox* box : {p.first, p.second})
        QObject::connect(box, &QComboBox::currentIndexChanged, window,
                         [&shell, &w] { refreshWindow(shell, w); });
    QObject::connect(p.zoom, &QSpinBox::valueChanged, window, [&shell, &w] { refreshWindow(shell, w); });
    return p;
}

}  // namespace

// The order of the palette names is tied to the ranges tested in the refresh closure: entry 0 is
// grey, 1 to 8 background, 9 to 16 object and 17 to 20 Super GB. Adding or moving a name means
// changing those ranges too.
void makeTilesWindow(Shell& shell, DebugWindow& w) {
    QStringList palettes{"Grey"};
    for (int i = 0; i < 8; ++i) palettes << QString("Background %1").arg(i);
    for (int i = 0; i < 8; ++i) palettes << QString("Object %1").arg(i);
    for (int i = 0; i < 4; ++i) palettes << QString("Super GB %1").arg(i);
    const PictureWindow p =
        makePictureWindow(shell, w, "velnor - Tiles", {"Bank 0", "Bank 1"}, palettes);
    QComboBox *bank = p.first, *palette = p.second;
    QSpinBox* zoom = p.zoom;
    PointerPicture* picture = p.picture;
    QLabel* info = p.info;
    w.refresh = [&shell, &w, bank, palette, zoom, picture] {
        const int choice = palette->currentIndex();
        TilePalette kind = TilePalette::Grey;
        int index = 0;
        // Each branch sets the kind and the index within that kind, joined by a comma operator.
        // Choice 12 becomes Object with index 3; choice 0 matches no branch and keeps Grey with
        // index 0.
        if (choice >= 1 && choice <= 8) kind = TilePalette::Background, index = choice - 1;
        else if (choice >= 9 && choice <= 16) kind = TilePalette::Object, index = choice - 9;
        else if (choice >= 17) kind = TilePalette::SuperGb, index = choice - 17;
        // Set together with the scale given to showPicture(), so that the pointer line names the
        // right tile after a zoom change.
        picture->zoom = zoom->value();
        w.picture = showPicture(picture, tilesPicture(shell.app, first(shell), bank->currentIndex(), kind, index),
                                zoom->value());
    };
    picture->moved = [bank, info](int x, int y) {
        // The sheet is 16 tiles across and 24 down, 128 by 192 pixels. Outside it the last text
        // stays.
        if (x < 0 || y < 0 || x >= 128 || y >= 192) return;
        // Pixel (20,70) is column 2 of row 8, so tile 8 * 16 + 2 = $082. At 16 bytes a tile its
        // address is $8820.
        const int tile = (y / 8) * 16 + x / 8;
        info->setText(QString::asprintf("Tile $%03X (bank %d) at $%04X", tile, bank->currentIndex(),
                                        0x8000 + tile * 16));
    };
}

void makeTileMapsWindow(Shell& shell, DebugWindow& w) {
    const PictureWindow p = makePictureWindow(
        shell, w, "velnor - Tile Maps", {"Map $9800", "Map $9C00"},
        {"Tiles", "Color attributes: palettes", "Color attributes: bank and flips"});
    QComboBox *map = p.first, *view = p.second;
    QSpinBox* zoom = p.zoom;
    PointerPicture* picture = p.picture;
    QLabel* info = p.info;
    w.refresh = [&shell, &w, map, view, zoom, picture] {
        const Machine& m = first(shell);
        // View 0 draws the tiles; the other two share one function, whose last argument is true
        // for bank and flips and false for palettes.
        Picture p = view->currentIndex() == 0 ? tileMapPicture(shell.app, m, map->currentIndex())
                                              : attributeMapPicture(m, map->currentIndex(),
                                                                    view->currentIndex() == 2);
        // The frame has to be drawn into the picture before showPicture() receives it.
        drawScrollFrame(m, p, 0xFFFF2020u);
        picture->zoom = zoom->value();
        w.picture = showPicture(picture, p, zoom->value());
    };
    picture->moved = [&shell, map, info](int x, int y) {
        // A map is 32 by 32 cells of 8 pixels, hence 256 each way.
        if (x < 0 || y < 0 || x >= 256 || y >= 256) return;
        const Machine& m = first(shell);
        // Pixel (20,70) lies in cell 8 * 32 + 2 = 0x102. In the first map that makes offset
        // 0x1902, shown as address $9902.
        const int cell = (y / 8) * 32 + x / 8;
        // The offset counts from the start of video RAM at $8000, so 0x1800 is the map at $9800
        // and 0x1C00 the one at $9C00.
        const int offset = (map->currentIndex() ? 0x1C00 : 0x1800) + cell;
        // In Color mode the attributes sit at the same offset as the tile number, but 0x2000
        // further on, in the second bank. Otherwise zero is used, which prints as palette 0, bank
        // 0 and no flips.
        const uint8_t attributes = m.cgbMode ? m.vram[0x2000 + offset] : 0;
        // The low three bits are the palette, bit 3 the bank and the upper bits the flags: $2B
        // reads as palette 3, bank 1, flipped across.
        info->setText(QString::asprintf(
            "(%d,%d) at $%04X: tile $%02X, attributes $%02X (palette %d, bank %d%s%s%s)", x / 8, y / 8,
            0x8000 + offset, videoRam(m, 0)[offset], attributes, attributes & 7, (attributes >> 3) & 1,
            attributes & 0x20 ? ", flipped across" : "", attributes & 0x40 ? ", flipped up" : "",
            attributes & 0x80 ? ", over sprites" : ""));
    };
}

// The table has a fixed row for each of the 40 sprites, and the cells are placed by the sprite's
// own index rather than its position in the list. The refresh closure fills the table and also
// builds the sheet for w.picture.
void makeSpritesWindow(Shell& shell, DebugWindow& w) {
    QWidget* window = makeToolWindow(shell, "velnor - Sprites");
    auto* table = new QTableWidget(40, 7, window);
    table->setHorizontalHeaderLabels({"Sprite", "X", "Y", "Tile", "Attributes", "Palette", "On line"});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->setIconSize(QSize(32, 64));
    auto* summary = new QLabel(window);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(summary);
    layout->addWidget(table, 1);
    window->resize(560, 600);
    w.window = window;
    w.refresh = [&shell, &w, table, summary] {
        const Machine& m = first(shell);
        const std::vector<SpriteInfo> sprites = spriteTable(m);
        // Bit 2 of LCDC selects 8x16 sprites, and with it the height of the sheet.
        const bool tall = m.memory[LCDC] & 0x04;
        // All 40 side by side, as the sheet the picture of the viewer shows.
        Picture sheet;
        sheet.width = 40 * 8;
        sheet.height = tall ? 16 : 8;
        // Pixels start at 0, fully transparent, so whatever no sprite covers stays clear.
        sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, 0);
        int onLine = 0;
        for (const SpriteInfo& s : sprites) {
            const Picture p = spritePicture(shell.app, m, s.index);
            // Copies the sprite into its own 8-pixel column of the 320-pixel sheet: for sprite 5,
            // pixel (3,1) lands at 1 * 320 + 40 + 3 = 363. The copy relies on the sprite being no
            // taller than the sheet.
            for (int y = 0; y < p.height; ++y)
                for (int x = 0; x < 8; ++x)
                    sheet.pixels[static_cast<size_t>(y) * sheet.width + s.index * 8 + x] =
                        p.pixels[static_cast<size_t>(y) * 8 + x];
            // A row of 8 pixels at 4 bytes each is 32 bytes, a multiple of four, so QImage adds no
            // padding and one memcpy fills the image.
            QImage image(8, p.height, QImage::Format_ARGB32);
            std::memcpy(image.bits(), p.pixels.data(), p.pixels.size() * 4);
            // Enlarged four times, to 32x32 or 32x64, which fits the icon size set on the table.
            auto* icon = new QTableWidgetItem(QIcon(QPixmap::fromImage(image.scaled(32, p.height * 4))),
                                              QString::number(s.index));
            table->setItem(s.index, 0, icon);
            table->setItem(s.index, 1, new QTableWidgetItem(QString::number(s.x)));
            table->setItem(s.index, 2, new QTableWidgetItem(QString::number(s.y)));
            table->setItem(s.index, 3, new QTableWidgetItem(QString::asprintf("$%02X", s.tile)));
            table->setItem(s.index, 4,
                           new QTableWidgetItem(QString::asprintf(
                               "$%02X%s%s%s", s.attributes, s.attributes & 0x20 ? " flip-x" : "",
                               s.attributes & 0x40 ? " flip-y" : "",
                               s.attributes & 0x80 ? " behind" : "")));
            // Color mode takes the palette from the low three bits; otherwise bit 4 alone chooses
            // between OBP0 and OBP1.
            const int palette = m.cgbMode ? (s.attributes & 7) : (s.attributes >> 4) & 1;
            table->setItem(s.index, 5,
                           new QTableWidgetItem(m.cgbMode ? QString("OBJ %1, bank %2").arg(palette).arg((s.attributes >> 3) & 1)
                                                          : QString("OBP%1").arg(palette)));
            // Dropped is tested before onLine, so a sprite with both flags set is labelled as
            // dropped.
            table->setItem(s.index, 6, new QTableWidgetItem(s.dropped ? "dropped (past 10)"
                                                            : s.onLine ? "yes" : ""));
            if (s.onLine) ++onLine;
        }
        // The number drawn is the count capped at ten: with 13 on the line it reads "13 sprites on
        // the line, 10 drawn".
        summary->setText(QString::asprintf("Line %d: %d sprite%s on the line, %d drawn (at most 10)",
                                           m.memory[LY], onLine, onLine == 1 ? "" : "s",
                                           onLine < 10 ? onLine : 10));
        w.picture = QImage(sheet.width, sheet.height, QImage::Format_ARGB32);
        std::memcpy(w.picture.bits(), sheet.pixels.data(), sheet.pixels.size() * 4);
    };
}

void makePalettesWindow(Shell& shell, DebugWindow& w) {
    QWidget* window = makeToolWindow(shell, "velnor - Palettes");
    auto* table = new QTableWidget(0, 5, window);
    table->setHorizontalHeaderLabels({"Palette", "0", "1", "2", "3"});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    auto* attributes = makePicture(window);
    auto* attributesTitle = new QLabel("Super GB attribute map (20 x 18 cells):", window);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(table, 1);
    layout->addWidget(attributesTitle);
    layout->addWidget(attributes);
    window->resize(420, 640);
    w.window = window;
    w.refresh = [&shell, &w, table, attributes, attributesTitle] {
        const Machine& m = first(shell);
        const std::vector<PaletteRow> rows = paletteRows(shell.app, m);
        // The number of palettes can differ between refreshes, so the table is resized before the
        // cells are set.
        table->setRowCount(static_cast<int>(rows.size()));
        // The picture: one 8x8 swatch per colour, a row per palette.
        Picture swatches;
        swatches.width = 32;
        swatches.height = static_cast<int>(rows.size()) * 8;
        // Four swatches of 8 pixels make the width of 32. The swatch loops below overwrite the
        // whole fill.
        swatches.pixels.assign(static_cast<size_t>(swatches.width) * swatches.height, 0xFF000000u);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            table->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(rows[r].name)));
            for (int c = 0; c < 4; ++c) {
                // Decides how the raw values are printed: as plain numbers outside Color mode, as
                // four hex digits in Color mode or for names starting with "SGB". The test reads
                // the name itself, so renaming those rows would change their format.
                const bool shades = !m.cgbMode && rows[r].name.rfind("SGB", 0) != 0;
                auto* item = new QTableWidgetItem(shades ? QString::number(rows[r].raw[c])
                                                         : QString::asprintf("$%04X", rows[r].raw[c]));
                item->setBackground(QColor::fromRgb(rows[r].colors[c]));
                // Chooses white or black text by the brightness of the swatch, so the value stays
                // readable on it.
                item->setForeground(qGray(rows[r].colors[c]) < 128 ? Qt::white : Qt::black);
                table->setItem(r, c + 1, item);
                // Fills one 8x8 swatch: for palette 2, colour 1, pixel (5,3) goes to (16 + 3) * 32
                // + 8 + 5 = 621.
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        swatches.pixels[static_cast<size_t>(r * 8 + y) * 32 + c * 8 + x] = rows[r].colors[c];
            }
        }
        // Rows of 32 pixels need no padding, so the swatches can be copied in one block.
        w.picture = QImage(swatches.width, swatches.height, QImage::Format_ARGB32);
        std::memcpy(w.picture.bits(), swatches.pixels.data(), swatches.pixels.size() * 4);
        // The title and the map are shown or hidden together on each refresh, and the map is drawn
        // only while Super GB is active.
        attributes->setVisible(shell.app.sgb.superGbActive);
        attributesTitle->setVisible(shell.app.sgb.superGbActive);
        if (shell.app.sgb.superGbActive) showPicture(attributes, sgbAttributePicture(shell.app), 8);
    };
}

}  // namespace velnor

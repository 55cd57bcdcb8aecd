/*
 * Draws surfaces held as QImages into one off-screen picture the size of the widget, which
 * paintEvent then puts on screen with the hint, overlay text and pause sign over it. blit lets Qt
 * stretch a surface into the picture. blitPicture reaches the same pixels without a surface: it
 * learns, for a given set of sizes, which source column and row Qt picks, and afterwards copies
 * through that map. queryFormat sets the image format that createSurface and blitPicture depend
 * on, so it belongs before them.
 */
#include "platform/qt/display.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cstring>

namespace velnor {

namespace {

DisplayWidget& self(void* c) { return *static_cast<DisplayWidget*>(c); }
QImage& imageOf(DisplaySurface* s) { return reinterpret_cast<QtSurface*>(s)->image; }

bool queryFormat(void* c, DisplayFormat* f) {
    DisplayWidget& w = self(c);
    const QScreen* screen = w.screen() ? w.screen() : QGuiApplication::primaryScreen();
    const int depth = screen ? screen->depth() : 32;
    if (depth >= 24) {
        w.format = QImage::Format_RGB32;
        *f = {32, 0xFF0000, 0x00FF00, 0x0000FF};
    } else {
        w.format = QImage::Format_RGB16;
        *f = {16, 0xF800, 0x07E0, 0x001F};
    }
    return true;
}

DisplaySurface* createSurface(void* c, int width, int height) {
    DisplayWidget& w = self(c);
    auto s = std::make_unique<QtSurface>();
    s->image = QImage(width, height, w.format);
    if (s->image.isNull()) return nullptr;
    s->image.fill(0);
    w.surfaces.push_back(std::move(s));
    return reinterpret_cast<DisplaySurface*>(w.surfaces.back().get());
}

void releaseSurface(void* c, DisplaySurface* s) {
    auto& list = self(c).surfaces;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [s](const auto& p) { return p.get() == reinterpret_cast<QtSurface*>(s); }),
               list.end());
}

uint8_t* lock(void*, DisplaySurface* s, int* pitchBytes) {
    // Qt pads rows to a multiple of 4 bytes, so 161 pixels of 16 bits take 324 bytes, not 322;
    // callers must step by the pitch.
    QImage& image = imageOf(s);
    *pitchBytes = static_cast<int>(image.bytesPerLine());
    return image.bits();
}

void unlock(void*, DisplaySurface*) {}

void fill(void*, DisplaySurface* s, uint32_t pixel) { imageOf(s).fill(pixel); }

QRect qRect(const DisplayRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

void ensurePicture(DisplayWidget& w) {
    if (w.picture.size() == w.size()) return;
    w.picture = QImage(w.size(), QImage::Format_RGB32);
    w.picture.fill(Qt::black);
}

void stretch(QImage& target, const QRect& dest, const QImage& source) {
    QPainter p(&target);
    // Off, so Qt picks the nearest source pixel and the picture keeps hard edges; learnStretch
    // needs this too, as a blended colour names no single column and row.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(dest, source);
}

BlitResult blit(void* c, DisplaySurface* s, const DisplayRect& dest) {
    DisplayWidget& w = self(c);
    if (w.size().isEmpty()) return BlitResult::Shown;  // nowhere to show it yet
    ensurePicture(w);
    stretch(w.picture, qRect(dest), imageOf(s));
    w.update(qRect(dest));
    return BlitResult::Shown;
}

// Source pixels of 32 bits through a map into the shown part of dest; a
// row taken from the same source row as the one above is copied from it.
void drawThroughMap(QImage& target, const StretchMap& map, const uint32_t* src, int srcWidth) {
    const QRect& r = map.shown;
    int lastRow = -1;
    for (int y = 0; y < r.height(); ++y) {
        auto* out = reinterpret_cast<uint32_t*>(target.scanLine(r.top() + y)) + r.left();
        const int row = map.rows[y];
        if (row == lastRow) {
            std::memcpy(out, target.scanLine(r.top() + y - 1) + r.left() * 4, r.width() * 4);
            continue;
        }
        lastRow = row;
        const uint32_t* in = src + static_cast<ptrdiff_t>(row) * srcWidth;
        const int* cols = map.cols.data();
        const int w = r.width();
        if (map.colRepeat == 1) {
            std::memcpy(out, in + cols[0], static_cast<size_t>(w) * 4);
        } else if (map.colRepeat == 2) {
            // Each source pixel twice, the window at twice the picture's size.
            const uint32_t* from = in + cols[0];
            int x = 0;
            for (; x + 2 <= w; x += 2) {
                const uint32_t v = from[x / 2];
                out[x] = v;
                out[x + 1] = v;
            }
            // An odd width leaves one pixel over: for w = 5 the loop fills 0 to 3 and out[4] takes
            // from[2].
            if (x < w) out[x] = from[x / 2];
        } else {
            for (int x = 0; x < w; ++x) out[x] = in[cols[x]];
        }
    }
}

// 1 or 2 when the columns are cols[0] + x / that for the whole width (a
// window at the picture's size or twice it), else 0.
int uniformRepeat(const std::vector<int>& cols) {
    for (int k : {1, 2}) {
        bool uniform = true;
        // Doubling counts only when it starts on a pair: 0,0,1,1 gives 2, but 0,1,1,2, cut at the
        // left by one column, gives 0 and is drawn through cols.
        for (size_t x = 0; x < cols.size() && uniform; ++x) uniform = cols[x] == cols[0] + static_cast<int>(x) / k;
        if (uniform) return k;
    }
    return 0;
}

// Every source pixel names its own column and row; Qt stretches that
// source, and the picture it makes gives the maps, which are kept only
// when drawing the same source through them makes the same picture. Then
// they are divided by `scale`: the columns and rows of the picture the
// source repeats.
StretchMap learnStretch(QSize picture, QSize source, QRect dest, int scale) {
    StretchMap map;
    map.picture = picture;
    map.source = source;
    map.scale = scale;
    map.dest = dest;
    // Only columns and rows inside the picture are mapped, so cols[0] belongs to the first shown
    // column, not to dest's left edge.
    map.shown = dest & QRect(QPoint(0, 0), picture);
    // A coordinate has 12 bits in the probe's pixels, so columns or rows from 4096 up could not be
    // told apart.
    if (source.width() >= 4096 || source.height() >= 4096 || map.shown.isEmpty()) return map;
    QImage probe(source, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(probe.scanLine(y));
        // Column in the low 12 bits, row in the next 12: x = 5, y = 3 makes 0xFF003005.
        for (int x = 0; x < source.width(); ++x) row[x] = 0xFF000000u | static_cast<uint32_t>(y) << 12 | x;
    }
    // A colour no source pixel has: rows and columns stop below 4095.
    constexpr uint32_t kUntouched = 0xFFFFFFFFu;
    QImage byQt(picture, QImage::Format_RGB32);
    byQt.fill(kUntouched);
    stretch(byQt, dest, probe);
    const QRect& r = map.shown;
    // One row is enough to learn the columns and one column to learn the rows, provided that Qt's
    // choice of column does not depend on the row; the comparison below tests that.
    for (int x = 0; x < r.width(); ++x)
        map.cols.push_back(reinterpret_cast<const uint32_t*>(byQt.scanLine(r.top()))[r.left() + x] & 0xFFF);
    for (int y = 0; y < r.height(); ++y)
        map.rows.push_back(reinterpret_cast<const uint32_t*>(byQt.scanLine(r.top() + y))[r.left()] >> 12 & 0xFFF);
    QImage byMap(picture, QImage::Format_RGB32);
    byMap.fill(kUntouched);
    drawThroughMap(byMap, map, reinterpret_cast<const uint32_t*>(probe.constBits()), source.width());
    map.usable = byMap == byQt;
    // The comparison needed coordinates of the repeated source, while blitPicture draws from the
    // plain picture. At scale 2 columns 0,1,2,3 become 0,0,1,1, so colRepeat can be found only
    // after this.
    for (int& x : map.cols) x /= scale;
    for (int& y : map.rows) y /= scale;
    map.colRepeat = uniformRepeat(map.cols);
    return map;
}

constexpr size_t kStretchMapsKept = 4;

// The picture's size is part of the key, so a resized widget learns new maps. Use the reference
// before the next call, which may drop the entry.
StretchMap& stretchMapFor(DisplayWidget& w, int width, int height, int scale, QRect dest) {
    // The size of the surface that would repeat the picture: 160 x 144 at scale 2 is learned as
    // 320 x 288.
    const QSize source(width * scale, height * scale);
    for (StretchMap& m : w.stretchMaps)
        if (m.picture == w.picture.size() && m.source == source && m.scale == scale && m.dest == dest) return m;
    if (w.stretchMaps.size() >= kStretchMapsKept) w.stretchMaps.erase(w.stretchMaps.begin());
    w.stretchMaps.push_back(learnStretch(w.picture.size(), source, dest, scale));
    return w.stretchMaps.back();
}

bool blitPicture(void* c, const void* pixels, int width, int height, int scale, const DisplayRect& dest) {
    DisplayWidget& w = self(c);
    if (w.format != QImage::Format_RGB32 || scale < 1) return false;
    if (w.size().isEmpty()) return true;  // nowhere to show it yet
    ensurePicture(w);
    StretchMap& map = stretchMapFor(w, width, height, scale, qRect(dest));
    if (!map.usable) return map.shown.isEmpty();  // an empty stretch shows nothing either way
    const auto* src = static_cast<const uint32_t*>(pixels);
    const size_t count = static_cast<size_t>(width) * height;
    // The key matches only if nothing has written to the picture since this map last did, so a
    // blit or a resize in between forces a redraw even for equal pixels.
    if (map.drawnInto == w.picture.cacheKey() && map.drawn.size() == count &&
        std::equal(src, src + count, map.drawn.begin()))
        return true;  // on screen already
    drawThroughMap(w.picture, map, src, width);
    map.drawn.assign(src, src + count);
    // Read after drawing, because writing to a QImage changes its key.
    map.drawnInto = w.picture.cacheKey();
    w.update(qRect(dest));
    return true;
}

void restore(void*, DisplaySurface*) {}

DisplayRect clientRect(void* c) {
    const DisplayWidget& w = self(c);
    if (w.pictureRect.width() > 0 && w.pictureRect.height() > 0) return w.pictureRect;
    return {0, 0, w.width(), w.height()};
}

bool addFontFile(void* c, const std::string& path) {
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
    if (id < 0) return false;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return false;
    self(c).fontFamily = families.first();
    return true;
}

void selectFont(void* c, int pixelHeight) { self(c).fontHeight = pixelHeight; }

void drawText(void* c, DisplaySurface* s, int x, int y, const std::string& text, uint32_t rgb) {
    const DisplayWidget& w = self(c);
    QFont font;
    if (!w.fontFamily.isEmpty()) {
        font = QFont(w.fontFamily);
    } else {
        // Without the pixel font: a bold monospaced face of the same height.
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setBold(true);
    }
    font.setPixelSize(w.fontHeight);
    font.setStyleStrategy(QFont::NoAntialias);
    QPainter p(&imageOf(s));
    p.setFont(font);
    // fromRgb ignores the alpha bits, so a plain 0xRRGGBB value draws opaque.
    p.setPen(QColor::fromRgb(rgb));
    // The rectangle with AlignTop makes y the top of the text; drawing at a point would make it
    // the baseline.
    p.drawText(QRect(x, y, imageOf(s).width(), imageOf(s).height()), Qt::AlignLeft | Qt::AlignTop,
               QString::fromStdString(text));
}

}  // namespace

DisplayWidget::DisplayWidget(QWidget* parent) : QWidget(parent) {
    // Qt then does not clear the widget first, so paintEvent has to cover all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Display DisplayWidget::display() {
    Display d;
    // A bare pointer: the widget must outlive the Display.
    d.context = this;
    d.queryFormat = queryFormat;
    d.createSurface = createSurface;
    d.releaseSurface = releaseSurface;
    d.lock = lock;
    d.unlock = unlock;
    d.fill = fill;
    d.blit = blit;
    d.restore = restore;
    d.blitPicture = blitPicture;
    d.clientRect = clientRect;
    d.addFontFile = addFontFile;
    d.selectFont = selectFont;
    d.drawText = drawText;
    return d;
}

void DisplayWidget::setPauseSign(bool shown) {
    if (shown == pauseSign_) return;
    pauseSign_ = shown;
    update();
}

void DisplayWidget::setHint(const QString& text) {
    if (text == hint_) return;
    hint_ = text;
    update();
}

void DisplayWidget::setOverlayText(const QString& text) {
    if (text == overlayText_) return;
    overlayText_ = text;
    update();
}

void DisplayWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (picture.isNull()) p.fillRect(rect(), Qt::black);
    else p.drawImage(0, 0, picture);
    if (!hint_.isEmpty()) {
        p.setPen(QColor(170, 170, 170));
        p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, hint_);
    }
    if (!overlayText_.isEmpty()) {
        const QRect band(0, height() - fontMetrics().height() * 2, width(), fontMetrics().height() * 2);
        p.fillRect(band, QColor(0, 0, 0, 170));
        p.setPen(Qt::white);
        p.drawText(band, Qt::AlignCenter, overlayText_);
    }
    if (!pauseSign_) return;
    // Two bars on a dark disc in the picture's top right corner.
    const QRect area = pictureRect.width() > 0
                           ? QRect(pictureRect.left, pictureRect.top, pictureRect.width(), pictureRect.height())
                           : rect();
    // A sixth of the shorter side, at least 16: an area of 320 x 288 gives a disc of 48, set in by
    // 12.
    const int d = std::max(16, std::min(area.width(), area.height()) / 6);
    const QRect disc(area.right() - d - d / 4, area.top() + d / 4, d, d);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawEllipse(disc);
    p.setBrush(QColor(255, 255, 255, 230));
    // For d = 48 the bars are 8 wide and 24 high, at 12 and 28 from the disc's left, which leaves
    // a gap of 8 in its centre.
    const int barW = d / 6, barH = d / 2, top = disc.top() + d / 4;
    p.drawRect(disc.left() + d / 2 - barW - barW / 2, top, barW, barH);
    p.drawRect(disc.left() + d / 2 + barW / 2, top, barW, barH);
}

void DisplayWidget::resizeEvent(QResizeEvent*) {
    // The old picture is dropped, not scaled, so the picture stays black until the next blit.
    picture = QImage(size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
}

}  // namespace velnor

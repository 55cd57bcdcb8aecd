#include "platform/qt/display.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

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
    QImage& image = imageOf(s);
    *pitchBytes = static_cast<int>(image.bytesPerLine());
    return image.bits();
}

void unlock(void*, DisplaySurface*) {}

void fill(void*, DisplaySurface* s, uint32_t pixel) { imageOf(s).fill(pixel); }

BlitResult blit(void* c, DisplaySurface* s, const DisplayRect& dest) {
    DisplayWidget& w = self(c);
    if (w.size().isEmpty()) return BlitResult::Shown;  // nowhere to show it yet
    if (w.picture.size() != w.size()) {
        w.picture = QImage(w.size(), QImage::Format_RGB32);
        w.picture.fill(Qt::black);
    }
    QPainter p(&w.picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(dest.left, dest.top, dest.width(), dest.height()), imageOf(s));
    p.end();
    w.update(QRect(dest.left, dest.top, dest.width(), dest.height()));
    return BlitResult::Shown;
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
    p.setPen(QColor::fromRgb(rgb));
    p.drawText(QRect(x, y, imageOf(s).width(), imageOf(s).height()), Qt::AlignLeft | Qt::AlignTop,
               QString::fromStdString(text));
}

}  // namespace

DisplayWidget::DisplayWidget(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

Display DisplayWidget::display() {
    Display d;
    d.context = this;
    d.queryFormat = queryFormat;
    d.createSurface = createSurface;
    d.releaseSurface = releaseSurface;
    d.lock = lock;
    d.unlock = unlock;
    d.fill = fill;
    d.blit = blit;
    d.restore = restore;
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

void DisplayWidget::setOverlayText(const QString& text) {
    if (text == overlayText_) return;
    overlayText_ = text;
    update();
}

void DisplayWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (picture.isNull()) p.fillRect(rect(), Qt::black);
    else p.drawImage(0, 0, picture);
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
    const int d = std::max(16, std::min(area.width(), area.height()) / 6);
    const QRect disc(area.right() - d - d / 4, area.top() + d / 4, d, d);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 160));
    p.drawEllipse(disc);
    p.setBrush(QColor(255, 255, 255, 230));
    const int barW = d / 6, barH = d / 2, top = disc.top() + d / 4;
    p.drawRect(disc.left() + d / 2 - barW - barW / 2, top, barW, barH);
    p.drawRect(disc.left() + d / 2 + barW / 2, top, barW, barH);
}

void DisplayWidget::resizeEvent(QResizeEvent*) {
    picture = QImage(size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
}

}  // namespace velnor

// The display layer on Qt: surfaces are QImages (RGB16 or RGB32, chosen
// from the screen's depth), a blit draws one stretched with nearest
// neighbour into the widget's picture, and the widget paints that picture.
// The main window places the widget and hands display() to startVideo.
#pragma once

#include <QImage>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/display.h"

namespace velnor {

struct QtSurface {
    QImage image;
};

// Where Qt's nearest-neighbour stretch of a source of `source` pixels (a
// picture with every pixel repeated scale x scale times) into `dest` of a
// `picture`-sized image takes each shown pixel from: column cols[x] and
// row rows[y] of the picture, for the part of dest inside the image
// (`shown`). Learnt from Qt itself, so a picture drawn through it is the
// one Qt would draw.
struct StretchMap {
    QSize picture, source;
    int scale = 1;
    QRect dest, shown;
    std::vector<int> cols, rows;
    int colRepeat = 0;  // 1 or 2: cols[x] is cols[0] + x / colRepeat (a plain copy or pairs)
    bool usable = false;  // Qt's stretch was not one column and one row map
    // The picture last drawn through the map, and the window picture's
    // QImage::cacheKey right after: the same picture again onto an image
    // nobody has touched since need not be drawn or shown again.
    std::vector<uint32_t> drawn;
    qint64 drawnInto = 0;
};

class DisplayWidget : public QWidget {
    Q_OBJECT

public:
    explicit DisplayWidget(QWidget* parent = nullptr);
    // The layer record for startVideo; valid while the widget lives.
    Display display();

    // Layer state, used by the layer's functions.
    QImage::Format format = QImage::Format_RGB32;
    std::vector<std::unique_ptr<QtSurface>> surfaces;
    QImage picture;  // what the window shows, widget-sized
    // The last few stretches used (two pictures, each also shaken by the
    // rumble).
    std::vector<StretchMap> stretchMaps;
    QString fontFamily;
    int fontHeight = 8;
    // Where the emulated screen (with its border or both machines) goes;
    // outside it the picture stays black. Empty: the whole widget.
    DisplayRect pictureRect;
    // A paused sign drawn over the picture, not into it.
    void setPauseSign(bool shown);
    bool pauseSign() const { return pauseSign_; }
    // A line of text the shell draws in the middle of the widget (empty:
    // none), over whatever the picture holds.
    void setHint(const QString& text);
    const QString& hint() const { return hint_; }
    // A line of text over the bottom of the picture, not into it; empty
    // for none.
    void setOverlayText(const QString& text);
    QString overlayText() const { return overlayText_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool pauseSign_ = false;
    QString hint_;
    QString overlayText_;
};

}  // namespace velnor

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
    QString fontFamily;
    int fontHeight = 8;
    // Where the emulated screen (with its border or both machines) goes;
    // outside it the picture stays black. Empty: the whole widget.
    DisplayRect pictureRect;
    // A paused sign drawn over the picture, not into it.
    void setPauseSign(bool shown);
    bool pauseSign() const { return pauseSign_; }
    // A line of text over the bottom of the picture, not into it; empty
    // for none.
    void setOverlayText(const QString& text);
    QString overlayText() const { return overlayText_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool pauseSign_ = false;
    QString overlayText_;
};

}  // namespace velnor

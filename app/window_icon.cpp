/*
 * Paints the icon with vector calls at five pixel sizes and collects the pixmaps in one QIcon,
 * from which Qt picks a fitting one for each use. Shapes are painted back to front, so later ones
 * cover earlier ones.
 */
#include "app/window_icon.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace velnor {

namespace {

// The drawing in the icon's 64x64 units.
QPixmap drawIcon(int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so the area around the drawing must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, true);
    // At size 16 one drawing unit is a quarter pixel, at 128 two.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(QPen(QColor(0x5b, 0x57, 0x50), 2));
    p.setBrush(QColor(0xc9, 0xc4, 0xbd));
    p.drawRoundedRect(QRectF(12, 2, 40, 60), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x6b, 0x6d, 0x7a));
    p.drawRoundedRect(QRectF(16, 7, 32, 26), 2, 2);
    p.fillRect(QRectF(20, 10, 24, 20), QColor(0x9b, 0xbc, 0x0f));
    p.fillRect(QRectF(20, 26, 24, 4), QColor(0x8b, 0xac, 0x0f));
    p.setBrush(QColor(0x30, 0x62, 0x30));
    p.drawEllipse(QPointF(36, 17), 3, 3);
    p.fillRect(QRectF(23, 13, 8, 2), QColor(0x30, 0x62, 0x30));
    p.fillRect(QRectF(18, 43, 12, 4), QColor(0x2f, 0x2f, 0x33));
    p.fillRect(QRectF(22, 39, 4, 12), QColor(0x2f, 0x2f, 0x33));
    p.setBrush(QColor(0x8c, 0x1d, 0x4f));
    p.drawEllipse(QPointF(44, 42), 3, 3);
    p.drawEllipse(QPointF(38, 46), 3, 3);
    return pixmap;
}

}  // namespace

QIcon velnorIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128}) icon.addPixmap(drawIcon(size));
    return icon;
}

}  // namespace velnor

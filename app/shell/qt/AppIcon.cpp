// SPDX-License-Identifier: MIT
// The program's icon.
#include "AppIcon.h"

#include <QPainter>
#include <QPainterPath>

// Every coordinate is a fraction of size, so the drawing holds its shape at any size; the pixmap
// starts transparent so the rounded corners show what lies behind.
QPixmap quindleIcon(int size) {
    QPixmap icon(size, size);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.12, s * 0.12);
    // The reference line, then the two walls of the bathtub meeting the floor.
    p.setPen(QPen(QColor(128, 128, 128), s * 0.03));
    p.drawLine(QPointF(s * 0.1, s * 0.72), QPointF(s * 0.9, s * 0.72));
    QPainterPath tub;
    tub.moveTo(s * 0.12, s * 0.14);
    tub.cubicTo(s * 0.22, s * 0.75, s * 0.3, s * 0.86, s * 0.5, s * 0.86);
    tub.cubicTo(s * 0.7, s * 0.86, s * 0.78, s * 0.75, s * 0.88, s * 0.14);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 0, 0), s * 0.06, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(tub);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 255, 0));
    // Four green dots sit at fixed fractions of the curve's length, two on each wall, placed
    // symmetrically about the middle.
    for (double t : {0.2, 0.32, 0.68, 0.8}) {
        const QPointF at = tub.pointAtPercent(t);
        p.drawEllipse(at, s * 0.05, s * 0.05);
    }
    return icon;
}

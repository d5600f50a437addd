// The canvas's drawing in its first, pixel-by-pixel form. The tests hold the
// canvas against it: both must leave the same image, to the pixel. The scale,
// pen and mode are read from a Canvas; only the image is drawn into.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <string>

#include "canvas.h"

namespace forms::reference {

QRect Cls(QImage& image, Color back, const QImage& picture);
QRect PSet(QImage& image, const detail::Canvas& s, double x, double y, Color c);
QRect Line(QImage& image, const detail::Canvas& s, double x1, double y1, double x2, double y2, Color c,
           detail::BoxKind kind);
QRect Circle(QImage& image, const detail::Canvas& s, double x, double y, double radius, Color c);
// Text at the canvas's current point (which is left alone).
QRect Print(QImage& image, const detail::Canvas& s, const std::string& text, const QFont& font, Color fore);

void PaintShape(QImage& target, QRect pixels, const detail::ShapeLook& look);
void PaintLine(QImage& target, QPoint from, QPoint to, Color color, int width, int drawMode);

}  // namespace forms::reference

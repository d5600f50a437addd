// The drawing as it was first written: every pixel through one raster-op
// function, wide figures through a coverage mask. Kept as the reference the
// faster paths of the canvas are held against; it must not change.
#include "canvas_reference.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace forms::reference {

using detail::BoxKind;
using detail::Canvas;
using detail::kTwipsPerPixel;
using detail::ShapeLook;
using detail::ToQColor;

namespace {

// Far outside any surface, yet safe to convert to int.
constexpr double kFar = 1e6;

QRgb ToRgb(Color c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// One of the sixteen raster operations on the colour bits; alpha forced opaque.
std::uint32_t Rop(int mode, std::uint32_t p, std::uint32_t d) {
    std::uint32_t r;
    switch (mode) {
        case 1: r = 0; break;
        case 2: r = ~(p | d); break;
        case 3: r = ~p & d; break;
        case 4: r = ~p; break;
        case 5: r = p & ~d; break;
        case 6: r = ~d; break;
        case 7: r = p ^ d; break;
        case 8: r = ~(p & d); break;
        case 9: r = p & d; break;
        case 10: r = ~(p ^ d); break;
        case 11: r = d; break;
        case 12: r = ~p | d; break;
        case 14: r = p | ~d; break;
        case 15: r = p | d; break;
        case 16: r = ~0u; break;
        default: r = p; break;
    }
    return r | 0xFF000000u;
}

double Clamp(double v) { return std::clamp(v, -kFar, kFar); }

// The pixel that contains a position (pixels are the unit squares right-below
// their integer corner); the epsilon keeps 10 from becoming 9.9999 → 9.
int PixelOf(double v) { return int(std::floor(Clamp(v) + 1e-9)); }

// The pixel edge nearest to a position: boxes end there, so neighbours tile.
int EdgeOf(double v) { return int(std::floor(Clamp(v) + 0.5)); }

// The pixels from corner a to corner b, both included, whichever way round
// they are given (QRect::normalized would leave out the far row and column).
QRect Spanning(QPoint a, QPoint b) {
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

bool Finite(std::initializer_list<double> vs) {
    return std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); });
}

// Applies the pen colour under the mode to every pixel of r (already clipped).
void RopRect(QImage& target, QRect r, QRgb pen, int mode) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) line[x] = Rop(mode, pen, line[x]);
    }
}

// Painter output (pictures, text) must not leave alpha below 0xFF behind.
void MakeOpaque(QImage& target, QRect r) { RopRect(target, r & target.rect(), 0, 11); }

QRect FillRectOp(QImage& target, QRect r, Color c, int mode) {
    r &= target.rect();
    if (r.isEmpty() || mode == 11) return QRect();
    RopRect(target, r, ToRgb(c), mode);
    return r;
}

// Paints a figure in white into a coverage mask over bounds ∩ target, then
// applies the pen colour under the mode to the covered pixels, each once:
// a raster op straight onto the image would hit joints and corners twice.
template <class Paint>
QRect Masked(QImage& target, QRect bounds, Color c, int mode, Paint&& paint) {
    const QRect r = bounds & target.rect();
    if (r.isEmpty() || mode == 11) return QRect();
    QImage mask(r.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(-r.left(), -r.top());
        paint(p);
    }
    const QRgb pen = ToRgb(c);
    for (int y = 0; y < r.height(); ++y) {
        const auto* m = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        auto* line = reinterpret_cast<QRgb*>(target.scanLine(y + r.top())) + r.left();
        for (int x = 0; x < r.width(); ++x)
            if (m[x] != 0) line[x] = Rop(mode, pen, line[x]);
    }
    return r;
}

// Pen styles: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot,
// 5 invisible, 6 inside (solid). Only one-pixel pens can be patterned.
Qt::PenStyle StyleOf(int drawStyle, int width) {
    if (drawStyle == 5) return Qt::NoPen;
    if (width > 1) return Qt::SolidLine;
    switch (drawStyle) {
        case 1: return Qt::DashLine;
        case 2: return Qt::DotLine;
        case 3: return Qt::DashDotLine;
        case 4: return Qt::DashDotDotLine;
        default: return Qt::SolidLine;
    }
}

// A one-pixel pen is cosmetic and lights both end pixels; a wider pen is set
// on the pixel centres (the painter is moved by half a pixel) so it spreads
// evenly to both sides.
void SetPen(QPainter& p, int width, Qt::PenStyle style, Qt::PenJoinStyle join) {
    if (width <= 1) {
        QPen pen(Qt::white, 0, style, Qt::SquareCap, join);
        p.setPen(pen);
    } else {
        p.translate(0.5, 0.5);
        p.setPen(QPen(Qt::white, width, style, Qt::RoundCap, join));
    }
    p.setBrush(Qt::NoBrush);
}

// Cuts the segment to a box around the surface, so far-away ends neither
// overflow nor change the slope of what is visible (Liang-Barsky).
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& box) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double ps[4] = {-dx, dx, -dy, dy};
    const double qs[4] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                          box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (ps[i] == 0) {
            if (qs[i] < 0) return false;
            continue;
        }
        const double t = qs[i] / ps[i];
        if (ps[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const QPointF d(dx, dy);
    b = a + d * t1;
    a = a + d * t0;
    return true;
}

// On/off run lengths of the one-pixel patterns, as the painter would dash them.
struct Pattern {
    int runs[6];
    int count;  // 0: solid
};

Pattern PatternOf(int drawStyle) {
    switch (drawStyle) {
        case 1: return {{4, 2}, 2};
        case 2: return {{1, 2}, 2};
        case 3: return {{4, 2, 1, 2}, 4};
        case 4: return {{4, 2, 1, 2, 1, 2}, 6};
        default: return {{}, 0};
    }
}

// A one-pixel line walked pixel by pixel (Bresenham), both ends included:
// no mask needed, since no pixel comes twice.
QRect ThinLine(QImage& target, QPoint a, QPoint b, Color c, int drawStyle, int mode) {
    const QRect r = Spanning(a, b) & target.rect();
    if (r.isEmpty() || mode == 11) return QRect();
    const QRgb pen = ToRgb(c);
    const Pattern pattern = PatternOf(drawStyle);
    int run = 0, left = pattern.count ? pattern.runs[0] : 0;
    const int dx = std::abs(b.x() - a.x()), dy = -std::abs(b.y() - a.y());
    const int sx = a.x() < b.x() ? 1 : -1, sy = a.y() < b.y() ? 1 : -1;
    int err = dx + dy;
    for (QPoint p = a;;) {
        const bool on = pattern.count == 0 || run % 2 == 0;
        if (on && r.contains(p)) {
            auto* px = reinterpret_cast<QRgb*>(target.scanLine(p.y())) + p.x();
            *px = Rop(mode, pen, *px);
        }
        if (pattern.count && --left == 0) {
            run = (run + 1) % pattern.count;
            left = pattern.runs[run];
        }
        if (p == b) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p.rx() += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p.ry() += sy;
        }
    }
    return r;
}

// A line between two positions in (fractional) pixels.
QRect DrawLinePx(QImage& target, QPointF a, QPointF b, Color c, int width, int drawStyle,
                 int mode) {
    width = std::max(width, 1);
    const Qt::PenStyle style = StyleOf(drawStyle, width);
    if (style == Qt::NoPen) return QRect();
    const double margin = width + 2;
    const QRectF box = QRectF(target.rect()).adjusted(-margin, -margin, margin, margin);
    auto far = [](QPointF p) { return std::abs(p.x()) > kFar / 2 || std::abs(p.y()) > kFar / 2; };
    if ((far(a) || far(b)) && !ClipSegment(a, b, box)) return QRect();
    const QPoint pa(PixelOf(a.x()), PixelOf(a.y()));
    const QPoint pb(PixelOf(b.x()), PixelOf(b.y()));
    if (width == 1) return ThinLine(target, pa, pb, c, drawStyle, mode);
    const int grow = width / 2 + 2;
    const QRect bounds = Spanning(pa, pb).adjusted(-grow, -grow, grow, grow);
    return Masked(target, bounds, c, mode, [&](QPainter& p) {
        SetPen(p, width, style, Qt::RoundJoin);
        p.drawLine(pa, pb);
    });
}

// A square dot `width` pixels across on the given pixel.
QRect Dot(QImage& target, QPoint at, Color c, int width, int mode) {
    width = std::max(width, 1);
    const QPoint corner = at - QPoint(width / 2, width / 2);
    return FillRectOp(target, QRect(corner, QSize(width, width)), c, mode);
}

}  // namespace

// ---- the drawing methods, on the canvas's scale and pen ----

QRect Cls(QImage& image, Color back, const QImage& picture) {
    image.fill(ToRgb(back));
    if (!picture.isNull()) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.drawImage(QPoint(0, 0), picture);
    }
    MakeOpaque(image, image.rect());
    return image.rect();
}

QRect PSet(QImage& image, const Canvas& s, double x, double y, Color c) {
    if (!Finite({x, y})) return QRect();
    return Dot(image, QPoint(PixelOf(s.toPixelX(x)), PixelOf(s.toPixelY(y))), c, s.drawWidth, s.drawMode);
}

QRect Line(QImage& image, const Canvas& s, double x1, double y1, double x2, double y2, Color c,
           BoxKind kind) {
    if (!Finite({x1, y1, x2, y2})) return QRect();
    const QPointF a(s.toPixelX(x1), s.toPixelY(y1)), b(s.toPixelX(x2), s.toPixelY(y2));
    switch (kind) {
        case BoxKind::None:
            return DrawLinePx(image, a, b, c, s.drawWidth, s.drawStyle, s.drawMode);
        case BoxKind::Filled: {
            const int l = EdgeOf(a.x()), r = EdgeOf(b.x());
            const int t = EdgeOf(a.y()), bt = EdgeOf(b.y());
            const QRect box(QPoint(std::min(l, r), std::min(t, bt)),
                            QPoint(std::max(l, r) - 1, std::max(t, bt) - 1));
            return FillRectOp(image, box, c, s.drawMode);
        }
        case BoxKind::Box: {
            const int width = std::max(s.drawWidth, 1);
            const Qt::PenStyle style = StyleOf(s.drawStyle, width);
            if (style == Qt::NoPen) return QRect();
            const QRect corners =
                Spanning(QPoint(PixelOf(a.x()), PixelOf(a.y())), QPoint(PixelOf(b.x()), PixelOf(b.y())));
            const int grow = width / 2 + 2;
            return Masked(image, corners.adjusted(-grow, -grow, grow, grow), c, s.drawMode,
                          [&](QPainter& p) {
                              SetPen(p, width, style, Qt::MiterJoin);
                              const QPoint pts[4] = {corners.topLeft(), corners.topRight(),
                                                     corners.bottomRight(),
                                                     corners.bottomLeft()};
                              p.drawPolygon(pts, 4);
                          });
        }
    }
    return QRect();
}

QRect Circle(QImage& image, const Canvas& s, double x, double y, double radius, Color c) {
    if (!Finite({x, y, radius})) return QRect();
    if (radius < 0) return QRect();
    const double cx = PixelOf(s.toPixelX(x)), cy = PixelOf(s.toPixelY(y));
    const double rpx = std::abs(s.toTwipsWidth(radius)) / kTwipsPerPixel;
    const double r = std::floor(std::min(rpx, kFar) + 0.5);
    const int width = std::max(s.drawWidth, 1);
    if (r == 0) return Dot(image, QPoint(int(cx), int(cy)), c, width, s.drawMode);
    const Qt::PenStyle style = StyleOf(s.drawStyle, width);
    if (style == Qt::NoPen) return QRect();

    const double reach = r + width / 2 + 2;
    const QRectF outer(cx - reach, cy - reach, 2 * reach, 2 * reach);
    if (!outer.intersects(QRectF(image.rect()))) return QRect();
    const double inner = r - width / 2.0 - 2;
    if (inner > 0) {
        const QRectF img(image.rect());
        const QPointF ctr(cx, cy);
        const QPointF corners[4] = {img.topLeft(), img.topRight(), img.bottomLeft(),
                                    img.bottomRight()};
        if (std::all_of(std::begin(corners), std::end(corners), [&](QPointF q) {
                return std::hypot(q.x() - ctr.x(), q.y() - ctr.y()) < inner;
            }))
            return QRect();
    }
    return Masked(image, outer.toAlignedRect(), c, s.drawMode, [&](QPainter& p) {
        SetPen(p, width, style, Qt::RoundJoin);
        p.drawEllipse(QPointF(cx, cy), r, r);
    });
}

QRect Print(QImage& image, const Canvas& s, const std::string& text, const QFont& font, Color fore) {
    const QFontMetrics fm(font);
    if (text.empty() || !Finite({s.currentX, s.currentY})) return QRect();
    const QString str = QString::fromUtf8(text.data(), qsizetype(text.size()));
    const QPoint at(PixelOf(s.toPixelX(s.currentX)), PixelOf(s.toPixelY(s.currentY)));
    QFont exact(font);
    exact.setStyleStrategy(QFont::NoAntialias);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setFont(exact);
        p.setPen(ToQColor(fore));
        p.drawText(QPoint(at.x(), at.y() + fm.ascent()), str);
    }
    const int h = fm.height();
    const QRect changed =
        QRect(at.x() - h, at.y() - 1, fm.horizontalAdvance(str) + 2 * h, h + 2) & image.rect();
    MakeOpaque(image, changed);
    return changed;
}

// ---- graphical controls ----

void PaintLine(QImage& target, QPoint from, QPoint to, Color color, int width, int drawMode) {
    DrawLinePx(target, QPointF(from), QPointF(to), color, width, 0, drawMode);
}

namespace {
QPainterPath ShapePath(int shape, QRectF r, double radius) {
    QPainterPath path;
    if (r.width() <= 0 || r.height() <= 0) return path;
    switch (shape) {
        case 2:
        case 3: path.addEllipse(r); break;
        case 4:
        case 5:
            radius = std::min({radius, r.width() / 2, r.height() / 2});
            if (radius > 0) path.addRoundedRect(r, radius, radius);
            else path.addRect(r);
            break;
        default: path.addRect(r); break;
    }
    return path;
}
}  // namespace

// The border lies inside the rectangle; the interior is what it encloses, so
// under XOR no pixel is hit by both.
void PaintShape(QImage& target, QRect pixels, const ShapeLook& look) {
    QRect r = pixels.normalized();
    if (r.isEmpty()) return;
    if (look.shape == 1 || look.shape == 3 || look.shape == 5) {
        const int side = std::min(r.width(), r.height());
        r = QRect(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
    }
    const QRectF outer(r);
    const double b = std::max(look.borderWidth, 0);
    const QRectF innerRect = outer.adjusted(b, b, -b, -b);
    const double radius = std::min(outer.width(), outer.height()) / 4;
    const QPainterPath outerPath = ShapePath(look.shape, outer, radius);
    const QPainterPath innerPath = ShapePath(look.shape, innerRect, std::max(radius - b, 0.0));

    auto fill = [&](const QPainterPath& path, Color c, const QPainterPath* hole) {
        Masked(target, r, c, look.drawMode, [&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.fillPath(path, Qt::white);
            if (hole) {
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.fillPath(*hole, Qt::transparent);
            }
        });
    };
    if (look.opaqueBack && !innerPath.isEmpty()) fill(innerPath, look.backColor, nullptr);
    if (look.filled && !innerPath.isEmpty()) fill(innerPath, look.fillColor, nullptr);
    if (b > 0) fill(outerPath, look.borderColor, &innerPath);
}

}  // namespace forms::reference

// The drawing surface behind a form or a picture box: a persistent image that
// the drawing methods paint into, in the surface's scale, pen and mode.
// Widgets show this image; nothing here knows about widgets.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <string>

#include "forms/services.h"

namespace forms::detail {

constexpr double kTwipsPerPixel = 15.0;

QColor ToQColor(Color c);
Color FromQColor(QColor c);

enum class BoxKind { None, Box, Filled };

struct Target;

// A painter kept open on an image: opening one costs about as much as
// drawing a small figure. Each use starts with a new painter's hints,
// transform, clip and mode; pen, brush and font are set by each figure for
// itself. A copy starts closed; moving one away closes it first, while its
// image is still there.
class KeptPainter {
public:
    KeptPainter() = default;
    KeptPainter(const KeptPainter&) {}
    KeptPainter(KeptPainter&& other) noexcept { other.close(); }
    KeptPainter& operator=(const KeptPainter&);
    KeptPainter& operator=(KeptPainter&& other) noexcept;

    QPainter& open(QImage& image);
    void close();  // before the image is replaced or goes

private:
    QPainter painter_;
    QPainter::RenderHints fresh_;
};

class Canvas {
public:
    Canvas(QSize pixels, Color back);
    ~Canvas() { painter_.close(); }
    Canvas(const Canvas&) = default;
    Canvas(Canvas&&) = default;
    Canvas& operator=(const Canvas&) = default;
    Canvas& operator=(Canvas&&) = default;

    const QImage& image() const { return image_; }
    QSize pixelSize() const { return image_.size(); }
    // New client size: what was drawn stays at the top-left; new area gets the back colour.
    void resize(QSize pixels);

    // The background: what Cls clears to (back colour, then the picture at the top-left).
    Color backColor() const { return back_; }
    void setBackColor(Color c);  // also clears, like Cls
    void setBackPicture(const QImage& picture);  // shown under the drawing; empty = none

    // ---- scale ----
    bool userScale() const { return user_; }
    double scaleLeft() const { return user_ ? left_ : 0.0; }
    double scaleTop() const { return user_ ? top_ : 0.0; }
    double scaleWidth() const;   // client width in current units
    double scaleHeight() const;  // client height in current units (negative: y up)
    void setScaleLeft(double v);
    void setScaleTop(double v);
    void setScaleWidth(double v);
    void setScaleHeight(double v);
    void resetScale();  // back to twips from the top-left

    // Conversions between current units and pixels / twips of this surface.
    double toPixelX(double x) const;
    double toPixelY(double y) const;
    // Positions: from the top-left, in twips. In twips a position is kept
    // exactly as written: 8999.990234375 reads back as itself.
    double toTwipsX(double x) const { return user_ ? toPixelX(x) * kTwipsPerPixel : x; }
    double toTwipsY(double y) const { return user_ ? toPixelY(y) * kTwipsPerPixel : y; }
    double fromTwipsX(double twips) const;
    double fromTwipsY(double twips) const;
    double toTwipsWidth(double w) const;    // extents: magnitudes, in twips
    double toTwipsHeight(double h) const;
    double fromTwipsWidth(double twips) const;
    double fromTwipsHeight(double twips) const;

    // ---- pen ----
    int drawWidth = 1;  // pixels
    int drawStyle = 0;  // 0 solid, 1 dashed
    int drawMode = 13;  // 1..16, the binary raster operations; 13 copy
    double currentX = 0, currentY = 0;  // in current units

    // ---- drawing; each returns the pixel rectangle it may have changed ----
    QRect cls();
    QRect pset(double x, double y, Color c);
    QRect line(double x1, double y1, double x2, double y2, Color c, BoxKind kind);
    QRect circle(double x, double y, double radius, Color c);
    // Text at the current point, then to the start of the next line.
    QRect print(const std::string& text, const QFont& font, Color fore);
    // An empty Print: down one line.
    QRect newLine(const QFont& font);

private:
    Target surface();
    void enterUserScale();
    void down(int lineHeight);  // to the start of the next line

    KeptPainter painter_;  // first: closed before image_ is moved, replaced or gone
    QImage image_;
    QImage picture_;
    QFont printFont_, exactFont_;  // the last font printed with, and it unsmoothed
    Color back_;
    bool user_ = false;
    double left_ = 0, top_ = 0, width_ = 1, height_ = 1;
};

// Graphical controls, painted by their container over its drawing.
// Shape kinds: 0 rectangle, 1 square, 2 oval, 3 circle, 4 rounded rectangle, 5 rounded square.
struct ShapeLook {
    int shape = 0;
    Color backColor = 0xFFFFFF;
    bool opaqueBack = false;   // BackStyle 1
    Color fillColor = 0;
    bool filled = false;       // FillStyle 0 (solid); false: transparent
    Color borderColor = 0;
    int borderWidth = 1;
    int drawMode = 13;
};
void PaintShape(QImage& target, QRect pixels, const ShapeLook& look);
void PaintLine(QImage& target, QPoint from, QPoint to, Color color, int width, int drawMode);

}  // namespace forms::detail

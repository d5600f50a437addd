// Drawing surfaces: the handle's drawing methods, the shared drawing
// properties, and the widget that shows a canvas.
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <qdrawutil.h>

#include "controls/control.h"
#include "surface.h"
#include "toolkit.h"

namespace forms {

using namespace detail;

// Each property is bound to core, while the drawing methods go through surface_. SurfaceCore is
// abstract, so surface_ can only refer to it: the surface must outlive this handle.
DrawingSurface::DrawingSurface(detail::Core& core, detail::SurfaceCore& surface)
    : ScaleLeft(core), ScaleTop(core), ScaleWidth(core), ScaleHeight(core), DrawWidth(core), DrawStyle(core),
      DrawMode(core), CurrentX(core), CurrentY(core), surface_(surface) {}

namespace {
// Any value other than B and BF falls to None, which draws a plain line.
detail::BoxKind kindOf(Box b) {
    switch (b) {
        case Box::B: return detail::BoxKind::Box;
        case Box::BF: return detail::BoxKind::Filled;
        default: return detail::BoxKind::None;
    }
}
}  // namespace

// The drawing methods share one path: the canvas draws into its image and returns the touched
// rectangle in canvas pixels, and showNow repaints just that part.
void DrawingSurface::Cls() { surface_.showNow(surface_.canvas().cls()); }
void DrawingSurface::PSet(Point at, Color color) { surface_.showNow(surface_.canvas().pset(at.X, at.Y, color)); }
void DrawingSurface::Line(Point from, Point to, Color color, Box kind) {
    surface_.showNow(surface_.canvas().line(from.X, from.Y, to.X, to.Y, color, kindOf(kind)));
}
// The end is relative to the start: from (100, 200) with a step of (50, -20) the line ends at
// (150, 180).
void DrawingSurface::Line(Point from, StepPoint to, Color color, Box kind) {
    Line(from, Point{from.X + to.X, from.Y + to.Y}, color, kind);
}
void DrawingSurface::LineTo(Point to, Color color) {
    Canvas& c = surface_.canvas();
    surface_.showNow(c.line(c.currentX, c.currentY, to.X, to.Y, color, detail::BoxKind::None));
}
void DrawingSurface::Circle(Point centre, float radius, Color color) {
    surface_.showNow(surface_.canvas().circle(centre.X, centre.Y, radius, color));
}
void DrawingSurface::Print(const std::string& text) {
    surface_.showNow(surface_.canvas().print(text, surface_.font(), surface_.foreColor()));
}
void DrawingSurface::Print() { surface_.showNow(surface_.canvas().newLine(surface_.font())); }
void DrawingSurface::Scale() { surface_.canvas().resetScale(); }

}  // namespace forms

namespace forms::detail {

// Uses repaint and not update, because repaint paints before it returns; a drawing made inside a
// long handler is seen while the handler still runs.
void SurfaceCore::showNow(QRect canvasPixels) {
    SurfaceWidget& w = surfaceWidget();
    // A hidden widget is skipped without loss: the drawing is already in the canvas, and a later
    // paintEvent shows it.
    if (canvasPixels.isEmpty() || !w.isVisible()) return;
    w.repaint(w.toWidget(canvasPixels));
}

SurfaceWidget::SurfaceWidget(QWidget* parent, QSize canvasPixels, Color back, int border_)
    : QWidget(parent), canvas(canvasPixels, back), border(border_) {
    // Tells Qt not to clear the background first. In return paintEvent has to cover every pixel it
    // is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SurfaceWidget::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    if (border > 0) qDrawShadePanel(&p, rect(), palette(), true, border);
    // With a border of 2, a widget of 104 by 54 has an inner area of 100 by 50 starting at (2, 2).
    const QRect inner = rect().adjusted(border, border, -border, -border);
    const QRect dirty = e->rect() & inner;
    if (dirty.isEmpty()) return;
    const QRect src = dirty.translated(-border, -border);
    const QRect onCanvas = src & QRect(QPoint(), canvas.pixelSize());
    if (onCanvas != src) p.fillRect(dirty, ToQColor(canvas.backColor()));  // area the canvas has not grown to yet
    if (onCanvas.isEmpty()) return;
    bool covered = false;
    // A first pass just asks whether a visible graphical control touches the area. If none does,
    // the canvas image is drawn directly and the copy below is saved.
    for (const ControlCore* g : graphics)
        if (g->visible() && g->pixelRect().intersects(onCanvas)) covered = true;
    if (!covered) {
        p.drawImage(onCanvas.topLeft() + QPoint(border, border), canvas.image(), onCanvas);
        return;
    }
    // Graphical controls go over the drawing, each with its own drawing mode.
    QImage composed = canvas.image().copy(onCanvas);
    // Controls paint into the copy, so the canvas keeps the bare drawing and a control can move or
    // hide without harming it. Later entries land on top of earlier ones.
    for (const ControlCore* g : graphics)
        if (g->visible() && g->pixelRect().intersects(onCanvas)) g->paint(composed, onCanvas.topLeft());
    p.drawImage(onCanvas.topLeft() + QPoint(border, border), composed);
}

void SurfaceWidget::resizeEvent(QResizeEvent*) {
    // A widget narrower than its two borders would give a negative size: width 3 with border 2
    // makes -1, which becomes 0.
    canvas.resize(QSize(std::max(0, width() - 2 * border), std::max(0, height() - 2 * border)));
    // Called after the canvas has its new size, so the receiver can already draw on it.
    if (onResized) onResized();
}

void SurfaceWidget::mousePressEvent(QMouseEvent* e) {
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    if (onMouse) onMouse(e);
}

void SurfaceWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (onMouse) onMouse(e);
}

void SurfaceWidget::mouseDoubleClickEvent(QMouseEvent* e) {
    // Qt sends this event in place of the second press, so the focus is handled here as in
    // mousePressEvent.
    if (focusPolicy() != Qt::NoFocus) setFocus(Qt::MouseFocusReason);
    if (onMouse) onMouse(e);
}

void SurfaceWidget::mouseMoveEvent(QMouseEvent* e) {
    if (onMouse) onMouse(e);
}

}  // namespace forms::detail

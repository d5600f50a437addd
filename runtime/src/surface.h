// Drawing surfaces: a form's client area or a picture box, with the drawing
// properties they share.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "canvas.h"
#include "forms/property.h"

namespace forms::detail {

class ControlCore;
class SurfaceWidget;

// Drawing of a form or picture box, behind DrawingSurface.
class SurfaceCore {
public:
    // The drawing properties, in the surface's own scale.
    static constexpr auto kProperties = DeclareProperties({
        {Prop::ScaleLeft, PropertyType::Position}, {Prop::ScaleTop, PropertyType::Position},
        {Prop::ScaleWidth, PropertyType::Position}, {Prop::ScaleHeight, PropertyType::Position},
        {Prop::DrawWidth, PropertyType::Number}, {Prop::DrawStyle, PropertyType::Number},
        {Prop::DrawMode, PropertyType::Number},
        {Prop::CurrentX, PropertyType::Position}, {Prop::CurrentY, PropertyType::Position},
    });

    virtual ~SurfaceCore() = default;
    virtual Canvas& canvas() = 0;
    virtual SurfaceWidget& surfaceWidget() = 0;
    virtual QFont font() const = 0;
    virtual Color foreColor() const = 0;
    // Drawing shows at once.
    void showNow(QRect canvasPixels);

protected:
    // The drawing properties shared by forms and picture boxes.
    bool getSurfaceNumber(Prop p, double& v);
    bool putSurfaceNumber(Prop p, double v);
};

// A form's client area or a picture box: shows its canvas, with the form's
// graphical controls painted over the drawing.
class SurfaceWidget : public QWidget {
public:
    SurfaceWidget(QWidget* parent, QSize canvasPixels, Color back, int border);
    Canvas canvas;
    int border;  // pixels a side
    std::vector<ControlCore*> graphics;  // in row order
    std::function<void()> onClick;
    std::function<void()> onResized;

    QRect toWidget(QRect canvasPixels) const { return canvasPixels.translated(border, border); }

protected:
    void paintEvent(class QPaintEvent* e) override;
    void resizeEvent(class QResizeEvent* e) override;
    void mousePressEvent(class QMouseEvent* e) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    bool pressed_ = false;
};

}  // namespace forms::detail

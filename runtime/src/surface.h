// Drawing surfaces: a form's client area or a picture box, with the drawing
// properties they share.
#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <vector>

#include "canvas.h"
#include "forms/property.h"
#include "kind.h"
#include "pixels.h"

namespace forms::detail {

// Declared and not included, since this header holds ControlCore by pointer alone; code that calls
// its members needs controls/control.h.
class ControlCore;
class SurfaceWidget;

// Drawing of a form or picture box, behind DrawingSurface.
class SurfaceCore {
public:
    // The drawing properties, in the surface's own scale, for a kind (Self)
    // that draws. The scale's size, unset, is the drawing area's in twips.
    template <class Self>
    static constexpr auto Properties(PropertyDefault scaleWidth, PropertyDefault scaleHeight) {
        using S = const SurfaceCore&;
        // Each entry gives By a getter and a setter that work on the canvas. Position entries add
        // a third function that turns a value in the surface's own scale into twips and then into
        // pixels; at 15 twips a pixel, 150 twips are 10 pixels. The three plain numbers,
        // DrawWidth, DrawStyle and DrawMode, have no such function.
        return DeclareProperties({
            {"ScaleLeft", PropertyType::Position, Default(0),
             By<Self>([](S s) { return s.canvas().scaleLeft(); }, [](SurfaceCore& s, double v) { s.canvas().setScaleLeft(v); },
                      [](S s, double v) { return ToPixels(s.canvas().toTwipsX(v)); }),
             "绘图区左边的横坐标；设置了它或别的 Scale 属性，就改用自定义的坐标。"},
            {"ScaleTop", PropertyType::Position, Default(0),
             By<Self>([](S s) { return s.canvas().scaleTop(); }, [](SurfaceCore& s, double v) { s.canvas().setScaleTop(v); },
                      [](S s, double v) { return ToPixels(s.canvas().toTwipsY(v)); }),
             "绘图区上边的纵坐标；设置了它或别的 Scale 属性，就改用自定义的坐标。"},
            {"ScaleWidth", PropertyType::Position, scaleWidth,
             By<Self>([](S s) { return s.canvas().scaleWidth(); },
                      [](SurfaceCore& s, double v) {
                          // Thrown before the canvas is touched, so the old scale stays in force
                          // after the error. Only exact zero is refused; a negative width passes.
                          if (v == 0) throw NoResult("ScaleWidth 不能是 0");
                          s.canvas().setScaleWidth(v);
                      },
                      [](S s, double v) { return ToPixels(s.canvas().toTwipsWidth(v)); }),
             "绘图区有多宽，用自定义的坐标表示；不能是 0。"},
            {"ScaleHeight", PropertyType::Position, scaleHeight,
             By<Self>([](S s) { return s.canvas().scaleHeight(); },
                      [](SurfaceCore& s, double v) {
                          // Negative heights must get through: with ScaleTop 100 and ScaleHeight
                          // -100, the top edge is 100 and the bottom edge is 0, so values grow
                          // upward.
                          if (v == 0) throw NoResult("ScaleHeight 不能是 0");
                          s.canvas().setScaleHeight(v);
                      },
                      [](S s, double v) { return ToPixels(s.canvas().toTwipsHeight(v)); }),
             "绘图区有多高，用自定义的坐标表示；负数让纵坐标向上增大，不能是 0。"},
            {"DrawWidth", PropertyType::Number, Default(1),
             By<Self>([](S s) { return s.canvas().drawWidth; },
                      [](SurfaceCore& s, double v) {
                          // The range is tested on the double, before the cast: 0.5 is refused and
                          // does not turn into a width of 0, and a huge value never reaches a
                          // conversion to int that could not hold it.
                          if (v < 1 || v > 32767) throw NoResult("DrawWidth 要在 1 到 32767 之间，这里是 " + NumberToText(v));
                          // The cast drops the fraction, so a 2.7 that arrives here is stored as
                          // 2.
                          s.canvas().drawWidth = static_cast<int>(v);
                      }),
             "画点、画线和画圆所用的线宽，以像素为单位，1 到 32767。"},
            {"DrawStyle", PropertyType::Number, Default(0),
             By<Self>([](S s) { return s.canvas().drawStyle; },
                      [](SurfaceCore& s, double v) {
                          // Tested before the cast as well: -0.5 is refused, though cutting its
                          // fraction would have made it a valid 0.
                          if (v < 0 || v > 6) throw NoResult("DrawStyle 要在 0 到 6 之间，这里是 " + NumberToText(v));
                          s.canvas().drawStyle = static_cast<int>(v);
                      }),
             "线型：0 实线，1 虚线，2 点线，3 点划线，4 双点划线，5 不画线，6 实线；只有 1 像素宽的线才能是虚线或点线。"},
            {"DrawMode", PropertyType::Number, Default(13),
             By<Self>([](S s) { return s.canvas().drawMode; },
                      [](SurfaceCore& s, double v) {
                          // Modes count from 1, so 0 is an error here, unlike in DrawStyle.
                          if (v < 1 || v > 16) throw NoResult("DrawMode 要在 1 到 16 之间，这里是 " + NumberToText(v));
                          s.canvas().drawMode = static_cast<int>(v);
                      }),
             "画的颜色怎样和原有的颜色合成，1 到 16：13 直接用画笔的颜色，7 异或，同样再画一次就还原。"},
            {"CurrentX", PropertyType::Position, Default(0),
             By<Self>([](S s) { return s.canvas().currentX; }, [](SurfaceCore& s, double v) { s.canvas().currentX = v; },
                      [](S s, double v) { return ToPixels(s.canvas().toTwipsX(v)); }),
             "当前点的横坐标：Print 从这里写，省略起点的 Line 从这里画。"},
            {"CurrentY", PropertyType::Position, Default(0),
             By<Self>([](S s) { return s.canvas().currentY; }, [](SurfaceCore& s, double v) { s.canvas().currentY = v; },
                      [](S s, double v) { return ToPixels(s.canvas().toTwipsY(v)); }),
             "当前点的纵坐标：Print 从这里写，省略起点的 Line 从这里画。"},
        });
    }

    virtual ~SurfaceCore() = default;
    // The class has no data of its own. The form or picture box behind it supplies the canvas, the
    // widget, the font and the colour through these four functions.
    virtual Canvas& canvas() = 0;
    // Reuses the one virtual function for const callers, so an override of canvas() must not
    // change the object's state. An override also hides this overload in the derived class; const
    // access therefore goes through a SurfaceCore reference, as the getters above do.
    const Canvas& canvas() const { return const_cast<SurfaceCore*>(this)->canvas(); }
    // Returned by reference, so the widget must exist before anything is drawn, even if it is not
    // visible yet.
    virtual SurfaceWidget& surfaceWidget() = 0;
    virtual QFont font() const = 0;
    virtual Color foreColor() const = 0;
    // Drawing shows at once.
    void showNow(QRect canvasPixels);
};

// A form's client area or a picture box: shows its canvas, with the form's
// graphical controls painted over the drawing.
class SurfaceWidget : public QWidget {
public:
    // canvasPixels is the area inside the border: a canvas of 100 by 50 with border 2 fits a
    // widget of 104 by 54. The constructor does not size the widget; the resize event later fits
    // the canvas to it.
    SurfaceWidget(QWidget* parent, QSize canvasPixels, Color back, int border);
    // Held by value, so the drawing lives exactly as long as the widget.
    Canvas canvas;
    // 0 means no border. toWidget adds it and paintEvent takes it off again, so both must use the
    // same value.
    int border;  // pixels a side
    // The widget does not delete these. paintEvent follows each pointer, so a control has to leave
    // the list before it is destroyed.
    std::vector<ControlCore*> graphics;  // in row order
    // Every press, release, double click and move of the mouse on it.
    std::function<void(class QMouseEvent*)> onMouse;
    // May be left empty, as may onMouse; both are tested before the call.
    std::function<void()> onResized;

    // Moves without clipping: with border 2, the canvas rectangle at (0, 0) of 10 by 10 becomes
    // the one at (2, 2) of the same size.
    QRect toWidget(QRect canvasPixels) const { return canvasPixels.translated(border, border); }

protected:
    void paintEvent(class QPaintEvent* e) override;
    void resizeEvent(class QResizeEvent* e) override;
    void mousePressEvent(class QMouseEvent* e) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;
    void mouseDoubleClickEvent(class QMouseEvent* e) override;
    void mouseMoveEvent(class QMouseEvent* e) override;
};

}  // namespace forms::detail

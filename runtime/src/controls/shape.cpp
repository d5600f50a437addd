// A shape: a rectangle, square, oval, circle or rounded one painted by the form.
#include <algorithm>

#include "controls/shape.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

// Keeps the appearance of a shape in one ShapeLook and paints it into an image it is handed, with
// no widget of its own. The constructor translates the row's numbers into that look. Property
// setters edit it through change(), which asks the form's client area to repaint the shape's
// rectangle, and paint() then draws from the stored look. The position comes from the shared
// placing code and is not part of the look.
ShapeCore::ShapeCore(FormImpl& form, const row::ShapeControl& r) : PlacedCore(form, r.Name, r.Index) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    look_.shape = r.Shape;
    look_.backColor = r.BackColor;
    look_.opaqueBack = r.BackStyle == 1;
    look_.borderColor = r.BorderColor;
    look_.borderWidth = r.BorderWidth;
    look_.fillColor = r.FillColor;
    // The two styles run opposite ways: BackStyle 1 paints the background, while FillStyle 0
    // paints the fill.
    look_.filled = r.FillStyle == 0;
    look_.drawMode = r.DrawMode;
}

// The origin is the client position of the image's top-left corner. A shape at 100 painted into an
// image that starts at 80 lands at 20.
void ShapeCore::paint(QImage& target, QPoint origin) const { PaintShape(target, pixelRect().translated(-origin), look_); }

// The caller's function edits the look in place, so a setter must check its number before it gets
// here.
template <class F>
void ShapeCore::change(F f) {
    f(look_);
    // Qt's update only schedules a repaint, so several properties set in a row can share one. A
    // hidden shape just stores the new look.
    if (shown) form_.client()->update(pixelRect());
}

// Copies the finished look as a whole instead of turning it back into row numbers. The row made
// here carries only the name and index; what the constructor sets from its other fields is
// replaced by the two steps that follow. The false passed to place leaves the copy hidden.
std::unique_ptr<ControlCore> ShapeCore::clone(std::int16_t index) const {
    row::ShapeControl r{.Name = name_, .Index = index};
    auto c = std::make_unique<ShapeCore>(form_, r);
    c->place(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width), static_cast<float>(height), false);
    c->look_ = look_;
    return c;
}

const KindDecl& ShapeCore::Declaration() {
    using S = ShapeCore;
    using R = row::ShapeControl;
    using Look = ShapeLook;
    // The style setters keep a yes or no, not the number given: a BackStyle other than 1 reads
    // back as 0, and a FillStyle other than 0 reads back as 1. BorderWidth is raised to 1 instead
    // of being refused, so setting 0 gives 1.
    static constexpr auto properties = DeclareProperties({
        {"Shape", PropertyType::Number, FromRow<&R::Shape>,
         By<S>([](const S& s) { return s.look_.shape; },
               [](S& s, double v) {
                   // The fraction goes before the check, so 5.9 is accepted as 5, while the
                   // message for a refused value shows the number as given.
                   const int n = static_cast<int>(v);
                   if (n < 0 || n > 5) throw NoResult(s.describe() + ".Shape 要在 0 到 5 之间，这里是 " + NumberToText(v));
                   s.change([&](Look& l) { l.shape = n; });
               }),
         "形状：0 矩形，1 正方形，2 椭圆，3 圆，4 圆角矩形，5 圆角正方形。"},
        {"BackColor", PropertyType::Colour, FromRow<&R::BackColor>,
         By<S>([](const S& s) { return s.look_.backColor; },
               [](S& s, double v) { s.change([&](Look& l) { l.backColor = colorArg(v); }); }),
         "BackStyle 为 1 时形状里面的背景颜色。"},
        {"BackStyle", PropertyType::Number, FromRow<&R::BackStyle>,
         By<S>([](const S& s) { return s.look_.opaqueBack ? 1 : 0; },
               [](S& s, double v) { s.change([&](Look& l) { l.opaqueBack = static_cast<int>(v) == 1; }); }),
         "背景：0 透明，能看见下面画的东西，1 用 BackColor 填满。"},
        {"BorderColor", PropertyType::Colour, FromRow<&R::BorderColor>,
         By<S>([](const S& s) { return s.look_.borderColor; },
               [](S& s, double v) { s.change([&](Look& l) { l.borderColor = colorArg(v); }); }),
         "边框的颜色。"},
        {"BorderWidth", PropertyType::Number, FromRow<&R::BorderWidth>,
         By<S>([](const S& s) { return s.look_.borderWidth; },
               [](S& s, double v) { s.change([&](Look& l) { l.borderWidth = std::max(1, static_cast<int>(v)); }); }),
         "边框的宽度，以像素为单位，至少为 1。"},
        {"FillColor", PropertyType::Colour, FromRow<&R::FillColor>,
         By<S>([](const S& s) { return s.look_.fillColor; },
               [](S& s, double v) { s.change([&](Look& l) { l.fillColor = colorArg(v); }); }),
         "FillStyle 为 0 时填充形状的颜色。"},
        {"FillStyle", PropertyType::Number, FromRow<&R::FillStyle>,
         By<S>([](const S& s) { return s.look_.filled ? 0 : 1; },
               [](S& s, double v) { s.change([&](Look& l) { l.filled = static_cast<int>(v) == 0; }); }),
         "填充：0 用 FillColor 填满，1 透明。"},
        {"DrawMode", PropertyType::Number, FromRow<&R::DrawMode>,
         By<S>([](const S& s) { return s.look_.drawMode; },
               [](S& s, double v) {
                   const int n = static_cast<int>(v);
                   // Thrown before change() is called, so a refused mode leaves the look
                   // untouched. 16.5 passes as 16, but 0.9 becomes 0 and is refused.
                   if (n < 1 || n > 16) throw NoResult(s.describe() + ".DrawMode 要在 1 到 16 之间，这里是 " + NumberToText(v));
                   s.change([&](Look& l) { l.drawMode = n; });
               }),
         "形状的颜色怎样和下面的颜色合成，1 到 16：13 直接用形状的颜色，7 异或。"},
    }, PlacedCore::Properties<R>());
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把形状移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画形状所在的地方，不等处理程序结束。"},
    };
    // No events are listed here, as a shape raises none of its own.
    static constexpr KindDecl kind{
        .name = "Shape",
        .chinese = "形状",
        .row = "row::ShapeControl",
        .properties = properties,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

// A line painted by the form over its drawing.
#include <algorithm>

#include "controls/line.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

// The row's ends are taken as twips just as they stand. Only the X1 to Y2 properties convert to
// and from the form's scale.
LineCore::LineCore(FormImpl& form, const row::Line& r)
    : ControlCore(form, r.Name, r.Index), x1_(r.X1), y1_(r.Y1), x2_(r.X2), y2_(r.Y2), color_(r.BorderColor),
      width_(r.BorderWidth), mode_(r.DrawMode), shown_(r.Visible) {}

// Each end is rounded to a pixel on its own. Both pixelRect() and paint() come through here, so
// the area asked to repaint matches the line drawn.
QPoint LineCore::pixel(double xTwips, double yTwips) const { return {ToPixels(xTwips), ToPixels(yTwips)}; }

// The ends may lie in any direction, so the rectangle is normalized before it grows; otherwise the
// padding would shrink one drawn from right to left. A line from (10, 10) to (50, 10) of width 3
// has a pad of 3 / 2 + 2 = 3, and covers x from 7 to 53 and y from 7 to 13.
QRect LineCore::pixelRect() const {
    const int pad = width_ / 2 + 2;
    return QRect(pixel(x1_, y1_), pixel(x2_, y2_)).normalized().adjusted(-pad, -pad, pad, pad);
}

// Subtracting origin turns the form's client pixels into pixels of the target, so the target may
// stand for just a part of the client.
void LineCore::paint(QImage& target, QPoint origin) const {
    PaintLine(target, pixel(x1_, y1_) - origin, pixel(x2_, y2_) - origin, color_, width_, mode_);
}

const Canvas& LineCore::scale() const { return form_.canvas(); }

// The old area must be taken before f runs, since f overwrites the fields it is computed from. If
// f throws, no repaint is asked for.
template <class F>
void LineCore::change(F f) {
    const QRect old = pixelRect();
    f();
    form_.client()->update(old.united(pixelRect()));
}

// The ends stay out of the row and are copied over afterwards, straight in twips. The copy starts
// hidden, whatever this line shows, and belongs to the caller.
std::unique_ptr<ControlCore> LineCore::clone(std::int16_t index) const {
    row::Line r{.Name = name_, .Index = index, .BorderColor = color_, .BorderWidth = width_, .DrawMode = mode_, .Visible = false};
    auto c = std::make_unique<LineCore>(form_, r);
    c->x1_ = x1_, c->y1_ = y1_, c->x2_ = x2_, c->y2_ = y2_;
    return c;
}

const KindDecl& LineCore::Declaration() {
    using L = LineCore;
    using R = row::Line;
    // Every setter goes through change(), or the old line would stay on the screen. The third
    // function of a coordinate tells which pixel a value would fall on, without moving the line.
    static constexpr auto properties = DeclareProperties({
        {"X1", PropertyType::Position, FromRow<&R::X1>,
         By<L>([](const L& l) { return l.scale().fromTwipsX(l.x1_); },
               [](L& l, double v) { l.change([&] { l.x1_ = l.scale().toTwipsX(v); }); },
               [](const L& l, double v) { return ToPixels(l.scale().toTwipsX(v)); }),
         "起点的横坐标，用窗体的坐标单位。"},
        {"Y1", PropertyType::Position, FromRow<&R::Y1>,
         By<L>([](const L& l) { return l.scale().fromTwipsY(l.y1_); },
               [](L& l, double v) { l.change([&] { l.y1_ = l.scale().toTwipsY(v); }); },
               [](const L& l, double v) { return ToPixels(l.scale().toTwipsY(v)); }),
         "起点的纵坐标，用窗体的坐标单位。"},
        {"X2", PropertyType::Position, FromRow<&R::X2>,
         By<L>([](const L& l) { return l.scale().fromTwipsX(l.x2_); },
               [](L& l, double v) { l.change([&] { l.x2_ = l.scale().toTwipsX(v); }); },
               [](const L& l, double v) { return ToPixels(l.scale().toTwipsX(v)); }),
         "终点的横坐标，用窗体的坐标单位。"},
        {"Y2", PropertyType::Position, FromRow<&R::Y2>,
         By<L>([](const L& l) { return l.scale().fromTwipsY(l.y2_); },
               [](L& l, double v) { l.change([&] { l.y2_ = l.scale().toTwipsY(v); }); },
               [](const L& l, double v) { return ToPixels(l.scale().toTwipsY(v)); }),
         "终点的纵坐标，用窗体的坐标单位。"},
        {"BorderColor", PropertyType::Colour, FromRow<&R::BorderColor>,
         By<L>([](const L& l) { return l.color_; }, [](L& l, double v) { l.change([&] { l.color_ = colorArg(v); }); }),
         "线的颜色。"},
        {"BorderWidth", PropertyType::Number, FromRow<&R::BorderWidth>,
         By<L>([](const L& l) { return l.width_; },
               [](L& l, double v) { l.change([&] { l.width_ = std::max(1, static_cast<int>(v)); }); }),
         "线的宽度，以像素为单位，至少为 1。"},
        {"DrawMode", PropertyType::Number, FromRow<&R::DrawMode>,
         By<L>([](const L& l) { return l.mode_; },
               [](L& l, double v) {
                   l.change([&] {
                       // Tested before the fraction is cut off and before mode_ is written: 16.5
                       // is refused, 7.9 becomes 7, and a refused value leaves the line as it was.
                       if (v < 1 || v > 16) throw NoResult(l.describe() + ".DrawMode 要在 1 到 16 之间，这里是 " + NumberToText(v));
                       l.mode_ = static_cast<int>(v);
                   });
               }),
         "线的颜色怎样和下面的颜色合成，1 到 16：13 直接用线的颜色，7 异或。"},
        {"Visible", PropertyType::Boolean, FromRow<&R::Visible>,
         By<L>([](const L& l) { return boolNumber(l.shown_); }, [](L& l, double v) { l.change([&] { l.shown_ = v != 0; }); }),
         "为 False 时这条线藏起来。"},
    });
    static constexpr KindDecl kind{
        .name = "Line",
        .chinese = "直线",
        .row = "row::Line",
        .properties = properties,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

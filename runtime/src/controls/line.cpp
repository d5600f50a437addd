// A line painted by the form over its drawing.
#include <algorithm>

#include "controls/line.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

LineCore::LineCore(FormImpl& form, const row::Line& r)
    : ControlCore(form, r.Name, r.Index), x1_(r.X1), y1_(r.Y1), x2_(r.X2), y2_(r.Y2), color_(r.BorderColor),
      width_(r.BorderWidth), mode_(r.DrawMode), shown_(r.Visible) {}

QPoint LineCore::pixel(double xTwips, double yTwips) const { return {ToPixels(xTwips), ToPixels(yTwips)}; }

QRect LineCore::pixelRect() const {
    const int pad = width_ / 2 + 2;
    return QRect(pixel(x1_, y1_), pixel(x2_, y2_)).normalized().adjusted(-pad, -pad, pad, pad);
}

void LineCore::paint(QImage& target, QPoint origin) const {
    PaintLine(target, pixel(x1_, y1_) - origin, pixel(x2_, y2_) - origin, color_, width_, mode_);
}

double LineCore::getNumber(Prop p) const {
    const Canvas& c = form_.canvas();
    switch (p) {
        case Prop::X1: return c.fromTwipsX(x1_);
        case Prop::Y1: return c.fromTwipsY(y1_);
        case Prop::X2: return c.fromTwipsX(x2_);
        case Prop::Y2: return c.fromTwipsY(y2_);
        case Prop::BorderColor: return color_;
        case Prop::BorderWidth: return width_;
        case Prop::DrawMode: return mode_;
        case Prop::Visible: return boolNumber(shown_);
        default: return ControlCore::getNumber(p);
    }
}

void LineCore::putNumber(Prop p, double v) {
    const Canvas& c = form_.canvas();
    const QRect old = pixelRect();
    switch (p) {
        case Prop::X1: x1_ = c.toTwipsX(v); break;
        case Prop::Y1: y1_ = c.toTwipsY(v); break;
        case Prop::X2: x2_ = c.toTwipsX(v); break;
        case Prop::Y2: y2_ = c.toTwipsY(v); break;
        case Prop::BorderColor: color_ = colorArg(v); break;
        case Prop::BorderWidth: width_ = std::max(1, static_cast<int>(v)); break;
        case Prop::DrawMode:
            if (v < 1 || v > 16) throw NoResult(describe() + ".DrawMode must be 1 to 16, not " + NumberToText(v));
            mode_ = static_cast<int>(v);
            break;
        case Prop::Visible: shown_ = v != 0; break;
        default: ControlCore::putNumber(p, v); return;
    }
    form_.client()->update(old.united(pixelRect()));
}

std::unique_ptr<ControlCore> LineCore::clone(std::int16_t index) const {
    row::Line r{.Name = name_, .Index = index, .BorderColor = color_, .BorderWidth = width_, .DrawMode = mode_, .Visible = false};
    auto c = std::make_unique<LineCore>(form_, r);
    c->x1_ = x1_, c->y1_ = y1_, c->x2_ = x2_, c->y2_ = y2_;
    return c;
}

}  // namespace forms::detail

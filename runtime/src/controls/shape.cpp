// A shape: a rectangle, square, oval, circle or rounded one painted by the form.
#include <algorithm>

#include "controls/shape.h"
#include "form_impl.h"
#include "toolkit.h"

namespace forms::detail {

ShapeCore::ShapeCore(FormImpl& form, const row::ShapeControl& r) : PlacedCore(form, r.Name, r.Index) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    look_.shape = r.Shape;
    look_.backColor = r.BackColor;
    look_.opaqueBack = r.BackStyle == 1;
    look_.borderColor = r.BorderColor;
    look_.borderWidth = r.BorderWidth;
    look_.fillColor = r.FillColor;
    look_.filled = r.FillStyle == 0;
    look_.drawMode = r.DrawMode;
}

void ShapeCore::paint(QImage& target, QPoint origin) const { PaintShape(target, pixelRect().translated(-origin), look_); }

double ShapeCore::getNumber(Prop p) const {
    switch (p) {
        case Prop::Shape: return look_.shape;
        case Prop::BackColor: return look_.backColor;
        case Prop::BackStyle: return look_.opaqueBack ? 1 : 0;
        case Prop::BorderColor: return look_.borderColor;
        case Prop::BorderWidth: return look_.borderWidth;
        case Prop::FillColor: return look_.fillColor;
        case Prop::FillStyle: return look_.filled ? 0 : 1;
        case Prop::DrawMode: return look_.drawMode;
        default: return PlacedCore::getNumber(p);
    }
}

void ShapeCore::putNumber(Prop p, double v) {
    const int n = static_cast<int>(v);
    switch (p) {
        case Prop::Shape:
            if (n < 0 || n > 5) throw NoResult(describe() + ".Shape must be 0 to 5, not " + NumberToText(v));
            look_.shape = n;
            break;
        case Prop::BackColor: look_.backColor = colorArg(v); break;
        case Prop::BackStyle: look_.opaqueBack = n == 1; break;
        case Prop::BorderColor: look_.borderColor = colorArg(v); break;
        case Prop::BorderWidth: look_.borderWidth = std::max(1, n); break;
        case Prop::FillColor: look_.fillColor = colorArg(v); break;
        case Prop::FillStyle: look_.filled = n == 0; break;
        case Prop::DrawMode:
            if (n < 1 || n > 16) throw NoResult(describe() + ".DrawMode must be 1 to 16, not " + NumberToText(v));
            look_.drawMode = n;
            break;
        default: PlacedCore::putNumber(p, v); return;
    }
    if (shown) form_.client()->update(pixelRect());
}

std::unique_ptr<ControlCore> ShapeCore::clone(std::int16_t index) const {
    row::ShapeControl r{.Name = name_, .Index = index};
    auto c = std::make_unique<ShapeCore>(form_, r);
    c->place(static_cast<float>(left), static_cast<float>(top), static_cast<float>(width), static_cast<float>(height), false);
    c->look_ = look_;
    return c;
}

}  // namespace forms::detail

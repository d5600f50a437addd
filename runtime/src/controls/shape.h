// A shape: a rectangle, square, oval, circle or rounded one painted by the form.
#pragma once

#include "canvas.h"
#include "controls/control.h"

namespace forms::detail {

class ShapeCore final : public PlacedCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    ShapeCore(FormImpl& form, const row::ShapeControl& r);
    bool isGraphic() const override { return true; }
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

private:
    // Changes the look and shows it.
    template <class F>
    void change(F f);
    ShapeLook look_;
};

template <>
struct KindOf<row::ShapeControl> {
    using Core = ShapeCore;
    using Handle = forms::ShapeControl;
};

}  // namespace forms::detail

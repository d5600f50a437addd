// A shape: a rectangle, square, oval, circle or rounded one painted by the form.
#pragma once

#include "canvas.h"
#include "controls/control.h"

namespace forms::detail {

class ShapeCore : public PlacedCore {
public:
    ShapeCore(FormImpl& form, const row::ShapeControl& r);
    bool isGraphic() const override { return true; }
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;

private:
    ShapeLook look_;
};

}  // namespace forms::detail

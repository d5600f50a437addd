// A shape: a rectangle, square, oval, circle or rounded one painted by the form.
#pragma once

#include "canvas.h"
#include "controls/control.h"

namespace forms::detail {

class ShapeCore : public PlacedCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Shape, PropertyType::Number},
        {Prop::BackColor, PropertyType::Colour},
        {Prop::BackStyle, PropertyType::Number},
        {Prop::BorderColor, PropertyType::Colour},
        {Prop::BorderWidth, PropertyType::Number},
        {Prop::FillColor, PropertyType::Colour},
        {Prop::FillStyle, PropertyType::Number}, {Prop::DrawMode, PropertyType::Number},
    }, PlacedCore::kProperties);

    ShapeCore(FormImpl& form, const row::ShapeControl& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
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

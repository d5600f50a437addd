// A line painted by the form over its drawing.
#pragma once

#include "canvas.h"
#include "controls/control.h"

namespace forms::detail {

class LineCore : public ControlCore {
public:
    // X1 to Y2 in the form's scale.
    static constexpr auto kProperties = DeclareProperties({
        {Prop::X1, PropertyType::Position}, {Prop::Y1, PropertyType::Position},
        {Prop::X2, PropertyType::Position}, {Prop::Y2, PropertyType::Position},
        {Prop::BorderColor, PropertyType::Colour},
        {Prop::BorderWidth, PropertyType::Number}, {Prop::DrawMode, PropertyType::Number},
        {Prop::Visible, PropertyType::Boolean},
    });

    LineCore(FormImpl& form, const row::Line& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    bool isGraphic() const override { return true; }
    bool visible() const override { return shown_; }
    QRect pixelRect() const override;
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;

private:
    QPoint pixel(double xTwips, double yTwips) const;
    double x1_, y1_, x2_, y2_;  // twips
    Color color_;
    int width_, mode_;
    bool shown_;
};

}  // namespace forms::detail

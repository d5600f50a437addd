// A picture box: a drawing surface of its own, with a picture behind the drawing.
#pragma once

#include "controls/control.h"
#include "surface.h"

namespace forms::detail {

class PictureBoxCore : public WidgetCore, public SurfaceCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Picture, PropertyType::Picture},
        {Prop::BackColor, PropertyType::Colour}, {Prop::ForeColor, PropertyType::Colour},
        {Prop::AutoSize, PropertyType::Boolean},
    }, WidgetCore::kProperties, SurfaceCore::kProperties);

    PictureBoxCore(FormImpl& form, const row::PictureBox& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    Canvas& canvas() override;
    SurfaceWidget& surfaceWidget() override { return *surface_; }
    QFont font() const override;
    Color foreColor() const override { return fore_; }
    bool takesFocus() const override { return true; }

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    forms::Picture getPicture(Prop p) const override;
    void putPicture(Prop p, forms::Picture v) override;
    // A moved picture box shows at once, also inside a running handler.
    void placeChanged(QRect oldPixels) override;

private:
    void fitPicture();
    SurfaceWidget* surface_;
    forms::Picture picture_;
    Color fore_;
    bool autoSize_ = false;
};

}  // namespace forms::detail

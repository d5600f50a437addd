// An image: a picture painted by the form over its drawing.
#pragma once

#include "controls/control.h"

namespace forms::detail {

// Graphical controls: painted by the form's client over its drawing.
class ImageCore : public PlacedCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Picture, PropertyType::Picture},
    }, PlacedCore::kProperties);

    ImageCore(FormImpl& form, const row::Image& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    bool isGraphic() const override { return true; }
    void paint(QImage& target, QPoint origin) const override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

protected:
    forms::Picture getPicture(Prop p) const override;
    void putPicture(Prop p, forms::Picture v) override;

private:
    forms::Picture picture_;
};

}  // namespace forms::detail

// A check box.
#pragma once

#include "controls/control.h"

class QCheckBox;

namespace forms::detail {

class CheckBoxCore : public WidgetCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Caption, PropertyType::Text},
        {Prop::Value, PropertyType::Number},
    }, WidgetCore::kProperties);

    CheckBoxCore(FormImpl& form, const row::CheckBox& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    bool takesFocus() const override { return true; }

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;

private:
    void toggled(bool checked);  // a click of the user's: the new mark, then Click
    QCheckBox* box() const;
    std::int16_t value_ = 0;
};

}  // namespace forms::detail

// A command button.
#pragma once

#include "controls/control.h"

class QPushButton;

namespace forms::detail {

class ButtonCore : public WidgetCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Caption, PropertyType::Text},
    }, WidgetCore::kProperties);

    ButtonCore(FormImpl& form, const row::CommandButton& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    bool takesFocus() const override { return true; }
    QPushButton* button() const;
    void click();  // as the toolkit does when it is pressed
    bool isDefault = false, isCancel = false;

protected:
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

private:
    row::CommandButton row_;
};

}  // namespace forms::detail

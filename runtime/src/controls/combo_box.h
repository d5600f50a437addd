// A combo box: a text field with a list to choose from.
#pragma once

#include "controls/control.h"

class QComboBox;

namespace forms::detail {

class ComboBoxCore : public WidgetCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Text, PropertyType::Text},
    }, WidgetCore::kProperties);

    ComboBoxCore(FormImpl& form, const row::ComboBox& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    bool takesFocus() const override { return true; }
    void addItem(const std::string& item);
    QComboBox* combo() const;

protected:
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;
};

}  // namespace forms::detail

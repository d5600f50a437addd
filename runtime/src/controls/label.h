// A label: a caption that may fit its size to it.
#pragma once

#include "controls/control.h"

class QLabel;

namespace forms::detail {

class LabelCore : public WidgetCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Caption, PropertyType::Text},
        {Prop::BackColor, PropertyType::Colour}, {Prop::ForeColor, PropertyType::Colour},
        {Prop::Alignment, PropertyType::Number}, {Prop::BorderStyle, PropertyType::Number},
        {Prop::AutoSize, PropertyType::Boolean}, {Prop::WordWrap, PropertyType::Boolean},
    }, WidgetCore::kProperties);

    LabelCore(FormImpl& form, const row::Label& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    QLabel* label() const;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;

private:
    void fit();  // AutoSize: the label follows its caption
    void restyle();
    int alignment_ = 0, borderStyle_ = 0;
    Color back_, fore_;
    bool autoSize_ = false, wordWrap_ = false;
};

}  // namespace forms::detail

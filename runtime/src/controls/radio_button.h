// A radio button: one choice of several; choosing it clears the others in
// its container (the form, or its group box).
#pragma once

#include "controls/control.h"

class QRadioButton;

namespace forms::detail {

class RadioButtonCore final : public WidgetCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    RadioButtonCore(FormImpl& form, const row::RadioButton& r);
    bool takesFocus() const override { return true; }
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;
    QRadioButton* button() const;
    bool value() const { return value_; }
    // Two chosen in one container by the table: the last row's stays.
    void tableBuilt() override;

private:
    // Chosen by the user or set true by the program: the others go, then Click.
    void choose();
    void setValue(bool on);
    void show(bool on);
    void restyle();
    row::RadioButton row_;
    bool value_;
    Color back_;
};

template <>
struct KindOf<row::RadioButton> {
    using Core = RadioButtonCore;
    using Handle = forms::RadioButton;
};

}  // namespace forms::detail

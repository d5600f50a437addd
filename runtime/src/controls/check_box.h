// A check box.
#pragma once

#include "controls/control.h"

class QCheckBox;

namespace forms::detail {

class CheckBoxCore final : public WidgetCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    CheckBoxCore(FormImpl& form, const row::CheckBox& r);
    bool takesFocus() const override { return true; }

private:
    void setValue(double v);
    void toggled(bool checked);  // a click of the user's: the new mark, then Click
    QCheckBox* box() const;
    std::int16_t value_ = 0;
};

template <>
struct KindOf<row::CheckBox> {
    using Core = CheckBoxCore;
    using Handle = forms::CheckBox;
};

}  // namespace forms::detail

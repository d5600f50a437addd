// A command button.
#pragma once

#include "controls/control.h"

// Declares the core of a command button and, through KindOf, ties its row type to that core and
// its handle. The forward declaration suffices because only a pointer is used here.
class QPushButton;

namespace forms::detail {

class ButtonCore final : public WidgetCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    ButtonCore(FormImpl& form, const row::CommandButton& r);
    bool takesFocus() const override { return true; }
    QPushButton* button() const;
    void click();  // as the toolkit does when it is pressed
    bool isDefault = false, isCancel = false;

protected:
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

private:
    // Starting point for clone(), which copies it before changing any field.
    row::CommandButton row_;
};

template <>
struct KindOf<row::CommandButton> {
    using Core = ButtonCore;
    using Handle = forms::CommandButton;
};

}  // namespace forms::detail

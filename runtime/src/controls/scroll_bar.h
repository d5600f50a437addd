// A scroll bar: a thumb on a bar that stands for a number from Minimum to Maximum.
#pragma once

#include "controls/control.h"

class QScrollBar;

namespace forms::detail {

class ScrollBarCore final : public WidgetCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    ScrollBarCore(FormImpl& form, const row::ScrollBar& r);
    bool takesFocus() const override { return true; }
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;
    QScrollBar* bar() const;
    int value() const;

private:
    void moved(int value);  // the toolkit's value changed
    void released();        // the thumb let go after a drag
    void raiseChanged();
    void deliver(bool changed);  // the user's Changed, or Scroll
    void setRange(double minimum, double maximum);
    void setValue(double v);
    void setStep(bool large, double v);
    void setVertical(bool on);
    row::ScrollBar row_;
    std::int16_t minimum_, maximum_;
    int shown_;            // the value the program last knew
    int atPress_ = 0;      // the value when the thumb was taken
    bool byCode_ = false;
    char changedOnce_ = 0, scrollOnce_ = 0;  // held, a drag makes one of each
};

template <>
struct KindOf<row::ScrollBar> {
    using Core = ScrollBarCore;
    using Handle = forms::ScrollBar;
};

}  // namespace forms::detail

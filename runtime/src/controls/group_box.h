// A group box: a framed caption that holds the controls whose row names it
// as their Container.
#pragma once

#include "controls/control.h"

class QGroupBox;

namespace forms::detail {

class GroupBoxCore final : public WidgetCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    GroupBoxCore(FormImpl& form, const row::GroupBox& r);
    QGroupBox* box() const;
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;

private:
    void restyle();
    row::GroupBox row_;
    Color back_, fore_;
};

template <>
struct KindOf<row::GroupBox> {
    using Core = GroupBoxCore;
    using Handle = forms::GroupBox;
};

}  // namespace forms::detail

// A combo box: a text field with a list to choose from.
#pragma once

#include "controls/control.h"

class QComboBox;

namespace forms::detail {

class ComboBoxCore final : public WidgetCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    ComboBoxCore(FormImpl& form, const row::ComboBox& r);
    bool takesFocus() const override { return true; }
    void addItem(const std::string& item);
    QComboBox* combo() const;

private:
    void setText(const std::string& v);
    void raiseChanged();
    char changedOnce_ = 0;  // held, typing makes one Changed
};

template <>
struct KindOf<row::ComboBox> {
    using Core = ComboBoxCore;
    using Handle = forms::ComboBox;
};

}  // namespace forms::detail

// A list box: a list of texts the program fills, to choose one from.
#pragma once

#include <optional>

#include "controls/control.h"

class QListWidget;

namespace forms::detail {

class ListBoxCore final : public WidgetCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    ListBoxCore(FormImpl& form, const row::ListBox& r);
    bool takesFocus() const override { return true; }
    std::unique_ptr<ControlCore> clone(std::int16_t index) const override;
    QListWidget* list() const;

    void addItem(const std::string& item, std::optional<std::int32_t> at);
    void removeItem(std::int32_t index);
    void clear();
    std::string item(std::int32_t index) const;
    int count() const;

private:
    // The user chose another item: Click.
    void chosen();
    void setSelectedIndex(double v);
    void setSorted(double v);
    void restyle();
    // The row chosen in the list, -1 for none.
    int shownChoice() const;
    // The error for an index outside 0..last.
    [[noreturn]] void outside(const char* call, double index, int last) const;
    template <class F>
    void byCode(F f);

    row::ListBox row_;
    int chosen_ = -1;
    bool byCode_ = false;
    bool sorted_;
    Color back_, fore_;
    char clickOnce_ = 0;  // held, moving through the list makes one Click
};

template <>
struct KindOf<row::ListBox> {
    using Core = ListBoxCore;
    using Handle = forms::ListBox;
};

}  // namespace forms::detail

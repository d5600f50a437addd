// A menu title or a menu item.
#pragma once

#include "controls/control.h"

class QAction;
class QMenu;

namespace forms::detail {

class MenuCore final : public ControlCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    // A title goes onto the form's menu bar, an item into the title above it.
    MenuCore(FormImpl& form, const row::Menu& r);
    QAction* action() const { return action_; }
    QMenu* menu() const { return menu_; }
    bool isTitle() const { return menu_ != nullptr; }
    // Chosen from the menu: the action triggered.
    void triggered();

private:
    void setChecked(bool on);
    void setCaption(const std::string& v);
    QMenu* menu_ = nullptr;      // a title's drop-down
    QAction* action_ = nullptr;  // the item, or the title's own action
    bool checked_;
};

template <>
struct KindOf<row::Menu> {
    using Core = MenuCore;
    using Handle = forms::Menu;
};

}  // namespace forms::detail

// A menu title or a menu item.
#pragma once

#include "controls/control.h"

class QAction;
class QMenu;
class QMenuBar;

namespace forms::detail {

class MenuCore : public ControlCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Caption, PropertyType::Text},
        {Prop::Checked, PropertyType::Boolean}, {Prop::Enabled, PropertyType::Boolean},
        {Prop::Visible, PropertyType::Boolean},
    });

    MenuCore(FormImpl& form, const row::Menu& r, QMenuBar* bar, MenuCore* title);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    QAction* action() const { return action_; }
    QMenu* menu() const { return menu_; }
    bool isTitle() const { return menu_ != nullptr; }
    // Chosen from the menu: the action triggered.
    void triggered();

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;
    std::string getText(Prop p) const override;
    void putText(Prop p, std::string v) override;

private:
    QMenu* menu_ = nullptr;      // a title's drop-down
    QAction* action_ = nullptr;  // the item, or the title's own action
    bool checked_;
};

}  // namespace forms::detail

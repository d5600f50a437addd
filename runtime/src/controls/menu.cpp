// A menu title or a menu item.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <stdexcept>

#include "controls/menu.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

namespace {
// The last menu title before this row: the one its items go into.
MenuCore* TitleAbove(const FormImpl& form) {
    // Searching backwards finds the latest title already built, so the order of rows decides:
    // after File, Open, Edit, the item Copy goes into Edit.
    const auto& controls = form.controls();
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if (auto* m = dynamic_cast<MenuCore*>(it->get()); m && m->isTitle()) return m;
    return nullptr;
}
}  // namespace

MenuCore::MenuCore(FormImpl& form, const row::Menu& r) : ControlCore(form, r.Name, r.Index), checked_(r.Checked) {
    // Level 0 makes a title; any other level makes an item directly in the title above, with no
    // deeper nesting.
    if (r.Level == 0) {
        menu_ = form.menuBarForMenus()->addMenu(ToQString(r.Caption));
        // A title is handled through its menu's own action, so Enabled and Visible work the same
        // way for titles and items.
        action_ = menu_->menuAction();
    } else {
        MenuCore* title = TitleAbove(form);
        if (!title) throw std::logic_error("菜单项 " + r.Name + " 上面没有菜单标题（Level = 0 的一行）");
        action_ = r.Caption == "-" ? title->menu()->addSeparator() : title->menu()->addAction(ToQString(r.Caption));
        // The toolkit shows a check only on a checkable action, so this comes before setChecked().
        action_->setCheckable(checked_);
        action_->setChecked(checked_);
        // Only items are connected here; opening a title does not come this way.
        QObject::connect(action_, &QAction::triggered, action_, [this] { triggered(); });
    }
    action_->setObjectName(ToQString(describe()));
    action_->setEnabled(r.Enabled);
    action_->setVisible(r.Visible);
}

// Puts the check back before Click is delivered, so the handler finds Checked as the program left
// it. Choosing a checked item leaves it checked until the handler itself sets Checked to False.
void MenuCore::triggered() {
    // The toolkit toggles a checkable item by itself; here only the program checks.
    action_->setCheckable(checked_);
    action_->setChecked(checked_);
    Runtime::get().deliver(this, nullptr, [this] { raiseClick(static_cast<Menu&>(handle()).Click); });
}

// The toolkit does not emit triggered for a check set in code, so this raises no Click.
void MenuCore::setChecked(bool on) {
    checked_ = on;
    action_->setCheckable(checked_);
    action_->setChecked(checked_);
}

// Only the constructor treats "-" as a separator; here it is ordinary text.
void MenuCore::setCaption(const std::string& v) {
    if (menu_)
        menu_->setTitle(ToQString(v));
    else
        action_->setText(ToQString(v));
}

const KindDecl& MenuCore::Declaration() {
    using M = MenuCore;
    using R = row::Menu;
    // Caption, Enabled and Visible are read back from the toolkit. Checked comes from checked_,
    // because the toolkit changes its own check when an item is chosen.
    static constexpr auto properties = DeclareProperties({
        {"Caption", PropertyType::Text, FromRow<&R::Caption>,
         By<M>([](const M& m) { return FromQString(m.menu_ ? m.menu_->title() : m.action_->text()); },
               [](M& m, std::string v) { m.setCaption(v); }),
         "菜单上显示的文字；“&”后面的字母是访问键，表里写“-”的是一条分隔线。"},
        {"Checked", PropertyType::Boolean, FromRow<&R::Checked>,
         By<M>([](const M& m) { return boolNumber(m.checked_); }, [](M& m, double v) { m.setChecked(v != 0); }),
         "为 True 时菜单项前面打一个勾；只有程序能改变它。"},
        // Disabling a title greys the whole menu: it cannot be opened.
        {"Enabled", PropertyType::Boolean, FromRow<&R::Enabled>,
         By<M>([](const M& m) { return boolNumber(m.action_->isEnabled()); }, [](M& m, double v) { m.action_->setEnabled(v != 0); }),
         "为 False 时菜单项变灰，不能选；菜单标题变灰时整个菜单都打不开。"},
        {"Visible", PropertyType::Boolean, FromRow<&R::Visible>,
         By<M>([](const M& m) { return boolNumber(m.action_->isVisible()); }, [](M& m, double v) { m.action_->setVisible(v != 0); }),
         "为 False 时菜单项（或整个菜单）不出现。"},
    });
    static constexpr EventDecl events[] = {
        {"Click", "", "选择了这个菜单项时发生，用鼠标或键盘都一样。"},
    };
    static constexpr KindDecl kind{
        .name = "Menu",
        .chinese = "菜单",
        .row = "row::Menu",
        .properties = properties,
        .events = events,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

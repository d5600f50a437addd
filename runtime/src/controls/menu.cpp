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

MenuCore::MenuCore(FormImpl& form, const row::Menu& r, QMenuBar* bar, MenuCore* title)
    : ControlCore(form, r.Name, r.Index), checked_(r.Checked) {
    if (r.Level == 0) {
        menu_ = bar->addMenu(ToQString(r.Caption));
        action_ = menu_->menuAction();
    } else {
        if (!title) throw std::logic_error("menu item " + r.Name + " has no menu title above it");
        action_ = r.Caption == "-" ? title->menu()->addSeparator() : title->menu()->addAction(ToQString(r.Caption));
        action_->setCheckable(checked_);
        action_->setChecked(checked_);
        QObject::connect(action_, &QAction::triggered, action_, [this] { triggered(); });
    }
    action_->setObjectName(ToQString(describe()));
    action_->setEnabled(r.Enabled);
    action_->setVisible(r.Visible);
}

void MenuCore::triggered() {
    // The toolkit toggles a checkable item by itself; here only the program checks.
    action_->setCheckable(checked_);
    action_->setChecked(checked_);
    Runtime::get().deliver(this, nullptr, [this] { raiseClick(static_cast<Menu&>(handle()).Click); });
}

double MenuCore::getNumber(Prop p) const {
    switch (p) {
        case Prop::Checked: return boolNumber(checked_);
        case Prop::Enabled: return boolNumber(action_->isEnabled());
        case Prop::Visible: return boolNumber(action_->isVisible());
        default: return ControlCore::getNumber(p);
    }
}

void MenuCore::putNumber(Prop p, double v) {
    switch (p) {
        case Prop::Checked:
            checked_ = v != 0;
            action_->setCheckable(checked_);
            action_->setChecked(checked_);
            return;
        // Disabling a title greys the whole menu: it cannot be opened.
        case Prop::Enabled: action_->setEnabled(v != 0); return;
        case Prop::Visible: action_->setVisible(v != 0); return;
        default: ControlCore::putNumber(p, v);
    }
}

std::string MenuCore::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(menu_ ? menu_->title() : action_->text());
    return ControlCore::getText(p);
}

void MenuCore::putText(Prop p, std::string v) {
    if (p != Prop::Caption) return ControlCore::putText(p, std::move(v));
    if (menu_)
        menu_->setTitle(ToQString(v));
    else
        action_->setText(ToQString(v));
}

}  // namespace forms::detail

// A command button.
#include <QPushButton>

#include "controls/button.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms {

using namespace detail;

void CommandButton::SetFocus() {
    if (QWidget* w = coreOf(*this).widget()) w->setFocus(Qt::OtherFocusReason);
}

}  // namespace forms

namespace forms::detail {

ButtonCore::ButtonCore(FormImpl& form, const row::CommandButton& r)
    : WidgetCore(form, r.Name, r.Index), isDefault(r.Default), isCancel(r.Cancel), row_(r) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* b = new QPushButton(ToQString(r.Caption));
    b->setAutoDefault(false);
    b->setDefault(r.Default);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setEnabled(r.Enabled);
    attach(b, r.TabIndex, r.Font);
    // Pointer, keys, access key, Enter and Esc all come here.
    QObject::connect(b, &QPushButton::clicked, b, [this] { Runtime::get().deliver(this, nullptr, [this] { click(); }); });
}

QPushButton* ButtonCore::button() const { return static_cast<QPushButton*>(w_); }

void ButtonCore::click() { raiseClick(static_cast<CommandButton&>(handle()).Click); }

std::string ButtonCore::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(button()->text());
    return WidgetCore::getText(p);
}

void ButtonCore::putText(Prop p, std::string v) {
    if (p == Prop::Caption) {
        button()->setText(ToQString(v));
        return;
    }
    WidgetCore::putText(p, std::move(v));
}

std::unique_ptr<ControlCore> ButtonCore::clone(std::int16_t index) const {
    row::CommandButton r = row_;
    r.Index = index;
    r.Caption = getText(Prop::Caption);
    r.Left = static_cast<float>(left), r.Top = static_cast<float>(top);
    r.Width = static_cast<float>(width), r.Height = static_cast<float>(height);
    r.Visible = false;
    r.Default = r.Cancel = false;
    return std::make_unique<ButtonCore>(form_, r);
}

}  // namespace forms::detail

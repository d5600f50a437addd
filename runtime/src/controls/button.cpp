// A command button.
#include <QPushButton>

#include "controls/button.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

// Puts a QPushButton behind a form control. The constructor builds the widget from its design row,
// a press goes through Runtime::deliver to click(), and that raises the handle's Click. Caption
// text is read from and written to the widget itself, so row_ keeps only the starting text.
ButtonCore::ButtonCore(FormImpl& form, const row::CommandButton& r)
    : WidgetCore(form, r.Name, r.Index), isDefault(r.Default), isCancel(r.Cancel), row_(r) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* b = new QPushButton(ToQString(r.Caption));
    // Inside a QDialog Qt turns autoDefault on, and a focused button would then take Enter away
    // from the one whose row sets Default.
    b->setAutoDefault(false);
    b->setDefault(r.Default);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setEnabled(r.Enabled);
    attach(b, r);
    // Pointer, keys, access key, Enter and Esc all come here.
    QObject::connect(b, &QPushButton::clicked, b, [this] { Runtime::get().deliver(this, nullptr, [this] { click(); }); });
}

// The cast is unchecked and relies on w_ being the QPushButton made in the constructor.
QPushButton* ButtonCore::button() const { return static_cast<QPushButton*>(w_); }

void ButtonCore::click() { raiseClick(static_cast<CommandButton&>(handle()).Click); }

std::unique_ptr<ControlCore> ButtonCore::clone(std::int16_t index) const {
    // row_ still has the values from construction, so caption and geometry are taken from the live
    // control instead.
    row::CommandButton r = row_;
    r.Index = index;
    r.Caption = FromQString(button()->text());
    r.Left = static_cast<float>(left), r.Top = static_cast<float>(top);
    r.Width = static_cast<float>(width), r.Height = static_cast<float>(height);
    r.Visible = false;
    // Cleared so that a copy does not compete with its source for Enter or Esc.
    r.Default = r.Cancel = false;
    return std::make_unique<ButtonCore>(form_, r);
}

const KindDecl& ButtonCore::Declaration() {
    using B = ButtonCore;
    using R = row::CommandButton;
    static constexpr auto properties = DeclareProperties({
        {"Caption", PropertyType::Text, FromRow<&R::Caption>,
         By<B>([](const B& b) { return FromQString(b.button()->text()); },
               [](B& b, std::string v) { b.button()->setText(ToQString(v)); }),
         "按钮上的文字；“&”后面的字母是访问键，按 Alt 加这个字母就按下按钮。"},
    }, WidgetCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Click", "", "按钮被按下时发生：鼠标单击、按空格键或访问键，或者它是默认按钮时按 Enter、是取消按钮时按 Esc。"},
    };
    static constexpr auto events = DeclareEvents(own, kFocusEvents);
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把按钮移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画按钮，不等处理程序结束。"},
        {"SetFocus", "", "让按钮得到键盘焦点。"},
    };
    // Static storage keeps the returned reference valid after the call.
    static constexpr KindDecl kind{
        .name = "CommandButton",
        .chinese = "按钮",
        .row = "row::CommandButton",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

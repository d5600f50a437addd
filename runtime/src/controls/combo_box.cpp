// A combo box: a text field with a list to choose from.
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include "controls/combo_box.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms {

using namespace detail;

void ComboBox::AddItem(const std::string& item) { static_cast<ComboBoxCore&>(coreOf(*this)).addItem(item); }

}  // namespace forms

namespace forms::detail {

ComboBoxCore::ComboBoxCore(FormImpl& form, const row::ComboBox& r) : WidgetCore(form, r.Name, r.Index) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* c = new QComboBox;
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setEnabled(r.Enabled);
    c->setFocusPolicy(Qt::StrongFocus);
    // The field lays its text out at once: in the form's font, not first in the
    // toolkit's default one, whose search for Chinese glyphs slows the start.
    attach(c, r);
    c->setEditText(ToQString(r.Text));
    // Leaving the field would pick the item the typed text spells and report it
    // as chosen; typing is never a choice, so the field keeps the text as typed.
    QObject::disconnect(c->lineEdit(), &QLineEdit::editingFinished, c, nullptr);
    // Typing raises Changed; choosing from the list puts the item's text in
    // the field without it, and raises Click.
    QObject::connect(c->lineEdit(), &QLineEdit::textEdited, c, [this] {
        if (bound(static_cast<ComboBox&>(handle()).Changed, &ControlArrayBase::Changed))
            Runtime::get().deliver(this, &changedOnce_, [this] { raiseChanged(); });
    });
    QObject::connect(c, &QComboBox::activated, c, [this](int item) {
        Runtime& rt = Runtime::get();
        if (rt.holding) [[unlikely]] {
            // Delivered later, the choice is put back first: its Click reads the item chosen.
            rt.hold(this, nullptr, [this, item] {
                if (item < combo()->count()) {
                    const QSignalBlocker quiet(combo());
                    combo()->setCurrentIndex(item);
                }
                raiseClick(static_cast<ComboBox&>(handle()).Click);
            });
            return;
        }
        raiseClick(static_cast<ComboBox&>(handle()).Click);
    });
}

QComboBox* ComboBoxCore::combo() const { return static_cast<QComboBox*>(w_); }

void ComboBoxCore::raiseChanged() { raise(static_cast<ComboBox&>(handle()).Changed, &ControlArrayBase::Changed); }

// A new text set in code raises Changed before the assignment returns.
void ComboBoxCore::setText(const std::string& v) {
    const QString text = ToQString(v);
    if (text == combo()->currentText()) return;
    combo()->setEditText(text);
    raiseChanged();
}

void ComboBoxCore::addItem(const std::string& item) {
    QComboBox* c = combo();
    const QString text = c->currentText();
    const int current = c->currentIndex();
    const QSignalBlocker quiet(c);
    c->addItem(ToQString(item));
    // Adding the first item must not put it into the text field.
    if (c->currentIndex() != current) c->setCurrentIndex(current);
    c->setEditText(text);
}

const KindDecl& ComboBoxCore::Declaration() {
    using C = ComboBoxCore;
    using R = row::ComboBox;
    static constexpr auto properties = DeclareProperties({
        {"Text", PropertyType::Text, FromRow<&R::Text>,
         By<C>([](const C& c) { return FromQString(c.combo()->currentText()); }, [](C& c, std::string v) { c.setText(v); }),
         "文本框里的文字：用户输入的，或从列表中选中的那一项；程序改成新的文字时发生 Changed。"},
    }, WidgetCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Click", "", "用户从列表中选了一项时发生；在文本框里输入不会发生。"},
        {"Changed", "", "文本框里的文字被用户输入改变，或被程序改成新的文字时发生；从列表里选一项只发生 Click。"},
    };
    static constexpr auto events = DeclareEvents(own, kFocusEvents);
    static constexpr MethodDecl methods[] = {
        {"AddItem", "文字", "在列表末尾加一项；文本框里的文字不变。"},
        {"Move", "左, 上[, 宽, 高]", "把组合框移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画组合框，不等处理程序结束。"},
        {"SetFocus", "", "让组合框得到键盘焦点。"},
    };
    static constexpr KindDecl kind{
        .name = "ComboBox",
        .chinese = "组合框",
        .row = "row::ComboBox",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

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
    attach(c, r.TabIndex, r.Font);
    c->setEditText(ToQString(r.Text));
    // Leaving the field would pick the item the typed text spells and report it
    // as chosen; typing is never a choice, so the field keeps the text as typed.
    QObject::disconnect(c->lineEdit(), &QLineEdit::editingFinished, c, nullptr);
    // Only an item chosen from the list raises Click; typing raises nothing.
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

std::string ComboBoxCore::getText(Prop p) const {
    if (p == Prop::Text) return FromQString(combo()->currentText());
    return WidgetCore::getText(p);
}

void ComboBoxCore::putText(Prop p, std::string v) {
    if (p != Prop::Text) return WidgetCore::putText(p, std::move(v));
    combo()->setEditText(ToQString(v));
}

}  // namespace forms::detail

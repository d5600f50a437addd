// A check box.
#include <QCheckBox>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>

#include "controls/check_box.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

namespace {
// The whole box takes a click, also the blank part right of its caption.
class WholeCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    // A caption wider than the box wraps onto further lines, centred as a
    // block beside the indicator, instead of being cut off after one line.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        const QString caption = opt.text;
        opt.text.clear();
        opt.state &= ~QStyle::State_HasFocus;  // the focus frame goes round the caption, below
        style()->drawControl(QStyle::CE_CheckBox, &opt, &p, this);
        const QRect room = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        const QRect text = p.boundingRect(room, flags, caption) & room;
        p.drawText(room, flags, caption);
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = text.adjusted(-1, 0, 1, 0);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
};

// Grey (2) only when code asks for it: a tristate box would let user clicks cycle through grey.
void ShowValue(QCheckBox* b, std::int16_t value) {
    b->setTristate(value == 2);
    b->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}
}  // namespace

CheckBoxCore::CheckBoxCore(FormImpl& form, const row::CheckBox& r) : WidgetCore(form, r.Name, r.Index), value_(r.Value) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* b = new WholeCheckBox(ToQString(r.Caption));
    ShowValue(b, r.Value);
    b->setEnabled(r.Enabled);
    b->setFocusPolicy(Qt::StrongFocus);
    attach(b, r.TabIndex, r.Font);
    QObject::connect(b, &QCheckBox::clicked, b, [this, b](bool checked) {
        Runtime& rt = Runtime::get();
        if (rt.holding) [[unlikely]] {
            // The mark waits with its Click: until then it shows the program's Value.
            {
                const QSignalBlocker quiet(b);
                ShowValue(b, value_);
            }
            rt.hold(this, nullptr, [this] { toggled(value_ != 1); });
            return;
        }
        toggled(checked);
    });
}

// A grey box goes on to checked, then toggles.
void CheckBoxCore::toggled(bool checked) {
    value_ = checked ? 1 : 0;
    {
        const QSignalBlocker quiet(box());
        ShowValue(box(), value_);
    }
    raiseClick(static_cast<CheckBox&>(handle()).Click);
}

QCheckBox* CheckBoxCore::box() const { return static_cast<QCheckBox*>(w_); }

double CheckBoxCore::getNumber(Prop p) const {
    if (p == Prop::Value) return value_;
    return WidgetCore::getNumber(p);
}

void CheckBoxCore::putNumber(Prop p, double v) {
    if (p != Prop::Value) return WidgetCore::putNumber(p, v);
    if (v < 0 || v > 2) throw NoResult(describe() + ".Value must be 0, 1 or 2, not " + NumberToText(v));
    const auto value = static_cast<std::int16_t>(v);
    if (value == value_) return;
    value_ = value;
    {
        const QSignalBlocker quiet(box());
        ShowValue(box(), value);
    }
    // A new value set by code raises Click before the assignment returns.
    raiseClick(static_cast<CheckBox&>(handle()).Click);
}

std::string CheckBoxCore::getText(Prop p) const {
    if (p == Prop::Caption) return FromQString(box()->text());
    return WidgetCore::getText(p);
}

void CheckBoxCore::putText(Prop p, std::string v) {
    if (p != Prop::Caption) return WidgetCore::putText(p, std::move(v));
    box()->setText(ToQString(v));
}

}  // namespace forms::detail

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
    attach(b, r);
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

void CheckBoxCore::setValue(double v) {
    if (v < 0 || v > 2) throw NoResult(describe() + ".Value 只能是 0、1 或 2，这里是 " + NumberToText(v));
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

const KindDecl& CheckBoxCore::Declaration() {
    using C = CheckBoxCore;
    using R = row::CheckBox;
    static constexpr auto properties = DeclareProperties({
        {"Caption", PropertyType::Text, FromRow<&R::Caption>,
         By<C>([](const C& c) { return FromQString(c.box()->text()); }, [](C& c, std::string v) { c.box()->setText(ToQString(v)); }),
         "复选框旁边的文字；“&”后面的字母是访问键。"},
        {"Value", PropertyType::Number, FromRow<&R::Value>,
         By<C>([](const C& c) { return c.value_; }, [](C& c, double v) { c.setValue(v); }),
         "0 没有勾，1 打了勾，2 灰色；程序改了它，赋值返回之前就发生 Click 事件。"},
    }, WidgetCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Click", "", "用户单击复选框或按空格键改变了它，或者程序给 Value 设了新值时发生。"},
    };
    static constexpr auto events = DeclareEvents(own, kFocusEvents);
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把复选框移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画复选框，不等处理程序结束。"},
        {"SetFocus", "", "让复选框得到键盘焦点。"},
    };
    static constexpr KindDecl kind{
        .name = "CheckBox",
        .chinese = "复选框",
        .row = "row::CheckBox",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

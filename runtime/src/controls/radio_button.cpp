// A radio button: one choice of several; choosing it clears the others in
// its container (the form, or its group box).
#include <QRadioButton>
#include <QSignalBlocker>

#include "controls/radio_button.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

namespace {
// The runtime keeps the group, so that the program may also clear the chosen
// one; a click on a chosen button leaves it chosen.
class ChoiceButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    // Qt counts only the mark and the caption as the button; here a click anywhere in the
    // control's rectangle chooses it.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    // Qt's own version toggles a checkable button. This one only ever checks, so a click on the
    // chosen button cannot clear it.
    void nextCheckState() override {
        if (!isChecked()) setChecked(true);
    }
};
}  // namespace

// The choice is kept twice: value_ is what the program reads, and the check mark is what the user
// sees. A user's click changes the mark first, and the clicked handler then brings value_ into
// line through choose(). Code goes through setValue, which ends in the same choose() when the
// value turns True.
RadioButtonCore::RadioButtonCore(FormImpl& form, const row::RadioButton& r)
    : WidgetCore(form, r.Name, r.Index), row_(r), value_(r.Value), back_(r.BackColor) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    auto* b = new ChoiceButton(ToQString(r.Caption));
    // Qt's own grouping would refuse to uncheck the only chosen button, and setting Value to False
    // has to do just that.
    b->setAutoExclusive(false);
    b->setChecked(r.Value);
    b->setEnabled(r.Enabled);
    b->setFocusPolicy(Qt::StrongFocus);
    attach(b, r);
    restyle();
    QObject::connect(b, &QRadioButton::clicked, b, [this] {
        // Qt has already checked the button when this runs, so value_ is what still tells whether
        // it was chosen before the click.
        if (value_) return;
        Runtime& rt = Runtime::get();
        if (rt.holding) [[unlikely]] {
            // The choice waits with its Click: until then the button shows the program's Value.
            show(false);
            // The test is repeated when the held action runs, because code may have chosen this
            // button in the meantime and a second Click would follow.
            rt.hold(this, nullptr, [this] {
                if (!value_) choose();
            });
            return;
        }
        choose();
    });
}

QRadioButton* RadioButtonCore::button() const { return static_cast<QRadioButton*>(w_); }

// Changes only the mark, with the button's signals blocked until the function returns. Keeping
// value_ in step is left to the caller.
void RadioButtonCore::show(bool on) {
    const QSignalBlocker quiet(button());
    button()->setChecked(on);
}

// Also the clearing step of choose(), which must set value_ first: a button that is not chosen
// returns here without touching the others.
void RadioButtonCore::tableBuilt() {
    if (!value_) return;
    // The cast gives null for controls of other kinds, which are skipped. Comparing containers
    // keeps the choice in a group box apart from the one on the form. The others are cleared
    // without any event of their own.
    for (auto& c : form_.controls())
        if (auto* other = dynamic_cast<RadioButtonCore*>(c.get()); other && other != this && other->container == container) {
            other->value_ = false;
            other->show(false);
        }
}

// The others are cleared before Click is raised, so a handler that reads Value finds this button
// as the one chosen in its container. The mark is set again because a held click has taken it off.
void RadioButtonCore::choose() {
    value_ = true;
    tableBuilt();
    show(true);
    raiseClick(static_cast<RadioButton&>(handle()).Click);
}

// True in code raises Click before the assignment returns; False only clears it.
void RadioButtonCore::setValue(bool on) {
    // Setting the value it already has does nothing, so assigning True twice raises one Click.
    if (on == value_) return;
    if (on) return choose();
    value_ = false;
    show(false);
}

// The Window colour shows behind the button only while autoFillBackground is on, so the two are
// set together.
void RadioButtonCore::restyle() {
    QPalette pal = button()->palette();
    pal.setColor(QPalette::Window, ToQColor(back_));
    button()->setPalette(pal);
    button()->setAutoFillBackground(true);
}

// Starts from the row the control was built with and overwrites what the program or the user may
// have changed since. The caption and the enabled state are read from the live button, which holds
// their only current copy.
std::unique_ptr<ControlCore> RadioButtonCore::clone(std::int16_t index) const {
    row::RadioButton r = row_;
    r.Index = index;
    r.Caption = FromQString(button()->text());
    r.Left = static_cast<float>(left), r.Top = static_cast<float>(top);
    r.Width = static_cast<float>(width), r.Height = static_cast<float>(height);
    r.Value = false;  // a new element is not the chosen one
    r.BackColor = back_;
    r.Enabled = widget()->isEnabled();
    r.Visible = false;
    return std::make_unique<RadioButtonCore>(form_, r);
}

const KindDecl& RadioButtonCore::Declaration() {
    using B = RadioButtonCore;
    using R = row::RadioButton;
    // Any nonzero number assigned to Value counts as True. BackColor is written straight to its
    // field, and restyle then carries it to the button.
    static constexpr auto properties = DeclareProperties({
        {"Caption", PropertyType::Text, FromRow<&R::Caption>,
         By<B>([](const B& b) { return FromQString(b.button()->text()); }, [](B& b, std::string v) { b.button()->setText(ToQString(v)); }),
         "单选按钮旁边的文字；“&”后面的字母是访问键。"},
        {"Value", PropertyType::Boolean, FromRow<&R::Value>,
         By<B>([](const B& b) { return boolNumber(b.value_); }, [](B& b, double v) { b.setValue(v != 0); }),
         "为 True 时它被选中，同一个容器里的其他单选按钮都不选中；程序设为 True 时，赋值返回之前就发生 Click 事件。"},
        {"BackColor", PropertyType::Colour, FromRow<&R::BackColor>, Field<&B::back_, &B::restyle>, "单选按钮的背景颜色。"},
    }, WidgetCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Click", "", "它被选中时发生：用户单击它或按空格键，或者程序把 Value 设为 True；单击已经选中的按钮不发生。"},
    };
    static constexpr auto events = DeclareEvents(own, kFocusEvents);
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把单选按钮移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画单选按钮，不等处理程序结束。"},
        {"SetFocus", "", "让单选按钮得到键盘焦点。"},
    };
    static constexpr KindDecl kind{
        .name = "RadioButton",
        .chinese = "单选按钮",
        .row = "row::RadioButton",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

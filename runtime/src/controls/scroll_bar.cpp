// A scroll bar: a thumb on a bar that stands for a number from Minimum to Maximum.
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "controls/scroll_bar.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

namespace {
// Wraps a QScrollBar whose range may count either up or down, and turns its movements into Changed
// and Scroll. User input reaches moved() through valueChanged; it records the number in shown_ and
// deliver() passes the event on. Code goes through setValue and setRange, which update the bar
// with byCode_ set, so that moved() ignores the echo, and then raise Changed directly. Error
// messages end with the refused number, which the small helper here formats.
std::string Shown(double v) { return "，这里是 " + NumberToText(v); }

// The keys move the thumb the way they point: right and down towards
// Maximum's end, Page Down by LargeChange, Home and End to either end.
class Bar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // Towards the right or bottom end, whichever way the bar counts.
        const bool forward = !invertedAppearance();
        // Qt's add actions raise the number and its sub actions lower it, so the choice depends on
        // the bar's direction. With Minimum 10 and Maximum 0 the bar is inverted and forward is
        // false: Right asks for the far end, the two differ, and the sub action moves the number
        // towards 0.
        const auto toward = [&](bool end, SliderAction add, SliderAction sub) { triggerAction(end == forward ? add : sub); };
        switch (e->key()) {
            case Qt::Key_Right:
            case Qt::Key_Down: toward(true, SliderSingleStepAdd, SliderSingleStepSub); break;
            case Qt::Key_Left:
            case Qt::Key_Up: toward(false, SliderSingleStepAdd, SliderSingleStepSub); break;
            case Qt::Key_PageDown: toward(true, SliderPageStepAdd, SliderPageStepSub); break;
            case Qt::Key_PageUp: toward(false, SliderPageStepAdd, SliderPageStepSub); break;
            // The same rule picks the end of the range. On a bar that counts up Home goes to the
            // toolkit's minimum; on one that counts down it goes to its maximum, which is where
            // the left or top end then lies.
            case Qt::Key_Home: toward(false, SliderToMaximum, SliderToMinimum); break;
            case Qt::Key_End: toward(true, SliderToMaximum, SliderToMinimum); break;
            // Other keys keep Qt's behaviour, and returning here leaves it to the base class
            // whether the event is accepted.
            default: QScrollBar::keyPressEvent(e); return;
        }
        e->accept();
    }
};
}  // namespace

// Bad row values are refused before the widget is made. The first value, range and steps are then
// set with byCode_ on and before the signals are connected, so building a bar raises no event.
ScrollBarCore::ScrollBarCore(FormImpl& form, const row::ScrollBar& r)
    : WidgetCore(form, r.Name, r.Index), row_(r), minimum_(r.Minimum), maximum_(r.Maximum), shown_(r.Value) {
    place(r.Left, r.Top, r.Width, r.Height, r.Visible);
    // Either end may be the larger, so the test sorts them first.
    if (r.Value < std::min(r.Minimum, r.Maximum) || r.Value > std::max(r.Minimum, r.Maximum))
        throw std::logic_error(r.Name + " 的 Value 要在 Minimum 到 Maximum（" + std::to_string(r.Minimum) + " 到 " +
                               std::to_string(r.Maximum) + "）之间" + Shown(r.Value));
    if (r.SmallChange < 1 || r.LargeChange < 1)
        throw std::logic_error(r.Name + " 的 SmallChange 和 LargeChange 要在 1 到 32767 之间");
    auto* b = new Bar(r.Vertical ? Qt::Vertical : Qt::Horizontal);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setEnabled(r.Enabled);
    attach(b, r);
    // Needed for setRange. A new bar stands at 0, so a range of 5 to 10 pushes it to 5; with a
    // Value of 7 the two differ, and without the flag setRange would overwrite shown_ with 5 and
    // raise Changed.
    byCode_ = true;
    setRange(r.Minimum, r.Maximum);
    b->setValue(r.Value);
    b->setSingleStep(r.SmallChange);
    b->setPageStep(r.LargeChange);
    byCode_ = false;
    QObject::connect(b, &QScrollBar::valueChanged, b, [this](int v) { moved(v); });
    // Remembers the number at the start of a drag, for released() to compare with.
    QObject::connect(b, &QScrollBar::sliderPressed, b, [this] { atPress_ = shown_; });
    QObject::connect(b, &QScrollBar::sliderReleased, b, [this] { released(); });
}

QScrollBar* ScrollBarCore::bar() const { return static_cast<QScrollBar*>(w_); }
int ScrollBarCore::value() const { return shown_; }

void ScrollBarCore::raiseChanged() { raise(static_cast<ScrollBar&>(handle()).Changed, &ControlArrayBase::Changed); }

// Handles movement by the user only. The number is stored before the event goes out, so a handler
// that reads Value gets the new one.
void ScrollBarCore::moved(int v) {
    if (byCode_ || v == shown_) return;
    shown_ = v;
    // While the thumb is dragged, Scroll; its Changed comes when it is let go.
    if (bar()->isSliderDown())
        deliver(false);
    else
        deliver(true);
}

// A drag from 3 to 8 and back to 3 has raised Scroll on the way but ends without Changed, because
// the number is the same as when the thumb was taken.
void ScrollBarCore::released() {
    if (shown_ != atPress_) deliver(true);
}

// Nothing is passed on when no handler is bound. Changed and Scroll use separate markers, so while
// events are held one does not take the place of the other.
void ScrollBarCore::deliver(bool changed) {
    const ScrollBar& h = static_cast<ScrollBar&>(handle());
    if (changed && bound(h.Changed, &ControlArrayBase::Changed))
        Runtime::get().deliver(this, &changedOnce_, [this] { raiseChanged(); });
    if (!changed && bound(h.Scroll, &ControlArrayBase::Scroll))
        Runtime::get().deliver(this, &scrollOnce_, [this] { raise(static_cast<ScrollBar&>(handle()).Scroll, &ControlArrayBase::Scroll); });
}

// Minimum may be the larger: the bar then counts down from its left or top end.
void ScrollBarCore::setRange(double minimum, double maximum) {
    for (double v : {minimum, maximum})
        if (v < -32768 || v > 32767)
            throw NoResult(describe() + " 的 Minimum 和 Maximum 要在 -32768 到 32767 之间" + Shown(v));
    // Both ends have been checked by now, so a refused call leaves the old range in place and the
    // casts cannot overflow. A fraction is dropped: 2.7 becomes 2.
    minimum_ = static_cast<std::int16_t>(minimum);
    maximum_ = static_cast<std::int16_t>(maximum);
    const bool down = minimum_ > maximum_;
    // The constructor calls this with the flag already set, so the earlier state is put back
    // instead of plain false.
    const bool was = byCode_;
    byCode_ = true;
    // The wheel turns the toolkit's bar the way a scroll bar goes only with
    // its controls turned round (its default); counting down turns them back.
    bar()->setInvertedAppearance(down);
    bar()->setInvertedControls(!down);
    // Qt wants the smaller number first; the direction is carried by the inverted flags alone. Qt
    // also pulls its value into the new range here, and byCode_ keeps moved() from treating that
    // as the user's doing.
    bar()->setRange(std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    byCode_ = was;
    // A value left outside the new range moves to its nearest end.
    if (bar()->value() != shown_ && !was) {
        // With Value 80 in 0 to 100, setting Maximum to 50 leaves the bar at 50; shown_ follows
        // and Changed is raised once.
        shown_ = bar()->value();
        raiseChanged();
    }
}

// A new value set in code raises Changed before the assignment returns.
void ScrollBarCore::setValue(double v) {
    const int low = std::min(minimum_, maximum_), high = std::max(minimum_, maximum_);
    // Written as a negated test so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(v >= low && v <= high))
        throw NoResult(describe() + ".Value 要在 Minimum 到 Maximum（" + std::to_string(minimum_) + " 到 " +
                       std::to_string(maximum_) + "）之间" + Shown(v));
    // The fraction is dropped after the check, so assigning 4.9 while the value is 4 counts as no
    // change and raises nothing.
    const int value = static_cast<int>(v);
    if (value == shown_) return;
    // Stored before the event, and byCode_ is off again by then, so a Changed handler can read the
    // new Value and may itself set another.
    shown_ = value;
    byCode_ = true;
    bar()->setValue(value);
    byCode_ = false;
    raiseChanged();
}

// One setter for both steps, chosen by the flag. The steps are kept in the toolkit's bar alone,
// and fractions are dropped: 1.9 becomes 1.
void ScrollBarCore::setStep(bool large, double v) {
    if (v < 1 || v > 32767)
        throw NoResult(describe() + (large ? ".LargeChange" : ".SmallChange") + " 要在 1 到 32767 之间" + Shown(v));
    if (large)
        bar()->setPageStep(static_cast<int>(v));
    else
        bar()->setSingleStep(static_cast<int>(v));
}

// Turns the direction only; the control keeps its width and height.
void ScrollBarCore::setVertical(bool on) { bar()->setOrientation(on ? Qt::Vertical : Qt::Horizontal); }

// The copy takes the current state of the bar, not the row it was built from. The ends come from
// minimum_ and maximum_, because the toolkit's range is sorted and would lose the direction of a
// bar that counts down.
std::unique_ptr<ControlCore> ScrollBarCore::clone(std::int16_t index) const {
    row::ScrollBar r = row_;
    r.Index = index;
    r.Left = static_cast<float>(left), r.Top = static_cast<float>(top);
    r.Width = static_cast<float>(width), r.Height = static_cast<float>(height);
    r.Vertical = bar()->orientation() == Qt::Vertical;
    r.Minimum = minimum_, r.Maximum = maximum_;
    // The cast loses nothing, since the value lies between two ends that are themselves 16 bits
    // wide.
    r.Value = static_cast<std::int16_t>(shown_);
    r.SmallChange = static_cast<std::int16_t>(bar()->singleStep());
    r.LargeChange = static_cast<std::int16_t>(bar()->pageStep());
    r.Enabled = widget()->isEnabled();
    r.Visible = false;
    return std::make_unique<ScrollBarCore>(form_, r);
}

const KindDecl& ScrollBarCore::Declaration() {
    using S = ScrollBarCore;
    using R = row::ScrollBar;
    // Setting one end passes the other along unchanged, so moving a range takes two steps and may
    // shift Value twice. With Value 50 in 0 to 100, Minimum = 200 gives a bar from 200 down to 100
    // and Value 100; Maximum = 300 then gives 200 to 300 and Value 200. Each step raises Changed.
    static constexpr auto properties = DeclareProperties({
        {"Vertical", PropertyType::Boolean, FromRow<&R::Vertical>,
         By<S>([](const S& s) { return boolNumber(s.bar()->orientation() == Qt::Vertical); },
               [](S& s, double v) { s.setVertical(v != 0); }),
         "为 True 时滚动条是竖的，为 False 时是横的。"},
        {"Minimum", PropertyType::Number, FromRow<&R::Minimum>,
         By<S>([](const S& s) { return s.minimum_; }, [](S& s, double v) { s.setRange(v, s.maximum_); }),
         "滑块在左端（竖的在上端）时 Value 的值，-32768 到 32767；可以比 Maximum 大。"},
        {"Maximum", PropertyType::Number, FromRow<&R::Maximum>,
         By<S>([](const S& s) { return s.maximum_; }, [](S& s, double v) { s.setRange(s.minimum_, v); }),
         "滑块在右端（竖的在下端）时 Value 的值，-32768 到 32767。"},
        {"Value", PropertyType::Number, FromRow<&R::Value>,
         By<S>([](const S& s) { return s.shown_; }, [](S& s, double v) { s.setValue(v); }),
         "滑块现在代表的数，在 Minimum 和 Maximum 之间，超出是运行错误；程序改成新的值时，赋值返回之前就发生 Changed 事件。"},
        {"SmallChange", PropertyType::Number, FromRow<&R::SmallChange>,
         By<S>([](const S& s) { return s.bar()->singleStep(); }, [](S& s, double v) { s.setStep(false, v); }),
         "单击两端的箭头或按方向键时 Value 变多少，1 到 32767。"},
        {"LargeChange", PropertyType::Number, FromRow<&R::LargeChange>,
         By<S>([](const S& s) { return s.bar()->pageStep(); }, [](S& s, double v) { s.setStep(true, v); }),
         "单击滑块两旁的空白处或按 Page Up、Page Down 时 Value 变多少，1 到 32767。"},
    }, WidgetCore::Properties<R>());
    static constexpr EventDecl own[] = {
        {"Changed", "", "Value 有了新的值时发生：用户单击箭头或空白处、按键、拖完滑块松开，或者程序给 Value 赋了新值。"},
        {"Scroll", "", "用户拖着滑块移动时，每到一个新的值就发生一次；Value 就是滑块现在的位置。"},
    };
    static constexpr auto events = DeclareEvents(own, kFocusEvents);
    static constexpr MethodDecl methods[] = {
        {"Move", "左, 上[, 宽, 高]", "把滚动条移到新的位置，也可以同时改变大小。"},
        {"Refresh", "", "立刻重画滚动条，不等处理程序结束。"},
        {"SetFocus", "", "让滚动条得到键盘焦点，之后方向键可以移动滑块。"},
    };
    static constexpr KindDecl kind{
        .name = "ScrollBar",
        .chinese = "滚动条",
        .row = "row::ScrollBar",
        .properties = properties,
        .events = events,
        .methods = methods,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

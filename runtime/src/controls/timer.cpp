// A timer: raises its Timer event every Interval milliseconds while enabled.
#include <QTimer>

#include "controls/timer.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

// Runs a toolkit timer while three conditions hold together: the control has been started, it is
// enabled, and its interval is above zero. Changes to them start or stop the QTimer to match. A
// timeout goes to fire(), which hands tick() to the runtime for delivery, and tick() tests the
// conditions again before raising the event on the control or on its array.
TimerCore::TimerCore(FormImpl& form, const row::TimerControl& r)
    : ControlCore(form, r.Name, r.Index), timer_(new QTimer), interval_(r.Interval), enabled_(r.Enabled) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { fire(); });
}

// The QTimer was created without a parent, so nothing else deletes it.
TimerCore::~TimerCore() { delete timer_; }

bool TimerCore::running() const { return started_ && enabled_ && interval_ > 0; }

// With realTimers off the QTimer stays stopped, and ticks come only from direct calls to fire(). A
// timer already running at this interval is left alone, so its current count is not restarted.
void TimerCore::update() {
    if (running() && Runtime::get().realTimers && !Runtime::get().ended) {
        if (!timer_->isActive() || timer_->interval() != interval_) timer_->start(interval_);
    } else {
        timer_->stop();
    }
}

void TimerCore::start() {
    started_ = true;
    update();
}

void TimerCore::stop() {
    started_ = false;
    timer_->stop();
}

void TimerCore::fire() {
    // Ticks that come while the program is held make one tick.
    Runtime::get().deliver(this, this, [this] { tick(); });
}

void TimerCore::tick() {
    const Runtime& rt = Runtime::get();
    // A message box is up: its ticks are dropped, not queued.
    if (rt.ended || rt.modalDepth > 0 || !running()) return;
    if (array)
        array->Timer.Raise(index_);
    else
        static_cast<TimerControl&>(handle()).Timer.Raise();
}

void TimerCore::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    update();
}

// A value out of range throws before anything changes. Fractions are cut off: 250.9 becomes 250,
// and 0.5 becomes 0, which stops the timer.
void TimerCore::setInterval(double v) {
    if (v < 0 || v > 65535) throw NoResult(describe() + ".Interval 要在 0 到 65535 之间，这里是 " + NumberToText(v));
    interval_ = static_cast<int>(v);
    timer_->stop();  // a new interval starts counting afresh
    update();
}

const KindDecl& TimerCore::Declaration() {
    using T = TimerCore;
    using R = row::TimerControl;
    static constexpr auto properties = DeclareProperties({
        {"Enabled", PropertyType::Boolean, FromRow<&R::Enabled>,
         By<T>([](const T& t) { return boolNumber(t.enabled_); }, [](T& t, double v) { t.setEnabled(v != 0); }),
         "为 True 时计时器走，为 False 时停下。"},
        {"Interval", PropertyType::Number, FromRow<&R::Interval>,
         By<T>([](const T& t) { return t.interval_; }, [](T& t, double v) { t.setInterval(v); }),
         "两次 Timer 事件之间的毫秒数，0 到 65535；为 0 时计时器不走，设置后重新开始计时。"},
    });
    static constexpr EventDecl events[] = {
        {"Timer", "", "计时器走着时，每隔 Interval 毫秒发生一次；处理程序运行时到期的几次只补发一次。"},
    };
    static constexpr KindDecl kind{
        .name = "Timer",
        .chinese = "计时器",
        .row = "row::TimerControl",
        .properties = properties,
        .events = events,
        .build = Build<R>(),
    };
    return kind;
}

}  // namespace forms::detail

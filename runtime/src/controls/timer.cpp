// A timer: raises its Timer event every Interval milliseconds while enabled.
#include <QTimer>

#include "controls/timer.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

TimerCore::TimerCore(FormImpl& form, const row::TimerControl& r)
    : ControlCore(form, r.Name, r.Index), timer_(new QTimer), interval_(r.Interval), enabled_(r.Enabled) {
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] { fire(); });
}

TimerCore::~TimerCore() { delete timer_; }

bool TimerCore::running() const { return started_ && enabled_ && interval_ > 0; }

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

double TimerCore::getNumber(Prop p) const {
    switch (p) {
        case Prop::Enabled: return boolNumber(enabled_);
        case Prop::Interval: return interval_;
        default: return ControlCore::getNumber(p);
    }
}

void TimerCore::putNumber(Prop p, double v) {
    switch (p) {
        case Prop::Enabled:
            if (enabled_ == (v != 0)) return;
            enabled_ = v != 0;
            break;
        case Prop::Interval:
            if (v < 0 || v > 65535) throw NoResult(describe() + ".Interval must be 0 to 65535, not " + NumberToText(v));
            interval_ = static_cast<int>(v);
            timer_->stop();  // a new interval starts counting afresh
            break;
        default: ControlCore::putNumber(p, v); return;
    }
    update();
}

}  // namespace forms::detail

// A timer: raises its Timer event every Interval milliseconds while enabled.
#pragma once

#include "controls/control.h"

class QTimer;

namespace forms::detail {

class TimerCore final : public ControlCore {
public:
    static const KindDecl& Declaration();
    const KindDecl& Kind() const override { return Declaration(); }

    TimerCore(FormImpl& form, const row::TimerControl& r);
    ~TimerCore() override;
    void start() override;
    void stop() override;
    void fire();  // one tick, as the toolkit raises it
    bool running() const;

private:
    void update();
    void setEnabled(bool on);
    void setInterval(double v);
    void tick();
    QTimer* timer_;
    int interval_;
    bool enabled_;
    bool started_ = false;
};

template <>
struct KindOf<row::TimerControl> {
    using Core = TimerCore;
    using Handle = forms::TimerControl;
};

}  // namespace forms::detail

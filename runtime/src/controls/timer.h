// A timer: raises its Timer event every Interval milliseconds while enabled.
#pragma once

#include "controls/control.h"

class QTimer;

namespace forms::detail {

class TimerCore : public ControlCore {
public:
    static constexpr auto kProperties = DeclareProperties({
        {Prop::Enabled, PropertyType::Boolean},
        {Prop::Interval, PropertyType::Number},
    });

    TimerCore(FormImpl& form, const row::TimerControl& r);
    std::span<const PropertyDecl> Properties() const override { return kProperties; }
    ~TimerCore() override;
    void start() override;
    void stop() override;
    void fire();  // one tick, as the toolkit raises it
    bool running() const;

protected:
    double getNumber(Prop p) const override;
    void putNumber(Prop p, double v) override;

private:
    void update();
    void tick();
    QTimer* timer_;
    int interval_;
    bool enabled_;
    bool started_ = false;
};

}  // namespace forms::detail

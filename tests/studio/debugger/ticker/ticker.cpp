// Ticker: a learner's program with a timer. It says what it does on its
// standard output and standard error, and on its third tick it crashes
// when TICKER_CRASH is set. The tests find its lines by the marks at their ends.
#include <forms/forms.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>

using namespace forms;

namespace {

const FormTable kTicker = {
    row::Form{.Name = "Ticker", .Caption = "滴答", .ClientWidth = 2400, .ClientHeight = 1200},
    row::TimerControl{.Name = "Timer1", .Interval = 50},
    row::Label{.Name = "lblTicks", .Caption = "0", .Left = 120, .Top = 120, .Width = 2000, .Height = 375},
};

class Ticker : public Form {
public:
    Ticker() : Form(kTicker) {
        Handle(Load, &Ticker::Form_Load);
        Handle(Timer1.Timer, &Ticker::Timer1_Timer);
    }

private:
    TimerControl& Timer1 = Get<TimerControl>("Timer1");
    Label& lblTicks = Get<Label>("lblTicks");
    std::int16_t Ticks = 0;

    void Form_Load() {
        std::cout << "一" << std::endl;  // @load

        std::cerr << "two" << std::endl;
        std::cout << "三" << std::endl;
    }

    void Timer1_Timer() {
        Ticks = Ticks + 1;  // @tick
        lblTicks.Caption = NumberToText(Ticks);
        if (Ticks == 3 && std::getenv("TICKER_CRASH")) {
            int* nowhere = nullptr;
            *nowhere = Ticks;  // @crash
        }
    }
};

}  // namespace

FORMS_MAIN_FORM(Ticker)

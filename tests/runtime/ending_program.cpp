// A program that ends itself from inside a handler, as ENDING_PROGRAM_ENDS
// says: "load-exit" in Form_Load through exit(3), "tick-exit" and
// "tick-quick-exit" in its timer's third tick through exit(4) and
// quick_exit(5). Anything else: it runs until it is ended.
#include <forms/forms.h>

#include <cstdlib>
#include <string>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "Ending", .ClientWidth = 2400, .ClientHeight = 1200},
    row::TimerControl{.Name = "Timer1", .Interval = 20},
};

std::string Ends() {
    const char* ends = std::getenv("ENDING_PROGRAM_ENDS");
    return ends ? ends : "";
}

class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(Load, &Form1::Form_Load);
        Handle(Timer1.Timer, &Form1::Timer1_Timer);
    }

private:
    TimerControl& Timer1 = Get<TimerControl>("Timer1");
    int ticks = 0;

    void Form_Load() {
        if (Ends() == "load-exit") std::exit(3);
    }
    void Timer1_Timer() {
        if (++ticks < 3) return;
        if (Ends() == "tick-exit") std::exit(4);
        if (Ends() == "tick-quick-exit") std::quick_exit(5);
    }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

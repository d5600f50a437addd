// Clockrest: each click on the window prints how much is left of the year,
// the day and the hour.
#include <forms/forms.h>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "Clockrest", .ClientWidth = 6585, .ClientHeight = 3915,
              .StartUpPosition = 3, .Font = forms::Font{.Name = "宋体", .Size = 14.25, .Charset = 134}},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) { Handle(Click, &Form1::Form_Click); }

private:
    void Form_Click() {
        // One reading of the clock, so the three figures agree with each other.
        const DateTime now = CurrentDateTime();
        const double days = Floor(DateFromParts(ToInteger(YearOf(now) + 1), 1, 1) - now);
        const std::int16_t hours = 24 - HourOf(now);
        const std::int16_t minutes = 60 - MinuteOf(now);

        // Nothing moves the print position back: each click prints below the last.
        Print();
        Print();
        Print();
        Print("    " + NumberToText(days) + " days left in the year.");
        Print();
        Print("    " + NumberToText(hours) + " hours left in the day.");
        Print();
        Print("    " + NumberToText(minutes) + " minutes left in the hour.");
    }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

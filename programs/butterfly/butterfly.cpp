// Wingle: two pictures of a butterfly take turns on a timer, so its wings
// beat while it drifts up and to the right.
#include <algorithm>
#include <forms/forms.h>

using namespace forms;

namespace {

const Font kLishu{.Name = "隶书", .Size = 14.25};

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "Wingle", .ClientWidth = 6015, .ClientHeight = 3735,
              .StartUpPosition = 3, .BackColor = 0x00FFFFFF},
    row::CommandButton{.Name = "Command1", .Caption = "开   始",
                       .Left = 4080, .Top = 3000, .Width = 1650, .Height = 525, .Font = kLishu},
    row::TimerControl{.Name = "Timer1", .Interval = 200, .Enabled = false},
    row::Image{.Name = "Image1", .Index = 1, .Left = 2865, .Top = 1050, .Width = 1155, .Height = 1155,
               .Picture = "butterfly1.bmp", .Visible = false},
    row::Image{.Name = "Image1", .Index = 0, .Left = 975, .Top = 1440, .Width = 1155, .Height = 1155,
               .Picture = "butterfly0.bmp"},
};

// The smallest Top a 16-bit position can hold: the highest place on screen.
constexpr double kTopmost = -32768;

class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(Command1.Click, &Form1::Command1_Click);
        Handle(Timer1.Timer, &Form1::Timer1_Timer);
    }

private:
    CommandButton& Command1 = Get<CommandButton>("Command1");
    TimerControl& Timer1 = Get<TimerControl>("Timer1");
    ControlArray<Image>& Image1 = Array<Image>("Image1");

    std::int16_t ImageIndex = 0;  // the image the next tick shows
    float NextLeft = 0;
    std::int16_t NextTop = 0;

    void Command1_Click() { Timer1.Enabled = true; }

    // Shows image k where the last tick put it and sends the other one ahead.
    void Timer1_Timer() {
        const std::int16_t k = ImageIndex;
        Image1(k).Visible = true;
        const float r1 = RandomUnit();
        NextLeft = static_cast<float>(r1 * 370.0 + Image1(k).Left);
        const float r2 = RandomUnit();
        // Some three minutes in, the butterfly reaches the top of the 16-bit
        // range; from there it goes on flying right along it.
        NextTop = ToInteger(std::max(Image1(k).Top - r2 * 80.0, kTopmost));
        ImageIndex = (ImageIndex + 1) % 2;
        const std::int16_t j = ImageIndex;
        Image1(j).Visible = false;
        Image1(j).Move(NextLeft, NextTop);
    }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

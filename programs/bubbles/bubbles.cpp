// 泡沫: a timer paints one random circle outline into the picture box per
// tick; nothing clears the box, so the bubbles pile up.
#include <forms/forms.h>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "泡沫", .ClientWidth = 6285, .ClientHeight = 5295,
              .StartUpPosition = 3, .Font = Font{.Name = "隶书", .Size = 15, .Bold = true, .Italic = true}},
    row::TimerControl{.Name = "trmTimer1", .Interval = 30, .Enabled = false},
    row::PictureBox{.Name = "picPicture1", .Left = 120, .Top = 240, .Width = 6015, .Height = 4335, .TabIndex = 1},
    row::CommandButton{.Name = "cmdCommand1", .Caption = "开    始", .Left = 4320, .Top = 4680,
                       .Width = 1815, .Height = 495, .Font = Font{.Name = "隶书", .Size = 15}, .TabIndex = 0},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(cmdCommand1.Click, &Form1::cmdCommand1_Click);
        Handle(trmTimer1.Timer, &Form1::trmTimer1_Timer);
    }

private:
    CommandButton& cmdCommand1 = Get<CommandButton>("cmdCommand1");
    TimerControl& trmTimer1 = Get<TimerControl>("trmTimer1");
    PictureBox& picPicture1 = Get<PictureBox>("picPicture1");

    void cmdCommand1_Click() { trmTimer1.Enabled = true; }

    // One bubble, from six random numbers drawn in this order: every run
    // paints the same bubbles.
    void trmTimer1_Timer() {
        const float red = RandomUnit() * 255;
        const float green = RandomUnit() * 255;
        const float blue = RandomUnit() * 255;
        const float x = RandomUnit() * picPicture1.ScaleWidth;
        const float y = RandomUnit() * picPicture1.ScaleHeight;
        const std::int16_t radius = ToInteger(picPicture1.ScaleHeight / 10.0 * RandomUnit());
        const Color colour = ColorFromRgb(ToInteger(red), ToInteger(green), ToInteger(blue));
        // A radius under half a pixel (0 to 7 twips) shows as a single dot.
        picPicture1.Circle({x, y}, radius, colour);
    }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

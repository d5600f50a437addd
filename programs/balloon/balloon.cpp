// 气球: the balloon rises to the top of the window in one counted loop that
// moves its picture box a hundredth of a twip at every pass.
#include <forms/forms.h>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "气球", .ClientWidth = 3900, .ClientHeight = 7125, .StartUpPosition = 3},
    row::CommandButton{.Name = "cmdReset", .Caption = "复   位",
                       .Left = 2880, .Top = 6480, .Width = 855, .Height = 495, .TabIndex = 2},
    row::CommandButton{.Name = "cmdOk", .Caption = "上   升",
                       .Left = 2880, .Top = 5880, .Width = 855, .Height = 495, .TabIndex = 1},
    row::PictureBox{.Name = "picBall", .Left = 120, .Top = 4560, .Width = 2415, .Height = 2535,
                    .Picture = "balloon.gif", .BorderStyle = 0, .TabIndex = 0},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(cmdOk.Click, &Form1::cmdOk_Click);
        Handle(cmdReset.Click, &Form1::cmdReset_Click);
    }

private:
    CommandButton& cmdReset = Get<CommandButton>("cmdReset");
    CommandButton& cmdOk = Get<CommandButton>("cmdOk");
    PictureBox& picBall = Get<PictureBox>("picBall");

    // The rounding of 0.01 adds up: the last pass sets a hundredth of a twip
    // below the top, never 0 itself.
    void cmdOk_Click() {
        picBall.Top = 5000;
        for (double i = 5000; i >= 0; i += -0.01) picBall.Top = static_cast<float>(i);
    }

    void cmdReset_Click() { picBall.Top = 5000; }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

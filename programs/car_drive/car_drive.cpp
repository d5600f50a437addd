// car: the car drives along the bottom of the window, forward, slowly forward
// or backwards. Each drive is one counted loop that moves the picture box at
// every pass; nothing paces it but the machine.
#include <cstdint>
#include <forms/forms.h>

using namespace forms;

namespace {

const Font kLishu{.Name = "隶书", .Size = 15};

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "Drivette", .ClientWidth = 12480, .ClientHeight = 3615,
              .StartUpPosition = 3, .BorderStyle = 1, .MaxButton = false, .MinButton = false},
    row::CommandButton{.Name = "cmdExit", .Caption = "退出程序",
                       .Left = 0, .Top = 1080, .Width = 1455, .Height = 375, .Font = kLishu, .TabIndex = 4},
    row::CommandButton{.Name = "cmdBack", .Caption = "反向行驶",
                       .Left = 0, .Top = 720, .Width = 1455, .Height = 375, .Font = kLishu, .TabIndex = 3},
    row::CommandButton{.Name = "cmdSlow", .Caption = "减速行驶",
                       .Left = 0, .Top = 360, .Width = 1455, .Height = 375, .Font = kLishu, .TabIndex = 2},
    row::CommandButton{.Name = "cmdMove", .Caption = "开始行驶",
                       .Left = 0, .Top = 0, .Width = 1455, .Height = 375, .Font = kLishu, .TabIndex = 1},
    // The user scale is for drawing in the box; its Left is in the form's twips.
    row::PictureBox{.Name = "Picture1", .Left = 0, .Top = 2040, .Width = 3780, .Height = 1335,
                    .Picture = "car.gif", .BorderStyle = 0,
                    .ScaleLeft = 0, .ScaleTop = 0, .ScaleWidth = 10, .ScaleHeight = 1, .TabIndex = 0},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(cmdMove.Click, &Form1::cmdMove_Click);
        Handle(cmdSlow.Click, &Form1::cmdSlow_Click);
        Handle(cmdBack.Click, &Form1::cmdBack_Click);
        Handle(cmdExit.Click, &Form1::cmdExit_Click);
    }

private:
    CommandButton& cmdExit = Get<CommandButton>("cmdExit");
    CommandButton& cmdBack = Get<CommandButton>("cmdBack");
    CommandButton& cmdSlow = Get<CommandButton>("cmdSlow");
    CommandButton& cmdMove = Get<CommandButton>("cmdMove");
    PictureBox& Picture1 = Get<PictureBox>("Picture1");

    void cmdMove_Click() {
        Picture1.Left = 1;
        for (std::int16_t i = 1; i <= 9000; ++i) Picture1.Left = i;
    }

    // A hundredth of a twip a pass; the rounding of 0.01 adds up, so the
    // last pass sets 8999.990234375, not 9000.
    void cmdSlow_Click() {
        Picture1.Left = 1;
        for (double i = 1; i <= 9000; i += 0.01) Picture1.Left = static_cast<float>(i);
    }

    void cmdBack_Click() {
        Picture1.Left = 9000;
        for (std::int16_t i = 9000; i >= 1; --i) Picture1.Left = i;
    }

    void cmdExit_Click() { EndProgram(); }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

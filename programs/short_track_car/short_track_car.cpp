// Drivette: a small car drives along a short track, at full speed or slowly
// with an empty counted loop before every step, and goes back to the start.
#include <cstdint>
#include <forms/forms.h>

using namespace forms;

namespace {

// The buttons stand 120 twips left of the window's edge, which cuts them off.
const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "Drivette", .ClientWidth = 6735, .ClientHeight = 2670, .StartUpPosition = 3},
    row::CommandButton{.Name = "cmdExit", .Caption = " 退   出",
                       .Left = -120, .Top = 1080, .Width = 975, .Height = 375, .TabIndex = 4},
    row::CommandButton{.Name = "cmdSlow", .Caption = " 慢   行",
                       .Left = -120, .Top = 720, .Width = 975, .Height = 375, .TabIndex = 3},
    row::CommandButton{.Name = "cmdBack", .Caption = " 倒   车",
                       .Left = -120, .Top = 360, .Width = 975, .Height = 375, .TabIndex = 2},
    row::CommandButton{.Name = "cmdMove", .Caption = " 前   进",
                       .Left = -120, .Top = 0, .Width = 975, .Height = 375, .TabIndex = 1},
    row::PictureBox{.Name = "Picture1", .Left = 120, .Top = 2040, .Width = 1095, .Height = 495,
                    .Picture = "car.gif", .BorderStyle = 0, .TabIndex = 0},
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
    CommandButton& cmdSlow = Get<CommandButton>("cmdSlow");
    CommandButton& cmdBack = Get<CommandButton>("cmdBack");
    CommandButton& cmdMove = Get<CommandButton>("cmdMove");
    PictureBox& Picture1 = Get<PictureBox>("Picture1");

    void cmdMove_Click() {
        Picture1.Left = 0;
        for (std::int16_t i = 1; i <= 6000; ++i) Picture1.Left = i;
    }

    // The delay is nothing but counting: 100,000 empty passes before each step.
    void cmdSlow_Click() {
        Picture1.Left = 0;
        for (std::int16_t i = 1; i <= 6000; ++i) {
            for (DelayCounter<std::int32_t> j = 1; j <= 100000; ++j) {}
            Picture1.Left = i;
        }
    }

    void cmdBack_Click() { Picture1.Left = 0; }

    void cmdExit_Click() { EndProgram(); }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

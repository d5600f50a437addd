// 画板: draw with the mouse. Pressing the left button on the white pad
// starts a line, moving with it held draws it, letting go ends it; the
// colour comes from the buttons in the box, the pen's width from the bar.
#include <forms/forms.h>

#include <cstdint>

using namespace forms;

namespace {

// The starting values have to agree with each other and with the class: the bar's Value of 2 with
// the 2 in the label, and the button that starts selected, index 0, with the first entry of
// kColours.
const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "画板", .ClientWidth = 7200, .ClientHeight = 4800, .StartUpPosition = 3},
    row::PictureBox{.Name = "picPad", .Left = 120, .Top = 120, .Width = 5280, .Height = 4560,
                    .BackColor = 0x00FFFFFF, .TabIndex = 0},
    row::GroupBox{.Name = "grpColour", .Caption = "颜色", .Left = 5580, .Top = 120, .Width = 1500, .Height = 2040},
    row::RadioButton{.Name = "optColour", .Index = 0, .Caption = "黑色",
                     .Left = 180, .Top = 300, .Width = 1200, .Height = 375, .Value = true, .TabIndex = 1,
                     .Container = "grpColour"},
    row::RadioButton{.Name = "optColour", .Index = 1, .Caption = "红色",
                     .Left = 180, .Top = 720, .Width = 1200, .Height = 375, .TabIndex = 2, .Container = "grpColour"},
    row::RadioButton{.Name = "optColour", .Index = 2, .Caption = "绿色",
                     .Left = 180, .Top = 1140, .Width = 1200, .Height = 375, .TabIndex = 3, .Container = "grpColour"},
    row::RadioButton{.Name = "optColour", .Index = 3, .Caption = "蓝色",
                     .Left = 180, .Top = 1560, .Width = 1200, .Height = 375, .TabIndex = 4, .Container = "grpColour"},
    row::Label{.Name = "lblWidth", .Caption = "笔宽：2", .Left = 5580, .Top = 2400, .Width = 1500, .Height = 255},
    row::ScrollBar{.Name = "hsbWidth", .Left = 5580, .Top = 2700, .Width = 1500, .Height = 255,
                   .Minimum = 1, .Maximum = 12, .Value = 2, .LargeChange = 3, .TabIndex = 5},
    row::CommandButton{.Name = "cmdClear", .Caption = "全部擦掉",
                       .Left = 5580, .Top = 3480, .Width = 1500, .Height = 435, .TabIndex = 6},
    row::CommandButton{.Name = "cmdQuit", .Caption = "退出",
                       .Left = 5580, .Top = 4080, .Width = 1500, .Height = 435, .TabIndex = 7},
};

// The pen's colours, in the order of the buttons.
const Color kColours[] = {0x00000000, 0x000000FF, 0x0000A000, 0x00FF0000};

// Drawing ties the three mouse handlers together: a left press sets it, moves draw only while it
// is set, and a left release clears it. Pen and the pad's DrawWidth are set by the other controls
// and apply to whatever is drawn next.
class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(Load, &Form1::Form_Load);
        Handle(picPad.MouseDown, &Form1::picPad_MouseDown);
        Handle(picPad.MouseMove, &Form1::picPad_MouseMove);
        Handle(picPad.MouseUp, &Form1::picPad_MouseUp);
        Handle(optColour.Click, &Form1::optColour_Click);
        Handle(hsbWidth.Changed, &Form1::hsbWidth_Changed);
        Handle(hsbWidth.Scroll, &Form1::hsbWidth_Scroll);
        Handle(cmdClear.Click, &Form1::cmdClear_Click);
        Handle(cmdQuit.Click, &Form1::cmdQuit_Click);
    }

private:
    PictureBox& picPad = Get<PictureBox>("picPad");
    ControlArray<RadioButton>& optColour = Array<RadioButton>("optColour");
    Label& lblWidth = Get<Label>("lblWidth");
    ScrollBar& hsbWidth = Get<ScrollBar>("hsbWidth");
    CommandButton& cmdClear = Get<CommandButton>("cmdClear");
    CommandButton& cmdQuit = Get<CommandButton>("cmdQuit");

    Color Pen = kColours[0];
    bool Drawing = false;

    // The table gives the pad no pen width, so it is taken from the bar here. The label needs no
    // update, since its caption already shows the starting width.
    void Form_Load() { picPad.DrawWidth = hsbWidth.Value; }

    // A press draws a dot and starts a line there.
    void picPad_MouseDown(std::int16_t Button, std::int16_t, float X, float Y) {
        if (Button != LeftButton) return;
        Drawing = true;
        // Gives the first LineTo of the drag its starting point, and leaves a mark even if the
        // mouse never moves.
        picPad.PSet({X, Y}, Pen);
    }

    // Goes by the flag and not by the button argument, so moves after a press of another button
    // alone draw nothing.
    void picPad_MouseMove(std::int16_t, std::int16_t, float X, float Y) {
        if (Drawing) picPad.LineTo({X, Y}, Pen);
    }

    // Letting go of another button while the left one is held does not end the line.
    void picPad_MouseUp(std::int16_t Button, std::int16_t, float, float) {
        if (Button == LeftButton) Drawing = false;
    }

    // Index goes straight into kColours without a range check, so each button in the array needs
    // an entry at its own index: button 3, 蓝色, takes 0x00FF0000. Another button needs another
    // colour.
    void optColour_Click(std::int16_t Index) { Pen = kColours[Index]; }

    // Changed and Scroll share PenWidth, so the pad and the label get the same width whichever
    // event arrives.
    void hsbWidth_Changed() { PenWidth(); }
    // While the thumb is dragged, too.
    void hsbWidth_Scroll() { PenWidth(); }

    void PenWidth() {
        picPad.DrawWidth = hsbWidth.Value;
        lblWidth.Caption = "笔宽：" + NumberToText(hsbWidth.Value);
    }

    // Clears the picture only; colour and width stay as chosen.
    void cmdClear_Click() { picPad.Cls(); }

    void cmdQuit_Click() { EndProgram(); }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

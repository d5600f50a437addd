// 打字练习: press 开始, then type each letter the window shows before the
// time runs out. The form sees every key first (KeyPreview), whichever
// control has the focus; a timer counts the seconds down.
#include <forms/forms.h>

#include <cstdint>
#include <string>

using namespace forms;

namespace {

// A round runs from cmdStart_Click, which clears the counts, draws a letter and starts the timer,
// to the tick that brings SecondsLeft to 0, which stops the timer and gives the button back.
// Playing is true for just that span, and Form_KeyPress judges keys only then. NextLetter sets
// Letter and the label together, so the key is compared with the letter on show.
const Font kLetterFont{.Name = "宋体", .Size = 48, .Bold = true};

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "打字练习", .ClientWidth = 4800, .ClientHeight = 3600, .StartUpPosition = 3,
              .KeyPreview = true},
    row::Label{.Name = "lblLetter", .Caption = "?", .Left = 1560, .Top = 240, .Width = 1680, .Height = 1320,
               .Alignment = 2, .BorderStyle = 1, .BackColor = 0x00FFFFFF, .ForeColor = 0x00C00000,
               .Font = kLetterFont},
    row::Label{.Name = "lblTime", .Caption = "时间：30 秒", .Left = 240, .Top = 1800, .Width = 1935, .Height = 255},
    row::Label{.Name = "lblScore", .Caption = "对：0  错：0", .Left = 2640, .Top = 1800, .Width = 1935, .Height = 255},
    row::Label{.Name = "lblMessage", .Caption = "按“开始”，然后照着打出上面的字母。",
               .Left = 240, .Top = 2280, .Width = 4335, .Height = 375},
    row::CommandButton{.Name = "cmdStart", .Caption = "开始",
                       .Left = 1680, .Top = 2880, .Width = 1455, .Height = 495, .TabIndex = 0},
    row::TimerControl{.Name = "tmrClock", .Interval = 1000, .Enabled = false},
};

constexpr std::int16_t kSeconds = 30;

class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(cmdStart.Click, &Form1::cmdStart_Click);
        Handle(KeyPress, &Form1::Form_KeyPress);
        Handle(tmrClock.Timer, &Form1::tmrClock_Timer);
    }

private:
    // The base constructor gets the table first and these references are bound next, so the
    // constructor body can already use them in Handle.
    Label& lblLetter = Get<Label>("lblLetter");
    Label& lblTime = Get<Label>("lblTime");
    Label& lblScore = Get<Label>("lblScore");
    Label& lblMessage = Get<Label>("lblMessage");
    CommandButton& cmdStart = Get<CommandButton>("cmdStart");
    TimerControl& tmrClock = Get<TimerControl>("tmrClock");

    bool Playing = false;
    std::int16_t SecondsLeft = 0;
    std::int16_t Right = 0, Wrong = 0;
    char Letter = '?';

    void cmdStart_Click() {
        Right = 0;
        Wrong = 0;
        SecondsLeft = kSeconds;
        Playing = true;
        cmdStart.Enabled = false;
        lblMessage.Caption = "快打！";
        ShowScore();
        ShowTime();
        NextLetter();
        tmrClock.Enabled = true;
    }

    // Every key comes here first. While the game runs it is taken here and
    // goes no further.
    void Form_KeyPress(std::int16_t& Key) {
        if (!Playing) return;
        char typed = static_cast<char>(Key);
        // Letter is a capital, so 'c' becomes 'C' first; a digit passes unchanged and counts as
        // wrong.
        if (typed >= 'a' && typed <= 'z') typed = static_cast<char>(typed - 'a' + 'A');
        Key = 0;
        if (typed == Letter) {
            ++Right;
            NextLetter();
        } else {
            // A miss keeps Letter, so the same letter must still be typed.
            ++Wrong;
        }
        ShowScore();
    }

    void tmrClock_Timer() {
        --SecondsLeft;
        ShowTime();
        // Lowered before the test: from 30, the 30th tick shows 0 and ends the round.
        if (SecondsLeft > 0) return;
        tmrClock.Enabled = false;
        Playing = false;
        lblLetter.Caption = "?";
        lblMessage.Caption = "时间到！打对了 " + NumberToText(Right) + " 个字母。";
        // Enabled before SetFocus, since a disabled control cannot take the focus.
        cmdStart.Enabled = true;
        cmdStart.SetFocus();
    }

    void NextLetter() {
        // The cast drops the fraction: a draw of 0.5 gives 13, the letter 'N'.
        Letter = static_cast<char>('A' + static_cast<int>(RandomUnit() * 26));
        lblLetter.Caption = std::string(1, Letter);
    }

    void ShowScore() { lblScore.Caption = "对：" + NumberToText(Right) + "  错：" + NumberToText(Wrong); }
    void ShowTime() { lblTime.Caption = "时间：" + NumberToText(SecondsLeft) + " 秒"; }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

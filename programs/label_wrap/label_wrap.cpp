// Labelfit: how a label's AutoSize and WordWrap change the way it fits its caption.
#include <forms/forms.h>

using namespace forms;

namespace {

const Font kRegular{.Name = "宋体", .Size = 9};
const Font kBold{.Name = "宋体", .Size = 9, .Bold = true};

const FormTable kFrmWordWrap = {
    row::Form{.Name = "frmWordWrap", .Caption = "文本换行及自动调整大小",
              .ClientLeft = 1110, .ClientTop = 1665, .ClientWidth = 5760, .ClientHeight = 4320, .Font = kBold},
    row::CommandButton{.Name = "cmdCycle", .Caption = "循环(&Y)",
                       .Left = 480, .Top = 2520, .Width = 1215, .Height = 495, .Font = kRegular, .TabIndex = 2},
    row::CheckBox{.Name = "chkAutoSize", .Caption = "自动调整大小(&A)",
                  .Left = 3840, .Top = 1080, .Width = 1215, .Height = 495, .Font = kRegular, .TabIndex = 0},
    row::CheckBox{.Name = "chkWordWrap", .Caption = "文本换行(&W)",
                  .Left = 3840, .Top = 1680, .Width = 1575, .Height = 495, .Font = kRegular, .TabIndex = 1},
    row::CommandButton{.Name = "cmdClose", .Caption = "关闭(&C)",
                       .Left = 3840, .Top = 2520, .Width = 1215, .Height = 495, .Cancel = true, .Font = kRegular,
                       .TabIndex = 3},
    row::Label{.Name = "lblHelp", .Caption = "选中“自动调整大小”或“文本换行”按钮，在标签中观看效果。",
               .Left = 480, .Top = 3360, .Width = 2775, .Height = 615, .BackColor = 0x00C0C0C0, .Font = kRegular,
               .TabIndex = 5},
    // No font of its own: the form's bold one.
    row::Label{.Name = "lblDisplay", .Caption = "AutoSize 和 WordWrap 属性的示范。",
               .Left = 480, .Top = 480, .Width = 1815, .Height = 255, .BorderStyle = 1, .AutoSize = false,
               .WordWrap = false, .TabIndex = 4},
};

class frmWordWrap : public Form {
public:
    frmWordWrap() : Form(kFrmWordWrap) {
        Handle(cmdCycle.Click, &frmWordWrap::cmdCycle_Click);
        Handle(chkAutoSize.Click, &frmWordWrap::chkAutoSize_Click);
        Handle(chkWordWrap.Click, &frmWordWrap::chkWordWrap_Click);
        Handle(cmdClose.Click, &frmWordWrap::cmdClose_Click);
    }

private:
    CommandButton& cmdCycle = Get<CommandButton>("cmdCycle");
    CheckBox& chkAutoSize = Get<CheckBox>("chkAutoSize");
    CheckBox& chkWordWrap = Get<CheckBox>("chkWordWrap");
    CommandButton& cmdClose = Get<CommandButton>("cmdClose");
    Label& lblDisplay = Get<Label>("lblDisplay");

    // Back to a fixed size first, so the result depends only on the boxes.
    // WordWrap goes on before AutoSize: with both, the label keeps its width
    // and grows downwards instead of widening to one line first.
    void Display() {
        lblDisplay.AutoSize = false;
        lblDisplay.WordWrap = false;
        lblDisplay.Width = 1695;
        lblDisplay.Height = 225;
        if (chkWordWrap.Value == 1) lblDisplay.WordWrap = true;
        if (chkAutoSize.Value == 1) lblDisplay.AutoSize = true;
    }

    void chkAutoSize_Click() { Display(); }
    void chkWordWrap_Click() { Display(); }

    // Neither → auto-size only → both → word-wrap only → neither. Each new
    // value raises the box's Click, and so Display, before the next line runs.
    void cmdCycle_Click() {
        const int w = chkWordWrap.Value, a = chkAutoSize.Value;
        if (w == 0 && a == 0) {
            chkAutoSize.Value = 1;
        } else if (w == 1 && a == 1) {
            chkAutoSize.Value = 0;
            chkWordWrap.Value = 1;
        } else if (w == 1 && a == 0) {
            chkAutoSize.Value = 0;
            chkWordWrap.Value = 0;
        } else {
            chkWordWrap.Value = 1;
        }
    }

    void cmdClose_Click() { forms::Unload(*this); }
};

}  // namespace

FORMS_MAIN_FORM(frmWordWrap)

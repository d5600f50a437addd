// 问候: type a name and press 问好; the window greets that person and keeps
// the names in a list. Choosing a name in the list greets them again.
#include <forms/forms.h>

#include <string>

using namespace forms;

namespace {

// The greet button starts disabled to match the empty text box, as txtName_Changed has not run yet
// at that point.
const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "问候", .ClientWidth = 5400, .ClientHeight = 3600, .StartUpPosition = 3},
    row::Label{.Name = "lblName", .Caption = "你的名字：", .Left = 240, .Top = 300, .Width = 1095, .Height = 255},
    row::TextBox{.Name = "txtName", .Text = "",
                 .Left = 1320, .Top = 240, .Width = 2175, .Height = 375, .MaxLength = 12, .TabIndex = 0},
    row::CommandButton{.Name = "cmdGreet", .Caption = "问好",
                       .Left = 3720, .Top = 210, .Width = 1335, .Height = 435, .Default = true, .Enabled = false,
                       .TabIndex = 1},
    row::Label{.Name = "lblGreeting", .Caption = "请输入名字，再按“问好”。",
               .Left = 240, .Top = 840, .Width = 4815, .Height = 375},
    row::Label{.Name = "lblList", .Caption = "问候过的人：", .Left = 240, .Top = 1380, .Width = 1455, .Height = 255},
    row::ListBox{.Name = "lstNames", .Left = 240, .Top = 1680, .Width = 2655, .Height = 1575, .TabIndex = 2},
    row::Label{.Name = "lblCount", .Caption = "还没有问候过谁。",
               .Left = 3120, .Top = 1680, .Width = 2055, .Height = 615},
    row::CommandButton{.Name = "cmdQuit", .Caption = "退出",
                       .Left = 3720, .Top = 2880, .Width = 1335, .Height = 435, .Cancel = true, .TabIndex = 3},
};

// The names are kept nowhere but in the list box: the count shown comes from its ItemCount and a
// repeated greeting from its Text, so there is no second copy to keep in step.
class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(txtName.Changed, &Form1::txtName_Changed);
        Handle(cmdGreet.Click, &Form1::cmdGreet_Click);
        Handle(lstNames.Click, &Form1::lstNames_Click);
        Handle(cmdQuit.Click, &Form1::cmdQuit_Click);
    }

private:
    TextBox& txtName = Get<TextBox>("txtName");
    CommandButton& cmdGreet = Get<CommandButton>("cmdGreet");
    Label& lblGreeting = Get<Label>("lblGreeting");
    ListBox& lstNames = Get<ListBox>("lstNames");
    Label& lblCount = Get<Label>("lblCount");
    CommandButton& cmdQuit = Get<CommandButton>("cmdQuit");

    // Only a name can be greeted.
    void txtName_Changed() { cmdGreet.Enabled = TextLength(txtName.Text) > 0; }

    // Does not check for an empty name itself; it relies on txtName_Changed keeping the button
    // disabled while the box is empty.
    void cmdGreet_Click() {
        // A copy of the text, still whole after the box is emptied below.
        const std::string name = txtName.Text;
        lblGreeting.Caption = "你好，" + name + "！";
        lstNames.AddItem(name);
        // Read after AddItem so that the new name is included: the first greeting shows 1, not 0.
        // Names are not compared, so greeting the same one twice adds it twice.
        lblCount.Caption = "已经问候了 " + NumberToText(lstNames.ItemCount) + " 个人。";
        // Ready for the next name.
        txtName.Text = "";
        // Pressing the button can take the focus from the box; this returns it so typing can go on
        // at once.
        txtName.SetFocus();
    }

    // Changes the greeting only; the list and its count stay as they are.
    void lstNames_Click() { lblGreeting.Caption = "又见面了，" + std::string(lstNames.Text) + "！"; }

    void cmdQuit_Click() { EndProgram(); }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

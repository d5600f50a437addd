// Hello: a greeting and a button that ends the program.
#include <forms/forms.h>

using namespace forms;

namespace {

// Shows a fixed greeting and a 退出 button; the button's click goes through Command1_Click to
// EndProgram, and the form keeps no state.
const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "欢迎", .ClientWidth = 4680, .ClientHeight = 3195, .StartUpPosition = 3},
    row::CommandButton{.Name = "Command1", .Caption = "退出",
                       .Left = 2880, .Top = 2160, .Width = 1575, .Height = 615, .TabIndex = 1},
    row::Label{.Name = "Label1", .Caption = "你好，欢迎学习程序设计！",
               .Left = 360, .Top = 600, .Width = 3015, .Height = 615, .TabIndex = 0},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) { Handle(Command1.Click, &Form1::Command1_Click); }

private:
    // Found by the name in the table row, so the two must match; bound before the constructor body
    // uses it.
    CommandButton& Command1 = Get<CommandButton>("Command1");

    void Command1_Click() { EndProgram(); }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

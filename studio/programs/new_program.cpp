// NewProgram: a form with one button, and the handler its click runs.
#include <forms/forms.h>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "NewProgram", .ClientWidth = 4680, .ClientHeight = 3195, .StartUpPosition = 3},
    row::CommandButton{.Name = "Command1", .Caption = "点我",
                       .Left = 1560, .Top = 1290, .Width = 1575, .Height = 615, .TabIndex = 0},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) { Handle(Command1.Click, &Form1::Command1_Click); }

private:
    CommandButton& Command1 = Get<CommandButton>("Command1");

    void Command1_Click() { Command1.Caption = "你好！"; }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

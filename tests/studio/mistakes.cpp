// Beginners' mistakes, one a line, for the builder's diagnostics test.
#include <forms/forms.h>

using namespace forms;

// Describes a form with one label in a table, hands the table to the base constructor, takes the
// label out of it by name, and has Form_Load run on the form's Load event.
const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "错误", .ClientWidth = 4680, .ClientHeight = 3195},
    row::Label{.Name = "lblX", .Caption = "你好", .Left = 360},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) { Handle(Load, &Form1::Form_Load); }

private:
    Label& lblX = Get<Label>("lblX");

    void Form_Load() {
        lblX.Left = "abc";
        int n = "12";
        lblX.Captoin = "x";
        lbX.Caption = "y";
        std::string s = "你好"; float f = s;
        lblX.Top = 5
        lblX.Top = n + f;
    }
    void lblX_Click() {}
};

FORMS_MAIN_FORM(Form1)

// Railboard: the timetable of train T105; choosing an arrival station shows
// when the train gets there.
#include <forms/forms.h>

using namespace forms;

namespace {

const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "T105次列车时刻表", .ClientWidth = 4680, .ClientHeight = 2625,
              .StartUpPosition = 3},
    row::CommandButton{.Name = "Command1", .Caption = "退出",
                       .Left = 3720, .Top = 2040, .Width = 975, .Height = 375, .TabIndex = 4},
    row::ComboBox{.Name = "cboCity", .Text = "到站",
                  .Left = 2880, .Top = 1080, .Width = 1335, .Height = 300, .TabIndex = 0},
    row::Label{.Name = "Label4", .Caption = "请选择到站",
               .Left = 240, .Top = 1080, .Width = 2175, .Height = 375, .TabIndex = 3},
    row::Label{.Name = "Label2", .Caption = "始发站：北京  发车时间：19:43",
               .Left = 120, .Top = 360, .Width = 3015, .Height = 375, .TabIndex = 2},
    row::Label{.Name = "lblTime", .Caption = "",
               .Left = 240, .Top = 2040, .Width = 3255, .Height = 375, .TabIndex = 1},
};

// The list items in their order, each with the answer it shows.
struct Station {
    const char* name;
    const char* caption;
};
constexpr Station kStations[] = {
    {"徐州", "到徐州的时刻为  次日02:56"},
    {"常州", "到常州的时刻为  次日07:37"},
    {"无锡", "到无锡的时刻为  次日08:06"},
    {"上海", "到上海的时刻为  次日09:15"},
};

class Form1 : public Form {
public:
    Form1() : Form(kForm1) {
        Handle(Load, &Form1::Form_Load);
        Handle(cboCity.Click, &Form1::cboCity_Click);
        Handle(Command1.Click, &Form1::Command1_Click);
    }

private:
    CommandButton& Command1 = Get<CommandButton>("Command1");
    ComboBox& cboCity = Get<ComboBox>("cboCity");
    Label& lblTime = Get<Label>("lblTime");

    void Form_Load() {
        for (const Station& stop : kStations) cboCity.AddItem(stop.name);
        lblTime.Visible = false;
    }

    // Raised only by an item chosen from the list, never by typing.
    void cboCity_Click() {
        lblTime.Visible = true;
        const std::string city = cboCity.Text;
        for (const Station& stop : kStations)
            if (city == stop.name) {
                lblTime.Caption = stop.caption;
                return;
            }
        // No station of that name: the label keeps the last answer.
    }

    void Command1_Click() { EndProgram(); }
};

}  // namespace

FORMS_MAIN_FORM(Form1)

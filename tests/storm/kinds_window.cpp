// A window of the kinds a program of one's own uses, with handlers that keep
// changing them, for the storm: every event the user makes on them, and
// the program's own writes in between.
#include <forms/forms.h>

#include <cstdlib>
#include <string>

namespace storm::kinds {

using namespace forms;

namespace {

// The names here must match those that Kinds looks up. The three optPen buttons share a name, are
// told apart by Index and sit inside grpPen, while optThin and optThick sit on the form itself;
// that makes two groups, each with one button set at the start. hsbLevel runs backwards, from 10
// down to -10.
const FormTable kKinds = {
    row::Form{.Name = "frmKinds", .Caption = "各种控件", .ClientWidth = 7200, .ClientHeight = 5400, .KeyPreview = true},
    row::TextBox{.Name = "txtWord", .Left = 120, .Top = 120, .Width = 2400, .MaxLength = 5, .TabIndex = 0},
    row::CommandButton{.Name = "cmdAdd", .Caption = "加", .Left = 2640, .Top = 120, .Width = 900, .TabIndex = 1},
    row::CommandButton{.Name = "cmdRemove", .Caption = "删", .Left = 3660, .Top = 120, .Width = 900, .TabIndex = 2},
    row::CommandButton{.Name = "cmdClear", .Caption = "清", .Left = 4680, .Top = 120, .Width = 900, .TabIndex = 3},
    row::ListBox{.Name = "lstWords", .Left = 120, .Top = 720, .Width = 2400, .Height = 1800, .TabIndex = 4},
    row::GroupBox{.Name = "grpPen", .Caption = "笔", .Left = 2640, .Top = 720, .Width = 1800, .Height = 1800},
    row::RadioButton{.Name = "optPen", .Index = 0, .Caption = "黑", .Left = 120, .Top = 300, .Width = 1400, .Height = 375,
                     .Value = true, .TabIndex = 5, .Container = "grpPen"},
    row::RadioButton{.Name = "optPen", .Index = 1, .Caption = "红", .Left = 120, .Top = 780, .Width = 1400, .Height = 375,
                     .TabIndex = 6, .Container = "grpPen"},
    row::RadioButton{.Name = "optPen", .Index = 2, .Caption = "蓝", .Left = 120, .Top = 1260, .Width = 1400,
                     .Height = 375, .TabIndex = 7, .Container = "grpPen"},
    row::RadioButton{.Name = "optThin", .Caption = "细", .Left = 4560, .Top = 780, .Width = 1200, .Height = 375,
                     .Value = true, .TabIndex = 8},
    row::RadioButton{.Name = "optThick", .Caption = "粗", .Left = 4560, .Top = 1260, .Width = 1200, .Height = 375,
                     .TabIndex = 9},
    row::ScrollBar{.Name = "hsbLevel", .Left = 120, .Top = 2700, .Width = 4200, .Minimum = 10, .Maximum = -10,
                   .Value = 0, .LargeChange = 4, .TabIndex = 10},
    row::Label{.Name = "lblLevel", .Caption = "0", .Left = 4440, .Top = 2700, .Width = 1200, .Height = 255},
    row::PictureBox{.Name = "picDraw", .Left = 120, .Top = 3120, .Width = 4200, .Height = 2100, .BackColor = 0x00FFFFFF,
                    .TabIndex = 11},
    row::ComboBox{.Name = "cboPick", .Left = 4560, .Top = 3120, .Width = 1800, .TabIndex = 12},
};

// Its handlers feed one control from another: the word goes into the list, a click in the list or
// the combo box writes the word again, and the word's length decides whether the list is sorted.
// The rules in KindsWindow (programs.cpp) rest on these handlers, so a limit changed here must
// change there too.
class Kinds : public Form {
public:
    // The base class gets the table first, then the reference members below look up their
    // controls, and only then does this body run, so the handlers are attached to controls that
    // exist.
    Kinds() : Form(kKinds) {
        Handle(Load, &Kinds::Form_Load);
        Handle(KeyDown, &Kinds::Form_KeyDown);
        Handle(txtWord.KeyPress, &Kinds::txtWord_KeyPress);
        Handle(txtWord.Changed, &Kinds::txtWord_Changed);
        Handle(cmdAdd.Click, &Kinds::cmdAdd_Click);
        Handle(cmdRemove.Click, &Kinds::cmdRemove_Click);
        Handle(cmdClear.Click, &Kinds::cmdClear_Click);
        Handle(lstWords.Click, &Kinds::lstWords_Click);
        Handle(lstWords.DoubleClick, &Kinds::lstWords_DoubleClick);
        Handle(optPen.Click, &Kinds::optPen_Click);
        Handle(optThick.Click, &Kinds::optThick_Click);
        Handle(optThin.Click, &Kinds::optThin_Click);
        Handle(hsbLevel.Changed, &Kinds::hsbLevel_Changed);
        Handle(hsbLevel.Scroll, &Kinds::hsbLevel_Scroll);
        Handle(picDraw.MouseDown, &Kinds::picDraw_MouseDown);
        Handle(picDraw.MouseMove, &Kinds::picDraw_MouseMove);
        Handle(picDraw.GotFocus, &Kinds::picDraw_GotFocus);
        Handle(cboPick.Changed, &Kinds::cboPick_Changed);
        Handle(cboPick.Click, &Kinds::cboPick_Click);
    }

    int keysDown = 0;

private:
    // These references are bound by name and type while the object is being built, so a renamed
    // row in kKinds needs its new name here as well.
    TextBox& txtWord = Get<TextBox>("txtWord");
    CommandButton& cmdAdd = Get<CommandButton>("cmdAdd");
    CommandButton& cmdRemove = Get<CommandButton>("cmdRemove");
    CommandButton& cmdClear = Get<CommandButton>("cmdClear");
    ListBox& lstWords = Get<ListBox>("lstWords");
    // Reached through Array because the buttons share one name; the handler gets the Index of the
    // one clicked.
    ControlArray<RadioButton>& optPen = Array<RadioButton>("optPen");
    RadioButton& optThin = Get<RadioButton>("optThin");
    RadioButton& optThick = Get<RadioButton>("optThick");
    ScrollBar& hsbLevel = Get<ScrollBar>("hsbLevel");
    Label& lblLevel = Get<Label>("lblLevel");
    PictureBox& picDraw = Get<PictureBox>("picDraw");
    ComboBox& cboPick = Get<ComboBox>("cboPick");
    // Stays 0 until an optPen button is clicked.
    Color Pen = 0;

    void Form_Load() {
        // Three items, so the storm picks from this box with an index of 0 to 2.
        for (const char* w : {"甲", "乙", "丙"}) cboPick.AddItem(w);
    }
    void Form_KeyDown(std::int16_t&, std::int16_t) { ++keysDown; }
    // No digits in the word.
    void txtWord_KeyPress(std::int16_t& Key) {
        // Key is a reference: setting it to 0 drops the character before it reaches the text box.
        if (Key >= '0' && Key <= '9') Key = 0;
    }
    // An odd length sorts the list and an even one does not: "abc" turns sorting on, "ab" off.
    // Typing therefore keeps switching the list between the two modes while it holds items.
    void txtWord_Changed() { lstWords.Sorted = TextLength(txtWord.Text) % 2 == 1; }
    void cmdAdd_Click() { lstWords.AddItem(txtWord.Text); }
    void cmdRemove_Click() {
        // With nothing selected the index is below 0 and there is no item to remove.
        if (lstWords.SelectedIndex >= 0) lstWords.RemoveItem(lstWords.SelectedIndex);
    }
    void cmdClear_Click() { lstWords.Clear(); }
    void lstWords_Click() { txtWord.Text = lstWords.Text; }
    void lstWords_DoubleClick() { lstWords.RemoveItem(lstWords.SelectedIndex); }
    // Indexes 0, 1 and 2 ask for palette entries 0, 4 and 8. The cast is there because the product
    // is an int.
    void optPen_Click(std::int16_t Index) { Pen = PaletteColor(static_cast<std::int16_t>(Index * 4)); }
    // The storm's rule expects exactly 6 for thick and 1 for thin.
    void optThick_Click() { picDraw.DrawWidth = 6; }
    void optThin_Click() { picDraw.DrawWidth = 1; }
    void hsbLevel_Changed() { lblLevel.Caption = NumberToText(hsbLevel.Value); }
    // Shows an ellipsis while the bar is being dragged; hsbLevel_Changed puts the number back, so
    // the rule for this label accepts both.
    void hsbLevel_Scroll() { lblLevel.Caption = "…"; }
    void picDraw_MouseDown(std::int16_t, std::int16_t, float X, float Y) { picDraw.PSet({X, Y}, Pen); }
    void picDraw_MouseMove(std::int16_t Button, std::int16_t, float X, float Y) {
        // Button is a set of bits, so the left button is tested with &, whatever else is held.
        // LineTo names only its end; the line goes on from the point drawn before, which
        // picDraw_MouseDown sets at the start of a stroke.
        if (Button & LeftButton) picDraw.LineTo({X, Y}, Pen);
    }
    void picDraw_GotFocus() { picDraw.Cls(); }
    void cboPick_Changed() {
        // Cutting the text changes it once more, but it is then no longer than 3, so the handler
        // does not write again.
        if (TextLength(cboPick.Text) > 3) cboPick.Text = LeftText(cboPick.Text, 3);
    }
    void cboPick_Click() { txtWord.Text = cboPick.Text; }
};

}  // namespace

std::unique_ptr<Form> CreateMainForm() { return std::make_unique<Kinds>(); }

}  // namespace storm::kinds

// The text box through the driver: typed, pasted and composed text and its
// Changed events, the keys a handler turns away or changes, MaxLength in
// characters, several lines, passwords, the selection, and the combo box's
// text field.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace forms;
using forms::testing::Driver;

namespace {

using Log = std::vector<std::string>;

// The tests lean on this layout. TabIndex 0 gives txtName the focus at the start, and Tab goes on
// to txtNote and then txtCode. cmdOk is the default button, the one that answers Enter in a box of
// one line.
const FormTable kTyping = {
    row::Form{.Name = "Form1", .Caption = "打字", .ClientWidth = 4800, .ClientHeight = 3600},
    row::TextBox{.Name = "txtName", .Left = 120, .Top = 120, .Width = 3000, .TabIndex = 0},
    row::TextBox{.Name = "txtNote", .Left = 120, .Top = 720, .Width = 3000, .Height = 1200, .Multiline = true,
                 .ScrollBars = 2, .TabIndex = 1},
    row::TextBox{.Name = "txtCode", .Left = 120, .Top = 2040, .Width = 1500, .PasswordChar = "*", .TabIndex = 2},
    row::ComboBox{.Name = "cboCity", .Left = 1800, .Top = 2040, .Width = 1500, .TabIndex = 3},
    row::CommandButton{.Name = "cmdOk", .Caption = "确定", .Left = 3360, .Top = 2880, .Default = true, .TabIndex = 4},
};

// Every event of the text boxes goes into the log; the hooks say what a
// handler does to its arguments.
class Typing : public Form {
public:
    // The base class builds the controls from the table first, then the references below are
    // bound, and only then does this body use them. The names passed to Get must therefore match
    // those in the table.
    Typing() : Form(kTyping) {
        Handle(txtName.Changed, &Typing::txtName_Changed);
        Handle(txtName.KeyDown, &Typing::txtName_KeyDown);
        Handle(txtName.KeyPress, &Typing::txtName_KeyPress);
        Handle(txtName.KeyUp, &Typing::txtName_KeyUp);
        Handle(txtNote.Changed, &Typing::txtNote_Changed);
        Handle(txtCode.Changed, &Typing::txtCode_Changed);
        Handle(cboCity.Changed, &Typing::cboCity_Changed);
        Handle(cboCity.Click, &Typing::cboCity_Click);
        Handle(cmdOk.Click, &Typing::cmdOk_Click);
    }

    TextBox& txtName = Get<TextBox>("txtName");
    TextBox& txtNote = Get<TextBox>("txtNote");
    TextBox& txtCode = Get<TextBox>("txtCode");
    ComboBox& cboCity = Get<ComboBox>("cboCity");
    CommandButton& cmdOk = Get<CommandButton>("cmdOk");
    Log log;
    // Empty hooks are skipped. The key hooks take the code by reference, so what a test writes
    // there passes through the handler to whoever raised the event.
    std::function<void(std::int16_t&)> onKeyPress, onKeyDown;
    std::function<void()> onChanged;

private:
    void txtName_Changed() {
        // The line is logged before the hook runs, so it is kept even when the hook throws.
        log.push_back("Changed " + std::string(txtName.Text));
        if (onChanged) onChanged();
    }
    void txtName_KeyDown(std::int16_t& KeyCode, std::int16_t Shift) {
        // The code is logged as it arrived, before the hook can change it: a key that is turned
        // away still shows as KeyDown 81, not KeyDown 0.
        log.push_back("KeyDown " + std::to_string(KeyCode) + " " + std::to_string(Shift));
        if (onKeyDown) onKeyDown(KeyCode);
    }
    void txtName_KeyPress(std::int16_t& Key) {
        log.push_back("KeyPress " + std::to_string(Key));
        if (onKeyPress) onKeyPress(Key);
    }
    void txtName_KeyUp(std::int16_t& KeyCode, std::int16_t Shift) {
        log.push_back("KeyUp " + std::to_string(KeyCode) + " " + std::to_string(Shift));
    }
    void txtNote_Changed() { log.push_back("Note " + std::string(txtNote.Text)); }
    void txtCode_Changed() { log.push_back("Code " + std::string(txtCode.Text)); }
    void cboCity_Changed() { log.push_back("City changed " + std::string(cboCity.Text)); }
    void cboCity_Click() { log.push_back("City chosen " + std::string(cboCity.Text)); }
    void cmdOk_Click() { log.push_back("Ok"); }
};

// The driver is handed the form, so the reference is used only while d lives. The cast holds
// because the form opened is the Typing made here.
Typing& open(Driver& d) { return static_cast<Typing&>(d.Open(std::make_unique<Typing>())); }

// Only the Changed lines of a log.
Log changes(const Log& log, const std::string& prefix = "Changed ") {
    Log out;
    for (const auto& l : log)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

TEST(TextBoxChanged, EachChangeOfTheTextRaisesOneChangedWithTheTextAsItIsNow) {
    struct Case {
        const char* what;
        std::function<void(Driver&, Typing&)> act;
        Log changed;
    };
    const Case cases[] = {
        {"typed", [](Driver& d, Typing&) { d.Type("Li"); }, {"Changed L", "Changed Li"}},
        {"typed in Chinese", [](Driver& d, Typing&) { d.Type("李四"); }, {"Changed 李", "Changed 李四"}},
        {"set in code", [](Driver&, Typing& f) { f.txtName.Text = "王五"; }, {"Changed 王五"}},
        {"set in code to the same text", [](Driver&, Typing& f) {
             // The second assignment changes nothing and must raise no event, so one line is
             // expected for two assignments.
             f.txtName.Text = "王五";
             f.txtName.Text = "王五";
         }, {"Changed 王五"}},
        {"a backspace", [](Driver& d, Typing& f) {
             f.txtName.Text = "ab";
             // The cursor is put behind the b, so that Backspace has that letter to remove.
             f.txtName.SelectionStart = 2;
             d.PressKey("Backspace");
         }, {"Changed ab", "Changed a"}},
        {"a backspace in an empty box", [](Driver& d, Typing&) { d.PressKey("Backspace"); }, {}},
        {"the selection replaced in code", [](Driver&, Typing& f) {
             f.txtName.Text = "你们好";
             // Start 1 and length 1 cover the second character, 们. Replacing it with nothing is
             // one change and raises one event.
             f.txtName.SelectionStart = 1;
             f.txtName.SelectionLength = 1;
             f.txtName.SelectedText = "";
         }, {"Changed 你们好", "Changed 你好"}},
        {"an input method's composition, then its commit",
         [](Driver& d, Typing&) { d.TypeByInputMethod("你好", "nihao"); }, {"Changed 你好"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new driver and form for each case keep the log and the text of one case out of the
        // next.
        Driver d;
        Typing& f = open(d);
        // Type sends keys to whatever has the focus, so a wrong start would make the rest of the
        // case meaningless.
        ASSERT_EQ(d.FocusedControl(), "txtName");
        c.act(d, f);
        EXPECT_EQ(changes(f.log), c.changed);
        EXPECT_TRUE(d.Errors().empty());
    }
}

TEST(TextBoxKeys, KeyDownKeyPressThenChangedThenKeyUpForEveryKey) {
    Driver d;
    Typing& f = open(d);
    d.Type("a");
    d.PressKey("Shift+B");
    // Shift is a key too: its own KeyDown and KeyUp come round the letter's.
    EXPECT_EQ(f.log, (Log{"KeyDown 65 0", "KeyPress 97", "Changed a", "KeyUp 65 0", "KeyDown 16 1", "KeyDown 66 1",
                          "KeyPress 66", "Changed aB", "KeyUp 66 1", "KeyUp 16 0"}));
}

TEST(TextBoxKeys, AHandlerTurnsAKeyAwayOrTypesAnotherCharacterInItsPlace) {
    struct Case {
        const char* what;
        std::function<void(Typing&)> hook;
        std::string typed;
        std::string text;
    };
    const Case cases[] = {
        {"KeyPress with Key set to 0: no digit", [](Typing& f) {
             f.onKeyPress = [](std::int16_t& k) {
                 if (k >= '0' && k <= '9') k = 0;
             };
         }, "a1b2", "ab"},
        {"KeyPress with Key set to its capital", [](Typing& f) {
             f.onKeyPress = [](std::int16_t& k) {
                 // For a this is 97 - 97 + 65 = 65, the code of A.
                 if (k >= 'a' && k <= 'z') k = static_cast<std::int16_t>(k - 'a' + 'A');
             };
         }, "abc", "ABC"},
        {"KeyPress turning a letter into a Chinese character", [](Typing& f) {
             f.onKeyPress = [](std::int16_t& k) {
                 if (k == 'x') k = 0x4E2D;  // 中
             };
         }, "xy", "中y"},
        {"KeyDown with KeyCode set to 0: no KeyPress, nothing typed", [](Typing& f) {
             f.onKeyDown = [](std::int16_t& k) {
                 // Typing a small q still arrives as the key code of the capital, 81, so the
                 // comparison is with 'Q'.
                 if (k == 'Q') k = 0;
             };
         }, "qaq", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Typing& f = open(d);
        c.hook(f);
        d.Type(c.typed);
        EXPECT_EQ(std::string(f.txtName.Text), c.text);
        // There is one Changed for each character that stays, and none for a key turned away.
        // TextLength counts characters, so 中y expects 2 although it takes 4 bytes in UTF-8.
        EXPECT_EQ(changes(f.log).size(), static_cast<std::size_t>(TextLength(c.text)));
    }
    // A turned-away KeyDown raises no KeyPress, and its KeyUp still comes.
    Driver d;
    Typing& f = open(d);
    f.onKeyDown = [](std::int16_t& k) { k = 0; };
    d.Type("q");
    EXPECT_EQ(f.log, (Log{"KeyDown 81 0", "KeyUp 81 0"}));
}

TEST(TextBoxKeys, EnterGoesToTheDefaultButtonFromOneLineAndMakesANewLineInSeveral) {
    Driver d;
    Typing& f = open(d);
    d.Type("x");
    d.PressKey("Enter");
    EXPECT_EQ(f.log.back(), "Ok");
    EXPECT_EQ(std::string(f.txtName.Text), "x");
    // Tab reaches txtNote only from txtName, so this also shows that Enter pressed the button
    // without moving the focus.
    d.PressKey("Tab");
    ASSERT_EQ(d.FocusedControl(), "txtNote");
    d.Type("一");
    d.PressKey("Enter");
    d.Type("二");
    EXPECT_EQ(std::string(f.txtNote.Text), "一\n二");
    // Enter is a change of its own, adding one "\n" to the text.
    EXPECT_EQ(changes(f.log, "Note "), (Log{"Note 一", "Note 一\n", "Note 一\n二"}));
    EXPECT_NE(f.log.back(), "Ok");
    // Tab leaves a box of several lines instead of typing a tab into it.
    d.PressKey("Tab");
    EXPECT_EQ(d.FocusedControl(), "txtCode");
    EXPECT_EQ(std::string(f.txtNote.Text), "一\n二");
}

TEST(TextBoxMaxLength, CountsCharactersAndCutsWhatIsTypedOrComposedToFit) {
    struct Case {
        const char* what;
        std::int32_t max;
        std::function<void(Driver&)> type;
        std::string text;
        std::size_t changed;
    };
    // Each emoji takes two 16-bit units, so a limit counted in units would keep one of them
    // instead of two. The composition arrives as 7 characters at once, is cut to 4 and raises a
    // single Changed. A maximum of 0 means no limit.
    const Case cases[] = {
        {"letters", 3, [](Driver& d) { d.Type("abcde"); }, "abc", 3},
        {"Chinese characters, three bytes each", 3, [](Driver& d) { d.Type("一二三四"); }, "一二三", 3},
        {"characters outside the toolkit's 16 bits", 2, [](Driver& d) { d.Type("😀😁😂"); }, "😀😁", 2},
        {"a composition committed at once", 4, [](Driver& d) { d.TypeByInputMethod("中华人民共和国", "zhonghua"); },
         "中华人民", 1},
        {"no limit", 0, [](Driver& d) { d.Type("abcdefghij"); }, "abcdefghij", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Typing& f = open(d);
        f.txtName.MaxLength = c.max;
        c.type(d);
        EXPECT_EQ(std::string(f.txtName.Text), c.text);
        EXPECT_EQ(changes(f.log).size(), c.changed);
        EXPECT_EQ(int(f.txtName.SelectionStart), TextLength(c.text)) << "the cursor stands after what was kept";
    }
    // Several lines are cut the same way, a new line counting as one character.
    {
        Driver d;
        Typing& f = open(d);
        // a, b, the new line and c fill the 4 characters; d and e are dropped without an event.
        f.txtNote.MaxLength = 4;
        d.Focus("txtNote");
        d.Type("ab");
        d.PressKey("Enter");
        d.Type("cde");
        EXPECT_EQ(std::string(f.txtNote.Text), "ab\nc");
        EXPECT_EQ(changes(f.log, "Note "), (Log{"Note a", "Note ab", "Note ab\n", "Note ab\nc"}));
    }
    // The program's own text is not cut; typing into it adds nothing.
    Driver d;
    Typing& f = open(d);
    f.txtName.MaxLength = 2;
    f.txtName.Text = "一二三";
    // The cursor goes to the end, where typing would normally add a character. The text is already
    // over its limit of 2, so nothing is added and no second Changed follows.
    f.txtName.SelectionStart = 3;
    d.Type("四");
    EXPECT_EQ(std::string(f.txtName.Text), "一二三");
    EXPECT_EQ(changes(f.log), (Log{"Changed 一二三"}));
}

TEST(TextBoxSelection, StartLengthAndTextCountCharactersAcrossChineseText) {
    Driver d;
    Typing& f = open(d);
    f.txtName.Text = "春眠不觉晓";
    // Start 2 stands behind 春眠, and a length of 2 then covers 不觉. Putting in the single 知 leaves
    // the cursor behind it, at 2 + 1 = 3.
    f.txtName.SelectionStart = 2;
    EXPECT_EQ(int(f.txtName.SelectionStart), 2);
    EXPECT_EQ(int(f.txtName.SelectionLength), 0);
    f.txtName.SelectionLength = 2;
    EXPECT_EQ(std::string(f.txtName.SelectedText), "不觉");
    f.txtName.SelectedText = "知";
    EXPECT_EQ(std::string(f.txtName.Text), "春眠知晓");
    EXPECT_EQ(int(f.txtName.SelectionStart), 3);
    // Beyond the end stands at the end; a length beyond it selects to the end.
    f.txtName.SelectionStart = 99;
    EXPECT_EQ(int(f.txtName.SelectionStart), 4);
    f.txtName.SelectionStart = 1;
    f.txtName.SelectionLength = 99;
    EXPECT_EQ(std::string(f.txtName.SelectedText), "眠知晓");
}

TEST(TextBoxErrors, WrongValuesAreRunTimeErrorsInChineseNamingTheHandler) {
    struct Case {
        const char* what;
        std::function<void(Typing&)> fails;
        const char* message;
    };
    const Case cases[] = {
        {"a negative MaxLength", [](Typing& f) { f.txtName.MaxLength = -1; }, "txtName.MaxLength 不能是负数，这里是 -1"},
        {"a negative SelectionStart", [](Typing& f) { f.txtName.SelectionStart = -2; },
         "txtName.SelectionStart 不能是负数，这里是 -2"},
        {"Multiline changed while running", [](Typing& f) { f.txtName.Multiline = true; },
         "txtName.Multiline 只能在窗体表里设定，程序运行时不能改"},
        {"a PasswordChar of two characters", [](Typing& f) { f.txtCode.PasswordChar = "**"; },
         "txtCode.PasswordChar 只能是一个字符，或者是空的"},
        {"an Alignment of 3", [](Typing& f) { f.txtName.Alignment = 3; }, "txtName.Alignment 只能是 0、1 或 2，这里是 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Typing& f = open(d);
        // The failing assignment runs inside txtName_Changed, since the message is expected to
        // name the handler it happened in. Typing one letter raises that event once, hence exactly
        // one error and one message.
        f.onChanged = [&] { c.fails(f); };
        d.Type("a");
        ASSERT_EQ(d.Errors().size(), 1u);
        EXPECT_EQ(d.Errors()[0], std::string("txtName_Changed 里出错了：") + c.message);
        ASSERT_EQ(d.Messages().size(), 1u);
        EXPECT_EQ(d.Messages()[0].icon, "critical");
        // The window goes on.
        EXPECT_EQ(d.FocusedControl(), "txtName");
        // Without this the next letter would fail in the same way. The text ends as ab because the
        // a stayed in the box despite the error.
        f.onChanged = nullptr;
        d.Type("b");
        EXPECT_EQ(std::string(f.txtName.Text), "ab");
    }
}

TEST(TextBoxLook, APasswordBoxShowsItsOwnCharacterAndKeepsTheTypedText) {
    Driver d;
    Typing& f = open(d);
    // Two Tabs lead from txtName past txtNote to txtCode.
    d.PressKey("Tab");
    d.PressKey("Tab");
    ASSERT_EQ(d.FocusedControl(), "txtCode");
    d.Type("密码1");
    EXPECT_EQ(std::string(f.txtCode.Text), "密码1");
    // The real Qt field is needed because the masking is not visible in Text. qobject_cast gives
    // null if the focused widget is not a QLineEdit, which the next line catches.
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, field), int('*'));
    EXPECT_EQ(changes(f.log, "Code "), (Log{"Code 密", "Code 密码", "Code 密码1"}));
    // Clearing the character while the form runs must reach the field already on screen.
    f.txtCode.PasswordChar = "";
    EXPECT_EQ(field->echoMode(), QLineEdit::Normal);
}

TEST(ComboBoxChanged, TypingAndCodeRaiseChangedAndAChoiceFromTheListOnlyClick) {
    Driver d;
    Typing& f = open(d);
    f.cboCity.AddItem("北京");
    f.cboCity.AddItem("上海");
    EXPECT_TRUE(f.log.empty()) << "adding items changes nothing";
    d.Focus("cboCity");
    d.Type("南");
    f.cboCity.Text = "南京";
    // The same text again raises nothing, so the log below has one line for two assignments.
    f.cboCity.Text = "南京";
    // Items count from 0, so 1 is 上海. Text already holds the choice when Click is raised, as the
    // last log line shows.
    ASSERT_TRUE(d.ChooseItem("cboCity", 1));
    EXPECT_EQ(f.log, (Log{"City changed 南", "City changed 南京", "City chosen 上海"}));
}

}  // namespace

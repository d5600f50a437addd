// Choosing through the driver: the list box by the mouse, the keys and
// SelectedIndex, radio buttons grouped by their container, the group box
// that holds controls, and the scroll bar's bounds, drag and Changed.
#include <QApplication>
#include <QGroupBox>
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace forms;
using forms::testing::Driver;

namespace {

using Log = std::vector<std::string>;

// Two radio groups: optRed and optBlue name grpColour as Container, optBig and optSmall name none
// and so sit on the form itself. Each group starts with one Value set, which makes the opening
// choice "红小". hsbWidth starts at 5 within 1 to 20, and vsbDown has its Minimum above its Maximum;
// the expected values in the tests come from these rows.
const FormTable kChoices = {
    row::Form{.Name = "Form1", .Caption = "选择", .ClientWidth = 7200, .ClientHeight = 4800},
    row::ListBox{.Name = "lstNames", .Left = 120, .Top = 120, .Width = 2400, .Height = 1800, .TabIndex = 0},
    row::GroupBox{.Name = "grpColour", .Caption = "颜色", .Left = 2760, .Top = 120, .Width = 2000, .Height = 1800},
    row::RadioButton{.Name = "optRed", .Caption = "红", .Left = 120, .Top = 300, .Width = 1500, .Height = 375,
                     .Value = true, .Container = "grpColour"},
    row::RadioButton{.Name = "optBlue", .Caption = "蓝", .Left = 120, .Top = 780, .Width = 1500, .Height = 375,
                     .Container = "grpColour"},
    row::RadioButton{.Name = "optBig", .Caption = "大", .Left = 5000, .Top = 300, .Width = 1500, .Height = 375},
    row::RadioButton{.Name = "optSmall", .Caption = "小", .Left = 5000, .Top = 780, .Width = 1500, .Height = 375,
                     .Value = true},
    row::ScrollBar{.Name = "hsbWidth", .Left = 120, .Top = 2400, .Width = 4200, .Minimum = 1, .Maximum = 20,
                   .Value = 5, .LargeChange = 5},
    row::ScrollBar{.Name = "vsbDown", .Left = 6600, .Top = 2400, .Width = 255, .Height = 2000, .Vertical = true,
                   .Minimum = 10, .Maximum = 0, .Value = 10},
    row::CommandButton{.Name = "cmdGo", .Caption = "开始", .Left = 120, .Top = 3000},
};

// The form most of the tests open. Its handlers write what happened to log, and a test compares
// that with the events it expects, so an event too many fails as surely as one missing. Only
// cmdGo_Click writes nothing: it runs the code a test has put in onGo, so that the code runs
// inside a real handler.
class Choices : public Form {
public:
    // The base Form is built from the table first, then the references below are bound by Get, and
    // only then does this body run, so Handle can already use them. vsbDown gets no handler: its
    // moves leave no trace in log.
    Choices() : Form(kChoices) {
        Handle(lstNames.Click, &Choices::lstNames_Click);
        Handle(lstNames.DoubleClick, &Choices::lstNames_DoubleClick);
        Handle(optRed.Click, &Choices::optRed_Click);
        Handle(optBlue.Click, &Choices::optBlue_Click);
        Handle(optBig.Click, &Choices::optBig_Click);
        Handle(optSmall.Click, &Choices::optSmall_Click);
        Handle(hsbWidth.Changed, &Choices::hsbWidth_Changed);
        Handle(hsbWidth.Scroll, &Choices::hsbWidth_Scroll);
        Handle(cmdGo.Click, &Choices::cmdGo_Click);
    }

    // The names must match the Name fields in kChoices, and the types the kinds of row. Since
    // these are member initializers, a mismatch would show while the form is being built.
    ListBox& lstNames = Get<ListBox>("lstNames");
    GroupBox& grpColour = Get<GroupBox>("grpColour");
    RadioButton& optRed = Get<RadioButton>("optRed");
    RadioButton& optBlue = Get<RadioButton>("optBlue");
    RadioButton& optBig = Get<RadioButton>("optBig");
    RadioButton& optSmall = Get<RadioButton>("optSmall");
    ScrollBar& hsbWidth = Get<ScrollBar>("hsbWidth");
    ScrollBar& vsbDown = Get<ScrollBar>("vsbDown");
    CommandButton& cmdGo = Get<CommandButton>("cmdGo");
    Log log;
    // Empty until a test sets it. It may capture locals by reference, because the tests click
    // cmdGo while those locals are still alive.
    std::function<void()> onGo;

    // The radio buttons chosen, in row order.
    std::string chosen() const {
        // Joins the captions of every button whose Value is true, without assuming one per group.
        // With red cleared and none chosen in the box, the result is just "小".
        std::string s;
        // Pointers, because a braced list of the controls themselves would need copies of them.
        for (const RadioButton* b : {&optRed, &optBlue, &optBig, &optSmall})
            if (b->Value) s += std::string(b->Caption);
        return s;
    }

private:
    // Reads the index and the text at the time of the event, so an entry such as "Click 1 李四" also
    // proves that both were already up to date when Click was raised.
    void lstNames_Click() {
        log.push_back("Click " + std::to_string(int(lstNames.SelectedIndex)) + " " + std::string(lstNames.Text));
    }
    void lstNames_DoubleClick() { log.push_back("DoubleClick " + std::string(lstNames.Text)); }
    void optRed_Click() { log.push_back("红"); }
    void optBlue_Click() { log.push_back("蓝"); }
    void optBig_Click() { log.push_back("大"); }
    void optSmall_Click() { log.push_back("小"); }
    void hsbWidth_Changed() { log.push_back("Changed " + std::to_string(int(hsbWidth.Value))); }
    void hsbWidth_Scroll() { log.push_back("Scroll " + std::to_string(int(hsbWidth.Value))); }
    // An exception thrown by onGo leaves through this handler, which is why the expected error
    // texts begin with cmdGo_Click.
    void cmdGo_Click() {
        // Calling an empty std::function throws std::bad_function_call, so a click with nothing
        // set must be skipped.
        if (onGo) onGo();
    }
};

// The form is handed over to the driver and only a reference comes back. The cast is unchecked,
// and right only because the object made on this same line is a Choices.
Choices& open(Driver& d) { return static_cast<Choices&>(d.Open(std::make_unique<Choices>())); }

// Leaves three items at indexes 0 to 2. The ranges written out in the expected error messages
// depend on that count.
void fill(Choices& f) {
    for (const char* name : {"张三", "李四", "王五"}) f.lstNames.AddItem(name);
}

// ---------------------------------------------------------------- the list box

TEST(ListBox, ItemsAddedAtTheEndOrAtAnIndexRemovedAndCleared) {
    Driver d;
    Choices& f = open(d);
    EXPECT_EQ(int(f.lstNames.ItemCount), 0);
    EXPECT_EQ(int(f.lstNames.SelectedIndex), -1);
    fill(f);
    f.lstNames.AddItem("赵六", 0);
    // After the insertion at 0 there are four items, so 4 equals the count: the highest index
    // AddItem takes, which appends.
    f.lstNames.AddItem("孙七", 4);
    std::vector<std::string> items;
    for (int i = 0; i < f.lstNames.ItemCount; ++i) items.push_back(f.lstNames.Item(i));
    EXPECT_EQ(items, (std::vector<std::string>{"赵六", "张三", "李四", "王五", "孙七"}));
    // Takes out 张三, so 李四 moves down from 2 to 1 and four of the five items remain.
    f.lstNames.RemoveItem(1);
    EXPECT_EQ(f.lstNames.Item(1), "李四");
    EXPECT_EQ(int(f.lstNames.ItemCount), 4);
    f.lstNames.Clear();
    EXPECT_EQ(int(f.lstNames.ItemCount), 0);
    EXPECT_TRUE(f.log.empty()) << "adding and removing choose nothing";
}

// Six actions choose or try to choose an item, and five entries result: the two repeats add none,
// while the double click adds both a Click and a DoubleClick.
TEST(ListBox, ChosenByTheMouseTheKeysOrSelectedIndexEachRaisingOneClick) {
    Driver d;
    Choices& f = open(d);
    fill(f);
    ASSERT_TRUE(d.ChooseListItem("lstNames", 1));
    ASSERT_TRUE(d.ChooseListItem("lstNames", 1));  // the chosen one again: no new choice
    // Moves from index 1 to 2, which counts as a new choice and logs "Click 2 王五".
    d.PressKey("Down");
    f.lstNames.SelectedIndex = 0;
    f.lstNames.SelectedIndex = 0;
    // Item 0 is chosen at this point, so the double click first chooses item 2 and logs its Click
    // before the DoubleClick.
    ASSERT_TRUE(d.DoubleClickListItem("lstNames", 2));
    EXPECT_EQ(f.log, (Log{"Click 1 李四", "Click 2 王五", "Click 0 张三", "Click 2 王五", "DoubleClick 王五"}));
    // None chosen: -1 and no text, and no Click.
    f.lstNames.SelectedIndex = -1;
    EXPECT_EQ(std::string(f.lstNames.Text), "");
    EXPECT_EQ(f.log.size(), 5u);
    // Three items end at index 2. For an item that does not exist the driver returns false.
    EXPECT_FALSE(d.ChooseListItem("lstNames", 3));
}

// The choice follows the item and not the position: with 王五 chosen at 2, removing item 0 leaves 王五
// chosen at 1.
TEST(ListBox, RemovingTheChosenItemChoosesNoneAndItemsBeforeItMoveTheIndex) {
    Driver d;
    Choices& f = open(d);
    fill(f);
    f.lstNames.SelectedIndex = 2;
    f.lstNames.RemoveItem(0);
    EXPECT_EQ(int(f.lstNames.SelectedIndex), 1);
    EXPECT_EQ(std::string(f.lstNames.Text), "王五");
    // Index 1 is now the chosen item itself. 李四 is still in the list at 0, but the choice does not
    // pass to it.
    f.lstNames.RemoveItem(1);
    EXPECT_EQ(int(f.lstNames.SelectedIndex), -1);
    f.lstNames.AddItem("周八");
    // The list is 李四, 周八 here, so something is chosen again before Clear has to undo it.
    f.lstNames.SelectedIndex = 1;
    f.lstNames.Clear();
    EXPECT_EQ(int(f.lstNames.SelectedIndex), -1);
}

// The order ignores case: comparing bytes would put Cherry before apple. Apple precedes apple both
// in the order added and by its bytes, so this does not settle how ties are broken.
TEST(ListBox, ASortedListPutsEachItemInItsPlace) {
    Driver d;
    Choices& f = open(d);
    f.lstNames.Sorted = true;
    for (const char* name : {"pear", "Apple", "banana", "apple", "Cherry"}) f.lstNames.AddItem(name);
    std::vector<std::string> items;
    for (int i = 0; i < f.lstNames.ItemCount; ++i) items.push_back(f.lstNames.Item(i));
    EXPECT_EQ(items, (std::vector<std::string>{"Apple", "apple", "banana", "Cherry", "pear"}));
}

TEST(ListBox, AWrongIndexIsARunTimeErrorInChineseNamingTheHandler) {
    // fails runs inside cmdGo_Click by way of onGo, and message is what must follow the handler's
    // name in the recorded error.
    struct Case {
        const char* what;
        std::function<void(Choices&)> fails;
        const char* message;
    };
    // With three items, Item and RemoveItem accept 0 to 2, AddItem accepts 0 to 3 because the
    // count itself means the end, and SelectedIndex accepts -1 to 2 because -1 means none.
    const Case cases[] = {
        {"Item(99)", [](Choices& f) { (void)f.lstNames.Item(99); }, "lstNames.Item(99)：位置要在 0 到 2 之间"},
        {"RemoveItem(-1)", [](Choices& f) { f.lstNames.RemoveItem(-1); }, "lstNames.RemoveItem(-1)：位置要在 0 到 2 之间"},
        {"AddItem at 4 of 3", [](Choices& f) { f.lstNames.AddItem("x", 4); }, "lstNames.AddItem(4)：位置要在 0 到 3 之间"},
        {"SelectedIndex 3", [](Choices& f) { f.lstNames.SelectedIndex = 3; },
         "lstNames.SelectedIndex 要在 -1 到 2 之间，这里是 3"},
        {"Item of an empty list", [](Choices& f) {
             f.lstNames.Clear();
             (void)f.lstNames.Item(0);
         }, "lstNames.Item(0)：列表是空的，没有这一项"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Choices& f = open(d);
        fill(f);
        f.onGo = [&] { c.fails(f); };
        // The click itself succeeds although its handler throws: the exception does not reach the
        // test but is recorded in Errors.
        ASSERT_TRUE(d.Click("cmdGo"));
        // Must stop the test when it fails, since the next line reads the first error.
        ASSERT_EQ(d.Errors().size(), 1u);
        EXPECT_EQ(d.Errors()[0], std::string("cmdGo_Click 里出错了：") + c.message);
        // A refused call leaves the three items as they were; only the last case empties the list,
        // before its failing call. The std::string makes this compare text and not pointers.
        EXPECT_EQ(int(f.lstNames.ItemCount), c.what == std::string("Item of an empty list") ? 0 : 3);
    }
}

// ---------------------------------------------------------------- radio buttons and the group box

TEST(RadioButtons, ChoosingOneClearsOnlyTheOthersInItsContainer) {
    // act does the choosing, chosen is the expected result of Choices::chosen, and clicks is the
    // whole expected log.
    struct Case {
        const char* what;
        std::function<void(Driver&, Choices&)> act;
        std::string chosen;
        Log clicks;
    };
    // A button that loses its choice raises no Click: choosing blue logs "蓝" alone, though red is
    // cleared. Setting Value to true in code raises Click as the mouse does, while setting it to
    // false raises none.
    const Case cases[] = {
        {"as the table has them", [](Driver&, Choices&) {}, "红小", {}},
        {"blue clicked in the box", [](Driver& d, Choices&) { d.Click("optBlue"); }, "蓝小", {"蓝"}},
        {"big clicked on the form", [](Driver& d, Choices&) { d.Click("optBig"); }, "红大", {"大"}},
        {"the chosen one clicked again", [](Driver& d, Choices&) { d.Click("optRed"); }, "红小", {}},
        {"set true in code", [](Driver&, Choices& f) { f.optBlue.Value = true; }, "蓝小", {"蓝"}},
        {"set false in code: none in the box", [](Driver&, Choices& f) { f.optRed.Value = false; }, "小", {}},
        {"Space on a focused one", [](Driver& d, Choices&) {
             // PressKey names no control, so the button has to have the focus before Space can
             // choose it.
             d.Focus("optBig");
             d.PressKey("Space");
         }, "红大", {"大"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Choices& f = open(d);
        c.act(d, f);
        EXPECT_EQ(f.chosen(), c.chosen);
        EXPECT_EQ(f.log, c.clicks);
    }
}

TEST(GroupBox, ItsControlsAreMeasuredFromItAndMoveHideAndGreyWithIt) {
    Driver d;
    Choices& f = open(d);
    // The box at (184, 8) pixels; blue 8 px right and 52 px down inside it.
    EXPECT_EQ(d.Place("grpColour"), (forms::testing::PixelRect{184, 8, 133, 120}));
    // At 15 twips to a pixel, 1500 by 375 twips gives 100 by 25. The position adds the box's own:
    // 184 + 8 = 192 and 8 + 52 = 60.
    EXPECT_EQ(d.Place("optBlue"), (forms::testing::PixelRect{192, 60, 100, 25}));
    EXPECT_EQ(float(f.optBlue.Left), 120);
    f.Scale();
    f.ScaleWidth = 72;  // the form's scale: the box moves in it, its controls keep their twips
    // 36 of 72 units is half the client width of 7200 twips, so 3600 twips or 240 pixels. Blue
    // stays 8 pixels further right, at 248, and its own Left still reads 120.
    f.grpColour.Left = 36;
    EXPECT_EQ(d.Place("grpColour").x, 240);
    EXPECT_EQ(d.Place("optBlue").x, 248);
    EXPECT_EQ(float(f.optBlue.Left), 120);
    f.grpColour.Visible = false;
    // Hiding or greying the box makes the driver's click on a control inside it fail, with no
    // handler run; the log at the end holds only the one click that got through.
    EXPECT_FALSE(d.Click("optBlue"));
    EXPECT_TRUE(bool(f.optBlue.Visible)) << "its own Visible is its own";
    f.grpColour.Visible = true;
    f.grpColour.Enabled = false;
    EXPECT_FALSE(d.Click("optBlue"));
    f.grpColour.Enabled = true;
    EXPECT_TRUE(d.Click("optBlue"));
    EXPECT_EQ(f.log, Log{"蓝"});
}

// The table is checked while the form is being built, so the std::logic_error comes straight out
// of the constructor. No driver or handler is involved, and the text carries no handler name.
TEST(GroupBox, ATableWhoseContainerIsNoGroupBoxIsRefusedInChinese) {
    struct Case {
        const char* what;
        FormTable table;
        const char* message;
    };
    const row::Form form{.Name = "Form1", .Caption = "盒子"};
    // A loop of containers is refused at any of the lengths tried here, one box or two. For two
    // boxes the message names grpB, the second row, although grpA is the first to refer to the
    // other.
    const Case cases[] = {
        {"no such box", {form, row::TextBox{.Name = "txtA", .Container = "grpNone"}},
         "txtA 的 Container 是 \"grpNone\"，窗体表里没有叫这个名字的分组框"},
        {"a button", {form, row::CommandButton{.Name = "cmdA"}, row::TextBox{.Name = "txtA", .Container = "cmdA"}},
         "txtA 的 Container 是 cmdA，它是按钮，不是分组框"},
        {"a box in itself", {form, row::GroupBox{.Name = "grpA", .Container = "grpA"}}, "分组框 grpA 不能放在它自己里面"},
        {"two boxes in each other",
         {form, row::GroupBox{.Name = "grpA", .Container = "grpB"}, row::GroupBox{.Name = "grpB", .Container = "grpA"}},
         "分组框 grpB 不能放在它自己里面"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Adds nothing to Form but a constructor that takes the table of the case.
        struct TableForm : Form {
            explicit TableForm(const FormTable& t) : Form(t) {}
        };
        try {
            TableForm built(c.table);
            // Reached only when the faulty table was accepted without an exception.
            ADD_FAILURE() << "built";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// ---------------------------------------------------------------- the scroll bar

TEST(ScrollBar, TheUserAndTheProgramMoveItWithinItsBounds) {
    // value is where hsbWidth must end and log the events on the way, starting from 5 with bounds
    // 1 to 20. The dragged case leaves log empty because it is checked separately below.
    struct Case {
        const char* what;
        std::function<void(Driver&, Choices&)> act;
        int value;
        Log log;
    };
    // Setting the value it already has raises nothing. Lowering Maximum to 3 pulls the value down
    // from 5 to 3 and raises Changed as a move would.
    const Case cases[] = {
        {"set in code", [](Driver&, Choices& f) { f.hsbWidth.Value = 12; }, 12, {"Changed 12"}},
        {"set in code to its value", [](Driver&, Choices& f) { f.hsbWidth.Value = 5; }, 5, {}},
        {"the arrow key", [](Driver& d, Choices&) {
             d.Focus("hsbWidth");
             d.PressKey("Right");
         }, 6, {"Changed 6"}},
        {"Page Down twice, up to the end", [](Driver& d, Choices&) {
             d.Focus("hsbWidth");
             // Each press moves by LargeChange: 5 to 10, 15 and 20. The fourth press finds the bar
             // at its end and raises no Changed, hence three entries for four presses.
             d.PressKey("PageDown");
             d.PressKey("PageDown");
             d.PressKey("PageDown");
             d.PressKey("PageDown");
         }, 20, {"Changed 10", "Changed 15", "Changed 20"}},
        {"the thumb dragged: Scroll on the way, Changed when let go",
         [](Driver& d, Choices&) { ASSERT_TRUE(d.DragScrollBar("hsbWidth", 13)); }, 13, {}},
        {"Maximum below the value", [](Driver&, Choices& f) { f.hsbWidth.Maximum = 3; }, 3, {"Changed 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Choices& f = open(d);
        c.act(d, f);
        EXPECT_EQ(int(f.hsbWidth.Value), c.value);
        // True when the text of the case begins with "the thumb", so rewording that case would
        // send it to the wrong branch.
        if (std::string(c.what).rfind("the thumb", 0) == 0) {
            // How many Scroll events a drag gives is left open, but at least one Scroll and the
            // Changed must be there; the check also keeps size() - 2 below from wrapping round.
            ASSERT_GE(f.log.size(), 2u);
            // Everything before the last entry must be a Scroll, so Changed cannot come while the
            // thumb is still held.
            for (std::size_t i = 0; i + 1 < f.log.size(); ++i) EXPECT_EQ(f.log[i].rfind("Scroll ", 0), 0u) << f.log[i];
            EXPECT_EQ(f.log.back(), "Changed 13");
            EXPECT_EQ(f.log[f.log.size() - 2], "Scroll 13");
        } else {
            EXPECT_EQ(f.log, c.log);
        }
    }
}

// Minimum 10 and Maximum 0 are the two ends in reverse. The bar starts at 10, can be dragged to 0,
// and takes a value between them such as 4.
TEST(ScrollBar, AMinimumAboveTheMaximumCountsDownFromTheTop) {
    Driver d;
    Choices& f = open(d);
    EXPECT_EQ(int(f.vsbDown.Value), 10);
    EXPECT_TRUE(d.DragScrollBar("vsbDown", 0));
    EXPECT_EQ(int(f.vsbDown.Value), 0);
    d.Focus("vsbDown");
    f.vsbDown.Value = 4;
    EXPECT_EQ(int(f.vsbDown.Value), 4);
}

TEST(ScrollBar, AValueOutsideItsBoundsIsARunTimeErrorNamingTheHandler) {
    struct Case {
        const char* what;
        std::function<void(Choices&)> fails;
        const char* message;
    };
    // The values lie one step outside the bounds: 21 and 0 for 1 to 20, 11 for 10 to 0. The
    // message gives the bounds as Minimum then Maximum, even when that counts down.
    const Case cases[] = {
        {"above", [](Choices& f) { f.hsbWidth.Value = 21; }, "hsbWidth.Value 要在 Minimum 到 Maximum（1 到 20）之间，这里是 21"},
        {"below", [](Choices& f) { f.hsbWidth.Value = 0; }, "hsbWidth.Value 要在 Minimum 到 Maximum（1 到 20）之间，这里是 0"},
        {"counting down", [](Choices& f) { f.vsbDown.Value = 11; },
         "vsbDown.Value 要在 Minimum 到 Maximum（10 到 0）之间，这里是 11"},
        {"a LargeChange of 0", [](Choices& f) { f.hsbWidth.LargeChange = 0; },
         "hsbWidth.LargeChange 要在 1 到 32767 之间，这里是 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Choices& f = open(d);
        f.onGo = [&] { c.fails(f); };
        ASSERT_TRUE(d.Click("cmdGo"));
        ASSERT_EQ(d.Errors().size(), 1u);
        EXPECT_EQ(d.Errors()[0], std::string("cmdGo_Click 里出错了：") + c.message);
        // A refused setting is not stored: hsbWidth still has the 5 from its table row.
        EXPECT_EQ(int(f.hsbWidth.Value), 5);
    }
}

}  // namespace

namespace {

// ---------------------------------------------------------------- errors in the learner's words

TEST(Errors, TheStandardLibrarysErrorsAreToldByTheirKindInChinese) {
    struct Case {
        const char* what;
        std::function<void()> fails;
        const char* message;
    };
    // The standard exceptions std::out_of_range, std::invalid_argument and
    // std::bad_optional_access get a fixed text for their kind, while a plain std::runtime_error
    // keeps its own. The thrown int is no std::exception and has no text to show, so it gets the
    // general one.
    const Case cases[] = {
        {"an index past a vector's end", [] { (void)std::vector<int>(3).at(5); }, "下标或位置超出了范围"},
        {"a text read as a whole number", [] { (void)std::stoi("abc"); }, "给函数的参数不对"},
        {"an empty optional", [] { (void)std::optional<int>().value(); }, "取了一个没有值的 std::optional"},
        {"the learner's own error", [] { throw std::runtime_error("分数不能是负数"); }, "分数不能是负数"},
        {"no exception at all", [] { throw 42; }, "出了一个不认识的错误"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        Choices& f = open(d);
        f.onGo = c.fails;
        ASSERT_TRUE(d.Click("cmdGo"));
        ASSERT_EQ(d.Errors().size(), 1u);
        EXPECT_EQ(d.Errors()[0], std::string("cmdGo_Click 里出错了：") + c.message);
        // The same text also goes to one message box, titled with the form's Caption.
        ASSERT_EQ(d.Messages().size(), 1u);
        EXPECT_EQ(d.Messages()[0].text, d.Errors()[0]);
        EXPECT_EQ(d.Messages()[0].title, "选择");
    }
}

TEST(Errors, AFormThatAsksForAControlItsTableLacksSaysSoInChinese) {
    // The using declarations make Array and Get public here, so that the lambdas in the cases,
    // which are not members, can call them.
    struct Asking : Form {
        // Form has already been built from kChoices when ask runs, so the table's controls can be
        // looked up, and a throw from ask ends the construction.
        explicit Asking(const std::function<void(Asking&)>& ask) : Form(kChoices) { ask(*this); }
        using Form::Array;
        using Form::Get;
    };
    struct Case {
        const char* what;
        std::function<void(Asking&)> ask;
        const char* message;
    };
    // Three ways to ask wrongly: a name in no row, an existing name with another type, and a
    // single control fetched as an array. The second message gives the kind found and then the
    // kind asked for.
    const Case cases[] = {
        {"a name misspelt", [](Asking& f) { (void)f.Get<Label>("Lable1"); }, "窗体表里没有叫 Lable1 的控件"},
        {"another kind", [](Asking& f) { (void)f.Get<CommandButton>("lstNames"); }, "lstNames 是列表框，不是按钮"},
        {"a control by Array", [](Asking& f) { (void)f.Array<ListBox>("lstNames"); },
         "lstNames 不是控件数组，要用 Get 来取，不能用 Array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // ask runs within this construction, so its std::logic_error lands in the catch below
            // with no handler name in front.
            Asking f(c.ask);
            ADD_FAILURE() << "built";
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

}  // namespace

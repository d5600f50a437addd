// 问候: a name typed (also through an input method) is greeted and listed;
// the button waits for a name; a name chosen in the list is greeted again.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace forms;
using forms::testing::Driver;

namespace {

std::string caption(const Driver& d, const char* label) { return d.Get<Label>(label).Caption; }

// Copies the rows in list order, so comparing the result with a vector checks the order and any
// duplicates as well as the names.
std::vector<std::string> names(const Driver& d) {
    const ListBox& list = d.Get<ListBox>("lstNames");
    std::vector<std::string> all;
    for (int i = 0; i < list.ItemCount; ++i) all.push_back(list.Item(i));
    return all;
}

TEST(Greeting, OpensReadyForANameWithTheButtonWaiting) {
    Driver d;
    d.Open(CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "问候");
    EXPECT_EQ(d.FocusedControl(), "txtName");
    EXPECT_FALSE(bool(d.Get<CommandButton>("cmdGreet").Enabled));
    EXPECT_EQ(caption(d, "lblGreeting"), "请输入名字，再按“问好”。");
    EXPECT_EQ(caption(d, "lblCount"), "还没有问候过谁。");
    EXPECT_TRUE(names(d).empty());
}

TEST(Greeting, EachNameTypedIsGreetedListedAndTheFieldEmptiedForTheNext) {
    struct Entry {
        // Takes a plain function pointer, so the lambdas in the table must capture nothing and get
        // the driver as their argument.
        const char* what;
        void (*type)(Driver&);
        const char* name;
    };
    // The last entry types 14 characters and expects 12 back: the field drops 万亿, and the greeting
    // and list show the shortened name.
    const Entry entries[] = {
        {"typed and Enter", [](Driver& d) { d.Type("Li Lei"); }, "Li Lei"},
        {"through an input method", [](Driver& d) { d.TypeByInputMethod("韩梅梅", "hanmeimei"); }, "韩梅梅"},
        {"longer than the field takes", [](Driver& d) { d.Type("一二三四五六七八九十百千万亿"); }, "一二三四五六七八九十百千"},
    };
    // One window serves all the entries, so the list and the count build up; on the second pass
    // two names and the number 2 are expected.
    Driver d;
    d.Open(CreateMainForm());
    std::vector<std::string> listed;
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        e.type(d);
        EXPECT_TRUE(bool(d.Get<CommandButton>("cmdGreet").Enabled));
        d.PressKey("Enter");
        listed.push_back(e.name);
        EXPECT_EQ(caption(d, "lblGreeting"), std::string("你好，") + e.name + "！");
        EXPECT_EQ(names(d), listed);
        EXPECT_EQ(caption(d, "lblCount"), "已经问候了 " + std::to_string(listed.size()) + " 个人。");
        EXPECT_EQ(std::string(d.Get<TextBox>("txtName").Text), "");
        EXPECT_FALSE(bool(d.Get<CommandButton>("cmdGreet").Enabled));
        // The next pass types without choosing a control, so the focus has to be back in the field
        // by now.
        EXPECT_EQ(d.FocusedControl(), "txtName");
    }
    EXPECT_TRUE(d.Errors().empty());
}

TEST(Greeting, EnterWithoutANameGreetsNobodyAndDeletingTheNameGreysTheButtonAgain) {
    Driver d;
    d.Open(CreateMainForm());
    d.PressKey("Enter");
    EXPECT_TRUE(names(d).empty());
    d.Type("Tom");
    // One Backspace for each letter of Tom leaves the field empty.
    for (int i = 0; i < 3; ++i) d.PressKey("Backspace");
    EXPECT_FALSE(bool(d.Get<CommandButton>("cmdGreet").Enabled));
    d.PressKey("Enter");
    EXPECT_TRUE(names(d).empty());
    // Still the opening prompt, so neither press of Enter changed the label.
    EXPECT_EQ(caption(d, "lblGreeting"), "请输入名字，再按“问好”。");
}

TEST(Greeting, ANameChosenInTheListIsGreetedAgainAndEscEnds) {
    Driver d;
    d.Open(CreateMainForm());
    for (const char* name : {"张三", "李四"}) {
        d.Type(name);
        ASSERT_TRUE(d.Click("cmdGreet"));
    }
    // Row 0 is 张三, the first name greeted.
    ASSERT_TRUE(d.ChooseListItem("lstNames", 0));
    EXPECT_EQ(caption(d, "lblGreeting"), "又见面了，张三！");
    EXPECT_EQ(d.FocusedControl(), "lstNames");
    // Needs the focus in the list, checked just above; the key moves the choice from row 0 to row
    // 1.
    d.PressKey("Down");
    EXPECT_EQ(caption(d, "lblGreeting"), "又见面了，李四！");
    d.PressKey("Esc");
    EXPECT_TRUE(d.Ended());
}

}  // namespace

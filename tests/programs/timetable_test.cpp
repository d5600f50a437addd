// Railboard: the list of stations, the answer for each choice, typing that
// must not count as a choice, and the way out.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <string>

using forms::testing::Driver;
using forms::testing::PixelRect;

namespace {

// Each test opens a new main form in a Driver, sends it choices, text or keys, and reads the
// controls back, so no choice carries over from test to test. The answer is judged by two separate
// things, the caption of lblTime and whether the label is visible, because either can change
// without the other. A row of kStops holds the text expected in cboCity and the whole caption
// expected in lblTime once that row is chosen.
struct Stop {
    const char* station;
    const char* caption;
};
// The rows must stand in the order of the list in cboCity, because tests use one number both for
// ChooseItem and for the lookup here.
const Stop kStops[] = {
    {"徐州", "到徐州的时刻为  次日02:56"},
    {"常州", "到常州的时刻为  次日07:37"},
    {"无锡", "到无锡的时刻为  次日08:06"},
    {"上海", "到上海的时刻为  次日09:15"},
};

std::string Caption(const Driver& d, const char* label) { return d.Get<forms::Label>(label).Caption; }
std::string Text(const Driver& d) { return d.Get<forms::ComboBox>("cboCity").Text; }
bool AnswerShown(const Driver& d) { return d.Get<forms::Label>("lblTime").Visible; }

}  // namespace

TEST(Railboard, OpensWithTheTimetableAndTheAnswerHidden) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "T105次列车时刻表");
    EXPECT_EQ(d.ClientRect().width, 312);
    EXPECT_EQ(d.ClientRect().height, 175);
    EXPECT_EQ(Caption(d, "Label2"), "始发站：北京  发车时间：19:43");
    EXPECT_EQ(Caption(d, "Label4"), "请选择到站");
    EXPECT_EQ(std::string(d.Get<forms::CommandButton>("Command1").Caption), "退出");
    EXPECT_EQ(Text(d), "到站");
    EXPECT_FALSE(AnswerShown(d));
    EXPECT_EQ(Caption(d, "lblTime"), "");

    EXPECT_EQ(d.Place("Command1"), (PixelRect{248, 136, 65, 25}));
    EXPECT_EQ(d.Place("cboCity"), (PixelRect{192, 72, 89, 20}));
    EXPECT_EQ(d.Place("Label4"), (PixelRect{16, 72, 145, 25}));
    EXPECT_EQ(d.Place("Label2"), (PixelRect{8, 24, 201, 25}));
    EXPECT_EQ(d.Place("lblTime"), (PixelRect{16, 136, 217, 25}));

    // The labels take no focus, so Tab goes from the list to the button.
    EXPECT_EQ(d.FocusedControl(), "cboCity");
    d.PressKey("Tab");
    EXPECT_EQ(d.FocusedControl(), "Command1");
    // Moving the focus away from the list without choosing must leave the answer hidden.
    EXPECT_FALSE(AnswerShown(d));
}

TEST(Railboard, ChoosingEachStationShowsItsArrivalTime) {
    Driver d;
    d.Open(forms::CreateMainForm());
    // One form serves all four rows, so from the second row on this also shows that a new caption
    // replaces the one before.
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(kStops[row].station);
        // A failed choice stops the test here, since the checks below would then read the state of
        // the row before.
        ASSERT_TRUE(d.ChooseItem("cboCity", row));
        EXPECT_EQ(Text(d), kStops[row].station);
        EXPECT_TRUE(AnswerShown(d));
        EXPECT_EQ(Caption(d, "lblTime"), kStops[row].caption);
    }
    // The rows run from 0 to 3, so 4 is the first index past the end and ChooseItem must refuse
    // it.
    EXPECT_FALSE(d.ChooseItem("cboCity", 4)) << "the list holds the four stations only";
    EXPECT_TRUE(d.Errors().empty());
}

TEST(Railboard, TheArrowKeysChooseFromTheListToo) {
    Driver d;
    d.Open(forms::CreateMainForm());
    // The list has the focus from the start, so no Tab is needed. With nothing chosen yet the
    // first Down lands on row 0; the next goes to row 1 and Up returns to row 0.
    d.PressKey("Down");
    EXPECT_EQ(Caption(d, "lblTime"), kStops[0].caption);
    d.PressKey("Down");
    EXPECT_EQ(Caption(d, "lblTime"), kStops[1].caption);
    d.PressKey("Up");
    EXPECT_EQ(Caption(d, "lblTime"), kStops[0].caption);
    EXPECT_TRUE(AnswerShown(d));
}

TEST(Railboard, TheSameStationTwiceShowsTheSameTimeAgain) {
    Driver d;
    d.Open(forms::CreateMainForm());
    ASSERT_TRUE(d.ChooseItem("cboCity", 2));
    // Row 2 is already chosen here; further down it is chosen once more after a visit to row 0, so
    // both ways of repeating a choice are covered.
    ASSERT_TRUE(d.ChooseItem("cboCity", 2));
    EXPECT_EQ(Caption(d, "lblTime"), kStops[2].caption);
    ASSERT_TRUE(d.ChooseItem("cboCity", 0));
    ASSERT_TRUE(d.ChooseItem("cboCity", 2));
    EXPECT_EQ(Caption(d, "lblTime"), kStops[2].caption);
    EXPECT_TRUE(AnswerShown(d));
}

TEST(Railboard, TypingAStationsNameIsNoChoice) {
    // Before any choice and after one: Enter and leaving the field change nothing.
    for (const bool choseBefore : {false, true}) {
        SCOPED_TRACE(choseBefore ? "after choosing 徐州" : "before any choice");
        Driver d;
        d.Open(forms::CreateMainForm());
        if (choseBefore) {
            ASSERT_TRUE(d.ChooseItem("cboCity", 0));
        }
        // The field holds 到站 or 徐州 at this point; emptying it lets the typed name be compared as
        // the whole text.
        d.Get<forms::ComboBox>("cboCity").Text = "";
        d.Type("上海");
        d.PressKey("Enter");
        d.PressKey("Tab");
        EXPECT_EQ(Text(d), "上海");
        EXPECT_EQ(AnswerShown(d), choseBefore);
        // Row 0 was the earlier choice, so its caption must survive the typing; without a choice
        // the caption is still empty.
        EXPECT_EQ(Caption(d, "lblTime"), choseBefore ? kStops[0].caption : "");
    }
}

TEST(Railboard, AChoiceThatNamesNoStationShowsTheLabelUnchanged) {
    // A list item that is no station: 上海 with a trailing space.
    for (const bool choseBefore : {false, true}) {
        SCOPED_TRACE(choseBefore ? "after choosing 无锡" : "before any choice");
        Driver d;
        d.Open(forms::CreateMainForm());
        if (choseBefore) {
            ASSERT_TRUE(d.ChooseItem("cboCity", 2));
        }
        d.Get<forms::ComboBox>("cboCity").AddItem("上海 ");
        // The four stations take indexes 0 to 3, so the added item is number 4.
        ASSERT_TRUE(d.ChooseItem("cboCity", 4));
        EXPECT_EQ(Text(d), "上海 ");
        // The label appears even though nothing matched: with no earlier choice it is visible but
        // empty, otherwise it still gives the time for 无锡.
        EXPECT_TRUE(AnswerShown(d));
        EXPECT_EQ(Caption(d, "lblTime"), choseBefore ? kStops[2].caption : "");
    }
}

TEST(Railboard, TheButtonOrTheCloseBoxEndsTheProgram) {
    {
        Driver d;
        d.Open(forms::CreateMainForm());
        EXPECT_TRUE(d.Click("Command1"));
        EXPECT_TRUE(d.Ended());
        EXPECT_FALSE(d.WindowVisible());
    }
    {
        Driver d;
        d.Open(forms::CreateMainForm());
        d.CloseWindow();
        EXPECT_TRUE(d.Ended());
        // An empty message list shows that closing the window asked for no confirmation.
        EXPECT_TRUE(d.Messages().empty());
    }
}

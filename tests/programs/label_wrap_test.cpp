// Labelfit: the window as its table builds it, the two boxes, the cycle
// button and the label's fit after each combination, and the ways out.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace forms;
using forms::testing::Driver;
using forms::testing::PixelRect;

namespace {

// How the label should fit its caption for a combination of the boxes.
enum class Fit {
    Fixed,    // the 1695 x 225 box Display resets it to
    OneLine,  // as wide as the caption, one line high
    Wrapped,  // 1695 wide, as high as the wrapped lines
};

struct Combination {
    int wordWrap, autoSize;  // the boxes' Value
    Fit fit;
};

const Combination kNeither{0, 0, Fit::Fixed};
const Combination kAutoSizeOnly{0, 1, Fit::OneLine};
const Combination kBoth{1, 1, Fit::Wrapped};
const Combination kWordWrapOnly{1, 0, Fit::Fixed};

std::string describe(const Combination& c) {
    return "WordWrap box " + std::to_string(c.wordWrap) + ", AutoSize box " + std::to_string(c.autoSize);
}

Driver& open(Driver& d) {
    d.Open(CreateMainForm());
    return d;
}

// The boxes show the combination, the label has both properties from them,
// and its size, read and shown, is the combination's fit.
void expectShows(Driver& d, const Combination& want) {
    SCOPED_TRACE(describe(want));
    const Label& l = d.Get<Label>("lblDisplay");
    EXPECT_EQ(std::int16_t(d.Get<CheckBox>("chkWordWrap").Value), want.wordWrap);
    EXPECT_EQ(std::int16_t(d.Get<CheckBox>("chkAutoSize").Value), want.autoSize);
    EXPECT_EQ(bool(l.WordWrap), want.wordWrap == 1);
    EXPECT_EQ(bool(l.AutoSize), want.autoSize == 1);
    const float width = l.Width, height = l.Height;
    switch (want.fit) {
        case Fit::Fixed:
            EXPECT_EQ(width, 1695.0f);
            EXPECT_EQ(height, 225.0f);
            break;
        case Fit::OneLine:
            // The caption does not fit the 1695-twip box on one line.
            EXPECT_GT(width, 1695.0f * 1.5f);
            EXPECT_LT(height, 255.0f);
            break;
        case Fit::Wrapped:
            // Three lines at least: two would stay under twice the one-line box.
            EXPECT_EQ(width, 1695.0f);
            EXPECT_GT(height, 2 * 225.0f);
            EXPECT_LT(height, 5 * 225.0f);
            break;
    }
    // The label stays where the table put it and shows the size it reads.
    EXPECT_EQ(d.Place("lblDisplay"), (PixelRect{32, 32, int(width / 15), int(height / 15)}));
}

// Clicks a box by hand until it shows `value`.
void setByHand(Driver& d, const char* box, int value) {
    if (std::int16_t(d.Get<CheckBox>(box).Value) != value) {
        EXPECT_TRUE(d.Click(box));
    }
}

}  // namespace

// ---------------------------------------------------------------- the window

TEST(Labelfit, OpensWithItsTableAndTheAutoSizeBoxFocused) {
    Driver d;
    open(d);
    EXPECT_EQ(std::string(d.form().Caption), "文本换行及自动调整大小");
    EXPECT_EQ(d.ClientRect(), (PixelRect{74, 111, 384, 288}));
    EXPECT_EQ(d.FocusedControl(), "chkAutoSize");

    struct Shown {
        const char* control;
        std::string caption;
        PixelRect place;
    };
    const std::vector<Shown> shown = {
        {"cmdCycle", "循环(&Y)", {32, 168, 81, 33}},
        {"chkAutoSize", "自动调整大小(&A)", {256, 72, 81, 33}},
        {"chkWordWrap", "文本换行(&W)", {256, 112, 105, 33}},
        {"cmdClose", "关闭(&C)", {256, 168, 81, 33}},
        {"lblHelp", "选中“自动调整大小”或“文本换行”按钮，在标签中观看效果。", {32, 224, 185, 41}},
        // No code has run yet: the table's size, not the reset size.
        {"lblDisplay", "AutoSize 和 WordWrap 属性的示范。", {32, 32, 121, 17}},
    };
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.control);
        EXPECT_EQ(d.Place(s.control), s.place);
        if (s.control[0] == 'l')
            EXPECT_EQ(std::string(d.Get<Label>(s.control).Caption), s.caption);
        else if (s.control[0] == 'c' && s.control[1] == 'h')
            EXPECT_EQ(std::string(d.Get<CheckBox>(s.control).Caption), s.caption);
        else
            EXPECT_EQ(std::string(d.Get<CommandButton>(s.control).Caption), s.caption);
    }
    const Label& l = d.Get<Label>("lblDisplay");
    EXPECT_EQ(float(l.Width), 1815.0f);
    EXPECT_EQ(float(l.Height), 255.0f);
    EXPECT_FALSE(bool(l.AutoSize));
    EXPECT_FALSE(bool(l.WordWrap));
    EXPECT_EQ(std::int16_t(d.Get<Label>("lblDisplay").BorderStyle), 1);
    EXPECT_EQ(Color(d.Get<Label>("lblHelp").BackColor), Color(0x00C0C0C0));
    EXPECT_EQ(std::int16_t(d.Get<CheckBox>("chkAutoSize").Value), 0);
    EXPECT_EQ(std::int16_t(d.Get<CheckBox>("chkWordWrap").Value), 0);
}

TEST(Labelfit, TabGoesThroughTheBoxesAndButtonsNeverTheLabels) {
    Driver d;
    open(d);
    for (const char* next : {"chkWordWrap", "cmdCycle", "cmdClose", "chkAutoSize"}) {
        d.PressKey("Tab");
        EXPECT_EQ(d.FocusedControl(), next);
    }
}

// ---------------------------------------------------------------- the cycle

TEST(Labelfit, FourPressesOfCycleStepThroughEveryCombinationBackToNeither) {
    Driver d;
    open(d);
    for (const Combination& next : {kAutoSizeOnly, kBoth, kWordWrapOnly, kNeither}) {
        EXPECT_TRUE(d.Click("cmdCycle"));
        expectShows(d, next);
    }
    // Round again: the same sizes, whatever came before.
    for (const Combination& next : {kAutoSizeOnly, kBoth, kWordWrapOnly, kNeither}) {
        EXPECT_TRUE(d.Click("cmdCycle"));
        expectShows(d, next);
    }
}

TEST(Labelfit, CycleGoesOnFromTheCombinationTheBoxesWereClickedTo) {
    struct Case {
        Combination byHand, afterCycle;
    };
    for (const Case& c : {Case{kNeither, kAutoSizeOnly}, Case{kAutoSizeOnly, kBoth}, Case{kBoth, kWordWrapOnly},
                          Case{kWordWrapOnly, kNeither}}) {
        SCOPED_TRACE("clicked to " + describe(c.byHand));
        Driver d;
        open(d);
        // The box clicked second decides the fit; WordWrap first is the order Display applies them in.
        setByHand(d, "chkWordWrap", c.byHand.wordWrap);
        setByHand(d, "chkAutoSize", c.byHand.autoSize);
        if (c.byHand.wordWrap || c.byHand.autoSize) expectShows(d, c.byHand);
        EXPECT_TRUE(d.Click("cmdCycle"));
        expectShows(d, c.afterCycle);
    }
}

TEST(Labelfit, TheOneLineFitIsTheSameByCycleOrByHand) {
    float size[2][2] = {};
    for (const bool byHand : {false, true}) {
        Driver d;
        open(d);
        EXPECT_TRUE(d.Click(byHand ? "chkAutoSize" : "cmdCycle"));
        const Label& l = d.Get<Label>("lblDisplay");
        size[byHand][0] = l.Width;
        size[byHand][1] = l.Height;
    }
    EXPECT_EQ(size[0][0], size[1][0]);
    EXPECT_EQ(size[0][1], size[1][1]);
}

// ---------------------------------------------------------------- the boxes by hand

TEST(Labelfit, WordWrapAloneKeepsTheFixedBoxAndAutoSizeThenGrowsItDownwards) {
    Driver d;
    open(d);
    EXPECT_TRUE(d.Click("chkWordWrap"));
    expectShows(d, kWordWrapOnly);
    EXPECT_TRUE(d.Click("chkAutoSize"));
    expectShows(d, kBoth);
    // AutoSize off again: back to the fixed box, still wrapping.
    EXPECT_TRUE(d.Click("chkAutoSize"));
    expectShows(d, kWordWrapOnly);
}

TEST(Labelfit, BothBoxesClearedReturnTheLabelToTheResetSizeNotItsStartSize) {
    for (const char* box : {"chkAutoSize", "chkWordWrap"}) {
        SCOPED_TRACE(box);
        Driver d;
        open(d);
        EXPECT_TRUE(d.Click(box));
        EXPECT_TRUE(d.Click(box));
        expectShows(d, kNeither);
        EXPECT_EQ(d.Place("lblDisplay"), (PixelRect{32, 32, 113, 15}));
    }
}

TEST(Labelfit, AccessKeysWorkTheBoxesAndTheCycleButton) {
    Driver d;
    open(d);
    d.PressKey("Alt+A");
    d.Wait(300);
    expectShows(d, kAutoSizeOnly);
    d.PressKey("Alt+W");
    d.Wait(300);
    expectShows(d, kBoth);
    d.PressKey("Alt+Y");
    d.Wait(300);
    expectShows(d, kWordWrapOnly);
}

// ---------------------------------------------------------------- the end

TEST(Labelfit, TheCloseButtonEscAndTheCloseBoxEachEndTheProgram) {
    enum class Way { Button, Esc, AccessKey, CloseBox };
    for (const Way way : {Way::Button, Way::Esc, Way::AccessKey, Way::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(way));
        Driver d;
        open(d);
        switch (way) {
            case Way::Button: EXPECT_TRUE(d.Click("cmdClose")); break;
            case Way::Esc: d.PressKey("Esc"); break;
            case Way::AccessKey: d.PressKey("Alt+C"); d.Wait(300); break;
            case Way::CloseBox: d.CloseWindow(); break;
        }
        EXPECT_TRUE(d.Ended());
        EXPECT_FALSE(d.WindowVisible());
        EXPECT_TRUE(d.Errors().empty());
    }
}

TEST(Labelfit, EscEndsTheProgramWhereverTheFocusIs) {
    Driver d;
    open(d);
    d.PressKey("Tab");
    d.PressKey("Tab");
    EXPECT_EQ(d.FocusedControl(), "cmdCycle");
    d.PressKey("Esc");
    EXPECT_TRUE(d.Ended());
}

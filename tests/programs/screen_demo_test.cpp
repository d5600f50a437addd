// Lumidrome: the window, start and stop, the choice of a demonstration and
// the steps of the eight animations.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using forms::Color;
using forms::Menu;
using forms::testing::Driver;
using forms::testing::PixelRect;

namespace {

constexpr Color kBlack = 0x00000000;
// In pixels. At 15 twips to a pixel they make 7470 by 3855, the size that the centre of the
// circles is worked out from further down.
constexpr int kClientWidth = 498, kClientHeight = 257;

const std::vector<std::string> kDemoItems = {"mnuCtlMoveDemo", "mnuLineDemo",    "mnuShapeDemo", "mnuPSetDemo",
                                             "mnuLineCtlDemo", "mnuImageDemo",   "mnuScaleDemo", "mnuCircleDemo"};

// Moves the generator on until its next number lies in [low, high).
void NextRandomIn(double low, double high) {
    // Runs the generator forward one number at a time. The state is saved ahead of each draw, so
    // once a number fits, putting that state back makes the next RandomUnit call return the same
    // number. A range that no number can fall in would loop for ever.
    for (;;) {
        const std::uint64_t state = forms::RandomState();
        const float r = forms::RandomUnit();
        if (r >= low && r < high) return forms::SetRandomState(state);
    }
}

// The next direction the start of the bounce or the moon draws.
void NextDirection(int direction) { NextRandomIn((direction - 1) / 4.0, direction / 4.0); }

// Each test gets its own fixture object and so its own window and clock. The random generator is
// reached through free functions, not through the driver, so a test that depends on certain
// numbers has to place the generator itself.
class Lumidrome : public ::testing::Test {
protected:
    // Counts the reads since the last UseClock. It is declared before the driver and so destroyed
    // after it: the clock lambda reaches this counter through `this` and must find it alive as
    // long as the driver lives.
    long clockReads = 0;
    Driver d;

    void SetUp() override {
        d.Open(forms::CreateMainForm());
        // Set after the window opens, so reads made while opening are not in the count.
        UseClock(forms::DateTimeFromParts(2026, 12, 21, 12, 0, 0), 0.01);
    }

    // A clock that moves on by `step` seconds each time it is read, so a
    // pause lasts a handful of reads. A pause that never ends fails.
    void UseClock(forms::DateTime start, double stepSeconds) {
        clockReads = 0;
        d.SetClock([this, start, stepSeconds] {
            // At 0.01 s a read this limit stands for 1000 seconds of clock time, far beyond a
            // pause of a fifteenth of a second.
            if (++clockReads > 100000) throw std::runtime_error("the clock was read without end");
            // The count has already gone up, so the first read returns `start` itself and the
            // third, at a step of 0.01, start + 0.02 s. Dates count in days, hence the division by
            // the 86400 seconds of a day.
            return start + (clockReads - 1) * stepSeconds / 86400.0;
        });
    }

    Menu& Item(const std::string& name) { return d.Get<Menu>(name); }
    std::string ButtonCaption() { return d.Get<forms::CommandButton>("cmdStartStop").Caption; }
    // An ASSERT in a helper returns from the helper only: if the item cannot be chosen, the
    // failure is recorded and the calling test still runs on. StartStop behaves the same way.
    void Choose(const std::string& item) { ASSERT_TRUE(d.ChooseMenu(item)); }
    void StartStop() { ASSERT_TRUE(d.Click("cmdStartStop")); }
    void Tick(int times = 1) { d.Tick("Timer1", times); }
    forms::PictureBox& Ball() { return d.Get<forms::PictureBox>("picBall"); }
    // Element 0 is the moon on show; elements 1 to 8 stay hidden and hold the pictures it is
    // compared with.
    forms::Image& Moon(std::int16_t i) { return d.Array<forms::Image>("imgMoon")(i); }
    forms::ControlArray<forms::ShapeControl>& Clones() { return d.Array<forms::ShapeControl>("shpClone"); }

    // Counts what is painted on the form itself. Controls add nothing, which is why the count can
    // be 0 with the button in view, and a dot drawn in black is not counted either. The size is
    // read afresh, so the count also fits a resized window.
    int DrawnPixels() {
        int n = 0;
        const PixelRect client = d.ClientRect();
        for (int y = 0; y < client.height; ++y)
            for (int x = 0; x < client.width; ++x) n += d.SurfacePixel(x, y) != kBlack;
        return n;
    }

    std::vector<std::string> CheckedItems() {
        std::vector<std::string> checked;
        // Also holds the Checked property of each item against the mark the menu shows, so a test
        // that asks for the list checks that agreement as well. The result follows the order of
        // kDemoItems, not that of the menu.
        for (const auto& item : kDemoItems) {
            EXPECT_EQ(bool(Item(item).Checked), d.MenuShowsChecked(item)) << item;
            if (Item(item).Checked) checked.push_back(item);
        }
        return checked;
    }
};

}  // namespace

TEST_F(Lumidrome, OpensBlackAtItsPlaceWithTheLineJumpChecked) {
    EXPECT_EQ(std::string(d.form().Caption), "Lumidrome");
    EXPECT_EQ(d.ClientRect(), (PixelRect{64, 169, kClientWidth, kClientHeight}));
    EXPECT_EQ(d.Place("cmdStartStop"), (PixelRect{16, 8, 122, 26}));
    EXPECT_EQ(ButtonCaption(), "开始演示");
    EXPECT_EQ(d.FocusedControl(), "cmdStartStop");
    // This point lies clear of the button, which covers x 16 to 137 and y 8 to 33.
    EXPECT_EQ(d.SurfacePixel(250, 200), kBlack);
    EXPECT_EQ(d.ScreenPixel(250, 200), kBlack);
    EXPECT_EQ(int(d.Get<forms::TimerControl>("Timer1").Interval), 1);
    // The timer is already on when the window opens, so a tick before the start has to be harmless
    // by itself, as the end of this test checks.
    EXPECT_TRUE(d.Get<forms::TimerControl>("Timer1").Enabled);
    EXPECT_EQ(CheckedItems(), std::vector<std::string>{"mnuLineCtlDemo"});
    EXPECT_FALSE(Ball().Visible);
    EXPECT_FALSE(d.Get<forms::Line>("linLineCtl").Visible);
    for (std::int16_t i = 0; i <= 8; ++i) EXPECT_FALSE(Moon(i).Visible) << i;
    EXPECT_FALSE(Clones().IsLoaded(1));

    const std::vector<std::pair<std::string, std::string>> captions = {
        {"mnuOption", "选项(&O)"},     {"mnuLineCtlDemo", "直线跳跃(&J)"}, {"mnuCtlMoveDemo", "反弹(&B)"},
        {"mnuImageDemo", "旋转月亮(&S)"}, {"mnuShapeDemo", "形色变幻(&M)"},   {"mnuPSetDemo", "五彩碎片(&C)"},
        {"mnuLineDemo", "交叉火力(&R)"},  {"mnuCircleDemo", "彩虹地毯(&W)"},  {"mnuScaleDemo", "彩色方块(&L)"},
        {"mnuExit", "退出(&X)"}};
    for (const auto& [name, caption] : captions) EXPECT_EQ(std::string(Item(name).Caption), caption) << name;
    EXPECT_EQ(d.MenuShown("mnuOption"),
              (std::vector<std::string>{"直线跳跃(&J)", "反弹(&B)", "旋转月亮(&S)", "形色变幻(&M)", "五彩碎片(&C)",
                                        "交叉火力(&R)", "彩虹地毯(&W)", "彩色方块(&L)", "-", "退出(&X)"}));
    // Ticks before a start do nothing.
    Tick(5);
    // No read of the clock means that none of the five ticks went into a pause.
    EXPECT_EQ(clockReads, 0);
    EXPECT_EQ(DrawnPixels(), 0);
}

TEST_F(Lumidrome, EnterStartsTheLineJumpAndTheButtonStopsIt) {
    d.PressKey("Enter");
    EXPECT_EQ(ButtonCaption(), "停止演示");
    EXPECT_TRUE(d.Get<forms::Line>("linLineCtl").Visible);
    EXPECT_EQ(int(d.form().DrawWidth), 7);
    // While it runs nothing in the menu can be chosen, 退出 included.
    for (const auto& item : kDemoItems) {
        EXPECT_TRUE(d.MenuGreyed(item)) << item;
        EXPECT_FALSE(d.ChooseMenu(item)) << item;
    }
    EXPECT_FALSE(d.ChooseMenu("mnuExit"));
    EXPECT_FALSE(d.Ended());
    EXPECT_EQ(CheckedItems(), std::vector<std::string>{"mnuLineCtlDemo"});

    Tick();
    // With the pen 7 wide this leaves a white dot near pixel (200, 133), so the clearing on stop
    // has something to remove whatever the tick itself has drawn.
    d.form().PSet({3000, 2000}, 0x00FFFFFF);
    EXPECT_GT(DrawnPixels(), 0);
    StartStop();
    EXPECT_EQ(ButtonCaption(), "开始演示");
    EXPECT_FALSE(d.Get<forms::Line>("linLineCtl").Visible);
    EXPECT_EQ(DrawnPixels(), 0);
    EXPECT_FALSE(d.MenuGreyed("mnuExit"));
    EXPECT_TRUE(d.Errors().empty());

    // The button toggles: Enter starts it again.
    d.PressKey("Enter");
    EXPECT_EQ(ButtonCaption(), "停止演示");
}

TEST_F(Lumidrome, EveryDemonstrationSetsUpOnStartAndTearsDownOnStop) {
    struct Case {
        std::string item;
        int drawWidth;        // after the start
        std::string shows;    // what shows while it runs
    };
    // In this order each start leaves the pen width to the next one that does not set it.
    const std::vector<Case> cases = {
        {"mnuCtlMoveDemo", 1, "picBall"}, {"mnuLineDemo", 2, ""},        {"mnuShapeDemo", 2, "shpClone"},
        {"mnuPSetDemo", 5, ""},           {"mnuLineCtlDemo", 7, "linLineCtl"}, {"mnuImageDemo", 7, "imgMoon"},
        {"mnuScaleDemo", 1, ""},          {"mnuCircleDemo", 1, ""},
    };
    // A name that is not listed falls through to the clones, where the last of the twenty stands
    // for them all.
    auto shown = [&](const std::string& which) {
        if (which == "picBall") return bool(Ball().Visible);
        if (which == "linLineCtl") return bool(d.Get<forms::Line>("linLineCtl").Visible);
        if (which == "imgMoon") return bool(Moon(0).Visible);
        return Clones().IsLoaded(20);
    };
    // The cases share one window, so what a stop leaves behind is carried into the next case and
    // can show up there.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Choose(c.item);
        StartStop();
        EXPECT_EQ(ButtonCaption(), "停止演示");
        EXPECT_TRUE(d.MenuGreyed("mnuExit"));
        EXPECT_EQ(int(d.form().DrawWidth), c.drawWidth);
        Tick(3);
        // This compares text, not pointers, since `shows` is a std::string. A case with an empty
        // name thus expects all four to be absent.
        for (const char* which : {"picBall", "linLineCtl", "imgMoon", "shpClone"})
            EXPECT_EQ(shown(which), which == c.shows) << which;
        StartStop();
        EXPECT_EQ(ButtonCaption(), "开始演示");
        EXPECT_FALSE(d.MenuGreyed("mnuExit"));
        EXPECT_EQ(DrawnPixels(), 0);
        EXPECT_EQ(d.form().BackColor, kBlack);
        for (const char* which : {"picBall", "linLineCtl", "imgMoon", "shpClone"}) EXPECT_FALSE(shown(which)) << which;
        EXPECT_FALSE(Clones().IsLoaded(1));
        // The set-up of the colour blocks gives a ScaleHeight of -10, so a value of 0 or more
        // shows that the stop has put another scale in place.
        EXPECT_FALSE(d.form().ScaleHeight < 0) << "the colour blocks leave their scale on stop";
    }
    EXPECT_TRUE(d.Errors().empty());
}

TEST_F(Lumidrome, ChoosingAnItemClearsTheFormAndChecksOnlyThatItem) {
    // The checked item first: choosing it again still clears.
    std::vector<std::string> order = {"mnuLineCtlDemo"};
    order.insert(order.end(), kDemoItems.begin(), kDemoItems.end());
    for (const auto& item : order) {
        SCOPED_TRACE(item);
        // Marks the form anew in each round, with a dot at pixel (100, 100) and a pen position
        // other than 0, so both checks below fail if the choice does not clear. CurrentX is set
        // second because PSet moves the current point.
        d.form().PSet({1500, 1500}, 0x0000FF00);
        d.form().CurrentX = 900;
        Choose(item);
        EXPECT_EQ(DrawnPixels(), 0);
        EXPECT_EQ(float(d.form().CurrentX), 0);
        EXPECT_EQ(CheckedItems(), std::vector<std::string>{item});
        EXPECT_EQ(ButtonCaption(), "开始演示");
    }
}

TEST_F(Lumidrome, MenuExitEndsTheProgram) {
    EXPECT_TRUE(d.ChooseMenu("mnuExit"));
    EXPECT_TRUE(d.Ended());
}

TEST_F(Lumidrome, ClosingTheWindowWhileADemonstrationRunsEndsTheProgram) {
    Choose("mnuPSetDemo");
    StartStop();
    Tick(10);
    d.CloseWindow();
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
}

TEST_F(Lumidrome, TheBallBouncesFromItsFormPosition) {
    Choose("mnuCtlMoveDemo");
    // Direction 1 stands for a number in [0, 0.25) and sends the ball up and to the left.
    // Direction 2, from [0.25, 0.5), is up and right, and 3, from [0.5, 0.75), down and right.
    NextDirection(1);
    StartStop();
    EXPECT_TRUE(Ball().Visible);
    // `ticks` counts from the stop before. Traced back at 20 twips a tick, the ball starts at
    // (1800, 720): 36 ticks bring it to (1080, 0), the next one to (1060, 20), 53 more to (0,
    // 1080) and a last one to (20, 1100).
    struct Stop {
        int ticks;
        float left, top;
    };
    // Up-left until the top edge, down-left until the left edge, then down-right.
    for (const Stop& s : {Stop{36, 1080, 0}, Stop{1, 1060, 20}, Stop{53, 0, 1080}, Stop{1, 20, 1100}}) {
        Tick(s.ticks);
        EXPECT_EQ(float(Ball().Left), s.left);
        EXPECT_EQ(float(Ball().Top), s.top);
    }
    // Positions snap to the nearest pixel on screen: 1100 twips is 73.3 pixels.
    EXPECT_EQ(d.Place("picBall"), (PixelRect{1, 73, 32, 32}));

    // A stop keeps the place; the next start goes on from it in a new direction.
    StartStop();
    EXPECT_FALSE(Ball().Visible);
    NextDirection(2);
    StartStop();
    EXPECT_EQ(float(Ball().Left), 20);
    // The start alone has moved nothing. This tick goes up and right, from (20, 1100) to (40,
    // 1080).
    Tick();
    EXPECT_EQ(float(Ball().Left), 40);
    EXPECT_EQ(float(Ball().Top), 1080);
}

TEST_F(Lumidrome, TheBallBeyondTheRightLimitTurnsBackAtOnce) {
    Choose("mnuCtlMoveDemo");
    NextDirection(3);
    StartStop();
    // 9000 twips is pixel 600, outside the client's 498. The first tick still goes outwards to
    // 9020 and the second comes back, while the way down is not disturbed: 1000, 1020, 1040.
    Ball().Left = 9000;
    Ball().Top = 1000;
    Tick();
    EXPECT_EQ(float(Ball().Left), 9020);
    Tick();
    EXPECT_EQ(float(Ball().Left), 9000);
    EXPECT_EQ(float(Ball().Top), 1040);
}

TEST_F(Lumidrome, TheMoonCyclesItsPhasesAndStartsEveryRunAtPictureOne) {
    Choose("mnuImageDemo");
    NextDirection(3);
    StartStop();
    EXPECT_TRUE(Moon(0).Visible);
    const std::vector<int> phases = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2};
    for (std::size_t i = 0; i < phases.size(); ++i) {
        Tick();
        EXPECT_TRUE(forms::Picture(Moon(0).Picture) == forms::Picture(Moon(phases[i]).Picture)) << "tick " << i;
    }
    // It starts below the bottom limit, so the first tick turns it upwards.
    EXPECT_EQ(float(Moon(0).Left), 1560 + 1000);
    // A step is 100 twips. The first tick still moves down, from 3720 to 3820, and the other nine
    // move up to 2920, while Left grows in all ten.
    EXPECT_EQ(float(Moon(0).Top), 3720 + 100 - 900);
    for (std::int16_t i = 1; i <= 8; ++i) EXPECT_FALSE(Moon(i).Visible);

    StartStop();
    EXPECT_FALSE(Moon(0).Visible);
    // The first run ended on picture 2, so a run that carried on from there would show picture 3
    // after its first tick.
    StartStop();
    Tick();
    EXPECT_TRUE(forms::Picture(Moon(0).Picture) == forms::Picture(Moon(1).Picture));
    EXPECT_TRUE(d.Errors().empty());
}

TEST_F(Lumidrome, TheShapesLoadTwentyClonesNeverWhiteAndUnloadThemOnStop) {
    Choose("mnuShapeDemo");
    // The second run shows that the unloading was complete: the same indexes can be loaded again
    // and come back hidden.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        StartStop();
        for (std::int16_t i = 1; i <= 20; ++i) {
            ASSERT_TRUE(Clones().IsLoaded(i));
            EXPECT_FALSE(Clones()(i).Visible);
        }
        EXPECT_FALSE(Clones().IsLoaded(21));
        std::set<Color> palette;
        // Entries 0 to 14 only, since a step picks floor(r * 15) with r below 1 and cannot reach
        // entry 15. The check against white below would also catch a white among these fifteen.
        for (std::int16_t n = 0; n <= 14; ++n) palette.insert(forms::PaletteColor(n));
        for (int tick = 0; tick < 150; ++tick) {
            Tick();
            for (std::int16_t i = 1; i <= 20; ++i) {
                forms::ShapeControl& s = Clones()(i);
                // A step changes a single clone, so the clones not picked yet are still hidden
                // with the values they were loaded with, and are passed over.
                if (!s.Visible) continue;
                ASSERT_TRUE(palette.count(s.BackColor)) << "clone " << i << " colour " << Color(s.BackColor);
                ASSERT_NE(Color(s.BackColor), 0x00FFFFFF);
                ASSERT_GE(int(s.DrawMode), 1);
                ASSERT_LE(int(s.DrawMode), 16);
                // The size comes from floor(r * 2501 + 500) with r below 1: 500 for r = 0 and 3000
                // at most.
                ASSERT_GE(float(s.Width), 500);
                ASSERT_LE(float(s.Width), 3000);
            }
        }
        StartStop();
        for (std::int16_t i = 1; i <= 20; ++i) EXPECT_FALSE(Clones().IsLoaded(i));
        EXPECT_EQ(d.form().BackColor, kBlack);
        EXPECT_EQ(d.ScreenPixel(300, 150), kBlack);
    }
    EXPECT_TRUE(d.Errors().empty());
}

TEST_F(Lumidrome, AShapeStepDrawsItsElevenNumbersInOrder) {
    Choose("mnuShapeDemo");
    StartStop();
    // Saved after the start, so numbers drawn by the start do not shift the sequence. The test
    // draws the eleven numbers itself to work out the expected values, then puts the state back so
    // that the tick meets the same eleven.
    const std::uint64_t state = forms::RandomState();
    const double w = d.form().Width, h = d.form().Height;
    // Each initialiser is finished before the next begins, so the three draws come in the order
    // written. As arguments of one call their order would be open, and one swapped draw would
    // spoil the expected values.
    const float red = forms::RandomUnit() * 255, green = forms::RandomUnit() * 255, blue = forms::RandomUnit() * 255;
    const auto n = static_cast<std::int16_t>(forms::Floor(forms::RandomUnit() * 20.0 + 1));
    const double left = forms::Floor(forms::RandomUnit() * w + 1), top = forms::Floor(forms::RandomUnit() * h + 1);
    const double kind = forms::Floor(forms::RandomUnit() * 6.0);
    const double height = forms::Floor(forms::RandomUnit() * 2501.0 + 500);
    const double width = forms::Floor(forms::RandomUnit() * 2501.0 + 500);
    const double entry = forms::Floor(forms::RandomUnit() * 15.0);
    const double mode = forms::Floor(forms::RandomUnit() * 16.0 + 1);
    forms::SetRandomState(state);

    Tick();
    EXPECT_EQ(d.form().BackColor,
              forms::ColorFromRgb(forms::ToInteger(red), forms::ToInteger(green), forms::ToInteger(blue)));
    forms::ShapeControl& s = Clones()(n);
    EXPECT_TRUE(s.Visible);
    EXPECT_EQ(float(s.Left), left);
    EXPECT_EQ(float(s.Top), top);
    EXPECT_EQ(int(s.Shape), kind);
    EXPECT_EQ(float(s.Height), height);
    EXPECT_EQ(float(s.Width), width);
    EXPECT_EQ(Color(s.BackColor), forms::PaletteColor(static_cast<std::int16_t>(entry)));
    EXPECT_EQ(int(s.DrawMode), mode);
    // One tick shows one clone; the other nineteen stay hidden as they were loaded.
    for (std::int16_t i = 1; i <= 20; ++i)
        if (i != n) { EXPECT_FALSE(Clones()(i).Visible) << i; }
}

TEST_F(Lumidrome, TheXorPenOfTheCirclesStaysForLaterDemonstrations) {
    // The fresh pen has to come first: both rounds use the same window, where the pen stays in XOR
    // mode once the circles have run.
    for (const bool circlesFirst : {false, true}) {
        SCOPED_TRACE(circlesFirst ? "after the circles" : "fresh pen");
        if (circlesFirst) {
            Choose("mnuCircleDemo");
            StartStop();
            Tick(5);
            StartStop();
        }
        Choose("mnuPSetDemo");
        StartStop();
        const std::uint64_t state = forms::RandomState();
        Tick();
        const int once = DrawnPixels();
        EXPECT_GT(once, 0);
        EXPECT_LE(once, 25);  // a dot 5 pixels across
        // Replays the step, so the dot lands on itself. A plain pen leaves it as it was; an XOR
        // pen turns each pixel c into c ^ c = 0, which is black, and the count falls to 0.
        forms::SetRandomState(state);
        Tick();  // the same point in the same colour
        EXPECT_EQ(DrawnPixels(), circlesFirst ? 0 : once);
        StartStop();
    }
}

TEST_F(Lumidrome, CirclesAreCentredAndAUserScaleLeftByAResizeKeepsThemHarmless) {
    Choose("mnuCircleDemo");
    StartStop();
    Tick(40);
    EXPECT_EQ(float(d.form().CurrentX), 7470 / 2.0f);
    EXPECT_EQ(float(d.form().CurrentY), 3855 / 2.0f);
    EXPECT_GT(DrawnPixels(), 0);
    StartStop();

    // A resize with the colour blocks checked leaves their scale behind; the
    // circles' centre then lies below the bottom edge and their radius below 0.
    Choose("mnuScaleDemo");
    // A change of one pixel is enough to set off the resize handling.
    d.ResizeClient(kClientWidth, kClientHeight - 1);
    ASSERT_EQ(float(d.form().ScaleHeight), -10);
    Choose("mnuCircleDemo");
    StartStop();
    Tick(200);
    // The scale left behind runs from 10 at the top to 0 at the bottom. Half of its height of -10
    // is -5, as far below the bottom edge as half the window is high, so the 200 ticks must leave
    // no ink and raise no error.
    EXPECT_EQ(float(d.form().CurrentY), -5);
    EXPECT_EQ(DrawnPixels(), 0);
    EXPECT_FALSE(d.Ended());
    EXPECT_TRUE(d.Errors().empty());
}

TEST(LumidromeResize, RunsTheScaleSetUpOnlyForTheColourBlocksInTheNormalState) {
    struct Case {
        const char* name;
        const char* item;
        bool running;
        int action;  // 0 a resize, 1 minimise, 2 maximise
        bool setUp;
    };
    const std::vector<Case> cases = {
        {"blocks, stopped, resized", "mnuScaleDemo", false, 0, true},
        {"blocks, running, resized", "mnuScaleDemo", true, 0, true},
        {"blocks, minimised", "mnuScaleDemo", false, 1, false},
        {"blocks, maximised", "mnuScaleDemo", true, 2, false},
        {"points, resized", "mnuPSetDemo", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver fresh;  // every case from a fresh window in the normal state
        fresh.Open(forms::CreateMainForm());
        fresh.SetClock(forms::DateTimeFromParts(2026, 12, 21, 12, 0, 0));
        ASSERT_TRUE(fresh.ChooseMenu(c.item));
        if (c.running) { ASSERT_TRUE(fresh.Click("cmdStartStop")); }
        forms::Form& f = fresh.form();
        // Set after the start, because starting the blocks brings in their scale too and would
        // wipe out an earlier mark. 100 lies outside the 3 to 15 of the set-up, so the two cannot
        // be confused.
        f.ScaleWidth = 100;  // a mark the set-up replaces
        if (c.action == 0) fresh.ResizeClient(400, 200);
        else fresh.SetWindowState(c.action);
        fresh.Wait(200);  // a maximise brings its state first, its size later
        EXPECT_EQ(int(f.WindowState), c.action == 0 ? 0 : c.action);
        if (c.setUp) {
            EXPECT_NE(float(f.ScaleWidth), 100);
            EXPECT_EQ(float(f.ScaleWidth), forms::Floor(f.ScaleWidth));
            EXPECT_GE(float(f.ScaleWidth), 3);
            EXPECT_LE(float(f.ScaleWidth), 15);
            // With these values x counts from 1, and y falls from 10 at the top to 0 at the
            // bottom, so a column of height n reaches up to y = n.
            EXPECT_EQ(float(f.ScaleLeft), 1);
            EXPECT_EQ(float(f.ScaleTop), 10);
            EXPECT_EQ(float(f.ScaleHeight), -10);
        } else {
            EXPECT_EQ(float(f.ScaleWidth), 100);
        }
        EXPECT_TRUE(fresh.Errors().empty());
    }
}

TEST_F(Lumidrome, AColourBlockStepDrawsAColumnOfRandomHeightPerScaleUnit) {
    Choose("mnuScaleDemo");
    StartStop();
    const int columns = int(float(d.form().ScaleWidth));
    // Asserted before use: the count divides the client width below, and reading the last height
    // and colour needs at least one column.
    ASSERT_GE(columns, 3);
    ASSERT_LE(columns, 15);
    const std::uint64_t state = forms::RandomState();
    std::vector<Color> colors;
    std::vector<int> heights;
    for (int i = 0; i < columns; ++i) {
        // A column takes four numbers, three for its colour and then one for its height, a whole
        // number from 0 to 10.
        const float r = forms::RandomUnit() * 255, g = forms::RandomUnit() * 255, b = forms::RandomUnit() * 255;
        colors.push_back(forms::ColorFromRgb(forms::ToInteger(r), forms::ToInteger(g), forms::ToInteger(b)));
        heights.push_back(int(forms::Floor(forms::RandomUnit() * 11.0)));
    }
    forms::SetRandomState(state);
    Tick();
    for (int i = 0; i < columns; ++i) {
        SCOPED_TRACE("column " + std::to_string(i + 1) + ", height " + std::to_string(heights[i]));
        // The middle of the column in pixels, for 3 columns 83, 249 and 415. It keeps away from
        // the borders, where rounding decides which column a pixel belongs to.
        const int x = int((i + 0.5) * kClientWidth / columns);
        EXPECT_EQ(d.SurfacePixel(x, kClientHeight - 1), heights[i] > 0 ? colors[i] : kBlack);
        // The scale is 10 high, so only a full column reaches the top row, while a height of 0
        // leaves even the bottom row black.
        EXPECT_EQ(d.SurfacePixel(x, 0), heights[i] == 10 ? colors[i] : kBlack);
    }
    // The last column ends at the right edge.
    EXPECT_EQ(d.SurfacePixel(kClientWidth - 1, kClientHeight - 1), heights.back() > 0 ? colors.back() : kBlack);
}

TEST_F(Lumidrome, TheCrossingLinesRunOnePathFromTheTopLeftCorner) {
    Choose("mnuLineDemo");
    StartStop();
    const double w = d.form().Width, h = d.form().Height;
    for (int tick = 0; tick < 3; ++tick) {
        const std::uint64_t state = forms::RandomState();
        // A step draws three numbers before its end point. They are dropped here to bring the
        // generator to the fourth and fifth, which give x and y.
        for (int i = 0; i < 3; ++i) forms::RandomUnit();
        const double x = forms::Floor(forms::RandomUnit() * w + 1), y = forms::Floor(forms::RandomUnit() * h + 1);
        forms::SetRandomState(state);
        if (tick == 0) { EXPECT_EQ(float(d.form().CurrentX), 0); }
        Tick();
        // The end of a line becomes the current point, and the next tick goes on from there.
        EXPECT_EQ(float(d.form().CurrentX), x);
        EXPECT_EQ(float(d.form().CurrentY), y);
    }
    EXPECT_GT(DrawnPixels(), 0);
}

TEST(LumidromeRandom, UntilTheFirstReseedTheNumbersFollowTheFixedSequence) {
    std::vector<float> seen;
    // Two launches with clocks a second apart have to give the same line. The generator has moved
    // on in between, so the second launch shows that opening the program begins the sequence
    // afresh and does not seed it from the clock.
    for (int launch = 0; launch < 2; ++launch) {
        Driver again;
        again.Open(forms::CreateMainForm());
        again.SetClock([launch, reads = 0]() mutable {  // a pause ends after a read or two
            return forms::DateTimeFromParts(2026, 12, 21, 12, 0, launch) + 0.2 / 86400 * reads++;
        });
        const double w = again.form().Width, h = again.form().Height;
        again.PressKey("Enter");
        again.Tick("Timer1");
        const auto& line = again.Get<forms::Line>("linLineCtl");
        std::vector<float> ends = {line.X1, line.Y1, line.X2, line.Y2};
        // The start-up sequence itself, in the order X1, Y1, X2, Y2.
        forms::ResetRandom();
        // A braced list is evaluated from left to right, so the four draws keep their order. The
        // reset above has to stay behind the tick, as it moves the generator the program itself
        // uses. The outer parentheses keep the commas from splitting the macro's arguments.
        EXPECT_EQ(ends, (std::vector<float>{float(forms::Floor(forms::RandomUnit() * w)),
                                            float(forms::Floor(forms::RandomUnit() * h)),
                                            float(forms::Floor(forms::RandomUnit() * w)),
                                            float(forms::Floor(forms::RandomUnit() * h))}));
        if (launch == 1) {
            EXPECT_EQ(ends, seen);
            // The crossing lines reseed on start: the generator leaves the fixed sequence.
            again.PressKey("Enter");
            ASSERT_TRUE(again.ChooseMenu("mnuLineDemo"));
            forms::ResetRandom();
            const std::uint64_t fixed = forms::RandomState();
            again.PressKey("Enter");
            EXPECT_NE(forms::RandomState(), fixed);
        }
        seen = ends;
    }
}

TEST_F(Lumidrome, APauseLastsAFifteenthOfASecondAndEndsWhenTheClockRestartsAtMidnight) {
    struct Case {
        const char* name;
        forms::DateTime start;
        // Limits for a whole tick, not for a single pause: a fifteenth of a second is about 6.7
        // steps of the 0.01 s clock. In the second case midnight comes about 5 steps after the
        // start, and the wait has to end there although its full time is not up.
        long minReads, maxReads;
    };
    const std::vector<Case> cases = {
        {"noon", forms::DateTimeFromParts(2026, 12, 21, 12, 0, 0), 15, 19},
        {"just before midnight", forms::DateTimeFromParts(2026, 12, 31, 23, 59, 59.95), 2, 8},
    };
    Choose("mnuLineCtlDemo");
    StartStop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also sets the count back to 0, so reads made by the start or by the case before are left
        // out.
        UseClock(c.start, 0.01);
        Tick();
        EXPECT_GE(clockReads, c.minReads);
        EXPECT_LE(clockReads, c.maxReads);
        EXPECT_TRUE(d.Errors().empty());
    }
}

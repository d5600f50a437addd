// 气球: the window, the rise counted through the property writes, and reset.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include "motion_watch.h"

using forms::testing::Driver;
using forms::testing::PixelRect;
using motion::Meanwhile;
using motion::Steps;
using motion::Then;

namespace {

TEST(Balloon, OpensAsDesigned) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "气球");
    EXPECT_EQ(d.ClientRect().width, 260);
    EXPECT_EQ(d.ClientRect().height, 475);
    EXPECT_EQ(d.Place("picBall"), (PixelRect{8, 304, 161, 169}));
    EXPECT_EQ(d.Place("cmdOk"), (PixelRect{192, 392, 57, 33}));
    EXPECT_EQ(d.Place("cmdReset"), (PixelRect{192, 432, 57, 33}));
    EXPECT_EQ(std::string(d.Get<forms::CommandButton>("cmdOk").Caption), "上   升");
    EXPECT_EQ(std::string(d.Get<forms::CommandButton>("cmdReset").Caption), "复   位");
    EXPECT_EQ(d.FocusedControl(), "picBall");
    for (const char* next : {"cmdOk", "cmdReset", "picBall"}) {
        d.PressKey("Tab");
        EXPECT_EQ(d.FocusedControl(), next);
    }
}

struct Move {
    const char* before;  // a button clicked first, or nullptr
    const char* button;
    std::uint64_t writes;  // the set to 5000 and one a pass
    double last;
    std::vector<int> path;  // the box's y in pixels, as painted during the move
};

// Top 5000 is pixel 333 (333.3); the last Top, a hundredth of a twip, pixel 0.
TEST(Balloon, TheRiseIsACountedLoopThatIsSeenRising) {
    const Move moves[] = {
        {nullptr, "cmdOk", 1 + 500'000, 0.009999937377870083, Steps(333, 0)},
        {nullptr, "cmdReset", 1, 5000, {333}},
        // From the top, both jump back to 5000 first.
        {"cmdOk", "cmdOk", 1 + 500'000, 0.009999937377870083, Steps(333, 0)},
        {"cmdOk", "cmdReset", 1, 5000, {333}},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(std::string(m.before ? m.before : "") + " " + m.button);
        Driver d;
        d.Open(forms::CreateMainForm());
        if (m.before) d.Click(m.before);
        d.ClearWrites();
        motion::PaintWatch watch("picBall", true);
        ASSERT_TRUE(d.Click(m.button));
        EXPECT_EQ(d.WriteCount("picBall", forms::kNoIndex, "Top"), m.writes);
        EXPECT_EQ(d.LastNumberWritten("picBall", forms::kNoIndex, "Top"), m.last);
        EXPECT_EQ(float(d.Get<forms::PictureBox>("picBall").Top), m.last);
        EXPECT_EQ(d.WriteCount("picBall", forms::kNoIndex, "Left"), 0u);
        EXPECT_EQ(watch.path, m.path);
        EXPECT_EQ(d.Place("picBall"), (PixelRect{8, m.path.back(), 161, 169}));
    }
}

TEST(Balloon, AtTopTheBalloonTouchesTheWindowsTopAndAt5000ItsBottomIsCutOff) {
    Driver d;
    d.Open(forms::CreateMainForm());
    d.Click("cmdReset");
    EXPECT_EQ(d.Place("picBall").y + d.Place("picBall").height, 502);  // past the client's 475
    d.Click("cmdOk");
    // The balloon's red at the top of the window, over the box's colour.
    EXPECT_EQ(d.ScreenPixel(8 + 83, 60), d.SurfacePixel(83, 60, "picBall"));
    EXPECT_NE(d.ScreenPixel(8 + 83, 60), forms::kButtonFace);
}

TEST(Balloon, InputDuringTheRiseIsHandledAfterIt) {
    const Meanwhile cases[] = {
        {"reset", [] { motion::QueueClick("cmdReset"); }, false, 500'001 + 1, 5000, Then(Steps(333, 0), {333})},
        {"close box", [] { motion::QueueClose(); }, true, 500'001, 0.009999937377870083, Steps(333, 0)},
    };
    // Each given while the balloon rises.
    for (const Meanwhile& c : cases) motion::ExpectMeanwhile(c, "cmdOk", "picBall", "Top");
}

}  // namespace

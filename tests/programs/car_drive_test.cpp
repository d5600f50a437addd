// car: the window, and the three drives counted through the property writes.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include "motion_watch.h"

using forms::testing::Driver;
using forms::testing::PixelRect;
using motion::Meanwhile;
using motion::Place;
using motion::Steps;
using motion::Then;

namespace {

TEST(Car, OpensAsDesigned) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "Drivette");
    EXPECT_EQ(d.ClientRect().width, 832);
    EXPECT_EQ(d.ClientRect().height, 241);
    const Place places[] = {
        {"cmdMove", "开始行驶", {0, 0, 97, 25}},
        {"cmdSlow", "减速行驶", {0, 24, 97, 25}},
        {"cmdBack", "反向行驶", {0, 48, 97, 25}},
        {"cmdExit", "退出程序", {0, 72, 97, 25}},
        {"Picture1", "", {0, 136, 252, 89}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(d.Place(p.name), p.pixels);
        if (*p.caption) {
            EXPECT_EQ(std::string(d.Get<forms::CommandButton>(p.name).Caption), p.caption);
            const QFont font = motion::WidgetNamed(p.name)->font();
            EXPECT_TRUE(font.families().contains("隶书"));
            EXPECT_EQ(font.pixelSize(), 20);  // 15 pt
        }
    }
    EXPECT_EQ(float(d.Get<forms::PictureBox>("Picture1").Left), 0);
    // The car's picture, unscaled at the top-left; its white shows the box's colour.
    EXPECT_EQ(d.SurfacePixel(115, 60, "Picture1"), 0x002020D0);
    EXPECT_EQ(d.SurfacePixel(0, 0, "Picture1"), forms::kButtonFace);
}

TEST(Car, ThePictureHasTheFocusSoEnterAndSpacePressNoButton) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(d.FocusedControl(), "Picture1");
    d.PressKey("Enter");
    d.PressKey("Space");
    EXPECT_EQ(d.WriteCount("Picture1", forms::kNoIndex, "Left"), 0u);
    for (const char* next : {"cmdMove", "cmdSlow", "cmdBack", "cmdExit", "Picture1"}) {
        d.PressKey("Tab");
        EXPECT_EQ(d.FocusedControl(), next);
    }
}

struct Drive {
    const char* before;  // a drive run first, or nullptr
    const char* button;
    std::uint64_t writes;  // the set before the loop and one a pass
    double last;
    std::vector<int> path;  // the box's x in pixels, as painted during the drive
};

// 15 twips to the pixel, halves up: Left 1 is pixel 0, Left 8 pixel 1, 9000 pixel 600.
TEST(Car, EachDriveIsACountedLoopThatIsSeenTravelling) {
    const Drive drives[] = {
        {nullptr, "cmdMove", 1 + 9000, 9000, Steps(1, 600)},
        {nullptr, "cmdSlow", 1 + 899'900, 8999.990234375, Steps(1, 600)},
        {nullptr, "cmdBack", 1 + 9000, 1, Steps(600, 0)},
        // From the far end, the forward drive starts again at 1 at once.
        {"cmdMove", "cmdMove", 1 + 9000, 9000, Steps(0, 600)},
        {"cmdMove", "cmdBack", 1 + 9000, 1, Steps(599, 0)},
    };
    for (const Drive& drive : drives) {
        SCOPED_TRACE(std::string(drive.before ? drive.before : "") + " " + drive.button);
        Driver d;
        d.Open(forms::CreateMainForm());
        if (drive.before) d.Click(drive.before);
        d.ClearWrites();
        motion::PaintWatch watch("Picture1", false);
        ASSERT_TRUE(d.Click(drive.button));
        EXPECT_EQ(d.WriteCount("Picture1", forms::kNoIndex, "Left"), drive.writes);
        EXPECT_EQ(d.LastNumberWritten("Picture1", forms::kNoIndex, "Left"), drive.last);
        EXPECT_EQ(float(d.Get<forms::PictureBox>("Picture1").Left), drive.last);
        EXPECT_EQ(d.WriteCount("Picture1", forms::kNoIndex, "Top"), 0u);
        EXPECT_EQ(watch.path, drive.path);
        EXPECT_EQ(d.Place("Picture1"), (PixelRect{drive.path.back(), 136, 252, 89}));
        EXPECT_FALSE(d.Ended());
    }
}

TEST(Car, AtTheFarEndTheWindowCutsTheCarOff) {
    Driver d;
    d.Open(forms::CreateMainForm());
    d.Click("cmdMove");
    const PixelRect box = d.Place("Picture1");
    EXPECT_EQ(box.x + box.width, 852);  // past the client's 832
    // The whole car still shows; the part cut off is the box's blank right side.
    EXPECT_EQ(d.ScreenPixel(600 + 215, 136 + 50), 0x002020D0);
}

TEST(Car, InputDuringADriveIsHandledAfterItInOrder) {
    const Meanwhile cases[] = {
        {"exit button", [] { motion::QueueClick("cmdExit"); }, true, 9001, 9000, Steps(1, 600)},
        {"close box", [] { motion::QueueClose(); }, true, 9001, 9000, Steps(1, 600)},
        {"back, then forward",
         [] {
             motion::QueueClick("cmdBack");
             motion::QueueClick("cmdMove");
         },
         false, 3 * 9001, 9000, Then(Then(Steps(1, 600), Steps(599, 0)), Steps(1, 600))},
    };
    // Each given while the forward drive runs.
    for (const Meanwhile& c : cases) motion::ExpectMeanwhile(c, "cmdMove", "Picture1", "Left");
}

TEST(Car, TheExitButtonEndsTheProgram) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_TRUE(d.Click("cmdExit"));
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
}

}  // namespace

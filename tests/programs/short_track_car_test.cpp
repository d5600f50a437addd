// Drivette: the window, the two drives and the empty loop that slows one.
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

TEST(Drivette, OpensAsDesignedWithTheButtonsCutOffAtTheLeft) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "Drivette");
    EXPECT_EQ(d.ClientRect().width, 449);
    EXPECT_EQ(d.ClientRect().height, 178);
    // In pixels. A button at -8 shows 57 of its 65 pixels.
    const Place places[] = {
        {"cmdMove", " 前   进", {-8, 0, 65, 25}},
        {"cmdBack", " 倒   车", {-8, 24, 65, 25}},
        {"cmdSlow", " 慢   行", {-8, 48, 65, 25}},
        {"cmdExit", " 退   出", {-8, 72, 65, 25}},
        {"Picture1", "", {8, 136, 73, 33}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(d.Place(p.name), p.pixels);
        // The picture box has an empty caption in the table, so the caption and font checks for
        // buttons are skipped for it.
        if (*p.caption) {
            EXPECT_EQ(std::string(d.Get<forms::CommandButton>(p.name).Caption), p.caption);
            EXPECT_EQ(motion::WidgetNamed(p.name)->font().pixelSize(), 12);  // the form's 9 pt
        }
    }
    EXPECT_EQ(float(d.Get<forms::CommandButton>("cmdMove").Left), -120);
    EXPECT_EQ(float(d.Get<forms::PictureBox>("Picture1").Left), 120);
}

TEST(Drivette, ThePictureHasTheFocusThenTheButtonsInTheirOwnOrder) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(d.FocusedControl(), "Picture1");
    // Five Tabs for five controls: the last one shows that the order closes back on the picture.
    for (const char* next : {"cmdMove", "cmdBack", "cmdSlow", "cmdExit", "Picture1"}) {
        d.PressKey("Tab");
        EXPECT_EQ(d.FocusedControl(), next);
    }
}

struct Drive {
    const char* button;
    std::uint64_t writes;  // the set to 0 and one a step
    std::uint64_t emptyPasses;
    std::vector<int> path;  // the box's x in pixels, as painted during the drive
};

// The box starts at pixel 8; Left 0 puts it at 0, 6000 at 400.
TEST(Drivette, TheDrivesCountTheirStepsAndTheSlowOneItsEmptyPasses) {
    // A forward drive writes Left 6001 times, ending at 6000. At 15 twips to a pixel that is a way
    // of 400 pixels, so most writes leave the painted place as it was and the path is far shorter
    // than the count. The slow drive adds 100,000 empty passes a step, 600 million in all.
    const Drive drives[] = {
        {"cmdMove", 1 + 6000, 0, Steps(0, 400)},
        {"cmdSlow", 1 + 6000, 6000ull * 100'000, Steps(0, 400)},
        // Back to the start: left of where the car first stood.
        {"cmdBack", 1, 0, {0}},
    };
    for (const Drive& drive : drives) {
        SCOPED_TRACE(drive.button);
        // A new window for each drive, so the counts begin at 0 and the box at its first place.
        Driver d;
        d.Open(forms::CreateMainForm());
        // Made after the window opens and before the click, so the path holds what the drive
        // paints.
        motion::PaintWatch watch("Picture1", false);
        ASSERT_TRUE(d.Click(drive.button));
        EXPECT_EQ(d.WriteCount("Picture1", forms::kNoIndex, "Left"), drive.writes);
        EXPECT_EQ(d.DelayPasses(), drive.emptyPasses);
        EXPECT_EQ(watch.path, drive.path);
        EXPECT_EQ(d.Place("Picture1"), (PixelRect{drive.path.back(), 136, 73, 33}));
        EXPECT_FALSE(d.Ended());
    }
}

TEST(Drivette, EveryDriveStartsAtZeroAndEndsAt6000CutOffByTheEdge) {
    Driver d;
    d.Open(forms::CreateMainForm());
    d.Click("cmdMove");
    EXPECT_EQ(d.LastNumberWritten("Picture1", forms::kNoIndex, "Left"), 6000);
    const PixelRect box = d.Place("Picture1");
    // 400 + 73, so the last 24 pixels of the box lie outside the window.
    EXPECT_EQ(box.x + box.width, 473);  // past the client's 449
    // The second drive begins with the box at pixel 400 and still has to paint from 0.
    motion::PaintWatch watch("Picture1", false);
    d.Click("cmdMove");
    EXPECT_EQ(watch.path, Steps(0, 400));
    d.Click("cmdBack");
    EXPECT_EQ(float(d.Get<forms::PictureBox>("Picture1").Left), 0);
}

TEST(Drivette, InputDuringADriveIsHandledAfterIt) {
    // Each row expects the full 6001 writes, so the input does not cut the drive short. A queued
    // click on cmdBack then adds its single write of 0, which makes 6002 and a path ending in 0;
    // the two ways of closing leave Left at 6000.
    const Meanwhile cases[] = {
        {"back", [] { motion::QueueClick("cmdBack"); }, false, 6001 + 1, 0, Then(Steps(0, 400), {0})},
        {"exit button", [] { motion::QueueClick("cmdExit"); }, true, 6001, 6000, Steps(0, 400)},
        {"close box", [] { motion::QueueClose(); }, true, 6001, 6000, Steps(0, 400)},
    };
    // Each given while the forward drive runs.
    for (const Meanwhile& c : cases) motion::ExpectMeanwhile(c, "cmdMove", "Picture1", "Left");
}

TEST(Drivette, TheExitButtonEndsTheProgram) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_TRUE(d.Click("cmdExit"));
    EXPECT_TRUE(d.Ended());
}

}  // namespace

// 画板: lines drawn by the mouse in the pen's colour and width, the colour
// chosen in the box, the width on the bar, and the pad cleared.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <string>

using namespace forms;
using forms::testing::Driver;
using forms::testing::Pointer;
using forms::testing::Units;

namespace {

constexpr const char* kPad = "picPad";
constexpr Color kWhite = 0x00FFFFFF, kBlack = 0x00000000, kRed = 0x000000FF, kBlue = 0x00FF0000;

// A stroke across the pad at canvas row y, from x0 to x1 pixels, the button held.
void Stroke(Driver& d, int y, int x0, int x1, std::int16_t button = LeftButton) {
    const auto at = [&](int x) { return Pointer{.x = x * 15.0, .y = y * 15.0, .button = button}; };
    d.MouseDown(kPad, at(x0));
    for (int x = x0 + 10; x <= x1; x += 10) d.MouseMove(kPad, at(x));
    d.MouseUp(kPad, at(x1));
}

// How many pixels of the pad's column x, around row y, are of colour c.
int Thickness(const Driver& d, int x, int y, Color c) {
    int n = 0;
    for (int dy = -8; dy <= 8; ++dy)
        if (d.SurfacePixel(x, y + dy, kPad) == c) ++n;
    return n;
}

TEST(DrawingPad, OpensWithAWhitePadBlackChosenAndAPenTwoPixelsWide) {
    Driver d;
    d.Open(CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "画板");
    EXPECT_EQ(d.SurfacePixel(100, 100, kPad), kWhite);
    EXPECT_TRUE(bool(d.Array<RadioButton>("optColour")[0].Value));
    EXPECT_EQ(int(d.Get<PictureBox>(kPad).DrawWidth), 2);
    EXPECT_EQ(std::string(d.Get<Label>("lblWidth").Caption), "笔宽：2");
}

TEST(DrawingPad, ADragDrawsAlongThePointerAndAMoveWithoutAButtonDrawsNothing) {
    Driver d;
    d.Open(CreateMainForm());
    d.MouseMove(kPad, {.x = 300, .y = 600, .button = 0});
    d.MouseMove(kPad, {.x = 3000, .y = 600, .button = 0});
    for (int x = 10; x < 300; x += 20) EXPECT_EQ(d.SurfacePixel(x, 40, kPad), kWhite) << x;
    Stroke(d, 100, 20, 300);
    for (int x = 40; x <= 300; x += 20) EXPECT_EQ(Thickness(d, x, 100, kBlack), 2) << x;
    EXPECT_EQ(d.SurfacePixel(10, 100, kPad), kWhite) << "nothing before the press";
    EXPECT_EQ(d.SurfacePixel(310, 100, kPad), kWhite) << "nothing after the release";
    // After the release, moving draws nothing more.
    d.MouseMove(kPad, {.x = 300 * 15, .y = 200 * 15, .button = 0});
    EXPECT_EQ(Thickness(d, 300, 150, kBlack), 0);
    // The right button does not draw.
    Stroke(d, 200, 20, 200, RightButton);
    EXPECT_EQ(Thickness(d, 100, 200, kBlack), 0);
}

TEST(DrawingPad, TheColourComesFromTheBoxAndTheWidthFromTheBar) {
    Driver d;
    d.Open(CreateMainForm());
    ASSERT_TRUE(d.Click("optColour", 1));
    EXPECT_FALSE(bool(d.Array<RadioButton>("optColour")[0].Value));
    ASSERT_TRUE(d.DragScrollBar("hsbWidth", 8));
    EXPECT_EQ(std::string(d.Get<Label>("lblWidth").Caption), "笔宽：8");
    EXPECT_EQ(int(d.Get<PictureBox>(kPad).DrawWidth), 8);
    Stroke(d, 60, 20, 200);
    EXPECT_EQ(Thickness(d, 100, 60, kRed), 8);
    ASSERT_TRUE(d.Click("optColour", 3));
    d.Focus("hsbWidth");
    d.PressKey("Left");
    EXPECT_EQ(std::string(d.Get<Label>("lblWidth").Caption), "笔宽：7");
    Stroke(d, 150, 20, 200);
    EXPECT_EQ(Thickness(d, 100, 150, kBlue), 7);
    EXPECT_EQ(Thickness(d, 100, 60, kRed), 8) << "the red line stays";
}

TEST(DrawingPad, ClearWipesThePadAndQuitEnds) {
    Driver d;
    d.Open(CreateMainForm());
    Stroke(d, 100, 20, 300);
    ASSERT_TRUE(d.Click("cmdClear"));
    for (int x = 20; x <= 300; x += 20) EXPECT_EQ(Thickness(d, x, 100, kBlack), 0);
    ASSERT_TRUE(d.Click("cmdQuit"));
    EXPECT_TRUE(d.Ended());
}

}  // namespace

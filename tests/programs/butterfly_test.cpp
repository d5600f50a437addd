// Wingle: the window, the start button and the flight of the two images.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

using forms::Image;
using forms::testing::Driver;
using forms::testing::PixelRect;

namespace {

constexpr forms::Color kWhite = 0x00FFFFFF;

struct Spot {
    float left, top;
    bool operator==(const Spot&) const = default;
};

Spot SpotOf(Driver& d, std::int16_t index) {
    Image& image = d.Array<Image>("Image1")(index);
    return {image.Left, image.Top};
}

int VisibleImages(Driver& d) {
    return int(d.Array<Image>("Image1")(0).Visible) + int(d.Array<Image>("Image1")(1).Visible);
}

void Start(Driver& d) {
    d.Open(forms::CreateMainForm());
    ASSERT_TRUE(d.Click("Command1"));
}

// The smallest rectangle holding every pixel of the client area that is not
// white, the button's area left out.
PixelRect PaintedArea(Driver& d) {
    const PixelRect button = d.Place("Command1");
    const PixelRect client = d.ClientRect();
    int left = client.width, top = client.height, right = -1, bottom = -1;
    for (int y = 0; y < client.height; ++y)
        for (int x = 0; x < client.width; ++x) {
            if (x >= button.x && x < button.x + button.width && y >= button.y && y < button.y + button.height)
                continue;
            if (d.ScreenPixel(x, y) == kWhite) continue;
            left = std::min(left, x), right = std::max(right, x);
            top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

bool Inside(const PixelRect& inner, const PixelRect& outer) {
    return inner.width > 0 && inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
}

}  // namespace

TEST(Wingle, OpensWithTheFirstPoseStillAndTheButtonFocused) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "Wingle");
    EXPECT_EQ(d.ClientRect().width, 401);
    EXPECT_EQ(d.ClientRect().height, 249);
    EXPECT_EQ(std::string(d.Get<forms::CommandButton>("Command1").Caption), "开   始");
    EXPECT_EQ(d.Place("Command1"), (PixelRect{272, 200, 110, 35}));
    EXPECT_EQ(d.FocusedControl(), "Command1");
    EXPECT_FALSE(d.Get<forms::TimerControl>("Timer1").Enabled);
    EXPECT_EQ(int(d.Get<forms::TimerControl>("Timer1").Interval), 200);

    EXPECT_TRUE(d.Array<Image>("Image1")(0).Visible);
    EXPECT_FALSE(d.Array<Image>("Image1")(1).Visible);
    EXPECT_EQ(d.Place("Image1", 0), (PixelRect{65, 96, 77, 77}));
    EXPECT_EQ(d.ScreenPixel(5, 5), kWhite);
    // Only the first pose shows, and inside its 77 x 77 pixels.
    EXPECT_TRUE(Inside(PaintedArea(d), d.Place("Image1", 0)));
}

TEST(Wingle, BeforeTheStartTicksMoveNothing) {
    Driver d;
    d.Open(forms::CreateMainForm());
    d.Tick("Timer1", 5);
    EXPECT_EQ(SpotOf(d, 0), (Spot{975, 1440}));
    EXPECT_EQ(SpotOf(d, 1), (Spot{2865, 1050}));
    EXPECT_EQ(VisibleImages(d), 1);
    EXPECT_EQ(forms::RandomState(), 0x0123456789ABCDEFull);
}

TEST(Wingle, TheButtonStartsTheFlightByPointerSpaceOrEnter) {
    for (const std::string how : {"click", "Space", "Enter"}) {
        SCOPED_TRACE(how);
        Driver d;
        d.Open(forms::CreateMainForm());
        if (how == "click")
            EXPECT_TRUE(d.Click("Command1"));
        else
            d.PressKey(how);
        EXPECT_TRUE(d.Get<forms::TimerControl>("Timer1").Enabled);
        d.Tick("Timer1", 2);
        EXPECT_NE(SpotOf(d, 0), (Spot{975, 1440}));
    }
}

TEST(Wingle, ASecondClickLeavesTheFlightAsItWas) {
    Driver once;
    Start(once);
    once.Tick("Timer1", 10);

    Driver twice;
    Start(twice);
    twice.Tick("Timer1", 5);
    EXPECT_TRUE(twice.Click("Command1"));
    EXPECT_TRUE(twice.Get<forms::TimerControl>("Timer1").Enabled);
    twice.Tick("Timer1", 5);

    for (std::int16_t i : {0, 1}) EXPECT_EQ(SpotOf(twice, i), SpotOf(once, i));
}

// The first draw of a tick steps right from the shown image, the second up.
TEST(Wingle, TheFirstTickSendsTheHiddenImageAheadOfTheShownOne) {
    forms::ResetRandom();
    const float r1 = forms::RandomUnit();
    const float r2 = forms::RandomUnit();

    Driver d;
    Start(d);
    d.Tick("Timer1");
    EXPECT_EQ(SpotOf(d, 0), (Spot{975, 1440}));
    EXPECT_TRUE(d.Array<Image>("Image1")(0).Visible);
    EXPECT_FALSE(d.Array<Image>("Image1")(1).Visible);
    EXPECT_EQ(SpotOf(d, 1), (Spot{float(r1 * 370.0 + 975), float(std::nearbyint(1440 - r2 * 80.0))}));
}

TEST(Wingle, EveryTickShowsOneImageInTurnAndHopsRightAndUp) {
    Driver d;
    Start(d);
    Spot shownBefore{975, 1440};  // where the image shown next stands
    for (int tick = 1; tick <= 300; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        d.Tick("Timer1");
        const std::int16_t shown = std::int16_t((tick - 1) % 2), hidden = std::int16_t(1 - shown);
        ASSERT_EQ(VisibleImages(d), 1);
        ASSERT_TRUE(d.Array<Image>("Image1")(shown).Visible);
        // Shown where the tick before put it.
        const Spot at = SpotOf(d, shown);
        ASSERT_EQ(at, shownBefore);

        const Spot next = SpotOf(d, hidden);
        EXPECT_GE(next.left, at.left);
        EXPECT_LT(next.left, at.left + 370);
        EXPECT_LE(next.top, at.top);
        EXPECT_GE(next.top, at.top - 80);
        EXPECT_EQ(next.top, std::floor(next.top));
        shownBefore = next;
    }
    // Off through the right edge by now, some way up.
    EXPECT_GT(shownBefore.left, 6015);
    EXPECT_LT(shownBefore.top, 1440 - 300 * 20);
}

// The window paints after the handler: what shows is the visible pose, where it stands.
TEST(Wingle, TheScreenShowsOnlyTheVisiblePose) {
    Driver d;
    Start(d);
    const PixelRect before = PaintedArea(d);
    d.Tick("Timer1");
    EXPECT_EQ(PaintedArea(d), before);  // the first tick changes nothing on the screen
    for (int tick = 2; tick <= 5; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        d.Tick("Timer1");
        const std::int16_t shown = std::int16_t((tick - 1) % 2);
        EXPECT_TRUE(Inside(PaintedArea(d), d.Place("Image1", shown)));
    }
}

// Some 850 ticks in, a hop up would leave the 16-bit range of Top: from
// there the butterfly flies on rightwards along the top of that range.
TEST(Wingle, AtTheEndOfTheSixteenBitRangeTheFlightGoesOnRightwards) {
    Driver d;
    Start(d);
    Spot last{975, 1440};
    int ticksAtTheTop = 0;
    for (int tick = 1; tick <= 1500; ++tick) {
        d.Tick("Timer1");
        const Spot next = SpotOf(d, std::int16_t(tick % 2));
        ASSERT_GE(next.top, -32768) << "tick " << tick;
        ASSERT_LE(next.top, last.top) << "tick " << tick;
        ASSERT_GE(next.left, last.left) << "tick " << tick;
        if (next.top == -32768) ++ticksAtTheTop;
        last = next;
    }
    EXPECT_TRUE(d.Errors().empty()) << d.Errors().front();
    EXPECT_TRUE(d.Messages().empty());
    EXPECT_GT(ticksAtTheTop, 400);
    EXPECT_EQ(VisibleImages(d), 1);

    // The window still answers.
    const float leftBefore = last.left;
    d.Tick("Timer1", 2);
    EXPECT_GT(std::max(SpotOf(d, 0).left, SpotOf(d, 1).left), leftBefore);
    EXPECT_TRUE(d.Click("Command1"));
    d.CloseWindow();
    EXPECT_TRUE(d.Ended());
}

TEST(Wingle, TheCloseBoxEndsTheProgramDuringTheFlight) {
    Driver d;
    Start(d);
    d.Tick("Timer1", 3);
    d.CloseWindow();
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
}

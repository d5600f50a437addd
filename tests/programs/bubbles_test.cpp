// 泡沫: the window, the start button and the bubbles each tick paints.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using forms::Color;
using forms::testing::Driver;
using forms::testing::PixelRect;

namespace {

// The box's inner size: 401 x 289 pixels less a border of 2 a side.
constexpr int kInnerWidth = 397, kInnerHeight = 285;
constexpr const char* kBox = "picPicture1";

// One bubble as the random sequence gives it, the six numbers in their order.
struct Bubble {
    // Centre and radius are in twips, 15 to the pixel; the box's inner 397 x 285 pixels make 5955
    // x 4275 twips.
    float x, y;
    std::int16_t radius;
    Color colour;
};

// Each RandomUnit call moves the shared random state on, so the order of these statements is the
// order being tested. A caller that wants the program to meet the same bubble must save the state
// first and put it back afterwards.
Bubble NextBubble() {
    const float red = forms::RandomUnit() * 255;
    const float green = forms::RandomUnit() * 255;
    const float blue = forms::RandomUnit() * 255;
    const float x = forms::RandomUnit() * 5955.0f;
    const float y = forms::RandomUnit() * 4275.0f;
    // The factor is 427.5, a tenth of the box's inner height in twips, so the largest radius
    // expected is 427.
    const std::int16_t radius = forms::ToInteger(4275.0 / 10 * forms::RandomUnit());
    return {x, y, radius,
            forms::ColorFromRgb(forms::ToInteger(red), forms::ToInteger(green), forms::ToInteger(blue))};
}

// A point lands in the pixel it falls in; a radius is rounded to whole pixels, halves up.
int PixelOf(double twips) { return int(std::floor(twips / 15)); }
// A radius of 7 twips gives floor(0.97) = 0 pixels, one of 8 gives floor(1.03) = 1.
int RadiusPixels(double twips) { return int(std::floor(twips / 15 + 0.5)); }

// Pixels go in row by row, so (x, y) is at index y * kInnerWidth + x. Changes and the circle test
// count on this layout.
std::vector<Color> Drawing(const Driver& d) {
    std::vector<Color> pixels;
    pixels.reserve(kInnerWidth * kInnerHeight);
    for (int y = 0; y < kInnerHeight; ++y)
        for (int x = 0; x < kInnerWidth; ++x) pixels.push_back(d.SurfacePixel(x, y, kBox));
    return pixels;
}

struct Change {
    int x, y;
    Color now;
};

// Both pictures must come from Drawing, as only the first one's size is looked at. The index is
// turned back into a place: 400 is x 3, y 1. A pixel painted again in the colour it already had is
// not reported.
std::vector<Change> Changes(const std::vector<Color>& before, const std::vector<Color>& after) {
    std::vector<Change> changes;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changes.push_back({int(i % kInnerWidth), int(i / kInnerWidth), after[i]});
    return changes;
}

// A failed ASSERT leaves only this function, not the test that called it.
void Start(Driver& d) {
    d.Open(forms::CreateMainForm());
    ASSERT_TRUE(d.Click("cmdCommand1"));
}

}  // namespace

TEST(Bubbles, OpensWithAnEmptyBoxAndTheButtonFocused) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "泡沫");
    EXPECT_EQ(d.ClientRect().width, 419);
    EXPECT_EQ(d.ClientRect().height, 353);
    EXPECT_EQ(d.Place(kBox), (PixelRect{8, 16, 401, 289}));
    EXPECT_EQ(d.Place("cmdCommand1"), (PixelRect{288, 312, 121, 33}));
    EXPECT_EQ(std::string(d.Get<forms::CommandButton>("cmdCommand1").Caption), "开    始");
    EXPECT_FALSE(d.Get<forms::TimerControl>("trmTimer1").Enabled);
    EXPECT_EQ(int(d.Get<forms::TimerControl>("trmTimer1").Interval), 30);

    auto& box = d.Get<forms::PictureBox>(kBox);
    EXPECT_EQ(float(box.ScaleWidth), 5955);
    EXPECT_EQ(float(box.ScaleHeight), 4275);
    const Color back = box.BackColor;
    // ASSERT stops at the first wrong pixel instead of reporting up to 113145 of them.
    for (Color c : Drawing(d)) ASSERT_EQ(c, back);

    EXPECT_EQ(d.FocusedControl(), "cmdCommand1");
    d.PressKey("Tab");
    EXPECT_EQ(d.FocusedControl(), kBox);
    d.PressKey("Tab");
    EXPECT_EQ(d.FocusedControl(), "cmdCommand1");
}

TEST(Bubbles, BeforeTheStartTicksDrawNothing) {
    Driver d;
    d.Open(forms::CreateMainForm());
    const std::vector<Color> empty = Drawing(d);
    d.Tick("trmTimer1", 20);
    EXPECT_EQ(Drawing(d), empty);
    // A tick that used up random numbers without painting would pass the pixel check; the unmoved
    // state rules that out.
    EXPECT_EQ(forms::RandomState(), 0x0123456789ABCDEFull);
}

TEST(Bubbles, TheButtonStartsThePaintingByPointerSpaceOrEnter) {
    for (const std::string how : {"click", "Space", "Enter"}) {
        SCOPED_TRACE(how);
        Driver d;
        d.Open(forms::CreateMainForm());
        const std::vector<Color> empty = Drawing(d);
        if (how == "click")
            EXPECT_TRUE(d.Click("cmdCommand1"));
        else
            d.PressKey(how);
        EXPECT_TRUE(d.Get<forms::TimerControl>("trmTimer1").Enabled);
        d.Tick("trmTimer1", 3);
        EXPECT_NE(Drawing(d), empty);
    }
}

// The pictures can only match if both runs draw the same random numbers, so the sequence must
// begin again for the second Driver. All ticks of the first run are done before the second starts,
// because the random state is shared.
TEST(Bubbles, ASecondClickLeavesThePaintingAsItWas) {
    Driver once;
    Start(once);
    once.Tick("trmTimer1", 10);

    Driver twice;
    Start(twice);
    twice.Tick("trmTimer1", 5);
    EXPECT_TRUE(twice.Click("cmdCommand1"));
    EXPECT_TRUE(twice.Get<forms::TimerControl>("trmTimer1").Enabled);
    twice.Tick("trmTimer1", 5);
    EXPECT_EQ(Drawing(twice), Drawing(once));
}

// Each tick adds one circle outline, of the next bubble's colour, centre and
// radius, and changes no other pixel.
TEST(Bubbles, EachTickDrawsOneCircleOfTheNextRandomBubble) {
    Driver d;
    Start(d);
    std::vector<Color> before = Drawing(d);
    for (int tick = 1; tick <= 40; ++tick) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        // The bubble is predicted by drawing it here first, which moves the state on; the saved
        // state lets the program repeat the draw.
        const std::uint64_t state = forms::RandomState();
        const Bubble bubble = NextBubble();
        const std::uint64_t stateAfterSixDraws = forms::RandomState();
        ASSERT_GE(bubble.x, 0);
        ASSERT_LT(bubble.x, 5955);
        ASSERT_GE(bubble.y, 0);
        ASSERT_LT(bubble.y, 4275);
        ASSERT_GE(bubble.radius, 0);
        ASSERT_LE(bubble.radius, 427);

        d.SetRandomState(state);  // the program draws the same numbers again
        d.Tick("trmTimer1");
        EXPECT_EQ(forms::RandomState(), stateAfterSixDraws);

        const std::vector<Color> after = Drawing(d);
        const std::vector<Change> changes = Changes(before, after);
        // Centre and radius round differently: 100 twips is pixel 6 as a coordinate but 7 pixels
        // as a radius.
        const int cx = PixelOf(bubble.x), cy = PixelOf(bubble.y), r = RadiusPixels(bubble.radius);
        // The centre lies in the box and the radius is at most 28 pixels, so clipping can never
        // hide the whole outline.
        ASSERT_FALSE(changes.empty());
        for (const Change& c : changes) {
            ASSERT_EQ(c.now, bubble.colour) << "at " << c.x << "," << c.y;
            ASSERT_NEAR(std::hypot(c.x - cx, c.y - cy), r, 1.0) << "at " << c.x << "," << c.y;
        }
        // Where the circle is not clipped, its four outermost points are lit.
        for (auto [x, y] : {std::pair{cx - r, cy}, {cx + r, cy}, {cx, cy - r}, {cx, cy + r}})
            if (x >= 0 && x < kInnerWidth && y >= 0 && y < kInnerHeight) {
                // This looks at the picture, not at the changes, since an earlier bubble may have
                // left the same colour there.
                EXPECT_EQ(after[std::size_t(y * kInnerWidth + x)], bubble.colour) << "at " << x << "," << y;
            }
        before = after;
    }
}

// A radius of 0, or any under half a pixel, shows as one dot of the pen's
// width, in the bubble's colour, at its centre.
TEST(Bubbles, ABubbleOfRadiusZeroIsOneDot) {
    // The first pass takes only radius 0, the second 1 to 7 twips, which still rounds to 0 pixels.
    for (const std::int16_t largest : {0, 7}) {
        SCOPED_TRACE("radius up to " + std::to_string(largest));
        forms::ResetRandom();
        std::uint64_t state = 0;
        Bubble bubble{};
        do {
            // Saved before every try, so that when the loop ends it is the state that yields the
            // accepted bubble.
            state = forms::RandomState();
            bubble = NextBubble();
        } while (bubble.radius > largest || (largest > 0 && bubble.radius == 0) ||
                 PixelOf(bubble.x) >= kInnerWidth || PixelOf(bubble.y) >= kInnerHeight);

        Driver d;
        Start(d);
        const std::vector<Color> empty = Drawing(d);
        // Set after the start and just before the tick, so nothing done while opening or clicking
        // can shift the sequence.
        d.SetRandomState(state);
        d.Tick("trmTimer1");
        const std::vector<Change> changes = Changes(empty, Drawing(d));
        ASSERT_EQ(changes.size(), 1u);
        EXPECT_EQ(changes[0].x, PixelOf(bubble.x));
        EXPECT_EQ(changes[0].y, PixelOf(bubble.y));
        EXPECT_EQ(changes[0].now, bubble.colour);
    }
}

// n ticks draw n bubbles: six random numbers each, nothing erased, no error.
TEST(Bubbles, ManyTicksPileUpBubbles) {
    // The end state is worked out beforehand from 12000 draws; one draw too many or too few in any
    // tick would leave the program elsewhere in the sequence.
    forms::ResetRandom();
    for (int i = 0; i < 6 * 2000; ++i) forms::RandomUnit();
    const std::uint64_t after2000 = forms::RandomState();

    Driver d;
    Start(d);
    d.Tick("trmTimer1", 1000);
    const std::vector<Color> halfway = Drawing(d);
    d.Tick("trmTimer1", 1000);
    EXPECT_EQ(forms::RandomState(), after2000);
    EXPECT_TRUE(d.Errors().empty());

    // Later bubbles paint over earlier ones but never back to the background.
    const Color back = d.Get<forms::PictureBox>(kBox).BackColor;
    const std::vector<Color> now = Drawing(d);
    // Only pixels already painted after 1000 ticks are checked; the rest may still be background.
    for (std::size_t i = 0; i < now.size(); ++i)
        if (halfway[i] != back) {
            ASSERT_NE(now[i], back) << "pixel " << i;
        }
}

TEST(Bubbles, WithRealTimersTheBoxFillsUntilTheWindowCloses) {
    Driver d;
    Start(d);
    d.UseRealTimers(true);
    d.Wait(400);  // some 13 ticks of 30 ms
    d.UseRealTimers(false);
    const Color back = d.Get<forms::PictureBox>(kBox).BackColor;
    int painted = 0;
    for (Color c : Drawing(d)) painted += c != back;
    // One painted pixel is enough, so a slow machine that manages fewer ticks still passes.
    EXPECT_GT(painted, 0);
    // Nothing here has stopped the timer, so the close comes while the painting is under way.
    d.CloseWindow();
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
}

// Clockrest: what one click prints for a clock set by the test, compared
// pixel for pixel with the same lines printed on a plain form of the same
// size and font.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

using forms::DateTimeFromParts;
using forms::testing::Driver;

namespace {

// A form with no click code of its own, to print the expected lines on. 6585 by 3915 twips is 439
// by 261 pixels, the size the real window is checked for; a change of its size or font has to be
// made here too.
const forms::FormTable kPlainForm = {
    forms::row::Form{.Name = "Form1", .Caption = "Clockrest", .ClientWidth = 6585, .ClientHeight = 3915,
                     .StartUpPosition = 3, .Font = forms::Font{.Name = "宋体", .Size = 14.25}},
};

// A copy of the window's pixels, row by row from the top, that can be compared after its driver is
// gone.
struct Drawing {
    std::vector<forms::Color> pixels;
    float currentY = 0;
};

Drawing Capture(const Driver& d) {
    Drawing shot;
    const auto client = d.ClientRect();
    for (int y = 0; y < client.height; ++y)
        for (int x = 0; x < client.width; ++x) shot.pixels.push_back(d.SurfacePixel(x, y));
    // Tells where the next line would go, so lines printed below the client area still leave a
    // trace.
    shot.currentY = d.form().CurrentY;
    return shot;
}

// What a click at each of these figures should leave on the window.
std::vector<std::string> Lines(double days, int hours, int minutes) {
    // A click prints eight lines: three empty ones, then the three figures with an empty line
    // between them.
    return {"", "", "", "    " + forms::NumberToText(days) + " days left in the year.",
            "", "    " + std::to_string(hours) + " hours left in the day.",
            "", "    " + std::to_string(minutes) + " minutes left in the hour."};
}

Drawing Printed(const std::vector<std::string>& lines) {
    Driver d;
    d.Open(std::make_unique<forms::Form>(kPlainForm));
    for (const std::string& line : lines) {
        // An empty entry becomes a Print without an argument, which just moves down a line.
        if (line.empty()) d.form().Print();
        else d.form().Print(line);
    }
    return Capture(d);
}

// Takes the top left pixel as the background, which holds because the first printed line is empty.
std::size_t InkedPixels(const Drawing& shot) {
    std::size_t n = 0;
    for (forms::Color c : shot.pixels) n += c != shot.pixels.front();
    return n;
}

std::size_t DifferentPixels(const Drawing& a, const Drawing& b) {
    // Different sizes have no pixels to pair up. The larger count is above 0, so the mismatch is
    // reported as a difference and the loop below cannot run past the shorter one.
    if (a.pixels.size() != b.pixels.size()) return std::max(a.pixels.size(), b.pixels.size());
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

void ExpectSameDrawing(const Drawing& shown, const Drawing& expected) {
    // Two blank drawings would be equal too, so the expected one must show ink before the
    // comparison means something.
    ASSERT_GT(InkedPixels(expected), 0u) << "the expected lines left no ink";
    EXPECT_EQ(DifferentPixels(shown, expected), 0u) << "pixels differ from the expected lines";
    EXPECT_EQ(shown.currentY, expected.currentY);
}

}  // namespace

TEST(Clockrest, OpensAsAnEmptyWindowOfItsSize) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "Clockrest");
    EXPECT_EQ(d.ClientRect().width, 439);
    EXPECT_EQ(d.ClientRect().height, 261);
    EXPECT_EQ(InkedPixels(Capture(d)), 0u);
    EXPECT_EQ(float(d.form().CurrentY), 0.0f);
}

struct ClockCase {
    const char* when;
    forms::DateTime now;
    double days;
    int hours, minutes;
};
// Lets gtest print the name of a case in its messages instead of the bytes of the struct.
void PrintTo(const ClockCase& c, std::ostream* os) { *os << c.when; }

class ClockrestClick : public ::testing::TestWithParam<ClockCase> {};

TEST_P(ClockrestClick, PrintsTheDaysHoursAndMinutesLeft) {
    const ClockCase& c = GetParam();
    Drawing shown;
    {
        // The driver lives in its own block, so this window is gone before Printed opens another;
        // only the drawing is kept.
        Driver d;
        d.Open(forms::CreateMainForm());
        d.SetClock(c.now);
        d.ClickForm(400, 240);
        EXPECT_TRUE(d.Errors().empty());
        shown = Capture(d);
    }
    ExpectSameDrawing(shown, Printed(Lines(c.days, c.hours, c.minutes)));
}

// Days are the whole days to the next new year, rounded down: 365 at 1 January 00:00:00 of a
// common year and 364 a second later. Hours are 24 less the hour and minutes 60 less the minute,
// so 10:30 gives 14 and 30, and a full hour gives 60 minutes, not 0.
INSTANTIATE_TEST_SUITE_P(
    Clocks, ClockrestClick,
    ::testing::Values(
        ClockCase{"half past ten, 200 days to go", DateTimeFromParts(2024, 6, 14, 10, 30, 0), 200, 14, 30},
        ClockCase{"the first minute of an hour", DateTimeFromParts(2023, 3, 15, 13, 0, 30), 291, 11, 60},
        ClockCase{"the hour after midnight", DateTimeFromParts(2023, 7, 1, 0, 45, 0), 183, 24, 15},
        ClockCase{"31 December after 23:00", DateTimeFromParts(2023, 12, 31, 23, 10, 0), 0, 1, 50},
        ClockCase{"the last second of the year", DateTimeFromParts(2023, 12, 31, 23, 59, 59), 0, 1, 1},
        ClockCase{"1 January 00:00:00, common year", DateTimeFromParts(2023, 1, 1, 0, 0, 0), 365, 24, 60},
        ClockCase{"one second later, common year", DateTimeFromParts(2023, 1, 1, 0, 0, 1), 364, 24, 60},
        ClockCase{"1 January 00:00:00, leap year", DateTimeFromParts(2024, 1, 1, 0, 0, 0), 366, 24, 60},
        ClockCase{"one second later, leap year", DateTimeFromParts(2024, 1, 1, 0, 0, 1), 365, 24, 60}),
    [](const auto& info) {
        std::string name;
        // Test names may not hold spaces or punctuation, so "half past ten, 200 days to go"
        // becomes "halfpastten200daystogo". Two cases that differ only in such characters would
        // clash.
        for (const char* p = info.param.when; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

TEST(Clockrest, AllThreeFiguresComeFromOneReadingOfTheClock) {
    // A clock that crosses the new year between readings: a second reading
    // would mix "0 days" with "24 hours".
    int readings = 0;
    Drawing shown;
    {
        Driver d;
        d.Open(forms::CreateMainForm());
        d.SetClock([&readings] {
            // The first reading is half a second before the new year and gives 0, 1 and 1; later
            // readings fall in the next year.
            return ++readings == 1 ? DateTimeFromParts(2023, 12, 31, 23, 59, 59.5)
                                   : DateTimeFromParts(2024, 1, 1, 0, 0, 0);
        });
        d.ClickForm(400, 240);
        shown = Capture(d);
    }
    EXPECT_EQ(readings, 1);
    ExpectSameDrawing(shown, Printed(Lines(0, 1, 1)));
}

TEST(Clockrest, EachClickPrintsBelowThePreviousOneAndNothingScrolls) {
    Drawing afterTwo, afterThree;
    {
        Driver d;
        d.Open(forms::CreateMainForm());
        d.SetClock(DateTimeFromParts(2024, 6, 14, 10, 30, 0));
        d.ClickForm(400, 240);
        // Moves the clock on by 32 minutes, so the second block differs from the first: 13 hours
        // and 58 minutes in place of 14 and 30.
        d.SetClock(DateTimeFromParts(2024, 6, 14, 11, 2, 0));
        d.ClickForm(20, 20);  // on the first click's text
        afterTwo = Capture(d);
        // The third click's lines fall below the client area.
        d.ClickForm(400, 240);
        EXPECT_TRUE(d.Errors().empty());
        afterThree = Capture(d);
    }
    std::vector<std::string> both = Lines(200, 14, 30);
    for (const std::string& line : Lines(200, 13, 58)) both.push_back(line);
    ExpectSameDrawing(afterTwo, Printed(both));

    EXPECT_EQ(DifferentPixels(afterThree, afterTwo), 0u);
    // Three clicks print 24 lines against 16 after two, hence the factor 1.5. The position grows
    // although the pixels stay the same; the check against 0 below rules out that both are simply
    // 0.
    EXPECT_FLOAT_EQ(afterThree.currentY, afterTwo.currentY * 1.5f);
    EXPECT_GT(afterTwo.currentY, 0.0f);
}

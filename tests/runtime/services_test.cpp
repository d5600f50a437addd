// Table-driven tests of the services library (no toolkit).
#include "forms/services.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace forms;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Message of the NoResult that f throws ("" and a failure if none).
template <class F>
std::string NoResultMessage(F f) {
    try {
        f();
    } catch (const NoResult& e) {
        return e.what();
    }
    // ADD_FAILURE lets the function go on and return a text; the fatal FAIL() works only in
    // functions that return void.
    ADD_FAILURE() << "no NoResult thrown";
    return "";
}

// Restores the "." separator and the system clock after each test.
class Services : public ::testing::Test {
protected:
    // The separator and the clock are shared by the whole library, so a change would carry over
    // into the next test. The random state is not put back; the tests that draw numbers begin with
    // ResetRandom instead.
    void TearDown() override {
        SetDecimalSeparator(".");
        UseSystemClock();
    }
};

// ---------------------------------------------------------------- integers

TEST_F(Services, ToIntegerRoundsHalfToEven) {
    // Rounding comes before the range check: -32768.5 lies below the range, yet as a tie it goes
    // to the even -32768 and is accepted. Likewise 1.5 and 2.5 both give 2.
    const struct { double x; int expected; } rows[] = {
        {0.5, 0},      {1.5, 2},      {2.5, 2},         {-0.5, 0},        {-1.5, -2},
        {254.5, 254},  {255.5, 256},  {0.49999, 0},     {0.50001, 1},     {-2.6, -3},
        {7, 7},        {-0.0, 0},     {32767.4, 32767}, {32766.5, 32766}, {-32768.5, -32768},
        {-32768, -32768},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_EQ(ToInteger(r.x), r.expected);
    }
}

TEST_F(Services, ToIntegerOutOfRangeHasNoResult) {
    // 32767.5 is a tie whose even neighbour is 32768, one past the top, and -32768.6 rounds to
    // -32769.
    const struct { double x; const char* shown; } rows[] = {
        {32767.5, "32767.5"}, {32768, "32768"},   {-32768.6, "-32768.6"}, {40000, "40000"},
        {-1e10, "-10000000000"}, {kNaN, "NaN"},   {kInf, "无穷大"},       {-kInf, "负无穷大"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown);
        const std::string m = NoResultMessage([&] { ToInteger(r.x); });
        EXPECT_NE(m.find(r.shown), std::string::npos) << m;
        EXPECT_NE(m.find("-32768 到 32767"), std::string::npos) << m;
    }
}

TEST_F(Services, FloorIsStdFloor) {
    // Floor goes down, not towards zero, so -0.5 gives -1. 364.99998842592 is 365 days less one
    // second, 1/86400 of a day.
    const struct { double x, expected; } rows[] = {
        {2.7, 2}, {-2.2, -3}, {5, 5}, {364.99998842592, 364}, {-0.5, -1},
    };
    for (const auto& r : rows) EXPECT_EQ(Floor(r.x), r.expected) << r.x;
}

// ---------------------------------------------------------------- number texts

TEST_F(Services, NumberToText) {
    // At most 15 significant digits are written: 0.1 + 0.2 is stored as 0.30000000000000004 and
    // shows as 0.3. The exponent form is chosen after rounding, so 999999999999999.9 becomes 1E+15
    // while 123456789012345 stays plain. At the small end 0.0001 is plain and 0.00001 is 1E-05.
    const struct { double x; const char* text; } rows[] = {
        {0, "0"},
        {-0.0, "0"},
        {8, "8"},
        {-15, "-15"},
        {2.5, "2.5"},
        {0.05, "0.05"},
        {100, "100"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {-1.0 / 7, "-0.142857142857143"},
        {123456789012345, "123456789012345"},
        {999999999999999.9, "1E+15"},
        {1e15, "1E+15"},
        {1234567890123456, "1.23456789012346E+15"},
        {0.0001, "0.0001"},
        {0.000123, "0.000123"},
        {1e-5, "1E-05"},
        {-1.5e-5, "-1.5E-05"},
        {1e300, "1E+300"},
        {1e300 * 10, "1E+301"},  // still finite (a double reaches 1.8E+308)
        {-1e-300, "-1E-300"},
        {DBL_MAX, "1.79769313486231E+308"},  // 15-digit rounding would overflow
        {5e-324, "5E-324"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(NumberToText(r.x), r.text);
        // Everything written reads back, to a value that writes the same text.
        const double back = TextToNumber(std::string(r.text));
        // The texts are compared, not the numbers, because 15 digits do not pin down every double:
        // 0.1 + 0.2 comes back as 0.3, a different double with the same text.
        EXPECT_EQ(NumberToText(back), r.text);
        // Half a unit in the 15th digit is 5e-15 of a value that starts with 1. The tiniest values
        // are left out: for 5e-324 the product would underflow to 0 and allow no error at all.
        if (std::fabs(r.x) > 1e-300) {
            EXPECT_LE(std::fabs(back - r.x), 5e-15 * std::fabs(r.x));
        }
    }
}

TEST_F(Services, NumberToTextOfNonFiniteHasNoResult) {
    const double rows[] = {1e300 * 1e300, -1e300 * 1e300, DBL_MAX * 2, kNaN};
    for (double x : rows) {
        SCOPED_TRACE(x);
        EXPECT_THROW(NumberToText(x), NoResult);
        EXPECT_THROW(FormatNumber(x, "0.00"), NoResult);
    }
}

TEST_F(Services, ValueConversions) {
    EXPECT_EQ(NumberToText(Value()), "0");
    EXPECT_EQ(NumberToText(Value(2.5)), "2.5");
    EXPECT_EQ(NumberToText(Value("abc")), "abc");
    EXPECT_EQ(TextToNumber(Value()), 0.0);
    EXPECT_EQ(TextToNumber(Value(-4.25)), -4.25);
    EXPECT_EQ(TextToNumber(Value("12.5")), 12.5);
    EXPECT_THROW(TextToNumber(Value("x")), NoResult);
}

TEST_F(Services, TextToNumber) {
    // Zero times a huge power is still 0, so 0E+99999 must not count as an overflow. EXPECT_EQ
    // takes -0.0 and 0 as equal, which leaves the sign of zero open.
    const struct { const char* text; double value; } rows[] = {
        {"8", 8},         {"8.", 8},          {"005.", 5},       {"-0.", 0},
        {"0.50", 0.5},    {".5", 0.5},        {"-.5", -0.5},     {"+3", 3},
        {"  12 ", 12},    {"\t-2.5", -2.5},   {"1E+15", 1e15},   {"1e-5", 1e-5},
        {"1E3", 1000},    {"2.5E-3", 0.0025}, {"-7e+02", -700},  {"0.1", 0.1},
        {"0.333333333333333", 0.333333333333333},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1E-400", 0},  // too small: 0
        {"0E+99999", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(TextToNumber(std::string(r.text)), r.value);
    }
}

TEST_F(Services, TextsThatAreNotNumbers) {
    // Forms that strtod would take, such as 0x10, inf and nan, are refused. Too large is an error
    // although too small is 0. The last text is 1 with 309 zeros, or 1E+309, just over the limit
    // of about 1.8E+308.
    const std::string rows[] = {
        "", " ", "-", "+", ".", "-.", "abc", "1.2.3", "1,5", "1 2", "--1", "+-1", "0x10",
        "1E", "1E+", "E5", ".E5", "1.5x", "inf", "nan", "1e5.5", "١٢",
        "1E+400", "-1E+400", std::string(400, '9'), "1" + std::string(308, '0') + "0",
    };
    for (const auto& text : rows) {
        SCOPED_TRACE(text);
        const std::string m = NoResultMessage([&] { TextToNumber(text); });
        EXPECT_NE(m.find("“" + text + "”"), std::string::npos) << m;
    }
}

TEST_F(Services, CommaSeparator) {
    EXPECT_EQ(DecimalSeparator(), ".");
    SetDecimalSeparator(",");
    EXPECT_EQ(DecimalSeparator(), ",");
    const struct { double x; const char* text; } rows[] = {
        {2.5, "2,5"}, {-0.05, "-0,05"}, {1.0 / 3, "0,333333333333333"}, {8, "8"},
        {1.5e-5, "1,5E-05"}, {1e15, "1E+15"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(NumberToText(r.x), r.text);
        EXPECT_EQ(NumberToText(TextToNumber(std::string(r.text))), r.text);
    }
    // Texts a calculator display builds up, key by key.
    const struct { const char* text; double value; } typed[] = {
        {"8,", 8}, {"005,", 5}, {"-0,", 0}, {"0,50", 0.5}, {",5", 0.5}, {"12,75", 12.75},
    };
    for (const auto& r : typed) EXPECT_EQ(TextToNumber(std::string(r.text)), r.value) << r.text;
    for (const char* bad : {"1.5", "1,2,3", ",", "-,"})
        EXPECT_THROW(TextToNumber(std::string(bad)), NoResult) << bad;
    // A pattern is written with "." whatever the separator is; only the output changes.
    EXPECT_EQ(FormatNumber(3.14159, "0.00"), "3,14");
    EXPECT_EQ(FormatNumber(0, "0."), "0,");
    // A digit, the letter e, a minus sign or a blank could not be told apart from the rest of a
    // number text. A refused call leaves the earlier comma in force, as the last check shows.
    for (const char* bad : {"", "1", "e", "-", " ", ",,"})
        EXPECT_THROW(SetDecimalSeparator(bad), NoResult) << bad;
    EXPECT_EQ(DecimalSeparator(), ",");
}

TEST_F(Services, FormatNumber) {
    // Each 0 is a digit that must appear: 5 with 00 gives 05, but 12345 is not cut to fit. Halves
    // go away from zero, so 2.5 gives 3 here while ToInteger gives 2. A negative number that
    // rounds to zero loses its minus sign, and 1e20 is written out without an exponent.
    const struct { double x; const char* pattern; const char* text; } rows[] = {
        {0, "0.", "0."},
        {5, "00", "05"},
        {12345, "00", "12345"},
        {123.456, "0.00", "123.46"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {0.125, "0.00", "0.13"},
        {1.005, "0.00", "1.01"},  // the 15-digit value 1.005, halves away from zero
        {9.999, "0.00", "10.00"},
        {99.5, "0", "100"},
        {0.7, "0", "1"},
        {-0.001, "0.00", "0.00"},
        {-1.5, "0.0", "-1.5"},
        {0.5, ".00", ".50"},
        {12.5, ".0", "12.5"},
        {3, "0.000 km", "3.000 km"},
        {7, "Total: 000", "Total: 007"},
        {1e20, "0", "100000000000000000000"},
        {1.0 / 3, "0.00000", "0.33333"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.pattern) + " " + r.text);
        EXPECT_EQ(FormatNumber(r.x, r.pattern), r.text);
    }
}

// ---------------------------------------------------------------- colours

TEST_F(Services, ColorFromRgb) {
    // Red is the lowest byte and blue the highest: 1, 2, 3 gives 3 * 65536 + 2 * 256 + 1 =
    // 0x030201.
    const struct { int r, g, b; Color expected; } rows[] = {
        {0, 0, 0, 0},           {255, 0, 0, 0x0000FF}, {0, 255, 0, 0x00FF00},
        {0, 0, 255, 0xFF0000},  {1, 2, 3, 0x030201},   {255, 255, 255, 0xFFFFFF},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ColorFromRgb(r.r, r.g, r.b), r.expected) << r.r << "," << r.g << "," << r.b;
}

TEST_F(Services, PaletteColors) {
    const Color expected[16] = {
        0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
        0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    for (int n = 0; n < 16; ++n) EXPECT_EQ(PaletteColor(n), expected[n]) << n;
    for (int n : {-1, 16, 255}) EXPECT_THROW(PaletteColor(n), NoResult) << n;
}

// ---------------------------------------------------------------- random

TEST_F(Services, RandomRepeatsAfterReset) {
    ResetRandom();
    const std::uint64_t start = RandomState();
    std::vector<float> first;
    for (int i = 0; i < 1000; ++i) first.push_back(RandomUnit());
    ResetRandom();
    EXPECT_EQ(RandomState(), start);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(RandomUnit(), first[i]) << i;
    // Saving and restoring the state replays the sequence too.
    const std::uint64_t saved = RandomState();
    // The variables are initialised from left to right, so a is the earlier draw. The state was
    // saved after 1000 draws, in the middle of the sequence.
    const float a = RandomUnit(), b = RandomUnit();
    SetRandomState(saved);
    EXPECT_EQ(RandomUnit(), a);
    EXPECT_EQ(RandomUnit(), b);
}

TEST_F(Services, RandomIsRoughlyUniformInUnitInterval) {
    ResetRandom();
    constexpr int kDraws = 40000;
    int counts[5] = {};
    for (int i = 0; i < kDraws; ++i) {
        const float u = RandomUnit();
        ASSERT_GE(u, 0.0f);
        ASSERT_LT(u, 1.0f);
        // Times 4 plus 1 spreads the unit interval over four equal parts: 0.3 gives 2.2 and lands
        // in part 2. The checks on k come before its use as an index, since 5 would write past
        // counts.
        const double k = Floor(u * 4 + 1);
        ASSERT_GE(k, 1);
        ASSERT_LE(k, 4);
        ++counts[static_cast<int>(k)];
    }
    for (int k = 1; k <= 4; ++k) {
        // About 10000 draws should fall in each part, and the count must lie between 9500 and
        // 10500. ResetRandom fixes the sequence, so the counts do not vary from run to run.
        EXPECT_GT(counts[k], kDraws / 4 * 0.95) << k;
        EXPECT_LT(counts[k], kDraws / 4 * 1.05) << k;
    }
}

TEST_F(Services, ReseedDiffersEvenInTheSameInstant) {
    // The clock stands still, so a seed made from the time alone would be the same on both calls
    // to Reseed.
    SetClock([] { return DateTimeFromParts(2024, 5, 6, 7, 8, 9); });
    ResetRandom();
    const std::uint64_t fixed = RandomState();
    Reseed();
    const std::uint64_t one = RandomState();
    Reseed();
    const std::uint64_t two = RandomState();
    EXPECT_NE(one, fixed);
    EXPECT_NE(two, one);
}

// ---------------------------------------------------------------- texts

TEST_F(Services, TextsCountCharacters) {
    const std::string station = "到徐州的时刻为";
    EXPECT_EQ(TextLength(station), 7);
    EXPECT_EQ(TextLength(""), 0);
    EXPECT_EQ(TextLength("abc"), 3);

    const struct { std::string text; int n; std::string expected; } left[] = {
        {station, 0, ""}, {station, 3, "到徐州"}, {station, 7, station}, {station, 50, station},
        {"abc", 2, "ab"}, {"", 4, ""},
    };
    for (const auto& r : left) EXPECT_EQ(LeftText(r.text, r.n), r.expected) << r.n;
    EXPECT_THROW(LeftText(station, -1), NoResult);

    // Positions count from 1 at the beginning of the text, whatever start is: searching a,b,c from
    // 3 finds the comma at 4. 0 means not found. An empty sought text is found at start itself, up
    // to one place past the end: in abc, 4 gives 4 and 5 gives 0.
    const struct { int start; std::string text, sought; int expected; } find[] = {
        {1, station, "徐州", 2}, {2, station, "徐州", 2}, {3, station, "徐州", 0},
        {1, station, "为", 7},   {1, station, "上海", 0}, {8, station, "为", 0},
        {1, "a,b,c", ",", 2},    {3, "a,b,c", ",", 4},    {1, "abc", "", 1},
        {4, "abc", "", 4},       {5, "abc", "", 0},       {1, "", "a", 0},
    };
    for (const auto& r : find) {
        SCOPED_TRACE(r.text + " / " + r.sought);
        EXPECT_EQ(FindText(r.start, r.text, r.sought), r.expected);
    }
    EXPECT_THROW(FindText(0, station, "到"), NoResult);
}

// ---------------------------------------------------------------- date-time

TEST_F(Services, DateFromParts) {
    const struct { int y, m, d; double serial; } rows[] = {
        {1899, 12, 30, 0}, {1900, 1, 1, 2}, {2000, 1, 1, 36526}, {2024, 2, 29, 45351},
        {2023, 12, 31, 45291}, {1899, 12, 29, -1},
    };
    for (const auto& r : rows) EXPECT_EQ(DateFromParts(r.y, r.m, r.d), r.serial) << r.y;
    // Parts are not carried over, so 29 February 2023 does not become 1 March. 1900 is divisible
    // by 100 but not by 400 and is no leap year.
    const struct { int y, m, d; } bad[] = {
        {2023, 2, 29}, {2024, 2, 30}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1}, {2024, 1, 0},
        {1900, 2, 29},
    };
    for (const auto& r : bad)
        EXPECT_THROW(DateFromParts(r.y, r.m, r.d), NoResult) << r.y << "-" << r.m << "-" << r.d;
    EXPECT_THROW(DateTimeFromParts(2024, 1, 1, 24, 0, 0), NoResult);
    EXPECT_THROW(DateTimeFromParts(2024, 1, 1, 0, 60, 0), NoResult);
    EXPECT_THROW(DateTimeFromParts(2024, 1, 1, 0, 0, 60), NoResult);
    EXPECT_THROW(YearOf(kNaN), NoResult);
}

TEST_F(Services, EveryMinuteBuiltFromPartsReadsBack) {
    for (int h = 0; h < 24; ++h)
        for (int mi = 0; mi < 60; ++mi) {
            // One minute is 1/1440 of a day, which binary cannot hold exactly, so plain truncation
            // could read a minute back as the one before. The error differs from minute to minute,
            // hence the full day.
            const DateTime t = DateTimeFromParts(2024, 3, 10, h, mi, 0);
            ASSERT_EQ(HourOf(t), h);
            ASSERT_EQ(MinuteOf(t), mi);
            ASSERT_EQ(YearOf(t), 2024);
        }
}

// The clock set to a moment; what the clock functions and the "days left in
// the year" figure DateFromParts(year + 1, 1, 1) - now read there.
TEST_F(Services, ClockAcrossMidnightAndYearEnds) {
    // One second into 2023 the days left fall just below 365, so Floor gives 364. On 15 June 2024
    // at 10:30 they are 200 less 10.5 / 24 = 0.4375, which is 199.5625, a value binary holds
    // exactly.
    const struct {
        int y, mo, d, h, mi;
        double s;
        int year, hour, minute;
        double seconds;   // SecondsSinceMidnight
        double daysLeft;  // to the next 1 January, exactly (< 0: only Floor checked)
        double floorDaysLeft;
    } rows[] = {
        {2023, 12, 31, 23, 59, 59, 2023, 23, 59, 86399, -1, 0},
        {2023, 1, 1, 0, 0, 0, 2023, 0, 0, 0, 365, 365},
        {2023, 1, 1, 0, 0, 1, 2023, 0, 0, 1, -1, 364},
        {2024, 1, 1, 0, 0, 0, 2024, 0, 0, 0, 366, 366},
        {2024, 1, 1, 0, 0, 1, 2024, 0, 0, 1, -1, 365},
        {2024, 12, 31, 23, 59, 59.9, 2024, 23, 59, 86399.9, -1, 0},
        {2024, 6, 15, 10, 30, 0, 2024, 10, 30, 37800, 199.5625, 199},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.y << "-" << r.mo << "-" << r.d << " " << r.h << ":"
                                        << r.mi << ":" << r.s);
        const DateTime moment = DateTimeFromParts(r.y, r.mo, r.d, r.h, r.mi, r.s);
        // The moment is captured by value because the last clock set stays in use until TearDown,
        // when this variable is gone.
        SetClock([moment] { return moment; });
        const DateTime now = CurrentDateTime();
        EXPECT_EQ(now, moment);
        EXPECT_EQ(YearOf(now), r.year);
        EXPECT_EQ(HourOf(now), r.hour);
        EXPECT_EQ(MinuteOf(now), r.minute);
        EXPECT_NEAR(SecondsSinceMidnight(), r.seconds, 0.01);
        const double left = DateFromParts(YearOf(now) + 1, 1, 1) - now;
        if (r.daysLeft >= 0) {
            EXPECT_EQ(left, r.daysLeft);
        }
        EXPECT_EQ(Floor(left), r.floorDaysLeft);
    }
}

TEST_F(Services, DaysLeftAt1030) {
    // 10:30 on 1 June 2023; 19 December 2023 is 200 days, 13 h 30 min away.
    SetClock([] { return DateTimeFromParts(2023, 6, 1, 10, 30, 0); });
    const double left = DateFromParts(2023, 12, 19) - CurrentDateTime();
    EXPECT_EQ(left, 200.5625);
    EXPECT_EQ(Floor(left), 200);
    // 0.5625 of a day times 24 is 13.5 hours, and the remaining 0.5 times 60 is 30 minutes. These
    // steps are exact in binary.
    const double hours = (left - Floor(left)) * 24;
    EXPECT_EQ(Floor(hours), 13);
    EXPECT_EQ(ToInteger((hours - Floor(hours)) * 60), 30);
    EXPECT_EQ(NumberToText(left), "200.5625");
}

TEST_F(Services, SystemClockIsLocalTimeNow) {
    // A fixed clock goes in first so that the return to the system clock shows. The real time is
    // unknown here, so the checks use wide bounds.
    SetClock([] { return 0.0; });
    EXPECT_EQ(CurrentDateTime(), 0.0);
    UseSystemClock();
    const DateTime now = CurrentDateTime();
    EXPECT_GT(now, DateFromParts(2020, 1, 1));
    EXPECT_LT(now, DateFromParts(2200, 1, 1));
    const float s = SecondsSinceMidnight();
    EXPECT_GE(s, 0.0f);
    EXPECT_LT(s, 86400.0f);
}

}  // namespace

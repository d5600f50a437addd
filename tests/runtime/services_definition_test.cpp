// The number services against their definitions, on random and edge values:
// each result is worked out here from the definition, not taken from a table.
#include "forms/services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>

using namespace forms;

namespace {

// Runs each test below once for every decimal separator given at the end of the file. The
// separator is a setting shared by the whole process, so SetUp puts the parameter in place before
// the test body and TearDown restores the point for whatever runs next. Every test gets a new
// fixture and with it a generator in the same starting state, so a failure comes back on the next
// run.
class Definitions : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { SetDecimalSeparator(GetParam()); }
    void TearDown() override { SetDecimalSeparator("."); }
    std::mt19937_64 random{20261221};
};

// The 15 significant digits of |x| and its decimal exponent.
struct Digits {
    std::string digits;  // 15 of them
    int exponent = 0;
};
// Takes the digits from printed scientific notation: 9.995 prints as 9.99500000000000e+00, giving
// the digits 999500000000000 and the exponent 0. Copying from buffer + 2 steps over the separator.
// x must be finite, since an infinity prints without the "e" looked for here.
Digits FifteenDigits(double x) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(x));
    return {std::string(1, buffer[0]) + std::string(buffer + 2, 14), std::atoi(std::strchr(buffer, 'e') + 1)};
}

// x rounded to 15 significant digits, as a float again.
double Fifteen(double x) {
    // Printing and reading back drops what lies beyond 15 digits, so 0.1 + 0.2 comes back as
    // exactly 0.3.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", x);
    return std::strtod(buffer, nullptr);
}

// A random value: sometimes any bit pattern, sometimes a short decimal.
double RandomValue(std::mt19937_64& random) {
    switch (random() % 3) {
        case 0: {
            const std::uint64_t bits = random();
            double x;
            std::memcpy(&x, &bits, sizeof x);
            // NaN, infinities and values from 1e307 up become 0.5. The largest doubles would
            // overflow when rounded up to 15 digits and have no value to compare with.
            return std::isfinite(x) && std::fabs(x) < 1e307 ? x : 0.5;
        }
        case 1: {
            const double digits = double(random() % 1'000'000'000'000'000ULL);  // up to 15 digits
            return (random() % 2 ? -1 : 1) * digits * std::pow(10.0, int(random() % 41) - 30);
        }
        default:
            // Eighths up to 125000 either way are exact in binary, so a half here is a true half
            // and not a near miss.
            return (double(random() % 2'000'001) - 1'000'000) / 8;  // quarters and eighths: halves come often
    }
}

std::string WithSeparator(std::string text) {
    if (const auto at = text.find('.'); at != std::string::npos) text.replace(at, 1, DecimalSeparator());
    return text;
}

TEST_P(Definitions, ANumberTextReadsBackAsTheSameFifteenDigitValue) {
    for (int i = 0; i < 20000; ++i) {
        const double x = RandomValue(random);
        const std::string text = NumberToText(x);
        SCOPED_TRACE(text);
        // Looks for the separator that is not in force, which must not appear in the text.
        ASSERT_EQ(text.find(GetParam()[0] == '.' ? ',' : '.'), std::string::npos);
        const double back = TextToNumber(text);
        EXPECT_EQ(back, Fifteen(x)) << "from " << x;
        // Writing the value read back must give the same text, so further trips change nothing.
        EXPECT_EQ(NumberToText(back), text);
    }
}

TEST_P(Definitions, ToIntegerRoundsEveryHalfToEvenAndRefusesOutsideItsRange) {
    // Runs past both ends of the range, so the last accepted and first refused values are both
    // met.
    for (int k = -32770; k <= 32768; ++k) {
        const double half = k + 0.5;
        // A negative odd k leaves -1, not 1, so the test is against 0. For k = -3 the half is -2.5
        // and the even neighbour -2.
        const int even = (k % 2 == 0) ? k : k + 1;
        for (const auto& [x, want] : {std::pair{half, even}, std::pair{std::nextafter(half, -1e9), k},
                                      std::pair{std::nextafter(half, 1e9), k + 1}, std::pair{double(k), k}}) {
            // The range applies to the rounded result, not to x: -32768.5 rounds to -32768 and is
            // accepted, while 32767.5 rounds to 32768 and is refused.
            if (want >= -32768 && want <= 32767)
                ASSERT_EQ(ToInteger(x), want) << x;
            else
                ASSERT_THROW(ToInteger(x), NoResult) << x;
        }
    }
    EXPECT_EQ(ToInteger(0.5), 0);
    EXPECT_EQ(ToInteger(1.5), 2);
    EXPECT_EQ(ToInteger(-2.5), -2);
    EXPECT_EQ(ToInteger(32767.4), 32767);
    EXPECT_THROW(ToInteger(32767.5), NoResult);
    EXPECT_EQ(ToInteger(-32768.5), -32768);
    for (int i = 0; i < 20000; ++i) {
        const double x = std::uniform_real_distribution<double>(-40000, 40000)(random);
        const double nearest = std::nearbyint(x);  // the default rounding: halves to even
        if (nearest >= -32768 && nearest <= 32767)
            ASSERT_EQ(ToInteger(x), nearest) << x;
        else
            ASSERT_THROW(ToInteger(x), NoResult) << x;
    }
}

// FormatNumber by its definition: the 15-digit value rounded to the pattern's
// places, halves away from zero, at least the pattern's whole digits, and a
// minus only on a result that is not zero.
std::string Formatted(double x, int wholeDigits, int places) {
    // Works on decimal digits as text, so no binary error enters the rounding. For 1.005 with two
    // places, shift is -12 and 3 digits are kept: "100", with a 5 dropped, becomes "101" and then
    // 1.01.
    const Digits d = FifteenDigits(x);
    const int shift = d.exponent - 14 + places;  // the 15 digits times 10^shift
    std::string n;
    if (shift >= 0) {
        n = d.digits + std::string(std::size_t(shift), '0');
    } else {
        const int kept = 15 + shift;
        n = kept > 0 ? d.digits.substr(0, std::size_t(kept)) : "0";
        // With kept at 0 the first digit itself decides: 0.5 to no places drops a 5 and gives 1.
        // Below 0 the value is too small to round up, so 0.05 gives 0.
        const char dropped = kept >= 0 ? d.digits[std::size_t(kept)] : '0';
        if (dropped >= '5') {
            // Carries through nines: 9.995 to two places keeps "999", which turns to "000" and
            // gains a leading 1, ending as 10.00.
            int at = int(n.size()) - 1;
            while (at >= 0 && n[std::size_t(at)] == '9') n[std::size_t(at--)] = '0';
            if (at < 0)
                n.insert(n.begin(), '1');
            else
                ++n[std::size_t(at)];
        }
    }
    // For a text of zeros alone the search finds nothing, and min turns that into the full length,
    // leaving n empty. Padding then restores the digits the pattern wants: "5" with two places
    // becomes "005", then 0.05.
    n.erase(0, std::min(n.find_first_not_of('0'), n.size()));
    const bool zero = n.empty();
    if (n.size() < std::size_t(wholeDigits + places)) n.insert(0, std::size_t(wholeDigits + places) - n.size(), '0');
    if (places > 0) n.insert(n.size() - std::size_t(places), ".");
    return (x < 0 && !zero ? "-" : "") + WithSeparator(n);
}

TEST_P(Definitions, FormatNumberRoundsTheFifteenDigitValueHalfAwayFromZero) {
    const struct {
        const char* pattern;
        int whole, places;
    } patterns[] = {{"0.00", 1, 2}, {"0", 1, 0}, {"0.0", 1, 1}, {"000.000", 3, 3}};
    for (const double x : {9.995, 0.5, -0.5, 1.5, 2.5, -2.5, 0.05, -0.05, 99.995, 0.0, 1.005, 9.9999999})
        for (const auto& p : patterns) EXPECT_EQ(FormatNumber(x, p.pattern), Formatted(x, p.whole, p.places)) << x;
    EXPECT_EQ(FormatNumber(9.995, "0.00"), WithSeparator("10.00"));
    EXPECT_EQ(FormatNumber(0.5, "0"), "1");
    EXPECT_EQ(FormatNumber(-0.5, "0"), "-1");
    for (int i = 0; i < 20000; ++i) {
        double x = RandomValue(random);
        if (std::fabs(x) > 1e12 || std::fabs(x) < 1e-9) x = std::fmod(x, 1e6);
        // The 4 must stay equal to the number of patterns above.
        const auto& p = patterns[random() % 4];
        ASSERT_EQ(FormatNumber(x, p.pattern), Formatted(x, p.whole, p.places)) << x << " " << p.pattern;
    }
}

TEST_P(Definitions, TextToNumberReadsANumberTextAndRefusesEverythingElse) {
    const std::string s = GetParam();
    // Built with the separator in force, so each text is malformed for its own reason and not
    // merely for using the wrong separator.
    const std::string refused[] = {"1" + s + "2" + s + "3",
                                   s + "5" + s,
                                   "1" + s + s + "2",
                                   "-",
                                   "+",
                                   " - ",
                                   "1E",
                                   "1E+",
                                   "1e-",
                                   "E5",
                                   s + "E5",
                                   "-E",
                                   "",
                                   s,
                                   "-" + s};
    for (const std::string& bad : refused) EXPECT_THROW(TextToNumber(bad), NoResult) << bad;
    // Random texts: a number or a refusal, never a value made up from part of the text.
    const std::regex number("[ \\t]*[+-]?([0-9]+(" + std::string(s == "." ? "\\." : s) + "[0-9]*)?|" +
                            std::string(s == "." ? "\\." : s) + "[0-9]+)([eE][+-]?[0-9]+)?[ \\t]*");
    const char* const pieces[] = {"0", "1", "9", "00", ".", ",", "-", "+", "E", "e", " ", "x", "5"};
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (std::size_t n = random() % 9; n > 0; --n) text += pieces[random() % std::size(pieces)];
        bool refused = false;
        double got = 0;
        try {
            got = TextToNumber(text);
        } catch (const NoResult&) {
            refused = true;
        }
        std::string plain = text;
        // strtod wants a point, so the first separator is swapped for one. Under the comma "1.5"
        // still reads here as 1.5, but the pattern, matched against the original text, rejects it.
        if (const auto at = plain.find(s); at != std::string::npos) plain.replace(at, 1, ".");
        const double want = std::strtod(plain.c_str(), nullptr);
        // Being well formed is not enough: 9E999 matches the pattern but overflows to infinity, so
        // it must be refused.
        if (std::regex_match(text, number) && std::isfinite(want)) {
            ASSERT_FALSE(refused) << "\"" << text << "\" was refused";
            ASSERT_EQ(got, want) << "\"" << text << "\"";
        } else {
            ASSERT_TRUE(refused) << "\"" << text << "\" read as " << got;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Point, Definitions, ::testing::Values("."));
INSTANTIATE_TEST_SUITE_P(Comma, Definitions, ::testing::Values(","));

}  // namespace

// 计算器: the window, and key sequences with the readout after every key.
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using forms::CommandButton;
using forms::Label;
using forms::testing::Driver;
using forms::testing::PixelRect;

namespace {

constexpr const char* kDivisionByZero = "除数不能为零";
constexpr const char* kNoResult = "无法计算";

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The control behind a key's caption.
std::pair<std::string, std::int16_t> KeyNamed(const std::string& caption) {
    if (caption.size() == 1 && caption[0] >= '0' && caption[0] <= '9')
        return {"Number", static_cast<std::int16_t>(caption[0] - '0')};
    if (caption == ".") return {"Decimal", forms::kNoIndex};
    if (caption == "C") return {"Cancel", forms::kNoIndex};
    if (caption == "CE") return {"CancelEntry", forms::kNoIndex};
    if (caption == "%") return {"Percent", forms::kNoIndex};
    const std::string operators = "/+X-=";  // Index 0 to 4
    const auto at = operators.find(caption);
    if (caption.size() == 1 && at != std::string::npos) return {"Operator", static_cast<std::int16_t>(at)};
    throw std::invalid_argument("no key " + caption);
}

// A real click on the key with this caption.
bool Click(Driver& d, const std::string& caption) {
    const auto [name, index] = KeyNamed(caption);
    return d.Click(name, index);
}

std::string Shown(const Driver& d) { return d.Get<Label>("Readout").Caption; }

// Readouts are written with "." and shown with the separator in use.
std::string WithSeparator(std::string text, const std::string& separator) {
    for (auto at = text.find('.'); at != std::string::npos; at = text.find('.', at + separator.size()))
        text.replace(at, 1, separator);
    return text;
}

struct Sequence {
    const char* keys;      // captions, blank-separated
    const char* readouts;  // after each key; "!" at the end: a message box came at that key
    const char* message = kDivisionByZero;
};

const Sequence kSequences[] = {
    // Typing a number.
    {"7 5 . 3 . 0", "7. 75. 75. 75.3 75.3 75.30"},
    {"0 0 5 + 1 =", "0. 00. 005. 005. 1. 6"},
    {". 5", "0. 0.5"},
    {"5 + . 5 =", "5. 5. 0. 0.5 5.5"},
    {"7 CE . 5", "7. 0. 0. 0.5"},
    {"1 . 5 CE 2 3", "1. 1. 1.5 0. 2. 23."},            // CE forgets the point
    {"1 . 5 + 2 3", "1. 1. 1.5 1.5 2. 23."},            // so does an operator
    {"5 + 3 = 4 .", "5. 5. 3. 8 4. 4."},                // a result is never extended
    {"7 C 5", "7. 0. 5."},
    {"5 + 3 C = 2 =", "5. 5. 3. 0. 0. 2. 2."},          // C forgets the calculation
    // Left to right, no precedence; "=" is itself a pending operator.
    {"5 + 3 = = X 2 =", "5. 5. 3. 8 8 8 2. 16"},
    {"2 + 3 X 4 =", "2. 2. 3. 5 4. 20"},
    {"5 + 3 -", "5. 5. 3. 8"},
    {"9 - 4 / 2 =", "9. 9. 4. 5 2. 2.5"},
    {"5 + 3 = 4 + 2 =", "5. 5. 3. 8 4. 4 2. 6"},
    {"+ 5 + 2 =", "0. 5. 5. 2. 7"},
    {"5 - =", "5. 5. 5."},
    {"5 - = 3 =", "5. 5. 5. 3. 3"},                     // nothing was subtracted
    // "-" as a sign where an operand is expected.
    {"5 X - 3 =", "5. 5. - -3. -15"},
    {"5 X - 7 5 =", "5. 5. - -7. -75. -375"},           // the minus only on the first digit
    {"5 - - 3 =", "5. 5. - -3. 8"},
    {"5 X - . 5 =", "5. 5. - -0. -0.5 -2.5"},
    {"- 5 + 2 =", "-0. -5. -5. 2. -3"},
    {"- - 7", "-0. -0. -7."},
    {"- . 5 X 2 =", "-0. -0. -0.5 -0.5 2. -1"},
    {"- + 5 =", "-0. -0. -5. -5."},                     // the sign keeps waiting for its number
    {"5 + 3 = - 2 =", "5. 5. 3. 8 8 2. 6"},             // after "=", "-" subtracts
    {"5 + 3 = - - 2 =", "5. 5. 3. 8 8 - -2. 10"},
    {"- C 5", "-0. 0. 5."},
    // CE keeps the pending calculation.
    {"5 + CE 3 =", "5. 5. 0. 3. 8"},
    {"5 + 7 CE 3 =", "5. 5. 7. 0. 3. 8"},
    {"5 + CE + 3 =", "5. 5. 0. 0. 3. 3"},
    {"5 X - CE 3 =", "5. 5. - 0. 3. 15"},
    {"CE - 4 + 1 =", "0. -0. -4. -4. 1. -3"},
    {"5 + CE - 3 =", "5. 5. 0. - -3. -3"},               // the cleared readout became the left operand
    // Division by zero: every zero form, and the running result survives.
    {"8 / 0 =", "8. 8. 0. 8.!"},
    {"8 / 0 = + 2 =", "8. 8. 0. 8.! 8. 2. 10"},
    {"8 / 0 0 =", "8. 8. 0. 00. 8.!"},
    {"8 / 0 . 0 0 0 =", "8. 8. 0. 0. 0.0 0.00 0.000 8.!"},
    {"8 / - 0 =", "8. 8. - -0. 8.!"},
    {"8 / - . =", "8. 8. - -0. 8.!"},
    {"6 / 2 = / 0 =", "6. 6. 2. 3 3 0. 3!"},            // an earlier result is shown as its text
    {"1 / 0 + 4 /", "1. 1. 0. 1.! 4. 5"},
    // Percent.
    {"2 0 0 + 5 % =", "2. 20. 200. 200. 5. 0.05 10"},
    {"5 + 3 % =", "5. 5. 3. 0.03 0.15"},
    {"5 0 % =", "5. 50. 0.5 0.5"},
    {"5 + 3 % CE =", "5. 5. 3. 0.03 0. 0"},             // the cleared readout is the second factor
    {"5 0 % + 1 =", "5. 50. 0.5 0.5 1. 1.5"},
    {"%", "0"},
    {"- . %", "-0. -0. 0"},                             // -0 is shown as 0
    {"5 % % =", "5. 0.05 0.0005 0"},                    // "%" never set the left operand
    {"5 + 3 = C 2 % % =", "5. 5. 3. 8 0. 2. 0.02 0.0002 0"},  // C set it back to 0
    // From three operands on nothing is computed until C.
    {"5 + 3 % 4 =", "5. 5. 3. 0.03 4. 4."},
    {"5 + 3 % 4 = + 2 = C 1 + 1 =", "5. 5. 3. 0.03 4. 4. 4. 2. 2. 0. 1. 1. 1. 2"},
    {"2 % % % =", "2. 0.02 0.0002 2E-06 2E-06"},
    // An operator after "=" takes the text shown, not the float behind it.
    {"1 / 3 X 3 =", "1. 1. 3. 0.333333333333333 3. 1"},
    {"1 / 3 = X 3 =", "1. 1. 3. 0.333333333333333 0.333333333333333 3. 0.999999999999999"},
    {"2 / 3 =", "2. 2. 3. 0.666666666666667"},
    // Very large and very small results, and their texts read back.
    {"9 9 9 9 9 9 9 9 X 9 9 9 9 9 9 9 9 =",
     "9. 99. 999. 9999. 99999. 999999. 9999999. 99999999. 99999999. "
     "9. 99. 999. 9999. 99999. 999999. 9999999. 99999999. 9.9999998E+15"},
    {"1 / 1 0 0 0 0 =", "1. 1. 1. 10. 100. 1000. 10000. 0.0001"},
    {"1 / 1 0 0 0 0 0 = X 1 0 0 0 0 0 =",
     "1. 1. 1. 10. 100. 1000. 10000. 100000. 1E-05 1E-05 1. 10. 100. 1000. 10000. 100000. 1"},
    // The lone sign as an operand is no number: nothing is computed with it.
    {"5 X - = 3 =", "5. 5. - - -3. -!", kNoResult},
    {"5 X - = 3 = 4 + 1 =", "5. 5. - - -3. -! 4. 4 1. 5", kNoResult},
    {"5 / - = 0 =", "5. 5. - - -0. -!"},                // zero is tested first
    {"5 X - % 3 =", "5. 5. - -! -3. -15", kNoResult},  // "%" waits for the number too
};

class Sequences : public ::testing::TestWithParam<std::string> {};

TEST_P(Sequences, ShowTheReadoutAfterEveryKey) {
    const std::string separator = GetParam();
    for (const Sequence& s : kSequences) {
        SCOPED_TRACE(std::string("keys: ") + s.keys);
        Driver d;
        forms::SetDecimalSeparator(separator);
        d.Open(forms::CreateMainForm());
        ASSERT_EQ(Shown(d), WithSeparator("0.", separator));
        const auto keys = Words(s.keys);
        const auto readouts = Words(s.readouts);
        ASSERT_EQ(keys.size(), readouts.size());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::size_t before = d.Messages().size();
            ASSERT_TRUE(Click(d, keys[i])) << keys[i];
            std::string want = readouts[i];
            const bool box = !want.empty() && want.back() == '!';
            if (box) want.pop_back();
            EXPECT_EQ(Shown(d), WithSeparator(want, separator)) << "after key " << i + 1 << " (" << keys[i] << ")";
            EXPECT_EQ(d.Messages().size(), before + (box ? 1 : 0)) << "after key " << i + 1 << " (" << keys[i] << ")";
        }
        for (const auto& m : d.Messages()) {
            EXPECT_EQ(m.text, s.message);
            EXPECT_EQ(m.title, "计算器");
            EXPECT_EQ(m.icon, "warning");
        }
        EXPECT_TRUE(d.Errors().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Point, Sequences, ::testing::Values("."));
INSTANTIATE_TEST_SUITE_P(Comma, Sequences, ::testing::Values(","));

// Presses keys straight through their handlers, for sequences of many keys.
void Press(Driver& d, const std::string& caption, int times = 1) {
    const auto [name, index] = KeyNamed(caption);
    for (int i = 0; i < times; ++i) {
        if (index == forms::kNoIndex)
            d.Get<CommandButton>(name).Click.Raise();
        else
            d.Array<CommandButton>(name).Click.Raise(index);
    }
}

TEST(Calculator, AResultBeyondTheFloatRangeIsRefusedAndTheRunningResultKept) {
    Driver d;
    d.Open(forms::CreateMainForm());
    const std::string big = "1" + std::string(200, '0') + ".";  // 1E+200
    Press(d, "1");
    Press(d, "0", 200);
    Press(d, "X");
    Press(d, "1");
    Press(d, "0", 200);
    Press(d, "=");
    ASSERT_EQ(d.Messages().size(), 1u);
    EXPECT_EQ(d.Messages()[0].text, kNoResult);
    EXPECT_EQ(Shown(d), big);
    Press(d, "/");  // the running result goes on
    Press(d, "1");
    Press(d, "0", 100);
    Press(d, "=");
    EXPECT_EQ(Shown(d), "1E+100");
    EXPECT_TRUE(d.Errors().empty());
}

TEST(Calculator, AnEntryTooLongForAFloatIsNoNumber) {
    Driver d;
    d.Open(forms::CreateMainForm());
    const std::string huge = "1" + std::string(400, '0') + ".";
    Press(d, "1");
    Press(d, "0", 400);
    Press(d, "%");  // refused: the entry stays, still being typed
    EXPECT_EQ(Shown(d), huge);
    Press(d, "0");
    EXPECT_EQ(Shown(d), "1" + std::string(401, '0') + ".");
    Press(d, "C");
    Press(d, "5");
    Press(d, "+");
    Press(d, "1");
    Press(d, "0", 400);
    Press(d, "=");  // 5 is kept, as typed
    EXPECT_EQ(Shown(d), "5.");
    Press(d, "+");
    Press(d, "2");
    Press(d, "=");
    EXPECT_EQ(Shown(d), "7");
    ASSERT_EQ(d.Messages().size(), 2u);
    EXPECT_EQ(d.Messages()[0].text, kNoResult);
    EXPECT_EQ(d.Messages()[1].text, kNoResult);
    EXPECT_TRUE(d.Errors().empty());
}

TEST(Calculator, TheOperandCountStopsAtItsTopInsteadOfWrappingRound) {
    Driver d;
    d.Open(forms::CreateMainForm());
    for (const char* key : {"5", "+", "3", "%"}) Press(d, key);  // two operands held
    // 70000 more: past 32767, and past 65536 where a wrapped count computes again.
    for (int i = 0; i < 70000; ++i) {
        Press(d, "4");
        Press(d, "+");
        if (Shown(d) != "4.") FAIL() << "computed again at press " << i << ": " << Shown(d);
    }
    Press(d, "=");
    EXPECT_EQ(Shown(d), "4.");
    for (const char* key : {"C", "1", "+", "1", "="}) Press(d, key);
    EXPECT_EQ(Shown(d), "2");
    EXPECT_TRUE(d.Messages().empty());
}

TEST(Calculator, TheOperatorKeysAreToldApartByTheirCaptions) {
    Driver d;
    d.Open(forms::CreateMainForm());
    d.Array<CommandButton>("Operator")[1].Caption = "X";  // the "+" key now multiplies
    for (const char* key : {"2", "+", "3", "="}) ASSERT_TRUE(Click(d, key));
    EXPECT_EQ(Shown(d), "6");
}

TEST(Calculator, OpensWithItsKeysInPlaceAndTheZeroKeyFocused) {
    Driver d;
    d.Open(forms::CreateMainForm());
    EXPECT_EQ(std::string(d.form().Caption), "计算器");
    EXPECT_EQ(d.ClientRect().width, 218);
    EXPECT_EQ(d.ClientRect().height, 198);
    EXPECT_EQ(d.FocusedControl(), "Number(0)");
    EXPECT_EQ(d.Place("Readout"), (PixelRect{8, 7, 200, 25}));
    EXPECT_EQ(d.Place("Number", 0), (PixelRect{8, 160, 72, 32}));
    EXPECT_EQ(d.Place("Number", 7), (PixelRect{8, 40, 32, 32}));
    EXPECT_EQ(d.Place("CancelEntry"), (PixelRect{176, 40, 32, 32}));
    EXPECT_EQ(d.Place("Operator", 0), (PixelRect{176, 120, 32, 32}));
    EXPECT_EQ(d.Place("Percent"), (PixelRect{176, 160, 32, 32}));
    const Label& readout = d.Get<Label>("Readout");
    EXPECT_EQ(std::string(readout.Caption), "0.");
    EXPECT_EQ(forms::Color(readout.BackColor), 0x0000FFFF);
    EXPECT_EQ(std::int16_t(readout.Alignment), 1);
    // The readout is yellow on screen, a key is not.
    EXPECT_EQ(d.ScreenPixel(12, 12), 0x0000FFFF);
    EXPECT_NE(d.ScreenPixel(12, 164), 0x0000FFFF);
}

TEST(Calculator, TabWalksTheKeysInTheirFocusOrder) {
    Driver d;
    d.Open(forms::CreateMainForm());
    const std::vector<std::string> order = {
        "Number(1)", "Number(2)", "Number(3)", "Number(4)", "Number(5)", "Number(6)",
        "Number(7)", "Number(8)", "Number(9)", "Cancel", "CancelEntry", "Operator(1)",
        "Operator(3)", "Operator(2)", "Operator(0)", "Operator(4)", "Percent", "Decimal", "Number(0)"};
    for (const auto& next : order) {
        d.PressKey("Tab");
        EXPECT_EQ(d.FocusedControl(), next);
    }
}

TEST(Calculator, SpaceOnTheFocusedKeyPressesIt) {
    Driver d;
    d.Open(forms::CreateMainForm());
    d.PressKey("Tab");  // to "1"
    d.PressKey("Space");
    d.PressKey("Space");
    EXPECT_EQ(Shown(d), "11.");
}

}  // namespace

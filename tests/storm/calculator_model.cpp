// The calculator's rules, written out once more: entry states, the pending
// operator applied left to right, "-" as a sign where an operand is expected,
// percent, and the messages.
#include "calculator_model.h"

#include <forms/controls.h>
#include <forms/services.h>
#include <forms/testing.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

namespace calculator {
// The form maker of the program under test. CompareCalculator opens a fresh form from it for every
// sequence, so the program and the model both begin in their initial state.
std::unique_ptr<forms::Form> CreateMainForm();
}

namespace storm {

// The order matters: CompareCalculator draws an index into this array, and its weights follow the
// same order, so index 11 is "C" with weight 0.5.
const char* const CalculatorModel::kKeys[19] = {"0", "1", "2",  "3", "4", "5", "6", "7", "8", "9",
                                                ".", "C", "CE", "%", "/", "+", "X", "-", "="};

std::string ModelNumberText(double x) {
    if (x == 0) return "0";  // -0 as well
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(x));
    const std::string text = buffer;
    std::string digits = text.substr(0, 1) + text.substr(2, 14);
    const int exponent = std::atoi(text.c_str() + text.find('e') + 1);
    // x is not 0 here, so the first digit is not 0 and at least one digit remains.
    digits.erase(digits.find_last_not_of('0') + 1);
    std::string out = x < 0 ? "-" : "";
    // Plain notation covers exponents -4 to 14: 0.00001 becomes "1E-05" and 1e15 becomes "1E+15".
    if (exponent < -4 || exponent >= 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char tail[16];
        std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        return out + tail;
    }
    if (exponent < 0) return out + "0." + std::string(std::size_t(-exponent - 1), '0') + digits;
    const std::size_t whole = std::size_t(exponent) + 1;
    if (digits.size() <= whole) return out + digits + std::string(whole - digits.size(), '0');
    return out + digits.substr(0, whole) + "." + digits.substr(whole);
}

// A result is taken as it is; a readout text must be a number from end to end. The lone "-" of a
// sign still waiting for its digits gives nullopt, and so does a text too large for a double,
// which strtod turns into infinity.
std::optional<double> CalculatorModel::Number(const Operand& v) const {
    if (const double* x = std::get_if<double>(&v)) return *x;
    const std::string& text = std::get<std::string>(v);
    if (text.empty() || text == "-") return std::nullopt;
    char* end = nullptr;
    const double x = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(x)) return std::nullopt;
    return x;
}

void CalculatorModel::Press(const std::string& key) {
    message_.reset();
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return Digit(key[0]);
    if (key == ".") return Point();
    // CE leaves left_, pending_ and count_ alone, so 5 + 3 CE 4 = still gives 9.
    if (key == "CE") {
        readout_ = "0.";
        point_ = false;
        entry_ = Entry::Cleared;
    } else if (key == "C") {
        left_ = 0.0;
        readout_ = "0.";
        point_ = false;
        count_ = 0;
        entry_ = Entry::None;
        pending_ = " ";
    } else if (key == "%") {
        Percent();
    } else {
        Operator(key);
    }
}

// Until the point key is pressed the readout ends in ".", and a digit goes in before it: "5." and
// 7 make "57.". Afterwards digits are appended. Outside Nums the old readout is dropped first, so
// a digit after a result starts a new number.
void CalculatorModel::Digit(char d) {
    if (entry_ != Entry::Nums) {
        readout_ = ".";
        point_ = false;
    }
    if (point_)
        readout_ += d;
    else
        readout_ = readout_.substr(0, readout_.find('.')) + d + ".";
    if (entry_ == Entry::Neg) readout_ = "-" + readout_;
    entry_ = Entry::Nums;
}

void CalculatorModel::Point() {
    if (entry_ == Entry::Neg)
        readout_ = "-0.";
    else if (entry_ != Entry::Nums)
        readout_ = "0.";
    point_ = true;
    entry_ = Entry::Nums;
}

// count_ tells how many operands are gathered, and the second one sets off Calculate. In 2 + 3 X 4
// = the X makes count_ 2 and left_ 5, then count_ returns to 1, and the = gives 20.
void CalculatorModel::Operator(const std::string& c) {
    const std::string snapshot = readout_;
    if (entry_ == Entry::Nums && count_ < INT16_MAX) ++count_;
    if (count_ == 0) {
        if (c == "-" && entry_ != Entry::Neg) {
            readout_ = "-" + readout_;
            entry_ = Entry::Neg;
        }
    } else if (count_ == 1) {
        left_ = readout_;
        // After "=" a "-" subtracts from the result; straight after another operator it is the
        // sign of the next number.
        if (c == "-" && entry_ != Entry::Nums && pending_ != "=") {
            readout_ = "-";
            entry_ = Entry::Neg;
        }
    } else if (count_ == 2) {
        Calculate(snapshot);
        if (const double* x = std::get_if<double>(&left_))
            readout_ = ModelNumberText(*x);
        else
            readout_ = std::get<std::string>(left_);
        count_ = 1;
    }
    // While a sign waits for its digits the earlier operator stays pending: 5 + - 3 = works out 5
    // + -3 and shows 2.
    if (entry_ != Entry::Neg) {
        entry_ = Entry::Ops;
        pending_ = c;
    }
}

// Applies the pending operator; a failure leaves the running result as it was.
void CalculatorModel::Calculate(const std::string& rightText) {
    const auto right = Number(rightText);
    if (pending_ == "/" && right && *right == 0) {
        message_ = kDivisionByZero;
        return;
    }
    // "=" needs no left operand: the number typed after it simply becomes the running result.
    if (pending_ == "=") {
        if (right)
            left_ = *right;
        else
            message_ = kNoResult;
        return;
    }
    if (pending_ != "+" && pending_ != "-" && pending_ != "X" && pending_ != "/" && pending_ != "%") return;
    const auto left = Number(left_);
    if (!left || !right) {
        message_ = kNoResult;
        return;
    }
    double result = 0;
    if (pending_ == "+") result = *left + *right;
    if (pending_ == "-") result = *left - *right;
    if (pending_ == "X" || pending_ == "%") result = *left * *right;
    if (pending_ == "/") result = *left / *right;
    if (!std::isfinite(result)) {
        message_ = kNoResult;
        return;
    }
    left_ = result;
}

// Makes the value the right operand of a multiplication. In 200 X 5 % = the % turns the readout
// into 0.05 and count_ into 2, and the = then works out 200 * 0.05 = 10.
void CalculatorModel::Percent() {
    const auto value = Number(readout_);
    if (!value) {
        message_ = kNoResult;  // the readout is no number: the key does nothing else
        return;
    }
    readout_ = ModelNumberText(*value / 100);
    entry_ = Entry::Ops;
    pending_ = "%";
    if (count_ < INT16_MAX) ++count_;
}

namespace {

bool ClickKey(forms::testing::Driver& d, const std::string& key) {
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return d.Click("Number", std::int16_t(key[0] - '0'));
    if (key == ".") return d.Click("Decimal");
    if (key == "C") return d.Click("Cancel");
    if (key == "CE") return d.Click("CancelEntry");
    if (key == "%") return d.Click("Percent");
    // The control index is the key's place in this string: "/" is 0 and "=" is 4.
    return d.Click("Operator", std::int16_t(std::string("/+X-=").find(key)));
}

std::string WithSeparator(std::string text, const std::string& separator) {
    if (const auto at = text.find('.'); at != std::string::npos) text.replace(at, 1, separator);
    return text;
}

}  // namespace

// Presses each random key on the model and then on the form, and returns at the first difference.
// The length and the keys come from one generator, so a seed repeats its run with the same
// library. longest must be at least 1.
std::string CompareCalculator(std::uint64_t seed, std::size_t sequences, std::size_t longest,
                              const std::string& separator) {
    // Digits and operators come most; C, which forgets everything, least.
    const double weights[19] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 0.5, 1, 1.5, 3, 3, 3, 3, 3};
    std::mt19937_64 random(seed);
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    std::uniform_int_distribution<std::size_t> length(1, longest);
    for (std::size_t n = 0; n < sequences; ++n) {
        forms::testing::Driver d;
        forms::SetDecimalSeparator(separator);
        d.Open(calculator::CreateMainForm());
        CalculatorModel model;
        std::string keys;
        const std::size_t count = length(random);
        for (std::size_t k = 0; k < count; ++k) {
            const std::string key = CalculatorModel::kKeys[pick(random)];
            keys += (keys.empty() ? "" : " ") + key;
            // Messages() keeps the boxes of the whole sequence, so the difference in size gives
            // those of this key.
            const std::size_t before = d.Messages().size();
            model.Press(key);
            std::ostringstream fault;
            if (!ClickKey(d, key)) fault << "the key could not be pressed";
            const std::string shown = d.Get<forms::Label>("Readout").Caption;
            const std::string want = WithSeparator(model.Readout(), separator);
            if (shown != want) fault << "the readout shows " << shown << ", the rules give " << want;
            const std::size_t boxes = d.Messages().size() - before;
            if (boxes != (model.Message() ? 1u : 0u) || (boxes == 1 && d.Messages().back().text != *model.Message()))
                fault << boxes << " message box(es) " << (boxes ? d.Messages().back().text : "") << ", the rules give "
                      << model.Message().value_or("none");
            if (!d.Errors().empty()) fault << "a handler reported " << d.Errors().back();
            if (!fault.str().empty()) {
                std::ostringstream out;
                out << "seed " << seed << ", separator \"" << separator << "\", sequence " << n + 1
                    << ", keys: " << keys << "\n  " << fault.str();
                return out.str();
            }
        }
    }
    return {};
}

}  // namespace storm

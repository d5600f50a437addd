// A second description of the calculator's keypad: its entry states and its
// strictly left-to-right evaluation, kept apart from the program's code so
// that random key sequences can be checked against both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace storm {

class CalculatorModel {
public:
    // `key` is a caption: "0".."9", ".", "C", "CE", "%", "/", "+", "X", "-", "=".
    void Press(const std::string& key);
    // The readout with "." as the decimal separator.
    const std::string& Readout() const { return readout_; }
    // The message the last key brought up, if any.
    const std::optional<std::string>& Message() const { return message_; }

    static const char* const kKeys[19];
    static constexpr const char* kDivisionByZero = "除数不能为零";
    static constexpr const char* kNoResult = "无法计算";

private:
    enum class Entry { None, Nums, Neg, Cleared, Ops };
    using Operand = std::variant<std::string, double>;  // a readout text or a result

    void Digit(char d);
    void Point();
    void Operator(const std::string& c);
    void Percent();
    void Calculate(const std::string& right);
    std::optional<double> Number(const Operand& v) const;

    std::string readout_ = "0.";
    std::optional<std::string> message_;
    Entry entry_ = Entry::None;
    bool point_ = false;
    std::int16_t count_ = 0;
    std::string pending_ = " ";
    Operand left_ = 0.0;
};

// The shortest text of at most 15 significant digits, "." as separator.
std::string ModelNumberText(double x);

// Runs `sequences` random key sequences (up to `longest` keys each) on the
// program and on the model, with the given separator; "" when every readout
// and message agreed, else the first sequence that disagreed and where.
std::string CompareCalculator(std::uint64_t seed, std::size_t sequences, std::size_t longest,
                              const std::string& separator);

}  // namespace storm

// A variable that holds either a text or a 64-bit float, and reads as 0
// until something is stored in it.
#pragma once

#include <string>
#include <variant>

namespace forms {

class Value {
public:
    Value() = default;
    Value(double number) : cell_(number) {}
    Value(int number) : cell_(static_cast<double>(number)) {}
    Value(std::string text) : cell_(std::move(text)) {}
    Value(const char* text) : cell_(std::string(text)) {}

    bool IsText() const { return std::holds_alternative<std::string>(cell_); }
    bool IsNumber() const { return !IsText(); }
    // The stored text; only meaningful when IsText().
    const std::string& Text() const { return std::get<std::string>(cell_); }
    // The stored number, 0 when empty; only meaningful when IsNumber().
    double Number() const {
        if (auto* d = std::get_if<double>(&cell_)) return *d;
        return 0.0;
    }

    bool operator==(const Value&) const = default;

private:
    std::variant<std::monostate, double, std::string> cell_;
};

}  // namespace forms

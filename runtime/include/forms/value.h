// A variable that holds either a text or a 64-bit float, and reads as 0
// until something is stored in it.
#pragma once

#include <string>
#include <variant>

namespace forms {

class Value {
public:
    // Out of line: the cell's variant is compiled once, in the runtime.
    Value();
    Value(double number);
    Value(int number);
    Value(std::string text);
    Value(const char* text);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    bool IsText() const;
    bool IsNumber() const { return !IsText(); }
    // The stored text; only meaningful when IsText().
    const std::string& Text() const;
    // The stored number, 0 when empty; only meaningful when IsNumber().
    double Number() const;

    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, double, std::string> cell_;
};

}  // namespace forms

// Numbers, texts, colours, random numbers and the clock: the small function
// library every program may call. Nothing here touches the window toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "forms/value.h"

namespace forms {

// An operation that has no result for its input (a conversion out of range,
// a text that is no number). Escapes the handler and is reported by the runtime.
class NoResult : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- colours: 0x00BBGGRR, red in the low byte ----
using Color = std::int32_t;

Color ColorFromRgb(std::int16_t red, std::int16_t green, std::int16_t blue);
// The sixteen CGA colours, n in 0..15.
Color PaletteColor(std::int16_t n);

// ---- random numbers ----
// Uniform in [0, 1). Until Reseed, every run yields the same sequence.
float RandomUnit();
// Seeds the generator from the clock.
void Reseed();
// For tests: the generator's whole state, and back to the fixed start state
// every run begins with.
std::uint64_t RandomState();
void SetRandomState(std::uint64_t state);
void ResetRandom();

// ---- numbers ----
// Largest whole number <= x.
double Floor(double x);
// Nearest 16-bit integer, halves to even; NoResult outside -32768..32767.
std::int16_t ToInteger(double x);

// ---- number texts; both use the locale's decimal separator ----
// Shortest text of at most 15 significant digits, no trailing separator.
std::string NumberToText(double x);
std::string NumberToText(const Value& v);  // a text cell as it is
// Reads an optional sign, digits with one separator, and the exponent form
// NumberToText writes; NoResult for anything else.
double TextToNumber(const std::string& text);
double TextToNumber(const Value& v);       // a number cell as it is
inline double TextToNumber(const char* text) { return TextToNumber(std::string(text)); }
// Pattern: '0' a digit, '.' the decimal separator, anything else copied.
std::string FormatNumber(double value, const std::string& pattern);

// The decimal separator used by the number texts (one character, UTF-8).
const std::string& DecimalSeparator();
void SetDecimalSeparator(std::string separator);

// ---- texts: counted in characters, not bytes ----
// First n characters; NoResult for n < 0.
std::string LeftText(const std::string& text, std::int32_t n);
// 1-based position of sought in text at or after start, 0 if absent.
std::int32_t FindText(std::int32_t start, const std::string& text, const std::string& sought);
// Number of characters.
std::int32_t TextLength(const std::string& text);

// ---- date-time values: days since 30 December 1899, fraction = time of day ----
using DateTime = double;

DateTime CurrentDateTime();
float SecondsSinceMidnight();
std::int16_t YearOf(DateTime t);
std::int16_t HourOf(DateTime t);
std::int16_t MinuteOf(DateTime t);
DateTime DateFromParts(std::int16_t year, std::int16_t month, std::int16_t day);
DateTime DateTimeFromParts(int year, int month, int day, int hour, int minute, double second);

// The clock every time function reads: local date-time now. Tests replace it.
using ClockSource = std::function<DateTime()>;
void SetClock(ClockSource source);
void UseSystemClock();

// ---- counted loops that only spend time ----
namespace detail {
// Passes of every finished DelayCounter loop; the test driver reads and clears it.
inline std::uint64_t delayPasses = 0;
}  // namespace detail

// The counter of a counted loop with an empty body, run as a delay:
//     for (DelayCounter<std::int32_t> j = 1; j <= 100000; ++j) {}
// The value lives in volatile memory, so no build can drop the loop, and the
// passes are counted for tests.
template <class T>
class DelayCounter {
public:
    DelayCounter(T start) : value_(start) {}
    DelayCounter(const DelayCounter&) = delete;
    DelayCounter& operator=(const DelayCounter&) = delete;
    ~DelayCounter() { detail::delayPasses += passes_; }

    operator T() const { return value_; }
    DelayCounter& operator++() {
        value_ = static_cast<T>(value_ + 1);
        ++passes_;
        return *this;
    }

private:
    volatile T value_;
    std::uint64_t passes_ = 0;
};

}  // namespace forms

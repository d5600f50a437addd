// The services library: numbers, texts, colours, random numbers and the clock.
// Standard C++ only (this file is also built into the toolkit-free library
// forms_services). Number texts never consult the C locale: they go through
// std::to_chars / std::from_chars and the separator set here.
//
// The globals below (decimal separator, random state, clock) are not guarded:
// programs call the services from their one UI thread.
#include "forms/services.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <system_error>
#include <utility>

namespace forms {

// ---------------------------------------------------------------- the value cell

Value::Value() = default;
Value::Value(double number) : cell_(number) {}
Value::Value(int number) : cell_(static_cast<double>(number)) {}
Value::Value(std::string text) : cell_(std::move(text)) {}
Value::Value(const char* text) : cell_(std::string(text)) {}
Value::Value(const Value& other) = default;
Value::Value(Value&& other) noexcept = default;
Value& Value::operator=(const Value& other) = default;
Value& Value::operator=(Value&& other) noexcept = default;
Value::~Value() = default;

bool Value::IsText() const { return std::holds_alternative<std::string>(cell_); }
const std::string& Value::Text() const { return std::get<std::string>(cell_); }
double Value::Number() const {
    if (auto* d = std::get_if<double>(&cell_)) return *d;
    return 0.0;
}
bool Value::operator==(const Value& other) const { return cell_ == other.cell_; }

namespace {

// ---------------------------------------------------------------- helpers

// Text of a number for error messages: the normal text where there is one.
std::string Describe(double x) {
    if (std::isnan(x)) return "非数（NaN）";
    if (std::isinf(x)) return x < 0 ? "负无穷大" : "无穷大";
    return NumberToText(x);
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offset of the character with 0-based index n (text.size() past the end).
std::size_t ByteOffsetOfChar(const std::string& text, std::int64_t n) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (!IsContinuationByte(text[i])) {
            if (n == 0) return i;
            --n;
        }
    }
    return text.size();
}

std::int32_t CharCount(const std::string& text, std::size_t bytes) {
    std::int32_t n = 0;
    for (std::size_t i = 0; i < bytes && i < text.size(); ++i)
        if (!IsContinuationByte(text[i])) ++n;
    return n;
}

// ---------------------------------------------------------------- decimals

// A finite number rounded to at most 15 significant digits:
// value = (negative ? -1 : 1) * d1.d2d3... * 10^exponent, digits without
// trailing zeros ("0" with exponent 0 for zero, never negative).
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Parses the output of std::to_chars(..., scientific): [-]d[.ddd]e(+|-)dd.
Decimal ParseScientific(const char* first, const char* last) {
    Decimal d;
    if (first < last && *first == '-') {
        d.negative = true;
        ++first;
    }
    const char* e = first;
    while (e < last && *e != 'e') ++e;
    for (const char* p = first; p < e; ++p)
        if (*p != '.') d.digits.push_back(*p);
    if (e < last) std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), last, d.exponent);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    if (d.digits == "0") {
        d.negative = false;
        d.exponent = 0;
    }
    return d;
}

// Rounds x to 15 significant digits and returns the shortest decimal that
// reads back to the double nearest that 15-digit value. For the few values
// above 1.79769313486231E+308, whose 15-digit rounding exceeds the largest
// double, the 15-digit value rounded towards zero is used instead, so that
// every text written reads back.
Decimal Round15(double x) {
    if (!std::isfinite(x))
        throw NoResult("数值 " + Describe(x) + " 超出了浮点数的范围，没法写成文字");
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    double y = 0;
    auto back = std::from_chars(buf, r.ptr, y);
    if (back.ec == std::errc::result_out_of_range) {
        // Only near the largest double: step the 15th digit down by one.
        char* p = std::strchr(buf, 'e') - 1;
        while (*p == '0' || *p == '.') {
            if (*p == '0') *p = '9';
            --p;
        }
        --*p;
        back = std::from_chars(buf, r.ptr, y);
    }
    if (back.ec != std::errc()) throw NoResult("数值 " + Describe(x) + " 没法写成文字");
    r = std::to_chars(buf, buf + sizeof buf, y, std::chars_format::scientific);
    return ParseScientific(buf, r.ptr);
}

std::string g_separator = ".";

// ---------------------------------------------------------------- random

// splitmix64 (Steele, Lea, Flood 2014): the state advances by the golden
// gamma 0x9E3779B97F4A7C15 per draw and is then mixed. Every run starts from
// kRandomStartState = 0x0123456789ABCDEF until Reseed or SetRandomState.
constexpr std::uint64_t kRandomStartState = 0x0123456789ABCDEFull;
std::uint64_t g_random_state = kRandomStartState;
std::uint64_t g_reseed_count = 0;

std::uint64_t Mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t NextRandom() {
    g_random_state += 0x9E3779B97F4A7C15ull;
    return Mix64(g_random_state);
}

// ---------------------------------------------------------------- calendar

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Year of the day z days after 1970-01-01 (civil_from_days).
std::int64_t YearFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

// Day 0 of date-time values, 1899-12-30, counted from 1970-01-01.
constexpr std::int64_t kEpochOffset = -25569;
constexpr std::int64_t kMsPerDay = 86'400'000;

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(std::int64_t y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

double DaySerial(std::int64_t year, int month, int day) {
    if (year < std::numeric_limits<std::int16_t>::min() ||
        year > std::numeric_limits<std::int16_t>::max())
        throw NoResult("年份 " + std::to_string(year) + " 不在 -32768 到 32767 之间");
    if (month < 1 || month > 12)
        throw NoResult("月份 " + std::to_string(month) + " 不在 1 到 12 之间");
    if (day < 1 || day > DaysInMonth(year, month))
        throw NoResult("日子 " + std::to_string(day) + " 不在 1 到 " + std::to_string(DaysInMonth(year, month)) +
                       " 之间（" + std::to_string(year) + " 年 " + std::to_string(month) + " 月）");
    return static_cast<double>(DaysFromCivil(year, month, day) - kEpochOffset);
}

// A date-time value as whole days and milliseconds of that day, after
// rounding the value to the nearest millisecond. Values below 0 are read
// linearly: -0.25 is 29 December 1899 18:00.
struct Split {
    std::int64_t day;  // days since 1899-12-30
    std::int64_t ms;   // 0 .. 86'399'999
};

Split SplitDateTime(DateTime t) {
    if (!std::isfinite(t) || std::fabs(t) > 1e9)
        throw NoResult("数值 " + Describe(t) + " 不是日期时间");
    const auto total = static_cast<std::int64_t>(std::llround(t * kMsPerDay));
    std::int64_t day = total / kMsPerDay, ms = total % kMsPerDay;
    if (ms < 0) {
        ms += kMsPerDay;
        --day;
    }
    return {day, ms};
}

// ---------------------------------------------------------------- clock

DateTime SystemNow() {
    using namespace std::chrono;
    const auto since = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    std::int64_t secs = since / 1000, ms = since % 1000;
    if (ms < 0) {
        ms += 1000;
        --secs;
    }
    const std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &tt);
#else
    localtime_r(&tt, &tm);
#endif
    const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
    return DateTimeFromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                             tm.tm_min, sec + static_cast<double>(ms) / 1000.0);
}

ClockSource g_clock = SystemNow;

}  // namespace

// ================================================================ colours

Color ColorFromRgb(std::int16_t red, std::int16_t green, std::int16_t blue) {
    return red + 256 * green + 65536 * blue;
}

Color PaletteColor(std::int16_t n) {
    if (n < 0 || n > 15)
        throw NoResult("颜色编号 " + std::to_string(n) + " 不在 0 到 15 之间");
    if (n == 7) return 0xC0C0C0;
    if (n == 8) return 0x808080;
    const Color c = (n & 8) ? 0xFF : 0x80;
    return ((n & 4) ? c : 0) + ((n & 2) ? c << 8 : 0) + ((n & 1) ? c << 16 : 0);
}

// ================================================================ random

float RandomUnit() {
    // The top 24 bits: exactly representable as a float, so never 1.0.
    return static_cast<float>(NextRandom() >> 40) / 16777216.0f;
}

void Reseed() {
    const DateTime now = CurrentDateTime();
    std::uint64_t bits = 0;
    static_assert(sizeof bits == sizeof now);
    std::memcpy(&bits, &now, sizeof bits);
    g_random_state = Mix64(bits ^ Mix64(++g_reseed_count * 0x9E3779B97F4A7C15ull));
}

std::uint64_t RandomState() { return g_random_state; }
void SetRandomState(std::uint64_t state) { g_random_state = state; }
void ResetRandom() { g_random_state = kRandomStartState; }

// ================================================================ numbers

double Floor(double x) { return std::floor(x); }

std::int16_t ToInteger(double x) {
    if (std::isfinite(x)) {
        const double f = std::floor(x);
        const double frac = x - f;  // exact
        double r = f;
        if (frac > 0.5 || (frac == 0.5 && std::fmod(f, 2.0) != 0.0)) r = f + 1.0;
        if (r >= -32768.0 && r <= 32767.0) return static_cast<std::int16_t>(r);
    }
    throw NoResult("数值 " + Describe(x) + " 超出了整数的范围 -32768 到 32767");
}

// ================================================================ number texts

// Layout: the number is rounded to 15 significant digits (see Round15) and
// written with as few digits as read back to it. With E the decimal exponent
// of the first digit (d.ddd * 10^E), plain digits are written for
// -4 <= E <= 14 (0.0001, 0.000123, 123456789012345), otherwise the exponent
// form d[.ddd]E+XX / E-XX with at least two exponent digits (1E+15,
// 1.5E-05, 1E+300). No trailing separator, a leading "0"
// before the separator, no sign for zero.
std::string NumberToText(double x) {
    const Decimal d = Round15(x);
    std::string out = d.negative ? "-" : "";
    const int n = static_cast<int>(d.digits.size());
    const int e = d.exponent;
    if (e >= -4 && e <= 14) {
        if (e < 0) {
            out += "0" + g_separator + std::string(-e - 1, '0') + d.digits;
        } else if (n <= e + 1) {
            out += d.digits + std::string(e + 1 - n, '0');
        } else {
            out += d.digits.substr(0, e + 1) + g_separator + d.digits.substr(e + 1);
        }
    } else {
        out += d.digits.substr(0, 1);
        if (n > 1) out += g_separator + d.digits.substr(1);
        out += e < 0 ? "E-" : "E+";
        const int a = e < 0 ? -e : e;
        if (a < 10) out += '0';
        out += std::to_string(a);
    }
    return out;
}

std::string NumberToText(const Value& v) {
    return v.IsText() ? v.Text() : NumberToText(v.Number());
}

// Grammar (after blanks - spaces and tabs - are trimmed at both ends):
//   [+|-] digits* [separator digits*] [(E|e) [+|-] digits+]
// with at least one digit before the exponent. The value is the correctly
// rounded double; one too large for a double is NoResult, one too small
// becomes 0.
double TextToNumber(const std::string& text) {
    const auto fail = [&]() -> NoResult {
        return NoResult("文字“" + text + "”不是数字");
    };
    std::size_t i = 0, end = text.size();
    while (i < end && (text[i] == ' ' || text[i] == '\t')) ++i;
    while (end > i && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    const auto isDigit = [&](std::size_t k) { return k < end && text[k] >= '0' && text[k] <= '9'; };

    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::string intDigits, fracDigits;
    while (isDigit(i)) intDigits.push_back(text[i++]);
    if (!g_separator.empty() && text.compare(i, g_separator.size(), g_separator) == 0 &&
        i + g_separator.size() <= end) {
        i += g_separator.size();
        while (isDigit(i)) fracDigits.push_back(text[i++]);
    }
    if (intDigits.empty() && fracDigits.empty()) throw fail();
    std::string expText;
    if (i < end && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            if (text[i] == '-') expText.push_back('-');
            ++i;
        }
        if (!isDigit(i)) throw fail();
        while (isDigit(i)) expText.push_back(text[i++]);
    }
    if (i != end) throw fail();

    std::string plain = negative ? "-" : "";
    plain.append(intDigits.empty() ? std::string("0") : intDigits);
    if (!fracDigits.empty()) plain.append(".").append(fracDigits);
    if (!expText.empty()) plain.append("e").append(expText);
    double value = 0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                                   std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small: decide by the position of the first
        // non-zero digit (overflow needs 309 digits before the point).
        const auto first = intDigits.find_first_not_of('0');
        long long position;  // decimal exponent of the first digit, + 1
        if (first != std::string::npos) {
            position = static_cast<long long>(intDigits.size() - first);
        } else {
            const auto f = fracDigits.find_first_not_of('0');
            position = -static_cast<long long>(f == std::string::npos ? 0 : f);
        }
        long long exponent = 0;
        const bool expNegative = !expText.empty() && expText[0] == '-';
        for (char c : expText) {
            if (c == '-') continue;
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (c - '0');
        }
        if ((expNegative ? -exponent : exponent) + position > 0)
            throw NoResult("文字“" + text + "”表示的数太大，浮点数放不下");
        return negative ? -0.0 : 0.0;
    }
    if (r.ec != std::errc() || r.ptr != plain.data() + plain.size()) throw fail();
    return value;
}

double TextToNumber(const Value& v) {
    return v.IsText() ? TextToNumber(v.Text()) : v.Number();
}

// The value is rounded to 15 significant digits first (the digits
// NumberToText shows), then to the pattern's fraction digits with halves away
// from zero: 2.5 with "0" is "3", 1.005 with "0.00" is "1.01". The first '.'
// is the decimal point; every '.' is written as DecimalSeparator(). The
// integer digits fill the '0's before the point from the right, with leading
// zeros; digits beyond them are all written at the first '0'. The minus sign
// (only for a non-zero result) goes just before the first digit. A pattern
// without '0' before the point writes the integer digits only when they are
// not 0 (".00" on 0.5 is ".50"); a pattern without any '0' or '.' is copied.
std::string FormatNumber(double value, const std::string& pattern) {
    const Decimal d = Round15(value);
    const std::size_t dot = pattern.find('.');
    std::size_t intZeros = 0, fracZeros = 0;
    for (std::size_t k = 0; k < pattern.size(); ++k)
        if (pattern[k] == '0') ++(k < dot ? intZeros : fracZeros);
    if (dot == std::string::npos && intZeros == 0) return pattern;

    // Fixed digits, then rounding at fracZeros.
    std::string all = d.digits;
    long long point = static_cast<long long>(d.exponent) + 1;  // digits before the point
    if (point <= 0) {
        all.insert(0, static_cast<std::size_t>(-point), '0');
        point = 0;
    }
    if (static_cast<long long>(all.size()) < point) all.append(point - all.size(), '0');
    std::string intPart = all.substr(0, point), frac = all.substr(point);
    if (frac.size() > fracZeros) {
        const bool up = frac[fracZeros] >= '5';
        frac.resize(fracZeros);
        if (up) {
            std::string digits = intPart + frac;
            auto k = digits.size();
            while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
            if (k == 0) {
                digits.insert(0, 1, '1');
                intPart.insert(0, 1, '0');  // one more integer digit
            } else {
                ++digits[k - 1];
            }
            intPart = digits.substr(0, intPart.size());
            frac = digits.substr(intPart.size());
        }
    } else {
        frac.append(fracZeros - frac.size(), '0');
    }
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "" : intPart.substr(nz);
    const bool negative =
        d.negative && (!intPart.empty() || frac.find_first_not_of('0') != std::string::npos);
    if (intPart.size() < intZeros) intPart.insert(0, intZeros - intPart.size(), '0');

    std::string out;
    const std::size_t extra = intZeros == 0 ? 0 : intPart.size() - intZeros;
    std::size_t nextInt = 0, nextFrac = 0;
    bool firstInt = true;
    for (std::size_t k = 0; k < pattern.size(); ++k) {
        const char c = pattern[k];
        if (k == dot && intZeros == 0) {
            if (negative) out += '-';
            out += intPart;
        }
        if (c == '.') {
            out += g_separator;
        } else if (c != '0') {
            out += c;
        } else if (k < dot) {
            if (firstInt) {
                if (negative) out += '-';
                out += intPart.substr(0, extra + 1);
                nextInt = extra + 1;
                firstInt = false;
            } else {
                out += intPart[nextInt++];
            }
        } else {
            out += frac[nextFrac++];
        }
    }
    return out;
}

const std::string& DecimalSeparator() { return g_separator; }

// One character (one UTF-8 code point) that cannot be read as part of a
// number otherwise: not a digit, sign, 'E'/'e' or blank.
void SetDecimalSeparator(std::string separator) {
    const bool one = !separator.empty() && CharCount(separator, separator.size()) == 1 &&
                     !IsContinuationByte(separator[0]);
    if (!one || separator.find_first_of("0123456789+-Ee \t") != std::string::npos)
        throw NoResult("“" + separator + "”不能当小数点");
    g_separator = std::move(separator);
}

// ================================================================ texts

std::string LeftText(const std::string& text, std::int32_t n) {
    if (n < 0) throw NoResult("LeftText 要取的字符个数不能是负数，这里是 " + std::to_string(n));
    return text.substr(0, ByteOffsetOfChar(text, n));
}

// An empty sought text is found at start itself, while start <= length + 1.
std::int32_t FindText(std::int32_t start, const std::string& text, const std::string& sought) {
    if (start < 1)
        throw NoResult("FindText 从第几个字符找起要至少是 1，这里是 " + std::to_string(start));
    if (start > TextLength(text) + 1) return 0;
    std::size_t from = ByteOffsetOfChar(text, start - 1);
    for (;;) {
        const std::size_t at = text.find(sought, from);
        if (at == std::string::npos) return 0;
        if (at == text.size() || !IsContinuationByte(text[at])) return CharCount(text, at) + 1;
        from = at + 1;  // a match inside a character does not count
    }
}

std::int32_t TextLength(const std::string& text) { return CharCount(text, text.size()); }

// ================================================================ date-time

DateTime CurrentDateTime() { return g_clock(); }

float SecondsSinceMidnight() {
    return static_cast<float>(static_cast<double>(SplitDateTime(CurrentDateTime()).ms) / 1000.0);
}

std::int16_t YearOf(DateTime t) {
    const std::int64_t y = YearFromDays(SplitDateTime(t).day + kEpochOffset);
    if (y < std::numeric_limits<std::int16_t>::min() || y > std::numeric_limits<std::int16_t>::max())
        throw NoResult(Describe(t) + " 的年份不在 -32768 到 32767 之间");
    return static_cast<std::int16_t>(y);
}

std::int16_t HourOf(DateTime t) {
    return static_cast<std::int16_t>(SplitDateTime(t).ms / 3'600'000);
}

std::int16_t MinuteOf(DateTime t) {
    return static_cast<std::int16_t>(SplitDateTime(t).ms / 60'000 % 60);
}

DateTime DateFromParts(std::int16_t year, std::int16_t month, std::int16_t day) {
    return DaySerial(year, month, day);
}

DateTime DateTimeFromParts(int year, int month, int day, int hour, int minute, double second) {
    const double date = DaySerial(year, month, day);
    if (hour < 0 || hour > 23)
        throw NoResult("小时 " + std::to_string(hour) + " 不在 0 到 23 之间");
    if (minute < 0 || minute > 59)
        throw NoResult("分钟 " + std::to_string(minute) + " 不在 0 到 59 之间");
    if (!(second >= 0.0 && second < 60.0))
        throw NoResult("秒数 " + Describe(second) + " 不在 0 到 59.999 之间");
    return date + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

// An empty source means the system clock.
void SetClock(ClockSource source) {
    g_clock = source ? std::move(source) : ClockSource(SystemNow);
}

void UseSystemClock() { g_clock = SystemNow; }

}  // namespace forms

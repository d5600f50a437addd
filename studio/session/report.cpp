#include "session/report.h"

#include <QList>

#include <algorithm>
#include <iterator>
#include <utility>

namespace studio {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isName(const QByteArray& s) {
    if (s.isEmpty() || s.size() > 64)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && isDigit(c)))
            return false;
    }
    return true;
}

// A whole number of at most `digits` digits, without sign, blank or leading zero.
std::optional<qint64> whole(const QByteArray& s, int digits) {
    if (s.isEmpty() || s.size() > digits || (s.size() > 1 && s[0] == '0'))
        return std::nullopt;
    qint64 v = 0;
    for (char c : s) {
        if (!isDigit(c))
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Milliseconds as the runtime writes them: a whole number and up to three decimals.
std::optional<double> milliseconds(const QByteArray& s) {
    const qsizetype point = s.indexOf('.');
    const auto units = whole(point < 0 ? s : s.left(point), 12);
    if (!units)
        return std::nullopt;
    if (point < 0)
        return double(*units);
    const QByteArray decimals = s.mid(point + 1);
    if (decimals.isEmpty() || decimals.size() > 3)
        return std::nullopt;
    qint64 fraction = 0;
    for (char c : decimals) {
        if (!isDigit(c))
            return std::nullopt;
        fraction = fraction * 10 + (c - '0');
    }
    for (qsizetype i = decimals.size(); i < 3; ++i)
        fraction *= 10;
    return double(*units) + fraction / 1000.0;
}

// The fields an event's B and E lines share, from f[1] to f[5].
bool readEvent(const QList<QByteArray>& f, Report& r) {
    const auto ms = milliseconds(f[1]);
    if (!ms || !isName(f[2]) || !isName(f[4]) || !isName(f[5]))
        return false;
    if (!f[3].isEmpty()) {
        const auto index = whole(f[3], 5);
        if (!index || *index > 32767)
            return false;
        r.index = int(*index);
    }
    r.ms = *ms;
    r.control = QString::fromLatin1(f[2]);
    r.event = QString::fromLatin1(f[4]);
    r.handler = QString::fromLatin1(f[5]);
    return true;
}

// A control-array index as written: empty outside an array (-1), else 0..32767.
bool readIndex(const QByteArray& s, int& index, bool required) {
    if (s.isEmpty()) {
        index = -1;
        return !required;
    }
    const auto v = whole(s, 5);
    if (!v || *v > 32767)
        return false;
    index = int(*v);
    return true;
}

// A number as the runtime writes one: [-]digits[.digits][E(+|-)dd], the
// separator the locale's ('.' or ',').
bool isNumberText(const QByteArray& s) {
    if (s.isEmpty() || s.size() > 40)
        return false;
    qsizetype i = s[0] == '-' ? 1 : 0;
    const auto digits = [&] {
        const qsizetype from = i;
        while (i < s.size() && isDigit(s[i]))
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        if (!digits())
            return false;
    }
    if (i < s.size() && s[i] == 'E') {
        if (++i >= s.size() || (s[i] != '+' && s[i] != '-'))
            return false;
        ++i;
        const qsizetype from = i;
        if (!digits() || i - from < 2 || i - from > 3)
            return false;
    }
    return i == s.size();
}

bool isColourText(const QByteArray& s) {
    if (s.size() != 10 || !s.startsWith("0x"))
        return false;
    for (qsizetype i = 2; i < s.size(); ++i)
        if (!isDigit(s[i]) && !(s[i] >= 'A' && s[i] <= 'F'))
            return false;
    return true;
}

// Whole pixels, with a sign when left of or above the origin.
std::optional<int> pixelsOf(const QByteArray& s) {
    const bool negative = s.startsWith('-');
    const auto v = whole(negative ? s.mid(1) : s, 7);
    if (!v || (negative && *v == 0))
        return std::nullopt;
    return int(negative ? -*v : *v);
}

bool readProperty(const QList<QByteArray>& f, Report& r) {
    const auto type = valueTypeNamed(f[4]);
    if (!isName(f[1]) || !readIndex(f[2], r.index, false) || !isName(f[3]) || !type)
        return false;
    const QByteArray& text = f[5];
    const bool measured = *type == ValueType::Position || *type == ValueType::Twips;
    switch (*type) {
    case ValueType::Number:
    case ValueType::Position:
    case ValueType::Twips:
        if (!isNumberText(text))
            return false;
        break;
    case ValueType::Boolean:
        if (text != "True" && text != "False")
            return false;
        break;
    case ValueType::Colour:
        if (!isColourText(text))
            return false;
        break;
    case ValueType::Picture:
        // A picture's name is a bare file name.
        if (text.contains('/') || text.contains('\\') || text == "." || text == "..")
            return false;
        break;
    case ValueType::Text:
        break;
    }
    if (measured) {
        const auto px = pixelsOf(f[6]);
        if (!px)
            return false;
        r.pixels = *px;
        r.hasPixels = true;
    } else if (!f[6].isEmpty()) {
        return false;
    }
    r.control = QString::fromLatin1(f[1]);
    r.property = QString::fromLatin1(f[3]);
    r.type = *type;
    r.value = visibleText(QString::fromUtf8(text));
    return true;
}

} // namespace

bool isControlKind(const QByteArray& name) {
    static const QByteArray kinds[] = {"Form",  "CommandButton", "Label", "PictureBox", "Image",   "Line",
                                       "Shape", "Timer",         "Menu",  "CheckBox",   "ComboBox"};
    return std::find(std::begin(kinds), std::end(kinds), name) != std::end(kinds);
}

std::optional<ValueType> valueTypeNamed(const QByteArray& name) {
    static const std::pair<QByteArray, ValueType> types[] = {
        {"Number", ValueType::Number}, {"Boolean", ValueType::Boolean}, {"Colour", ValueType::Colour},
        {"Position", ValueType::Position}, {"Twips", ValueType::Twips}, {"Text", ValueType::Text},
        {"Picture", ValueType::Picture},
    };
    for (const auto& [n, t] : types)
        if (n == name)
            return t;
    return std::nullopt;
}

std::optional<Report> parseReport(const QByteArray& line) {
    if (line.size() > kMaxReportBytes)
        return std::nullopt;
    const QList<QByteArray> f = line.split('\t');
    Report r;
    if (f.size() == 3 && f[0] == "forms-monitor 2") {
        const auto pid = whole(f[1], 10);
        r.kind = Report::Greeting;
        r.message = visibleText(QString::fromUtf8(f[2]));
        if (!pid || *pid <= 0 || *pid > 0x7fffffff || r.message.trimmed().isEmpty())
            return std::nullopt;
        r.pid = *pid;
        return r;
    }
    if (f.size() == 6 && f[0] == "B") {
        r.kind = Report::Begin;
        if (!readEvent(f, r))
            return std::nullopt;
        return r;
    }
    if (f.size() == 7 && f[0] == "E") {
        const auto micros = whole(f[6], 15);
        if (!micros || !readEvent(f, r))
            return std::nullopt;
        r.micros = *micros;
        return r;
    }
    if (f.size() == 4 && f[0] == "X") {
        const auto ms = milliseconds(f[1]);
        r.kind = Report::Error;
        if (!ms || !isName(f[2]))
            return std::nullopt;
        r.ms = *ms;
        r.handler = QString::fromLatin1(f[2]);
        r.message = visibleText(QString::fromUtf8(f[3]));
        return r;
    }
    if (f.size() == 7 && f[0] == "P") {
        r.kind = Report::Property;
        if (!readProperty(f, r))
            return std::nullopt;
        return r;
    }
    if ((f.size() == 4 && (f[0] == "F" || f[0] == "L")) || (f.size() == 3 && f[0] == "U")) {
        // The form itself has no index; an element loaded or unloaded has one.
        const bool form = f.size() == 4 && f[3] == "Form";
        r.kind = f[0] == "F" ? Report::Control : f[0] == "L" ? Report::Loaded : Report::Unloaded;
        if (!isName(f[1]) || !readIndex(f[2], r.index, r.kind != Report::Control))
            return std::nullopt;
        if (f.size() == 4) {
            if (!isControlKind(f[3]) || (form && (r.index >= 0 || r.kind != Report::Control)))
                return std::nullopt;
            r.controlKind = QString::fromLatin1(f[3]);
        }
        r.control = QString::fromLatin1(f[1]);
        return r;
    }
    if (f.size() == 2 && f[0] == "S" && (f[1] == "paused" || f[1] == "running")) {
        r.kind = Report::State;
        r.paused = f[1] == "paused";
        return r;
    }
    return std::nullopt;
}

} // namespace studio

/*
 * Turns one tab-separated line from a running program into a Report, or into nothing if any field
 * is out of form. parseReport() picks the kind by the first field and the exact number of fields,
 * and small strict readers check each part before it is used. Free text passes through
 * visibleText(), so it can be shown in a row as it is.
 */
#include "report.h"

#include <QList>

namespace launcher {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Names are ASCII letters, digits and underscores, 1 to 64 long and not starting with a digit;
// this makes the later fromLatin1() exact.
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
    // The limit on digits also rules out overflow: callers ask for at most 15, and qint64 holds
    // any number of 18. "0" passes, "007" does not.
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
    // An empty whole part fails here, so ".5" is refused just as "12." is below.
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
    // Pads to thousandths: in "12.5" the 5 becomes 500, and the result is 12 + 500 / 1000 = 12.5.
    for (qsizetype i = decimals.size(); i < 3; ++i)
        fraction *= 10;
    return double(*units) + fraction / 1000.0;
}

bool isShownAsCode(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

// The fields an event's B and E lines share, from f[1] to f[5].
bool readEvent(const QList<QByteArray>& f, Report& r) {
    // The caller must have checked that there are at least six fields. r is written only after
    // they have all passed.
    const auto ms = milliseconds(f[1]);
    if (!ms || !isName(f[2]) || !isName(f[4]) || !isName(f[5]))
        return false;
    // An empty field means no control array and leaves index at -1.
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

} // namespace

QString visibleText(const QString& text) {
    QString out;
    out.reserve(text.size());
    // Goes by code points, so a surrogate pair is judged as one character. U+202E comes out as
    // <U+202E>, and a bell as <U+0007>.
    for (char32_t c : text.toUcs4()) {
        if (c == U'\t')
            out += u' ';
        else if (isShownAsCode(c))
            out += QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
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
        // The upper bound is the largest signed 32-bit number, and zero is no process id.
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
    // The kind stays at its default, Event.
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
    return std::nullopt;
}

} // namespace launcher

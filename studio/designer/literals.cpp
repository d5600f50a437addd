/*
 * Turns C++ number and string literals into values and turns values back into literals. The
 * readers check the spelling as they go, return false for a form they don't take, and write their
 * out parameters only once the whole token has been accepted. The spellers choose forms that the
 * readers take back, so an escape or number form changed on one side has to be matched on the
 * other. The functions share no state; the two digit helpers serve both readers. The last function
 * measures text in columns and stands apart from the literals.
 */
#include "designer/literals.h"

#include <QByteArray>

#include <cmath>

namespace studio {

namespace {

bool isDigitIn(QChar c, int base) {
    const char16_t u = c.unicode();
    if (base == 16)
        return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (base == 8)
        return u >= '0' && u <= '7';
    if (base == 2)
        return u == '0' || u == '1';
    return u >= '0' && u <= '9';
}

// Expects a character isDigitIn has already accepted: whatever is neither 0-9 nor a-f is computed
// as an upper-case hex digit, with no check.
int digitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return u - 'A' + 10;
}

} // namespace

// Reads an unsigned literal; "-5" fails at the first character, so a sign has to be dealt with
// before the call. integral tells 2 from 2.0, which give the same double.
bool readNumberLiteral(QStringView spelled, double* value, bool* integral) {
    QString s = spelled.toString();
    s.remove(u'\'');
    if (s.isEmpty() || !(s[0].isDigit() || s[0] == u'.'))
        return false;
    const bool hex = s.startsWith(u"0x", Qt::CaseInsensitive);
    const bool binary = s.startsWith(u"0b", Qt::CaseInsensitive);
    // Hex is ruled out first because e is a digit there: 0x1E is the whole number 30, not an
    // exponent form.
    const bool floating = !hex && !binary && (s.contains(u'.') || s.contains(u'e') || s.contains(u'E'));
    if (floating) {
        // 9.75, 1.5e-3, with f or l after.
        if (s.endsWith(u'f') || s.endsWith(u'F') || s.endsWith(u'l') || s.endsWith(u'L'))
            s.chop(1);
        bool ok = false;
        const double v = s.toDouble(&ok);
        if (!ok)
            return false;
        *value = v;
        *integral = false;
        return true;
    }
    // A whole number: its suffix (u, l, ll in any order and case) goes.
    while (!s.isEmpty() && (s.back() == u'u' || s.back() == u'U' || s.back() == u'l' || s.back() == u'L'))
        s.chop(1);
    int base = 10;
    qsizetype from = 0;
    if (hex || binary) {
        base = hex ? 16 : 2;
        from = 2;
    } else if (s.size() > 1 && s[0] == u'0') {
        // A lone 0 stays decimal, since skipping its first character would leave no digits. 010
        // gives 8, and 08 fails on the 8.
        base = 8;
        from = 1;
    }
    // Catches a bare 0x or 0b, which has a prefix but no digits.
    if (from >= s.size())
        return false;
    double v = 0;
    for (qsizetype i = from; i < s.size(); ++i) {
        if (!isDigitIn(s[i], base))
            return false;
        v = v * base + digitValue(s[i]);
    }
    *value = v;
    *integral = true;
    return true;
}

// Takes a whole token with its quotes, either raw or ordinary. An encoding prefix such as u8 or L
// makes it return false.
bool readStringLiteral(QStringView token, QString* text) {
    if (token.startsWith(u"R\"")) {
        const qsizetype open = token.indexOf(u'(');
        if (open < 0 || !token.endsWith(u'"'))
            return false;
        const QStringView delimiter = token.sliced(2, open - 2);
        // Counts back over the closing quote and the delimiter to where the ')' must stand. For
        // R"x(ab)x", nine characters long, that is 9 - 1 - 1 - 1 = 6.
        const qsizetype closeAt = token.size() - 1 - delimiter.size() - 1;
        if (closeAt < open + 1 || token[closeAt] != u')')
            return false;
        *text = token.sliced(open + 1, closeAt - open - 1).toString();
        return true;
    }
    if (!token.startsWith(u'"') || token.size() < 2 || !token.endsWith(u'"'))
        return false;
    // Bytes, since \x and octal escapes write bytes of the UTF-8 text.
    QByteArray bytes;
    const QStringView inside = token.sliced(1, token.size() - 2);
    for (qsizetype i = 0; i < inside.size(); ++i) {
        const QChar c = inside[i];
        if (c != u'\\') {
            // Converts a whole run up to the next backslash at once, so both halves of a surrogate
            // pair reach toUtf8 together; one at a time they could not be encoded.
            const qsizetype start = i;
            while (i + 1 < inside.size() && inside[i + 1] != u'\\')
                ++i;
            bytes += inside.sliced(start, i - start + 1).toUtf8();
            continue;
        }
        if (++i >= inside.size())
            return false;
        const char16_t e = inside[i].unicode();
        switch (e) {
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        case 'r': bytes += '\r'; break;
        case 'a': bytes += '\a'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 'v': bytes += '\v'; break;
        case '\\': bytes += '\\'; break;
        case '\'': bytes += '\''; break;
        case '"': bytes += '"'; break;
        case '?': bytes += '?'; break;
        case 'x': {
            int v = 0, n = 0;
            // Takes as many hex digits as follow, as C++ does, so \x41B is one escape of value
            // 0x41B and is refused as larger than a byte.
            while (i + 1 < inside.size() && isDigitIn(inside[i + 1], 16)) {
                v = v * 16 + digitValue(inside[++i]);
                ++n;
            }
            if (n == 0 || v > 0xFF)
                return false;
            bytes += char(v);
            break;
        }
        case 'u':
        case 'U': {
            const int n = e == 'u' ? 4 : 8;
            uint v = 0;
            for (int k = 0; k < n; ++k) {
                if (i + 1 >= inside.size() || !isDigitIn(inside[i + 1], 16))
                    return false;
                v = v * 16 + uint(digitValue(inside[++i]));
            }
            // Surrogates and values past U+10FFFF are not characters and have no UTF-8 form.
            if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
                return false;
            const char32_t cp = v;
            bytes += QString::fromUcs4(&cp, 1).toUtf8();
            break;
        }
        default:
            if (isDigitIn(inside[i], 8)) {
                int v = digitValue(inside[i]), n = 1;
                // Stops after three digits, so \1234 is the byte 0123 (the letter S) followed by a
                // plain 4.
                while (n < 3 && i + 1 < inside.size() && isDigitIn(inside[i + 1], 8)) {
                    v = v * 8 + digitValue(inside[++i]);
                    ++n;
                }
                if (v > 0xFF)
                    return false;
                bytes += char(v);
                break;
            }
            return false;
        }
    }
    *text = QString::fromUtf8(bytes);
    return true;
}

QString spellText(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                // Three octal digits: a digit after it cannot be read as part of it.
                out += QStringLiteral("\\%1").arg(c.unicode(), 3, 8, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// Gives the shortest spelling that reads back as the same value. With asFloat the comparison is
// made in float precision, so 0.1f held in a double comes out as 0.1 and not as 0.10000000149.
QString spellNumber(double value, bool asFloat) {
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    // Seventeen significant digits are enough to bring back any finite double. 9.75 fails as 1e+01
    // and 9.8, then matches at three digits.
    for (int digits = 1; digits <= 17; ++digits) {
        const QString s = QString::number(value, 'g', digits);
        const double back = s.toDouble();
        if (asFloat ? static_cast<float>(back) == static_cast<float>(value) : back == value)
            return s;
    }
    return QString::number(value, 'g', 17);
}

QString spellColour(double value) {
    if (value < 0)
        return QString::number(static_cast<long long>(value));
    // Upper-cases only the digits, so the prefix keeps its small x; 255 becomes 0x000000FF.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(static_cast<qulonglong>(value), 8, 16, QLatin1Char('0')).toUpper();
}

// Counts columns as in a fixed-width font, where East Asian wide characters take two: "a华" is 3.
int displayWidth(QStringView text) {
    int width = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t u = text[i].unicode();
        // Joins a surrogate pair into one code point, so it is counted once and can match the
        // range above 0x20000. An unpaired half counts as one column.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            u = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const bool wide = (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) || (u >= 0x3041 && u <= 0x33FF) ||
                          (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) ||
                          (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
                          (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

} // namespace studio

/*
 * Rewrites a text one code point at a time, so that characters without a visible form are spelled
 * out.
 */
#include "base/visible_text.h"

#include <QList>

namespace studio {

namespace {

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

} // namespace

QString visibleText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (char32_t c : text.toUcs4()) {
        // A tab is itself Other_Control, so it has to be caught before isShownAsCode().
        if (c == U'\t')
            out += u' ';
        else if (isShownAsCode(c))
            out += QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
        else
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

} // namespace studio

#include "editor/highlighter.h"

#include <QRegularExpression>

namespace studio {

const QRegularExpression& handlerDefinition() {
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*void\s+([A-Za-z][A-Za-z0-9]*_[A-Z][A-Za-z]*)\s*\()"));
    return re;
}

SourceHighlighter::SourceHighlighter(QTextDocument* doc) : QSyntaxHighlighter(doc) {
    keyword_.setForeground(QColor(0x1a, 0x3d, 0xa8));
    keyword_.setFontWeight(QFont::Bold);
    string_.setForeground(QColor(0xa3, 0x15, 0x15));
    comment_.setForeground(QColor(0x3f, 0x7f, 0x3f));
    comment_.setFontItalic(true);
    number_.setForeground(QColor(0x09, 0x86, 0x58));
    preprocessor_.setForeground(QColor(0x80, 0x50, 0x00));
    tableRow_.setBackground(QColor(0xff, 0xf6, 0xd5));
    handlerLine_.setBackground(QColor(0xdd, 0xea, 0xff));
    handlerName_.setFontWeight(QFont::Bold);
    handlerName_.setForeground(QColor(0x6a, 0x1b, 0x9a));
}

void SourceHighlighter::highlightBlock(const QString& text) {
    static const QRegularExpression keywords(QStringLiteral(
        R"(\b(auto|bool|break|case|catch|char|class|const|constexpr|continue|default|delete|do|double|else|)"
        R"(enum|explicit|false|float|for|if|inline|int|long|namespace|new|nullptr|operator|override|)"
        R"(private|protected|public|return|short|static|static_cast|struct|switch|template|this|)"
        R"(throw|true|try|typename|unsigned|using|virtual|void|while)\b)"));
    static const QRegularExpression numbers(
        QStringLiteral(R"(\b(0[xX][0-9A-Fa-f']+|\d[\d']*(\.\d*)?([eE][-+]?\d+)?)[uUlLfF]*\b)"));
    static const QRegularExpression preprocessor(QStringLiteral(R"(^\s*#.*$)"));
    static const QRegularExpression row(QStringLiteral(R"(\brow::)"));
    // Strings, characters and comments are found in one pass so that a
    // quote inside a comment, or // inside a string, is taken as text.
    static const QRegularExpression literal(QStringLiteral(
        R"("(?:[^"\\]|\\.)*"?|'(?:[^'\\]|\\.)*'?|//.*$|/\*)"));

    if (row.match(text).hasMatch())
        overlay(0, text.size(), tableRow_);
    const QRegularExpressionMatch handler = handlerDefinition().match(text);
    if (handler.hasMatch()) {
        overlay(0, text.size(), handlerLine_);
        overlay(handler.capturedStart(1), handler.capturedLength(1), handlerName_);
    }
    apply(keywords, text, keyword_);
    apply(numbers, text, number_);
    apply(preprocessor, text, preprocessor_);

    int from = 0;
    if (previousBlockState() == 1) {
        const int end = text.indexOf(QStringLiteral("*/"));
        if (end < 0) {
            overlay(0, text.size(), comment_);
            setCurrentBlockState(1);
            return;
        }
        overlay(0, end + 2, comment_);
        from = end + 2;
    }
    setCurrentBlockState(0);
    for (auto it = literal.globalMatch(text, from); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() < from)
            continue;
        const QString found = m.captured();
        if (found == QStringLiteral("/*")) {
            const int end = text.indexOf(QStringLiteral("*/"), m.capturedEnd());
            const int stop = end < 0 ? text.size() : end + 2;
            overlay(m.capturedStart(), stop - m.capturedStart(), comment_);
            if (end < 0) {
                setCurrentBlockState(1);
                return;
            }
            from = stop;
            // Matches that started inside the comment are skipped above.
            continue;
        }
        overlay(m.capturedStart(), m.capturedLength(), found.startsWith(u'/') ? comment_ : string_);
        from = m.capturedEnd();
    }
}

// Adds to what is there, so a table row keeps its background under keywords.
void SourceHighlighter::overlay(int start, int length, const QTextCharFormat& add) {
    for (int i = start; i < start + length; ++i) {
        QTextCharFormat f = format(i);
        f.merge(add);
        setFormat(i, 1, f);
    }
}

void SourceHighlighter::apply(const QRegularExpression& re, const QString& text, const QTextCharFormat& f) {
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        overlay(m.capturedStart(), m.capturedLength(), f);
    }
}

} // namespace studio

#pragma once

// The texts the saving child writes one after another: one long body, so
// that writing it takes a while and a kill lands in the middle of a write,
// and a last line that tells which text it is.
#include <QRegularExpression>
#include <QString>

#include <optional>

inline const QString& versionBody() {
    static const QString body = [] {
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("int v%1 = %1; // one of the lines of every version\n").arg(i);
        return text;
    }();
    return body;
}

inline QString versionLine(int k) {
    return QStringLiteral("// end of version %1").arg(k);
}

inline QString versionText(int k) {
    return versionBody() + versionLine(k);
}

// Which version text is, if it is one whole.
inline std::optional<int> wholeVersion(const QString& text) {
    static const QRegularExpression last(QStringLiteral(R"(\n// end of version (\d+)$)"));
    const QRegularExpressionMatch m = last.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int k = m.captured(1).toInt();
    if (text != versionText(k))
        return std::nullopt;
    return k;
}

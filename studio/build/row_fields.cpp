/*
 * Works out the field order of form-table rows from C++ header text, walking lexer tokens instead
 * of parsing the language. A view over the tokens drops comments and directives, so positions are
 * indices and a bracket group is jumped in one move. Reading finds a `namespace row {` block,
 * takes the structs directly in it, and cuts each body at its semicolons into declarations that
 * give up their names. The per-folder entry runs this over the folder's headers and shares the
 * result through a process-wide cache under a mutex.
 */
#include "build/row_fields.h"

#include "editor/program_source.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <vector>

namespace studio {

namespace {

// Keeps a reference to the source and raw pointers to its tokens, so the ProgramSource must
// outlive it.
struct Code {
    const ProgramSource& source;
    std::vector<const Token*> tokens;

    explicit Code(const ProgramSource& s) : source(s) {
        for (const Token& t : s.tokens())
            if (!t.isComment() && !t.directive) tokens.push_back(&t);
    }
    qsizetype size() const { return qsizetype(tokens.size()); }
    QStringView text(qsizetype k) const { return QStringView(source.text()).sliced(tokens[size_t(k)]->start, tokens[size_t(k)]->length); }
    bool is(qsizetype k, QChar c) const {
        return k >= 0 && k < size() && tokens[size_t(k)]->kind == Token::Punctuation && source.text()[tokens[size_t(k)]->start] == c;
    }
    bool isName(qsizetype k, QStringView name = {}) const {
        return k >= 0 && k < size() && tokens[size_t(k)]->kind == Token::Identifier && (name.isEmpty() || text(k) == name);
    }
    // The token just past the bracket closing the one at k.
    qsizetype past(qsizetype k) const {
        // partner() answers with a text offset, not a token index, hence the search. For an
        // unclosed bracket size() comes back, which ends the callers' loops.
        const int close = source.partner(tokens[size_t(k)]->start);
        if (close < 0) return size();
        for (qsizetype j = k + 1; j < size(); ++j)
            if (tokens[size_t(j)]->start == close) return j + 1;
        return size();
    }
};

bool opens(const Code& c, qsizetype k) { return c.is(k, u'{') || c.is(k, u'(') || c.is(k, u'['); }

// The names one member declaration declares: `float Left = 0, Top = 0;`,
// `std::optional<float> ScaleLeft{}, ScaleTop{};`. None for a function or
// anything static.
QStringList declared(const Code& c, qsizetype from, qsizetype to) {
    if (c.isName(from, u"static") || c.isName(from, u"using") || c.isName(from, u"friend") ||
        c.isName(from, u"constexpr") || c.isName(from, u"struct") || c.isName(from, u"enum"))
        return {};
    QStringList names;
    // Set between `=` and the next comma, where a name is a value: `Left = Zero, Top = 0` gives
    // Left and Top, not Zero.
    bool initializer = false;
    for (qsizetype k = from; k < to;) {
        if (c.is(k, u'=')) {
            initializer = true;
            ++k;
            continue;
        }
        if (c.is(k, u',')) {
            initializer = false;
            ++k;
            continue;
        }
        if (!initializer && c.isName(k)) {
            if (c.is(k + 1, u'(')) return {};  // a function
            if (c.is(k + 1, u'=') || c.is(k + 1, u'{') || c.is(k + 1, u',') || k + 1 == to)
                names.append(c.text(k).toString());
        }
        // Brackets are jumped whole, so the comma inside `{1, 2}` does not start another name.
        k = opens(c, k) ? c.past(k) : k + 1;
    }
    return names;
}

}  // namespace

void RowFields::read(const QString& headerText) {
    const ProgramSource source(headerText);
    const Code c(source);
    for (qsizetype k = 0; k + 2 < c.size(); ++k) {
        if (!c.isName(k, u"namespace") || !c.isName(k + 1, u"row") || !c.is(k + 2, u'{')) continue;
        const qsizetype end = c.past(k + 2) - 1;
        for (qsizetype j = k + 3; j < end;) {
            if (!(c.isName(j, u"struct") && c.isName(j + 1) && c.is(j + 2, u'{'))) {
                // Jumping other brackets keeps structs nested in them from being taken for rows.
                j = opens(c, j) ? c.past(j) : j + 1;
                continue;
            }
            const QString kind = c.text(j + 1).toString();
            const qsizetype close = c.past(j + 2) - 1;
            QStringList fields;
            qsizetype start = j + 3;
            for (qsizetype m = start; m < close;) {
                if (c.is(m, u';')) {
                    fields += declared(c, start, m);
                    start = ++m;
                    continue;
                }
                // A semicolon inside a member function's body is jumped with its braces and does
                // not cut the declaration.
                m = opens(c, m) ? c.past(m) : m + 1;
            }
            // A struct of the same name read later replaces the earlier fields.
            fields_.insert(kind, fields);
            j = close + 1;
        }
        k = end;
    }
}

RowFields RowFields::ofIncludeDir(const QString& includeDir) {
    static QMutex lock;
    static QHash<QString, QPair<QString, RowFields>> cache;  // folder: (its headers' stamp, rows)
    const QDir dir(includeDir + QStringLiteral("/forms"));
    const QFileInfoList headers = dir.entryInfoList({QStringLiteral("*.h")}, QDir::Files, QDir::Name);
    // Name, size and modification time of each header: adding, removing or rewriting one changes
    // the stamp.
    QString stamp;
    for (const QFileInfo& h : headers)
        stamp += QStringLiteral("%1 %2 %3\n").arg(h.fileName(), QString::number(h.size()),
                                                  QString::number(h.lastModified().toMSecsSinceEpoch()));
    // Held while the headers are read too, so a second thread waits and then finds the finished
    // entry.
    QMutexLocker locked(&lock);
    const auto it = cache.constFind(includeDir);
    if (it != cache.constEnd() && it->first == stamp) return it->second;
    RowFields rows;
    for (const QFileInfo& h : headers) {
        QFile f(h.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) rows.read(QString::fromUtf8(f.readAll()));
    }
    cache.insert(includeDir, {stamp, rows});
    return rows;
}

}  // namespace studio

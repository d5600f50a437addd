#include "build/diagnostics.h"

#include "base/kinds.h"
#include "build/form_names.h"
#include "build/hints.h"
#include "build/row_fields.h"
#include "editor/program_source.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>
#include <optional>

namespace studio {

QString kindName(Diagnostic::Kind kind) {
    switch (kind) {
        case Diagnostic::Kind::Error: return QStringLiteral("error");
        case Diagnostic::Kind::Warning: return QStringLiteral("warning");
        case Diagnostic::Kind::Note: return QStringLiteral("note");
    }
    return {};
}

namespace {

// A 1-based byte column of a UTF-8 line as a 1-based column in QString units.
int characterColumn(const QString& line, int byteColumn) {
    if (byteColumn <= 1) return byteColumn;
    const QByteArray bytes = line.toUtf8();
    return QString::fromUtf8(bytes.left(byteColumn - 1)).size() + 1;
}

struct Source {
    QString path;
    QString text;
    QStringList lines;
    bool holds(const QString& file) const { return !path.isEmpty() && file == path; }
    QString line(int n) const { return n >= 1 && n <= lines.size() ? lines[n - 1] : QString(); }
    // Lexed when first asked.
    const ProgramSource& lexed() const {
        if (!lex) lex.emplace(text);
        return *lex;
    }
    // Where each name stands: (line, column), from 1.
    const QList<QPair<int, int>>& places(const QString& name) const {
        if (!names) {
            names.emplace();
            const ProgramSource& l = lexed();
            for (const Token& t : l.tokens()) {
                if (t.kind != Token::Identifier) continue;
                const int line = l.lineOf(t.start);
                (*names)[l.text().mid(t.start, t.length)].append({line + 1, t.start - l.lineStart(line) + 1});
            }
        }
        static const QList<QPair<int, int>> none;
        const auto it = names->constFind(name);
        return it == names->constEnd() ? none : *it;
    }
    mutable std::optional<ProgramSource> lex;
    mutable std::optional<QHash<QString, QList<QPair<int, int>>>> names;
};

Diagnostic::Kind kindOf(const QString& kind) {
    if (kind.contains(u"warning")) return Diagnostic::Kind::Warning;
    if (kind == u"note") return Diagnostic::Kind::Note;
    return Diagnostic::Kind::Error;  // error, fatal error, sorry, ice
}

// One of the compiler's top-level messages with what it put under it.
struct Entry {
    Diagnostic d;
    QList<Diagnostic> notes;
    int caretLine = 0;  // where the compiler pointed, before the studio moved it
    int caretColumn = 0;
    int order = 0;      // in the compiler's output
    int parent = -1;    // the entry it follows from, when it is a follow-on
    // Lines whose names a mistake swallowed: the compiler then misses them.
    int swallowFrom = 0, swallowTo = -1;
    bool reachesOn = false;  // everything after it is suspect (an open ", a missing })
    bool linker = false;     // a text line, not the compiler's JSON

    bool ownFile(const Source& s) const { return s.holds(d.file) && d.line > 0; }
};

Diagnostic fromJson(const QJsonObject& o, const Source& source) {
    Diagnostic d;
    d.kind = kindOf(o.value(u"kind").toString());
    d.message = decodeCompilerText(plainQuotes(o.value(u"message").toString().trimmed()));
    d.option = o.value(u"option").toString();
    const QJsonArray locations = o.value(u"locations").toArray();
    if (!locations.isEmpty()) {
        const QJsonObject caret = locations.first().toObject().value(u"caret").toObject();
        d.file = caret.value(u"file").toString();
        d.line = caret.value(u"line").toInt();
        d.column = source.holds(d.file) ? characterColumn(source.line(d.line), caret.value(u"byte-column").toInt())
                                        : caret.value(u"column").toInt();
    }
    return d;
}

// The children, and theirs, in order.
void addChildren(QList<Diagnostic>& out, const QJsonObject& o, const Source& source) {
    for (const QJsonValue& child : o.value(u"children").toArray()) {
        out.append(fromJson(child.toObject(), source));
        addChildren(out, child.toObject(), source);
    }
}

// A line of the linker (or of the driver) as a diagnostic without a place.
Diagnostic textDiagnostic(const QString& line) {
    Diagnostic d;
    d.message = line;
    if (line.contains(u"warning:"))
        d.kind = Diagnostic::Kind::Warning;
    else if (line.contains(u"error") || line.contains(u"undefined reference") || line.contains(u"multiple definition"))
        d.kind = Diagnostic::Kind::Error;
    else
        d.kind = Diagnostic::Kind::Note;
    return d;
}

// ---------------------------------------------------------------- places

bool matches(const QString& message, const char* pattern) {
    thread_local QHash<const char*, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end()) it = compiled.insert(pattern, QRegularExpression(QString::fromUtf8(pattern)));
    return it->match(message).hasMatch();
}

int indentation(const QString& line) {
    int width = 0;
    for (const QChar c : line) {
        if (c == u' ') ++width;
        else if (c == u'\t') width += 4;
        else break;
    }
    return width;
}

// The first code character of a line (1-based), or 1.
int firstColumn(const QString& line) {
    for (qsizetype i = 0; i < line.size(); ++i)
        if (!line[i].isSpace()) return int(i) + 1;
    return 1;
}

// The place just past the code of the nearest line before `line` that has
// code, ahead of a comment that ends it.
bool placeAfterCodeBefore(Diagnostic& d, const ProgramSource& lexed, int line) {
    for (int n = std::min(line - 1, lexed.lineCount()); n >= 1; --n) {
        const int end = lexed.codeEnd(n - 1);
        if (end < 0) continue;
        d.line = n;
        d.column = end - lexed.lineStart(n - 1) + 1;
        return true;
    }
    return false;
}

// GCC points at the token after a missing ';' (or ',' or '}'), often the
// next line's first; what is missing belongs after the code of the last
// line with code before it, ahead of a comment that ends that line.
void placeMissingSeparator(Diagnostic& d, const Source& source) {
    if (!source.holds(d.file)) return;
    const ProgramSource& lexed = source.lexed();
    if (matches(d.message, R"(^expected (?:(?:',' or )?';'|'\}'|',') before)")) {
        if (!source.line(d.line).left(d.column - 1).trimmed().isEmpty()) return;
        placeAfterCodeBefore(d, lexed, d.line);
        return;
    }
    // "at end of member declaration" points past the member after the one
    // that lacks it: back to the last line whose code does not end a
    // statement or a block.
    if (matches(d.message, R"(^expected ';' at end of member declaration)")) {
        for (int n = std::min(d.line, lexed.lineCount()); n >= 1; --n) {
            const int end = lexed.codeEnd(n - 1);
            if (end < 0) continue;
            const QChar last = source.text[end - 1];
            if (last == u';' || last == u'{' || last == u'}' || last == u',' || last == u':') continue;
            d.line = n;
            d.column = end - lexed.lineStart(n - 1) + 1;
            return;
        }
    }
}

// The innermost braces around offset: the offset of the '{', or -1.
int enclosingBrace(const ProgramSource& lexed, int offset) {
    const QString& text = lexed.text();
    int best = -1;
    for (const Token& t : lexed.tokens()) {
        if (t.start > offset) break;
        if (t.kind != Token::Punctuation || text[t.start] != u'{') continue;
        const int close = lexed.partner(t.start);
        if (close >= offset || close < 0) best = t.start;
    }
    return best;
}

// A row's error, which GCC gives at the row's end: at the field it names
// (.Captoin), or at the row's kind.
void placeInRow(Diagnostic& d, const Source& source) {
    if (!source.holds(d.file) || d.line < 1) return;
    static const QRegularExpression field(QStringLiteral(
        R"re(^(?:'(?:forms::)?row::\w+' has no non-static data member named '(\w+)'|designator order for field '(?:forms::)?row::\w+::(\w+)'))re"));
    static const QRegularExpression kind(QStringLiteral(R"(^designated initializers cannot be used with a non-aggregate type)"));
    const QRegularExpressionMatch f = field.match(d.message);
    if (!f.hasMatch() && !kind.match(d.message).hasMatch()) return;
    const ProgramSource& lexed = source.lexed();
    const int caret = lexed.lineStart(d.line - 1) + d.column - 1;
    const QString& text = lexed.text();
    // The '}' the caret is at closes the row; else the braces around it.
    int open = -1;
    int brace = caret;
    while (brace > 0 && brace < text.size() && (text[brace] == u',' || text[brace].isSpace())) --brace;
    if (brace < text.size() && text[brace] == u'}') open = lexed.partner(brace);
    if (open < 0) open = enclosingBrace(lexed, caret);
    if (open < 0) return;
    int at = -1;
    if (f.hasMatch()) {
        const QString name = f.captured(1).isEmpty() ? f.captured(2) : f.captured(1);
        const std::vector<Token>& tokens = lexed.tokens();
        for (size_t k = 0; k + 1 < tokens.size(); ++k) {
            const Token& t = tokens[k];
            if (t.start <= open) continue;
            if (t.start >= caret) break;
            if (t.kind == Token::Punctuation && text[t.start] == u'.' && tokens[k + 1].kind == Token::Identifier &&
                QStringView(text).sliced(tokens[k + 1].start, tokens[k + 1].length) == name && lexed.partner(open) >= tokens[k + 1].start)
                at = t.start;
        }
    } else {
        // The kind's name just before the '{'.
        const Token* before = nullptr;
        for (const Token& t : lexed.tokens()) {
            if (t.start >= open) break;
            if (!t.isComment()) before = &t;
        }
        if (before && before->kind == Token::Identifier) at = before->start;
    }
    if (at < 0) return;
    const int line = lexed.lineOf(at);
    d.line = line + 1;
    d.column = at - lexed.lineStart(line) + 1;
}

// The block a missing '}' leaves open, by the indentation: a '{' that
// nothing closes, or one closed by a '}' on a line less indented than its
// own (what closes it belongs to the block around it), or a class closed by
// a '}' with no ';' after it. The innermost (last) such block is the one.
// Returns the offset of its '{', or -1.
int openBlock(const ProgramSource& lexed) {
    const QString& text = lexed.text();
    const auto lineText = [&](int line) {
        const int start = lexed.lineStart(line);
        const int end = line + 1 < lexed.lineCount() ? lexed.lineStart(line + 1) : int(text.size());
        return text.mid(start, end - start);
    };
    int found = -1;
    const std::vector<Token>& tokens = lexed.tokens();
    for (size_t k = 0; k < tokens.size(); ++k) {
        const Token& t = tokens[k];
        if (t.kind != Token::Punctuation || text[t.start] != u'{' || t.directive) continue;
        const int close = lexed.partner(t.start);
        bool open = close < 0;
        if (!open) {
            const int openLine = lexed.lineOf(t.start), closeLine = lexed.lineOf(close);
            open = closeLine != openLine && indentation(lineText(closeLine)) < indentation(lineText(openLine));
            if (!open) {
                // class X { … } with no ';' after it.
                bool isClass = false;
                for (size_t j = k; j-- > 0 && lexed.lineOf(tokens[j].start) == openLine;) {
                    const QStringView word = QStringView(text).sliced(tokens[j].start, tokens[j].length);
                    if (tokens[j].kind == Token::Identifier && (word == u"class" || word == u"struct")) isClass = true;
                }
                if (isClass) {
                    const Token* next = nullptr;
                    for (const Token& u : tokens)
                        if (u.start > close && !u.isComment()) {
                            next = &u;
                            break;
                        }
                    open = !next || next->kind != Token::Punctuation || text[next->start] != u';';
                }
            }
        }
        if (open) found = t.start;
    }
    return found;
}

// A '}' that closes more than the code around it: the first one whose '{'
// stands at another indentation, when some '}' closes nothing. Its offset or -1.
int extraBrace(const ProgramSource& lexed) {
    const QString& text = lexed.text();
    const auto lineText = [&](int line) {
        const int start = lexed.lineStart(line);
        const int end = line + 1 < lexed.lineCount() ? lexed.lineStart(line + 1) : int(text.size());
        return text.mid(start, end - start);
    };
    int unmatched = -1, mismatched = -1;
    for (const Token& t : lexed.tokens()) {
        if (t.kind != Token::Punctuation || text[t.start] != u'}' || t.directive) continue;
        const int open = lexed.partner(t.start);
        if (open < 0) {
            unmatched = t.start;
            break;
        }
        // A block's '{' ends its line; a row's or a list's does not.
        const int openLine = lexed.lineOf(open), closeLine = lexed.lineOf(t.start);
        if (mismatched < 0 && openLine != closeLine && lexed.codeEnd(openLine) == open + 1 &&
            indentation(lineText(openLine)) != indentation(lineText(closeLine)))
            mismatched = t.start;
    }
    if (unmatched < 0) return -1;
    return mismatched >= 0 ? mismatched : unmatched;
}

QString handlerAt(const ProgramSource& lexed, int line, bool* starts) {
    *starts = false;
    for (const HandlerSpan& h : lexed.handlers())
        if (line >= h.firstLine && line <= h.lastLine) {
            // Its '{' on its own line or the one after.
            *starts = line <= h.firstLine + 1;
            return h.name;
        }
    return {};
}

// ---------------------------------------------------------------- what follows from what

// The messages the compiler gives on its way back from an earlier mistake.
bool isCascade(const QString& m) {
    return m.startsWith(QStringLiteral("expected ")) || m.startsWith(QStringLiteral("invalid declarator before")) ||
           m.startsWith(QStringLiteral("a function-definition is not allowed here")) ||
           m.contains(QStringLiteral("<expression error>")) || matches(m, R"(^template argument \d+ is invalid)") ||
           matches(m, R"(^could not convert '\{)");
}

// Always the echo of an error before it.
bool isEcho(const QString& m) {
    return m.contains(QStringLiteral("<expression error>")) || m.startsWith(QStringLiteral("collect2: error: ld returned")) || matches(m, R"(^template argument \d+ is invalid)") ||
           matches(m, R"(^could not convert '\{.*' from '<brace-enclosed initializer list>')");
}

// The name a "not declared" or "not a member" message is about.
QString missingName(const QString& m) {
    static const QRegularExpression name(QStringLiteral(
        R"(^'(?:[\w:{}]*::)?([^':]+)' (?:was not declared in this scope|is not a member of|does not name a type|has not been declared))"));
    return name.match(m).captured(1);
}

// Whether the source names `name` on a line within [from, to] (from 1)
// elsewhere than at the message about it.
bool namedWithin(const Source& source, const QString& name, int from, int to, const Diagnostic& about) {
    if (name.isEmpty() || to < from) return false;
    for (const auto& [line, column] : source.places(name))
        if (line >= from && line <= to && !(line == about.line && column == about.column)) return true;
    return false;
}

// A mistake after which the compiler's next "expected …" is its echo: one
// in the syntax, in a form table's row, or an unusable character.
bool derails(const QString& m) {
    return isCascade(m) || m.startsWith(QStringLiteral("missing terminating")) ||
           m.startsWith(QStringLiteral("extended character")) || m.startsWith(QStringLiteral("stray ")) ||
           matches(m, R"(^'\w+' is not a member of '(?:forms::)?row')") ||
           matches(m, R"(has no non-static data member named)") || m.startsWith(QStringLiteral("designator order")) ||
           m.startsWith(QStringLiteral("unable to find numeric literal operator"));
}

void fold(QList<Entry>& entries, const Source& source) {
    const bool lexable = !source.path.isEmpty();
    const int last = std::numeric_limits<int>::max();
    const auto isError = [](const Entry& e) { return e.d.kind == Diagnostic::Kind::Error; };
    // The order of the source: own-file entries by line, the rest after.
    QList<int> byLine;
    for (int i = 0; i < entries.size(); ++i) byLine.append(i);
    std::stable_sort(byLine.begin(), byLine.end(), [&](int a, int b) {
        const int la = entries[a].ownFile(source) ? entries[a].d.line : last;
        const int lb = entries[b].ownFile(source) ? entries[b].d.line : last;
        return la < lb;
    });
    // The first of them that reach on (an open ", a missing }) take every
    // error after them that is the compiler finding its way again.
    for (int i : byLine) {
        Entry& root = entries[i];
        if (!root.reachesOn || root.parent >= 0 || !root.ownFile(source)) continue;
        const bool quote = root.d.message.startsWith(QStringLiteral("missing terminating"));
        for (int j = 0; j < entries.size(); ++j) {
            Entry& e = entries[j];
            if (j == i || e.parent >= 0 || !isError(e) || e.reachesOn) continue;
            const bool after = e.ownFile(source) && e.d.line >= root.d.line;
            if ((after && (quote || isCascade(e.d.message))) ||
                (lexable && namedWithin(source, missingName(e.d.message), root.swallowFrom, root.swallowTo, e.d)))
                e.parent = i;
        }
    }
    // Then in the order of the source: an error is a mistake of its own
    // unless it echoes one before it, stands where it stands, or is about a
    // name that one before it swallowed.
    // Where the compiler pointed counts too: a row's error moved to its field
    // leaves the compiler's next word on the row at the row's end.
    const auto samePlace = [&](const Entry& a, const Entry& b) {
        return a.ownFile(source) && b.ownFile(source) &&
               ((a.d.line == b.d.line && a.d.column == b.d.column) ||
                (a.caretLine == b.caretLine && a.caretColumn == b.caretColumn));
    };
    // A warning on a warning's line says more of the same ("statement has no effect").
    int warning = -1;
    for (int i : byLine) {
        Entry& e = entries[i];
        if (e.parent >= 0 || e.d.kind != Diagnostic::Kind::Warning) continue;
        if (warning >= 0 && entries[warning].ownFile(source) && e.ownFile(source) && entries[warning].d.line == e.d.line)
            e.parent = warning;
        else warning = i;
    }
    int previous = -1;  // the last error that is a mistake of its own
    for (int i : byLine) {
        Entry& e = entries[i];
        if (e.parent >= 0 || !isError(e)) continue;
        int to = -1;
        if (previous >= 0) {
            const Entry& p = entries[previous];
            // Errors in the runtime's or the library's headers, and at the
            // line that names the form class, come from the learner's
            // mistake before them: those files and that line are right.
            const bool elsewhere = !e.ownFile(source) && e.d.line > 0;
            if (isEcho(e.d.message) || samePlace(p, e) || (isCascade(e.d.message) && derails(p.d.message)) || elsewhere ||
                (e.ownFile(source) && source.line(e.d.line).contains(QStringLiteral("FORMS_MAIN_FORM"))))
                to = previous;
        } else if (isEcho(e.d.message)) {
            // An echo first in the source (a table's could-not-convert at its
            // closing brace comes after the row's error in the compiler's order).
            for (int j = 0; j < entries.size() && to < 0; ++j)
                if (j != i && entries[j].parent < 0 && isError(entries[j]) && !isEcho(entries[j].d.message)) to = j;
        }
        if (to < 0 && lexable)
            for (int j = 0; j < entries.size(); ++j)
                if (j != i && entries[j].parent < 0 && isError(entries[j]) &&
                    namedWithin(source, missingName(e.d.message), entries[j].swallowFrom, entries[j].swallowTo, e.d)) {
                    to = j;
                    break;
                }
        if (to >= 0) e.parent = to;
        else previous = i;
    }
    // A warning on a line whose syntax went wrong is about what the
    // compiler made of it (a variable that swallowed the next statement);
    // one that a thing is unused, on a line whose use of it failed, too.
    for (Entry& w : entries) {
        if (w.parent >= 0 || w.d.kind != Diagnostic::Kind::Warning || !w.ownFile(source)) continue;
        const bool unused = w.d.message.startsWith(QStringLiteral("unused "));
        for (int j = 0; j < entries.size(); ++j) {
            const Entry& e = entries[j];
            if (e.parent < 0 && isError(e) && e.ownFile(source) && (derails(e.d.message) || unused) &&
                (e.d.line == w.d.line || e.caretLine == w.d.line)) {
                w.parent = j;
                break;
            }
        }
    }
    // A follow-on's follow-ons belong to its root.
    for (Entry& e : entries)
        while (e.parent >= 0 && entries[e.parent].parent >= 0) e.parent = entries[e.parent].parent;
}

}  // namespace

QString explanationFor(const QString& message) {
    Diagnostic d;
    d.message = decodeCompilerText(plainQuotes(message));
    HintContext context;
    context.kinds = &Kinds::runtime();
    return hintFor(d, {}, context);
}

QList<Diagnostic> parseCompilerOutput(const QByteArray& output, const QString& sourcePath, const QString& sourceText,
                                      const QString& includeDir) {
    Source source{sourcePath, sourceText, sourceText.split(u'\n'), {}, {}};
    for (QString& l : source.lines)
        if (l.endsWith(u'\r')) l.chop(1);
    QList<Entry> entries;
    for (const QByteArray& raw : output.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith('[')) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (error.error == QJsonParseError::NoError && doc.isArray()) {
                for (const QJsonValue& v : doc.array()) {
                    Entry e;
                    e.d = fromJson(v.toObject(), source);
                    addChildren(e.notes, v.toObject(), source);
                    // A note on its own says more about the message before it.
                    if (e.d.kind == Diagnostic::Kind::Note && !entries.isEmpty() &&
                        entries.last().d.kind != Diagnostic::Kind::Note) {
                        entries.last().notes.append(e.d);
                        entries.last().notes.append(e.notes);
                        continue;
                    }
                    entries.append(e);
                }
                continue;
            }
        }
        Entry e;
        e.d = textDiagnostic(QString::fromUtf8(line));
        e.linker = true;
        entries.append(e);
    }

    // A clean build reads nothing more.
    if (entries.isEmpty()) return {};
    const RowFields rows = includeDir.isEmpty() ? RowFields() : RowFields::ofIncludeDir(includeDir);
    std::optional<FormNames> names;
    HintContext context;
    context.sourcePath = sourcePath;
    context.kinds = &Kinds::runtime();
    context.rows = &rows;
    if (!sourcePath.isEmpty()) {
        context.source = &source.lexed();
        names = readFormNames(source.lexed());
        context.names = &*names;
    }

    for (int i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        e.order = i;
        e.caretLine = e.d.line;
        e.caretColumn = e.d.column;
        // An open " is a warning with the error under it: one error.
        if (e.d.kind == Diagnostic::Kind::Warning &&
            std::any_of(e.notes.begin(), e.notes.end(), [&](const Diagnostic& n) {
                return n.kind == Diagnostic::Kind::Error && n.message == e.d.message;
            })) {
            e.d.kind = Diagnostic::Kind::Error;
            e.notes.removeIf([&](const Diagnostic& n) { return n.message == e.d.message; });
        }
        placeMissingSeparator(e.d, source);
        placeInRow(e.d, source);
        if (e.ownFile(source)) {
            const QString& m = e.d.message;
            if (m.startsWith(QStringLiteral("missing terminating"))) {
                e.reachesOn = true;
                e.swallowFrom = e.d.line;
                e.swallowTo = std::numeric_limits<int>::max();
            } else if (isCascade(m) || matches(m, R"(^'[^']+' (?:does not name a type|was not declared in this scope))")) {
                // The line the compiler went on at is the one whose names it lost.
                e.swallowFrom = e.swallowTo = e.caretLine;
            }
        }
        if (e.d.kind != Diagnostic::Kind::Note) e.d.explanation = hintFor(e.d, e.notes, context);
    }

    if (!sourcePath.isEmpty()) {
        const ProgramSource& lexed = source.lexed();
        const bool openQuote = std::any_of(entries.begin(), entries.end(), [](const Entry& e) {
            return e.d.message.startsWith(QStringLiteral("missing terminating"));
        });
        // A missing '}' at the block that lacks it, not at the end of the file.
        for (Entry& e : entries) {
            if (openQuote || !e.ownFile(source) || !e.d.message.startsWith(QStringLiteral("expected '}' at end of input")))
                continue;
            const int brace = openBlock(lexed);
            if (brace < 0) break;
            const int line = lexed.lineOf(brace) + 1;
            bool starts = false;
            const QString handler = handlerAt(lexed, line - 1, &starts);
            e.d.line = line;
            e.d.column = firstColumn(source.line(line));
            e.reachesOn = true;
            e.swallowFrom = line + 1;
            e.swallowTo = std::numeric_limits<int>::max();
            static const QRegularExpression classHead(QStringLiteral(R"(^\s*(?:class|struct)\s+(\w+))"));
            const QString className = classHead.match(source.line(line)).captured(1);
            if (!className.isEmpty())
                e.d.explanation = QStringLiteral("少了右花括号 }：类 %1 从这里开始的 { 没有配对的 }，在它的最后一个成员后面加上 };").arg(className);
            else if (!handler.isEmpty() && starts)
                e.d.explanation = QStringLiteral("少了右花括号 }：处理程序 %1 从这里开始的 { 没有配对的 }，在它的最后一行后面加上 }。").arg(handler);
            else if (!handler.isEmpty())
                e.d.explanation = QStringLiteral("少了右花括号 }：%1 里这一行的 { 没有配对的 }，在这一块结束的地方加上 }。").arg(handler);
            else
                e.d.explanation = QStringLiteral("少了右花括号 }：这一行的 { 没有配对的 }，在它结束的地方加上 }（类的结尾是 };）。");
            break;
        }
        // An extra '}' at itself, where the compiler's first error says a
        // class or the file ended early.
        const auto firstError = std::find_if(entries.begin(), entries.end(),
                                             [](const Entry& e) { return e.d.kind == Diagnostic::Kind::Error; });
        const Entry* first = firstError == entries.end() ? nullptr : &*firstError;
        for (Entry& e : entries) {
            if (openQuote || &e != first || !e.ownFile(source) ||
                !(e.d.message.startsWith(QStringLiteral("expected declaration before '}' token")) ||
                  e.d.message.startsWith(QStringLiteral("expected ';' after class definition"))))
                continue;
            const int brace = extraBrace(lexed);
            if (brace < 0) break;
            const int line = lexed.lineOf(brace) + 1;
            e.d.line = line;
            e.d.column = brace - lexed.lineStart(line - 1) + 1;
            e.reachesOn = true;
            e.d.explanation = QStringLiteral("多了一个右花括号 }：它前面的 { 已经配对了，把这个 } 删掉。");
            break;
        }
        // Single quotes round a text: the error on that line is about them.
        for (Entry& w : entries) {
            if (!w.ownFile(source) || !(w.d.message.startsWith(QStringLiteral("multi-character character constant")) ||
                                        w.d.message.startsWith(QStringLiteral("character constant too long"))))
                continue;
            for (int j = 0; j < entries.size(); ++j) {
                Entry& e = entries[j];
                if (e.d.kind == Diagnostic::Kind::Error && e.ownFile(source) && e.d.line == w.d.line) {
                    e.d.explanation = w.d.explanation;
                    w.parent = j;
                    break;
                }
            }
        }
    }
    fold(entries, source);

    // Out: each mistake, its notes, then its follow-ons with theirs.
    QList<int> roots;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].parent < 0) roots.append(i);
    std::stable_sort(roots.begin(), roots.end(), [&](int a, int b) {
        const int la = entries[a].ownFile(source) ? entries[a].d.line : std::numeric_limits<int>::max();
        const int lb = entries[b].ownFile(source) ? entries[b].d.line : std::numeric_limits<int>::max();
        return la < lb;
    });
    QList<Diagnostic> out;
    const auto put = [&](const Entry& e, bool followOn) {
        Diagnostic d = e.d;
        if (!e.linker) d.message = learnerWords(d.message);
        d.followOn = followOn;
        if (followOn) d.explanation.clear();
        out.append(d);
        for (Diagnostic n : e.notes) {
            n.message = learnerWords(n.message);
            n.kind = Diagnostic::Kind::Note;
            out.append(n);
        }
    };
    for (int r : roots) {
        put(entries[r], false);
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].parent == r) put(entries[i], true);
    }
    return out;
}

QList<Diagnostic> unconnectedHandlers(const QString& sourceText, const QString& file) {
    const ProgramSource lexed(sourceText);
    const QString code = lexed.codeOnly();
    // Every member function that a Handle(...) call names.
    static const QRegularExpression handleCall(QStringLiteral(R"(\bHandle\s*\(([^;]*)\)\s*;)"));
    // With or without its '&': the compiler has its own word for a missing one.
    static const QRegularExpression member(QStringLiteral(R"(&?\s*[A-Za-z_]\w*\s*::\s*([A-Za-z_]\w*))"));
    QSet<QString> connected;
    for (auto calls = handleCall.globalMatch(code); calls.hasNext();) {
        const QString args = calls.next().captured(1);
        for (auto names = member.globalMatch(args); names.hasNext();) connected.insert(names.next().captured(1));
    }
    const QStringList lines = code.split(u'\n');
    QList<Diagnostic> out;
    for (const HandlerSpan& h : lexed.handlers()) {
        if (connected.contains(h.name)) continue;
        Diagnostic d;
        d.kind = Diagnostic::Kind::Warning;
        d.file = file;
        d.line = h.firstLine + 1;
        const QRegularExpression name(QStringLiteral(R"(\b%1\b)").arg(h.name));
        d.column = static_cast<int>(name.match(lines.value(h.firstLine)).capturedStart()) + 1;
        d.message = QStringLiteral("处理程序 %1 没有用 Handle 连接到事件").arg(h.name);
        d.explanation = QStringLiteral("它永远不会运行：在窗体类的构造函数里加上 Handle(控件.事件, &类名::%1);").arg(h.name);
        d.fromStudio = true;
        out.append(d);
    }
    return out;
}

}  // namespace studio

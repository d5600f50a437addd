/*
 * Compares the controls a program asks for with the rows of its form table, and words a mismatch
 * as a studio error with a Chinese hint. Both sides come from the lexer's tokens: one pass gathers
 * the rows, another gathers the Get and Array calls, and the check looks up the second in the
 * first. The reading goes by token patterns, so a row it cannot follow is skipped and the complete
 * flag drops; a name missing from the table is then left unreported. The spelling guess used here
 * also serves the hints for compiler messages.
 */
#include "build/form_names.h"

#include "base/kinds.h"
#include "editor/program_source.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace studio {

namespace {

// The tokens of a source with comments left out, read by small pattern
// matches: the lexer has already done the reading.
class Tokens {
public:
    // Holds pointers to the source's own tokens, so the ProgramSource must outlive this object.
    // With comments and directives gone, a pattern's tokens are neighbours even when the learner
    // wrote a comment between them.
    explicit Tokens(const ProgramSource& source) : source_(source) {
        for (const Token& t : source.tokens())
            if (!t.isComment() && !t.directive) code_.push_back(&t);
    }
    qsizetype size() const { return qsizetype(code_.size()); }
    const Token& at(qsizetype k) const { return *code_[size_t(k)]; }
    QStringView text(qsizetype k) const {
        const Token& t = at(k);
        return QStringView(source_.text()).sliced(t.start, t.length);
    }
    // An index out of range answers false, so the patterns below look several tokens ahead without
    // checking the size first. isName follows the same rule.
    bool is(qsizetype k, QChar punctuation) const {
        return k >= 0 && k < size() && at(k).kind == Token::Punctuation && source_.text()[at(k).start] == punctuation;
    }
    bool isName(qsizetype k, QStringView name = {}) const {
        return k >= 0 && k < size() && at(k).kind == Token::Identifier && (name.isEmpty() || text(k) == name);
    }
    // The index of the first token at or after offset.
    qsizetype indexAt(int offset) const {
        // The binary search needs the tokens in order of their start offsets.
        const auto it = std::lower_bound(code_.begin(), code_.end(), offset,
                                         [](const Token* t, int o) { return t->start < o; });
        return qsizetype(it - code_.begin());
    }
    // Past the bracket that closes the one at k; size() when it never closes.
    qsizetype pastPartner(qsizetype k) const {
        // k must be a valid index here, unlike in is(). For a closed pair, the result minus one is
        // the index of the closing bracket, which is how readFormNames finds the end of a table
        // and of a row.
        const int close = source_.partner(at(k).start);
        return close < 0 ? size() : indexAt(close) + 1;
    }
    // A plain string literal's text: "…" with no prefix and no escape in it.
    bool plainString(qsizetype k, QString* out) const {
        if (k < 0 || k >= size() || at(k).kind != Token::String || !at(k).closed) return false;
        const QStringView s = text(k);
        // A prefix such as u8 or R fails the test of the first character. A backslash is refused
        // because the text is handed out as spelt, with no escape decoded.
        if (s.size() < 2 || s.front() != u'"' || s.back() != u'"' || s.contains(u'\\')) return false;
        *out = s.sliced(1, s.size() - 2).toString();
        return true;
    }
    int line(qsizetype k) const { return source_.lineOf(at(k).start) + 1; }
    int column(qsizetype k) const { return at(k).start - source_.lineStart(source_.lineOf(at(k).start)) + 1; }

private:
    const ProgramSource& source_;
    std::vector<const Token*> code_;
};

// At k: `row::Kind{` or `forms::row::Kind{`; the kind, and k moved to its brace.
bool rowStart(const Tokens& t, qsizetype& k, QString* kind) {
    // Each colon of :: is a token of its own, so in row::Label{ the kind is at j + 3 and the brace
    // at j + 4. k moves after the whole shape has matched; on false it still stands where the
    // caller can skip from.
    qsizetype j = k;
    if (t.isName(j, u"forms") && t.is(j + 1, u':') && t.is(j + 2, u':')) j += 3;
    if (!t.isName(j, u"row") || !t.is(j + 1, u':') || !t.is(j + 2, u':') || !t.isName(j + 3) || !t.is(j + 4, u'{'))
        return false;
    *kind = t.text(j + 3).toString();
    k = j + 4;
    return true;
}

// Optimal string alignment distance of two names, case folded.
int distance(const QString& a0, const QString& b0) {
    // d[i][j] is the cost of turning the first i characters of a into the first j of b. An
    // insertion, a deletion, a replacement or a swap of two neighbours costs 1, so Lable and Label
    // are 1 apart, not 2.
    const QString a = a0.toCaseFolded();
    const QString b = b0.toCaseFolded();
    const qsizetype n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(size_t(n + 1), std::vector<int>(size_t(m + 1)));
    for (qsizetype i = 0; i <= n; ++i) d[i][0] = int(i);
    for (qsizetype j = 0; j <= m; ++j) d[0][j] = int(j);
    for (qsizetype i = 1; i <= n; ++i)
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The swap looks two rows and two columns back, hence the test that i and j are above
            // 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[n][m];
}

QString chineseOf(const Kinds& kinds, const QString& kind) {
    // An empty result doubles as the answer "no such kind", which controlNameMistakes uses to tell
    // known kinds from unknown ones.
    for (const KindDeclaration& k : kinds.all())
        if (k.row == QStringLiteral("row::") + kind) return k.chinese;
    return {};
}

// "Label（标签）", or the kind alone when the runtime has no such kind.
QString kindWords(const Kinds& kinds, const QString& kind) {
    const QString chinese = chineseOf(kinds, kind);
    return chinese.isEmpty() ? kind : QStringLiteral("%1（%2）").arg(kind, chinese);
}

}  // namespace

// The pointers lead into rows, so they hold while this FormNames lives and its rows are not
// changed.
QList<const TableRow*> FormNames::named(const QString& name) const {
    QList<const TableRow*> out;
    for (const TableRow& r : rows)
        if (r.name == name) out.append(&r);
    return out;
}

FormNames readFormNames(const ProgramSource& source) {
    FormNames names;
    const Tokens t(source);
    // A source without a form table starts as incomplete, so no name is reported as missing from a
    // table that is not there.
    bool whole = !source.formTables().isEmpty();
    for (const FormTableSpan& table : source.formTables()) {
        qsizetype k = t.indexAt(table.start);
        if (!t.is(k, u'{')) {
            whole = false;
            continue;
        }
        const qsizetype end = t.pastPartner(k) - 1;  // the table's closing brace
        if (end >= t.size()) whole = false;
        ++k;
        while (k < end && k < t.size()) {
            QString kind;
            if (!rowStart(t, k, &kind)) {
                // Something that is no row (a row a function makes): the
                // table is not all literals; on to the next element.
                whole = false;
                while (k < end && !t.is(k, u',')) k = (t.is(k, u'(') || t.is(k, u'{') || t.is(k, u'[')) ? t.pastPartner(k) : k + 1;
                // Steps past the comma. Brackets were jumped as a whole before, so the comma
                // inside MakeRow(1, 2) does not count as the end of the element.
                ++k;
                continue;
            }
            const qsizetype close = t.pastPartner(k) - 1;
            TableRow row;
            row.kind = kind;
            row.line = t.line(k);
            bool named = false;
            // The row's own fields, `.Field = value`, not those of a Font inside it.
            for (qsizetype j = k + 1; j < close && j < t.size();) {
                // Jumping a nested bracket keeps a .Name inside it, such as a font's, from
                // overwriting the control's name.
                if (t.is(j, u'{') || t.is(j, u'(') || t.is(j, u'[')) {
                    j = t.pastPartner(j);
                    continue;
                }
                if (t.is(j, u'.') && t.isName(j + 1) && t.is(j + 2, u'=')) {
                    const QStringView field = t.text(j + 1);
                    // The literal must be followed by a comma or the row's brace. In .Name = "A" +
                    // s the name is more than the literal, so the row counts as unnamed.
                    if (field == u"Name") named = t.plainString(j + 3, &row.name) && (t.is(j + 4, u',') || j + 4 == close);
                    else if (field == u"Index")
                        row.element = !t.is(j + 3, u'-') && !t.isName(j + 3, u"kNoIndex");
                    // Lands on the value, not past it: if the value opens a bracket, the top of
                    // the loop jumps it.
                    j += 3;
                    continue;
                }
                ++j;
            }
            // A row without a readable name is dropped and makes the table incomplete. The Form
            // row gives the form's name and stays out of rows, since it is no control to be taken
            // out with Get.
            if (!named) whole = false;
            else if (kind == u"Form") names.form = row.name;
            else names.rows.append(row);
            k = close + 1;
            if (t.is(k, u',')) ++k;
        }
    }
    names.complete = whole;
    return names;
}

QList<ControlUse> readControlUses(const ProgramSource& source) {
    QList<ControlUse> uses;
    const Tokens t(source);
    for (qsizetype k = 0; k + 5 < t.size(); ++k) {
        const bool get = t.isName(k, u"Get");
        if ((!get && !t.isName(k, u"Array")) || !t.is(k + 1, u'<')) continue;
        // The kind: a name, perhaps qualified (forms::Label).
        qsizetype j = k + 2;
        QString kind;
        // Steps through qualifiers and keeps the last name: forms::Label ends with kind Label and
        // j on that token, so the > is expected at j + 1.
        while (t.isName(j)) {
            kind = t.text(j).toString();
            if (t.is(j + 1, u':') && t.is(j + 2, u':')) j += 3;
            else break;
        }
        ControlUse use;
        if (kind.isEmpty() || !t.is(j + 1, u'>') || !t.is(j + 2, u'(') || !t.plainString(j + 3, &use.name) ||
            !t.is(j + 4, u')'))
            continue;
        use.kind = kind;
        use.array = !get;
        use.line = t.line(j + 3);
        use.column = t.column(j + 3);
        uses.append(use);
    }
    return uses;
}

// On a tie the earlier candidate wins. Case costs nothing, so label1 finds Label1 at distance 0.
QString closestName(const QString& name, const QStringList& names) {
    QString best;
    int bestDistance = 1 << 30;
    for (const QString& candidate : names) {
        const int d = distance(name, candidate);
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    // One or two slips in a name long enough to carry them.
    const qsizetype longer = std::max(name.size(), best.size());
    // One slip needs a longer name of at least 3 characters and two slips need 6: for 2 slips in 5
    // characters, 2 * 3 = 6 is more than 5 and there is no guess.
    if (best.isEmpty() || bestDistance > 2 || bestDistance * 3 > longer) return {};
    return best;
}

// A use gives at most one diagnostic, the first that applies: unknown name, wrong kind, then array
// against single control. An incomplete table silences the unknown name alone; the other two rest
// on a row that was read.
QList<Diagnostic> controlNameMistakes(const ProgramSource& source, const QString& file, const Kinds& kinds) {
    const FormNames names = readFormNames(source);
    QList<Diagnostic> out;
    if (names.empty()) return out;
    // The elements of a control array share one name, which should appear once in the list shown
    // to the learner.
    QStringList known;
    for (const TableRow& r : names.rows)
        if (!known.contains(r.name)) known.append(r.name);
    for (const ControlUse& use : readControlUses(source)) {
        // The three-argument arg fills the places in one pass, so a % in the learner's name is not
        // taken for a place marker.
        const QString call = QStringLiteral("%1<%2>(\"%3\")").arg(use.array ? QStringLiteral("Array") : QStringLiteral("Get"),
                                                                  use.kind, use.name);
        Diagnostic d;
        d.file = file;
        d.line = use.line;
        d.column = use.column + 1;  // the name, inside its quotes
        d.fromStudio = true;
        const QList<const TableRow*> rows = names.named(use.name);
        if (rows.isEmpty()) {
            if (use.name == names.form) {
                d.message = QStringLiteral("%1：%2 是窗体本身，不是窗体表里的控件").arg(call, use.name);
                d.explanation = QStringLiteral("窗体的属性和事件在窗体类里直接用（例如 Caption = \"…\"，Handle(Load, …)），不用 Get 取。");
            } else if (names.complete) {
                d.message = QStringLiteral("%1：窗体表里没有叫 %2 的控件").arg(call, use.name);
                const QString near = closestName(use.name, known);
                if (!near.isEmpty())
                    d.explanation = QStringLiteral("表里没有叫 %1 的控件：是 %2 吗？").arg(use.name, near);
                else if (!known.isEmpty())
                    d.explanation = QStringLiteral("表里没有叫 %1 的控件：窗体表里的控件有 %2。").arg(use.name, known.join(QStringLiteral("、")));
                else
                    d.explanation = QStringLiteral("表里没有叫 %1 的控件：窗体表里还没有控件，先在表里加一行。").arg(use.name);
            } else {
                continue;
            }
            out.append(d);
            continue;
        }
        // The first row speaks for the whole name, also when it is an array with several elements.
        const TableRow& row = *rows.first();
        // A kind the runtime does not declare is not called a mismatch here, since advising a
        // change of kind makes sense between two real kinds.
        const bool knownKind = !chineseOf(kinds, use.kind).isEmpty();
        if (knownKind && row.kind != use.kind) {
            d.message = QStringLiteral("%1：%2 在窗体表里是 %3，不是 %4").arg(call, use.name, kindWords(kinds, row.kind), use.kind);
            d.explanation = QStringLiteral("把 %1<%2> 改成 %1<%3>（变量的类型也要改），或者检查名字有没有写错。")
                                .arg(use.array ? QStringLiteral("Array") : QStringLiteral("Get"), use.kind, row.kind);
        } else if (use.array && !row.element) {
            d.message = QStringLiteral("%1：%2 不是控件数组").arg(call, use.name);
            d.explanation = QStringLiteral("%1 的行没有 .Index，它是一个控件：用 Get<%2>(\"%1\") 取出它，变量的类型写成 %2&。")
                                .arg(use.name, row.kind);
        } else if (!use.array && row.element) {
            d.message = QStringLiteral("%1：%2 是控件数组").arg(call, use.name);
            d.explanation = QStringLiteral("%1 的行有 .Index，它是控件数组：用 Array<%2>(\"%1\") 取出它（变量的类型写成 ControlArray<%2>&），再用 %1[下标] 取其中一个。")
                                .arg(use.name, row.kind);
        } else {
            continue;
        }
        out.append(d);
    }
    return out;
}

}  // namespace studio

#include "build/diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include "editor/program_source.h"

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

struct Explanation {
    QRegularExpression message;
    QString text;
};

// The usual beginners' mistakes, by the compiler's words (with plain
// quotes). The first that matches explains the message.
const QList<Explanation>& explanations() {
    // A number as the runtime's properties and the language name it.
    const QString number = QStringLiteral(
        R"((?:(?:float|double|long double|(?:short |long |long long )?(?:unsigned )?int|short|long|)"
        R"(short unsigned int|long unsigned int|unsigned char|signed char|bool|(?:std::)?u?int(?:8|16|32|64)_t|forms::Color)))");
    // A text: a literal, a pointer to one, or a string.
    const QString text = QStringLiteral(
        R"((?:(?:const )?char ?(?:\*|\[\d*\])|(?:const )?std::(?:__cxx11::)?(?:basic_)?string(?:<char>)?(?: ?&)?))");
    const QString aka = QStringLiteral(R"((?: \{aka '[^']*'\})?)");
    const QString textToNumber = QStringLiteral("这里要的是数字，给的却是文字（带引号的字符串）：去掉引号，或用 TextToNumber(...) 把文字变成数字。");
    static const QList<Explanation> table = {
        {QRegularExpression(QStringLiteral(R"(^expected (?:',' or )?';' (?:before|at end of|after))")),
         QStringLiteral("少了分号 ;：每条语句都以分号结束，看看这一行的末尾。")},
        {QRegularExpression(QStringLiteral(R"(^expected '\}' at end of input)")),
         QStringLiteral("少了右花括号 }：每个 { 都要有配对的 }，看看哪个处理程序或类没有结束。")},
        {QRegularExpression(QStringLiteral(R"(^'[^']+' was not declared in this scope)")),
         QStringLiteral("这个名字没有定义：检查拼写和大小写；控件要用窗体表里 .Name 的名字，并且用 Get<...>(\"名字\") 取出来。")},
        {QRegularExpression(QStringLiteral(R"(^'[^']+' has no member named '[^']+')")),
         QStringLiteral("这个控件（或对象）没有这个名字的属性或方法：检查拼写和大小写（例如 Caption、Left、Visible）。")},
        {QRegularExpression(QStringLiteral(R"(^'[^']+' is not a member of '[^']+')")),
         QStringLiteral("这里面没有这个名字：检查拼写和大小写。")},
        {QRegularExpression(QStringLiteral(R"(^'[^']+' does not name a type)")),
         QStringLiteral("这个类型名没有定义：检查拼写和大小写（例如 Label、CommandButton、Timer）。")},
        {QRegularExpression(QStringLiteral(R"(^invalid conversion from ')") + text + QStringLiteral("'") + aka +
                            QStringLiteral(" to '") + number + QStringLiteral("'")),
         textToNumber},
        {QRegularExpression(QStringLiteral(R"(^(?:cannot|could not) convert ')") + text + QStringLiteral("'") + aka +
                            QStringLiteral(" to '") + number + QStringLiteral("'")),
         textToNumber},
        {QRegularExpression(QStringLiteral(R"(^no match for 'operator=' \(operand types are '(?:forms::)?Property<)") +
                            number + QStringLiteral(", [^']*>' and '") + text + QStringLiteral("'")),
         textToNumber},
        {QRegularExpression(QStringLiteral(R"(undefined reference to .forms::CreateMainForm\(\).)")),
         QStringLiteral("程序没有 FORMS_MAIN_FORM(窗体类) 这一行，不知道打开哪个窗体。")},
        {QRegularExpression(QStringLiteral(R"(undefined reference to )")),
         QStringLiteral("用到的函数只有声明、没有定义（或者名字拼错了），链接时找不到它的代码。")},
    };
    return table;
}

// GCC quotes with ‘’ under a UTF-8 locale and with '' under C.
QString plainQuotes(QString s) {
    s.replace(QChar(0x2018), u'\'');
    s.replace(QChar(0x2019), u'\'');
    return s;
}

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
    mutable std::optional<ProgramSource> lex;
};

Diagnostic::Kind kindOf(const QString& kind) {
    if (kind.contains(u"warning")) return Diagnostic::Kind::Warning;
    if (kind == u"note") return Diagnostic::Kind::Note;
    return Diagnostic::Kind::Error;  // error, fatal error, sorry, ice
}

// GCC points at the token after a missing ';', often the next line's first;
// the ';' belongs after the code of the last line with code before it, ahead
// of a comment that ends that line.
void placeMissingSemicolon(Diagnostic& d, const Source& source) {
    static const QRegularExpression missing(QStringLiteral(R"(^expected (?:',' or )?';' before)"));
    if (!source.holds(d.file) || !missing.match(plainQuotes(d.message)).hasMatch()) return;
    if (!source.line(d.line).left(d.column - 1).trimmed().isEmpty()) return;
    const ProgramSource& lexed = source.lexed();
    for (int n = std::min(d.line - 1, lexed.lineCount()); n >= 1; --n) {
        const int end = lexed.codeEnd(n - 1);
        if (end < 0) continue;
        d.line = n;
        d.column = end - lexed.lineStart(n - 1) + 1;
        return;
    }
}

void addJson(QList<Diagnostic>& out, const QJsonObject& o, const Source& source, bool top) {
    Diagnostic d;
    d.kind = kindOf(o.value(u"kind").toString());
    d.message = o.value(u"message").toString().trimmed();
    d.option = o.value(u"option").toString();
    const QJsonArray locations = o.value(u"locations").toArray();
    if (!locations.isEmpty()) {
        const QJsonObject caret = locations.first().toObject().value(u"caret").toObject();
        d.file = caret.value(u"file").toString();
        d.line = caret.value(u"line").toInt();
        d.column = source.holds(d.file)
                       ? characterColumn(source.line(d.line), caret.value(u"byte-column").toInt())
                       : caret.value(u"column").toInt();
    }
    placeMissingSemicolon(d, source);
    // The notes under a message are the compiler's detail, not a new mistake.
    if (top) d.explanation = explanationFor(d.message);
    out.append(d);
    for (const QJsonValue& child : o.value(u"children").toArray()) addJson(out, child.toObject(), source, false);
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
    if (d.kind != Diagnostic::Kind::Note) d.explanation = explanationFor(line);
    return d;
}

}  // namespace

QString explanationFor(const QString& message) {
    const QString plain = plainQuotes(message);
    for (const Explanation& e : explanations())
        if (e.message.match(plain).hasMatch()) return e.text;
    return {};
}

QList<Diagnostic> parseCompilerOutput(const QByteArray& output, const QString& sourcePath, const QString& sourceText) {
    Source source{sourcePath, sourceText, sourceText.split(u'\n'), {}};
    for (QString& l : source.lines)
        if (l.endsWith(u'\r')) l.chop(1);
    QList<Diagnostic> out;
    for (const QByteArray& raw : output.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith('[')) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (error.error == QJsonParseError::NoError && doc.isArray()) {
                for (const QJsonValue& v : doc.array()) addJson(out, v.toObject(), source, true);
                continue;
            }
        }
        out.append(textDiagnostic(QString::fromUtf8(line)));
    }
    return out;
}

QList<Diagnostic> unconnectedHandlers(const QString& sourceText, const QString& file) {
    const ProgramSource lexed(sourceText);
    const QString code = lexed.codeOnly();
    // Every member function that a Handle(...) call names.
    static const QRegularExpression handleCall(QStringLiteral(R"(\bHandle\s*\(([^;]*)\)\s*;)"));
    static const QRegularExpression member(QStringLiteral(R"(&\s*[A-Za-z_]\w*\s*::\s*([A-Za-z_]\w*))"));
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

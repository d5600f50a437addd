/*
 * Turns an English message from GCC or the linker into one line of Chinese advice for a beginner.
 * hintFor tries patterns from top to bottom and the first that applies decides, so special
 * wordings stand before general ones. The helpers sort quoted types into rough shapes, look up
 * kinds, properties and events, and read the source up to the caret to tell in which place a name
 * stands. Each part of the HintContext may be null; the hint is then plainer or empty. Patterns
 * expect straight quotes and the compiler's own type names, so a message needs plainQuotes before
 * hintFor, and learnerWords after it.
 */
#include "build/hints.h"

#include "base/kinds.h"
#include "build/form_names.h"
#include "build/row_fields.h"
#include "editor/program_source.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace studio {

namespace {

using Match = QRegularExpressionMatch;

QRegularExpression re(const QString& pattern) { return QRegularExpression(pattern); }

// The hints' patterns, each compiled once a thread.
const QRegularExpression& cached(const QString& pattern) {
    // One table for each thread needs no lock. The reference returned points into the hash, and a
    // later insert may move its entries, so it must be used before the next call; hintFor matches
    // with it at once.
    thread_local QHash<QString, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end()) it = compiled.insert(pattern, QRegularExpression(pattern));
    return *it;
}

// ---------------------------------------------------------------- types

enum class Shape { Text, Number, Truth, Picture, Other };

// shape decides whether there is a hint. property and literal mostly choose its wording, though
// joinHint also needs literal to recognise two quoted texts.
struct TypeWords {
    Shape shape = Shape::Other;
    QString property;      // Caption, when the type is a property
    bool literal = false;  // a text in quotes: const char[4], const char*
};

// A property as GCC spells it: Property<T, detail::Name<8>{"Caption"}> (and
// the older Property<T, detail::Prop::Caption>).
const QString kProperty = QStringLiteral(R"re((?:forms::)?Property<(.+?), (?:forms::)?detail::(?:Name<\d+>\{"(\w+)"\}|Prop::(\w+))>)re");

// Strips const, volatile and references from the ends, then tests the bare type. A property takes
// the shape of the type it holds: Property<short int, detail::Name<5>{"Left"}> becomes a Number
// with property Left. A type that fits no pattern stays Other, and Other leads to no conversion
// hint.
TypeWords classify(QString type) {
    type = type.trimmed();
    static const QRegularExpression property(QStringLiteral("^") + kProperty + QStringLiteral("$"));
    static const QRegularExpression ends(QStringLiteral(R"(^(?:const |volatile )*|(?: ?&&?| const| volatile)*$)"));
    type.remove(ends);
    if (const Match m = property.match(type); m.hasMatch()) {
        TypeWords w = classify(m.captured(1));
        w.property = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        // A property holding text is not a text in quotes, so the advice to remove the quotes must
        // not be given for it.
        w.literal = false;
        return w;
    }
    static const QRegularExpression literal(QStringLiteral(R"(^(?:const )?char ?(?:\*(?: const)?|\[\d*\])$)"));
    static const QRegularExpression text(QStringLiteral(R"(^(?:std::)?(?:__cxx11::)?(?:basic_string<char>|string)$)"));
    // Color and DateTime count as numbers, so a quoted text given to them gets the TextToNumber
    // hint. A lone char is in none of the patterns and stays Other.
    static const QRegularExpression number(QStringLiteral(
        R"(^(?:float|double|long double|(?:(?:short |long |long long )?(?:unsigned )?int)|short|long|long long|)"
        R"(short unsigned int|long unsigned int|unsigned|unsigned char|signed char|(?:std::)?u?int(?:8|16|32|64)_t|)"
        R"((?:forms::)?Color|(?:forms::)?DateTime)$)"));
    TypeWords w;
    if (literal.match(type).hasMatch()) {
        w.shape = Shape::Text;
        w.literal = true;
    } else if (text.match(type).hasMatch()) {
        w.shape = Shape::Text;
    } else if (type == u"bool") {
        w.shape = Shape::Truth;
    } else if (type == u"forms::Picture" || type == u"Picture") {
        w.shape = Shape::Picture;
    } else if (number.match(type).hasMatch()) {
        w.shape = Shape::Number;
    }
    return w;
}

// A quoted type and its aka: the spelt one, else what it stands for.
TypeWords classify(const QString& spelt, const QString& aka) {
    // The spelt name is tried first. For 'Money' {aka 'double'} it gives Other, and the aka then
    // gives Number. An empty aka means the message had none.
    TypeWords w = classify(spelt);
    if (w.shape == Shape::Other && !aka.isEmpty()) w = classify(aka);
    return w;
}

// 'T' {aka 'U'}, twice captured.
const QString kType = QStringLiteral(R"('([^']*)'(?: \{aka '([^']*)'\})?)");

QString textWords(const TypeWords& w) {
    if (!w.property.isEmpty()) return QStringLiteral("文字属性 %1").arg(w.property);
    return w.literal ? QStringLiteral("文字（带引号的字符串）") : QStringLiteral("文字");
}

QString numberWords(const TypeWords& w) {
    return w.property.isEmpty() ? QStringLiteral("数字") : QStringLiteral("数字属性 %1").arg(w.property);
}

// The hint for a value of one shape given where another is needed.
QString conversionHint(const TypeWords& from, const TypeWords& to) {
    // from is what the program gives, to is what the place needs; swapping them would recommend
    // the opposite function. For int n = "5" the text is a literal, so the hint adds that the
    // quotes can simply go. Pairs not listed, such as a truth value for a number, give an empty
    // string.
    if (to.shape == Shape::Number && from.shape == Shape::Text)
        return QStringLiteral("这里要的是数字，给的却是%1：用 TextToNumber(...) 把文字变成数字%2。")
            .arg(textWords(from), from.literal ? QStringLiteral("，或者去掉引号") : QString());
    if (to.shape == Shape::Text && from.shape == Shape::Number)
        return QStringLiteral("这里要的是文字%1，给的却是%2：用 NumberToText(...) 把数字变成文字。")
            .arg(to.property.isEmpty() ? QString() : QStringLiteral("（文字属性 %1）").arg(to.property), numberWords(from));
    if (to.shape == Shape::Truth && from.shape == Shape::Text)
        return QStringLiteral("这里要的是真假值，给的却是文字：去掉引号，写 true 或 false。");
    return {};
}

QString joinHint(const TypeWords& a, const TypeWords& b) {
    // Two quoted texts are character arrays, for which C++ has no +. Making the first a
    // std::string is enough, because the + of std::string then takes over.
    if (a.literal && b.literal)
        return QStringLiteral("两段带引号的文字不能直接用 + 相加：写成一段，或者把第一段写成 std::string(\"…\")。");
    if ((a.shape == Shape::Text && b.shape == Shape::Number) || (a.shape == Shape::Number && b.shape == Shape::Text))
        return QStringLiteral("文字和数字不能直接用 + 连起来：先用 NumberToText(...) 把数字变成文字，例如 \"共 \" + NumberToText(n)。");
    return {};
}

QString compareHint(const TypeWords& a, const TypeWords& b) {
    // The operands may come in either order, as the advice is the same for n == "5" and "5" == n.
    if ((a.shape == Shape::Text && b.shape == Shape::Number) || (a.shape == Shape::Number && b.shape == Shape::Text))
        return QStringLiteral("文字和数字不能直接比较：用 TextToNumber(...) 把文字变成数字再比，或者和带引号的文字比，例如 == \"5\"。");
    return {};
}

// ---------------------------------------------------------------- kinds

const KindDeclaration* kindOfClass(const Kinds* kinds, QString cls) {
    if (!kinds) return nullptr;
    // GCC may write class forms::Label where the table of kinds has row::Label, so the keyword and
    // the namespace go before comparing.
    cls.remove(re(QStringLiteral(R"(^(?:class |struct )?(?:forms::)?)")));
    // The form's own kind is passed over: these look-ups are for controls, and formKind finds the
    // form.
    for (const KindDeclaration& k : kinds->all())
        if (!k.form && k.row == QStringLiteral("row::") + cls) return &k;
    return nullptr;
}

const KindDeclaration* formKind(const Kinds* kinds) {
    if (!kinds) return nullptr;
    for (const KindDeclaration& k : kinds->all())
        if (k.form) return &k;
    return nullptr;
}

// Cuts after the ::, so row::Label gives Label: the colon is at 3 and the name starts at 5. The
// row must contain a ::, or the cut falls in the wrong place.
QString rowName(const KindDeclaration& k) { return k.row.mid(k.row.indexOf(u':') + 2); }

// Label（标签）
QString kindWords(const KindDeclaration& k) { return QStringLiteral("%1（%2）").arg(rowName(k), k.chinese); }

// Without kinds the list is empty, and closestName then has no candidate and gives no guess.
QStringList kindClasses(const Kinds* kinds) {
    QStringList out;
    if (kinds)
        for (const KindDeclaration& k : kinds->all())
            if (!k.form) out.append(rowName(k));
    return out;
}

QString kindList(const Kinds* kinds) {
    QStringList out;
    if (kinds)
        for (const KindDeclaration& k : kinds->all())
            if (!k.form) out.append(kindWords(k));
    return out.join(QStringLiteral("、"));
}

// A call without parameters is shown by its bare name, others as Name(parameters), so the learner
// sees what the handler or the call needs.
QString callList(const QList<DeclaredCall>& calls) {
    QStringList out;
    for (const DeclaredCall& c : calls)
        out.append(c.parameters.isEmpty() ? c.name : QStringLiteral("%1(%2)").arg(c.name, c.parameters));
    return out.join(QStringLiteral("、"));
}

QStringList callNames(const QList<DeclaredCall>& calls) {
    QStringList out;
    for (const DeclaredCall& c : calls) out.append(c.name);
    return out;
}

// ---------------------------------------------------------------- the source

QString lineOf(const HintContext& c, const Diagnostic& d) {
    // Gives a null string when the diagnostic has no place in this source: no line, a line past
    // the end, or another file. An empty file name is taken to mean this source. offsetOf uses
    // isNull to tell that case from a line that is merely blank.
    if (!c.source || d.line < 1 || d.line > c.source->lineCount() || (!d.file.isEmpty() && d.file != c.sourcePath))
        return {};
    const int start = c.source->lineStart(d.line - 1);
    // The last line has no next line to end it, so it runs to the end of the text.
    const int end = d.line < c.source->lineCount() ? c.source->lineStart(d.line) : int(c.source->text().size());
    QString line = c.source->text().mid(start, end - start);
    while (line.endsWith(u'\n') || line.endsWith(u'\r')) line.chop(1);
    return line;
}

QString beforeCaret(const HintContext& c, const Diagnostic& d) {
    // Columns count from 1, so column 5 gives the first 4 characters. Column 0, meaning none,
    // gives an empty string rather than a negative length.
    return lineOf(c, d).left(std::max(0, d.column - 1));
}

// The offset of the diagnostic's place in the source, or -1.
int offsetOf(const HintContext& c, const Diagnostic& d) {
    if (lineOf(c, d).isNull()) return -1;
    return c.source->lineStart(d.line - 1) + std::max(0, d.column - 1);
}

// The place is the first argument of a Handle(...) call: an event.
bool inHandleEvent(const HintContext& c, const Diagnostic& d) {
    // No comma may stand between the bracket and the caret. In Handle(Command1.Clik, ...) the
    // caret on Clik qualifies; past the comma it does not.
    static const QRegularExpression handle(QStringLiteral(R"(\bHandle\s*\([^,]*$)"));
    return handle.match(beforeCaret(c, d)).hasMatch();
}

bool inHandleHandler(const HintContext& c, const Diagnostic& d) {
    // The counterpart of inHandleEvent: a comma has passed, and nothing but an optional & and a
    // partly written qualified name, such as &Form1::, stands between it and the caret.
    static const QRegularExpression handle(QStringLiteral(R"(\bHandle\s*\([^;]*,\s*&?\s*[\w:]*$)"));
    return handle.match(beforeCaret(c, d)).hasMatch();
}

bool inFormTable(const HintContext& c, const Diagnostic& d) {
    // The table's span includes its start and excludes its end. A diagnostic without a place is
    // outside the table, so the table's special hints are not used for it.
    const int at = offsetOf(c, d);
    if (at < 0) return false;
    for (const FormTableSpan& t : c.source->formTables())
        if (at >= t.start && at < t.end) return true;
    return false;
}

// Empty when the compiler suggests nothing. Callers treat that as the signal to look for a guess
// of their own.
QString didYouMean(const QString& message) {
    static const QRegularExpression mean(QStringLiteral(R"(did you mean '([^']+)'\?)"));
    return mean.match(message).captured(1);
}

// " 是 Caption 吗？" when the compiler or the studio has a guess.
QString guess(const QString& name) {
    // Empty in, empty out, so callers can append the guess without testing for one.
    return name.isEmpty() ? QString() : QStringLiteral("是 %1 吗？").arg(name);
}

// The line given by a note "to match this '('": its line and column.
const Diagnostic* matchNote(const QList<Diagnostic>& notes) {
    // The pointer leads into the caller's list of notes, and is null when no bracket is named.
    for (const Diagnostic& n : notes)
        if (n.message.startsWith(QStringLiteral("to match this"))) return &n;
    return nullptr;
}

// ---------------------------------------------------------------- hints by kind of message

// A full-width mark the message names: after "extended character", or in a
// quoted name or token (not in a text the message quotes from the program).
QChar markIn(const QString& message) {
    static const QRegularExpression extended(QStringLiteral(R"(^extended character (\S))"));
    // An extended character need not be a punctuation mark; asciiFor lets through those that have
    // an ASCII counterpart.
    if (const Match m = extended.match(message); m.hasMatch() && !asciiFor(m.captured(1)[0]).isNull())
        return m.captured(1)[0];
    static const QRegularExpression quoted(QStringLiteral(R"('([^']*)')"));
    for (auto it = quoted.globalMatch(message); it.hasNext();) {
        // operator"" is 10 characters long. It is cut off before the next test, as its own two
        // quotes would otherwise make the token look like a text from the program.
        QString inside = it.next().captured(1);
        // operator""， : a number's suffix
        if (inside.startsWith(QStringLiteral("operator\"\""))) inside.remove(0, 10);
        // Chinese marks are allowed inside a learner's text, so a quoted part that contains a
        // double quote proves nothing and is passed over.
        if (inside.contains(u'"')) continue;
        for (const QChar ch : inside)
            if (!asciiFor(ch).isNull()) return ch;
    }
    return {};
}

QString chinesePunctuation(const HintContext& c, const Diagnostic& d) {
    QChar mark = markIn(d.message);
    // When the message names no mark, the character under the caret is tried. Column 1 is index 0
    // of the line, and a column outside the line is ignored.
    if (mark.isNull()) {
        const QString line = lineOf(c, d);
        if (d.column >= 1 && d.column <= line.size() && !asciiFor(line[d.column - 1]).isNull()) mark = line[d.column - 1];
    }
    if (mark.isNull()) return {};
    // A full-width space cannot be seen when printed in the hint, so it gets a sentence that names
    // it in words.
    if (mark == QChar(0x3000))
        return QStringLiteral("这里有一个全角空格：程序里的空格要用半角的，把它删掉，或者换成普通的空格。");
    return QStringLiteral("这里用了中文标点 %1 ：程序里的标点要用英文（半角）的，把它换成 %2").arg(mark, asciiFor(mark));
}

QString memberHint(const HintContext& c, const Diagnostic& d, const QString& cls, const QString& member) {
    static const QRegularExpression array(QStringLiteral(R"(^(?:forms::)?ControlArray<(?:forms::)?(\w+)>$)"));
    // Arrays come first: ControlArray is not a kind in the table, and the member usually belongs
    // to one element, so the advice is to index and not to check the spelling.
    if (const Match m = array.match(cls); m.hasMatch()) {
        // The array's name is the word before the dot.
        static const QRegularExpression name(QStringLiteral(R"((\w+)\s*\.\s*\w*$)"));
        // With the caret on the member of Number.Caption, the text before it ends in "Number." and
        // the name captured is Number. If the line cannot be read, a placeholder word stands in.
        QString shown = name.match(beforeCaret(c, d)).captured(1);
        if (shown.isEmpty()) shown = QStringLiteral("数组名");
        return QStringLiteral("%1 是控件数组：先用下标取出其中一个，再用它的 %2，例如 %1[Index].%2。").arg(shown, member);
    }
    const QString mean = didYouMean(d.message);
    if (const KindDeclaration* k = kindOfClass(c.kinds, cls)) {
        // Decides between event and property advice. A name in the first argument of Handle is an
        // event whatever it looks like. Elsewhere it must be no property of the kind and close to
        // one of its events, as Clik is to Click.
        const bool event = inHandleEvent(c, d) || (!k->property(member) && closestName(member, callNames(k->events)) != QString());
        if (event) {
            if (k->events.isEmpty())
                return QStringLiteral("%1没有 %2 事件：%3没有任何事件，不能用 Handle 连接。").arg(kindWords(*k), member, k->chinese);
            // The compiler's own suggestion goes before the studio's spelling guess.
            const QString near = mean.isEmpty() ? closestName(member, callNames(k->events)) : mean;
            return QStringLiteral("%1没有 %2 事件：它的事件有 %3。%4").arg(kindWords(*k), member, callList(k->events), guess(near));
        }
        QString hint = QStringLiteral("%1没有叫 %2 的属性或方法：检查拼写和大小写。").arg(kindWords(*k), member);
        // With a suggestion from the compiler the hint stays short; the full list of properties
        // and methods is for when there is none.
        if (!mean.isEmpty()) return hint + guess(mean);
        QStringList properties;
        for (const DeclaredProperty& p : k->properties) properties.append(p.name);
        return hint + QStringLiteral("它的属性有 %1").arg(properties.join(QStringLiteral("、"))) +
               (k->methods.isEmpty() ? QStringLiteral("。") : QStringLiteral("；方法有 %1。").arg(callList(k->methods)));
    }
    return QStringLiteral("这个控件（或对象）没有这个名字的属性或方法：检查拼写和大小写（例如 Caption、Left、Visible）。") +
           guess(mean);
}

QString undeclaredHint(const HintContext& c, const Diagnostic& d, const QList<Diagnostic>& notes, const QString& name) {
    const QString mean = didYouMean(d.message);
    // A row of the table that the form class never took out.
    if (c.names) {
        const QList<const TableRow*> rows = c.names->named(name);
        // Asked first, because a name that stands in the table is not misspelt: the form class
        // merely lacks the variable. The row says whether the line to add is a ControlArray with
        // Array or a single control with Get, and the hint spells that line out.
        if (!rows.isEmpty()) {
            const QString kind = rows.first()->kind;
            if (rows.first()->element)
                return QStringLiteral("%1 在窗体表里，可是窗体类还没有取出它：在窗体类里加一行 ControlArray<%2>& %1 = Array<%2>(\"%1\");")
                    .arg(name, kind);
            return QStringLiteral("%1 在窗体表里，可是窗体类还没有取出它：在窗体类里加一行 %2& %1 = Get<%2>(\"%1\");").arg(name, kind);
        }
    }
    // Handle(Lod, …): the form's own events.
    static const QRegularExpression firstArgument(QStringLiteral(R"(\bHandle\s*\(\s*$)"));
    // Reached when the name comes directly after "Handle(", with no control and dot before it, so
    // it is looked up among the form's own events.
    if (const KindDeclaration* form = formKind(c.kinds); form && firstArgument.match(beforeCaret(c, d)).hasMatch()) {
        const QString near = mean.isEmpty() ? closestName(name, callNames(form->events)) : mean;
        return QStringLiteral("窗体没有 %1 事件：窗体的事件有 %2。%3").arg(name, callList(form->events), guess(near));
    }
    // Get<Lable>(…), Array<TextBx>(…): a kind.
    static const QRegularExpression kindPlace(QStringLiteral(R"(\b(?:Get|Array|ControlArray)\s*<\s*$)"));
    // The caret stands right after the < of Get, Array or ControlArray, where a kind belongs. The
    // candidates are therefore kinds, not variables.
    if (kindPlace.match(beforeCaret(c, d)).hasMatch()) {
        const QString near = closestName(name, kindClasses(c.kinds));
        return QStringLiteral("没有 %1 这种控件：控件的种类有 %2。%3").arg(name, kindList(c.kinds), guess(near));
    }
    // GCC gives the alternative in the note after the "suggested alternative" one, so the loop
    // stops one short of the end and reads notes[i + 1].
    for (qsizetype i = 0; i + 1 < notes.size(); ++i)
        if (notes[i].message.startsWith(QStringLiteral("suggested alternative"))) {
            static const QRegularExpression quoted(QStringLiteral(R"('([^']+)')"));
            const QString other = quoted.match(notes[i + 1].message).captured(1);
            if (!other.isEmpty())
                return QStringLiteral("这个名字要写全：写成 %1。").arg(other);
        }
    return QStringLiteral("这个名字没有定义：检查拼写和大小写；控件要用窗体表里 .Name 的名字，并且用 Get<...>(\"名字\") 取出来。") +
           guess(mean);
}

QString notMemberHint(const HintContext& c, const Diagnostic& d, const QString& name, const QString& scope) {
    // The scope decides what the name should have been: in row it is a kind of control, while in
    // the second argument of Handle it is a handler, compared with those the source defines.
    // Elsewhere the compiler's suggestion is what there is to go on.
    if (scope == u"forms::row" || scope == u"row") {
        const QString near = closestName(name, kindClasses(c.kinds));
        return QStringLiteral("没有 row::%1 这种控件：控件的种类有 %2。%3").arg(name, kindList(c.kinds), guess(near));
    }
    if (inHandleHandler(c, d) && c.source) {
        QStringList handlers;
        for (const HandlerSpan& h : c.source->handlers()) handlers.append(h.name);
        return QStringLiteral("窗体类里没有 %1：Handle 里的处理程序名要和它的定义 void %1() 一样。%2")
            .arg(name, guess(closestName(name, handlers)));
    }
    return QStringLiteral("这里面没有这个名字：检查拼写和大小写。") + guess(didYouMean(d.message));
}

QString typeHint(const HintContext& c, const Diagnostic& d, const QString& name) {
    const QString mean = didYouMean(d.message);
    const QString near = closestName(name, kindClasses(c.kinds));
    // The list of kinds is shown when the name resembles one and the compiler has no suggestion. A
    // type that is nothing like a control gets the general advice instead.
    if (!near.isEmpty() && mean.isEmpty())
        return QStringLiteral("这个类型名没有定义：控件的种类有 %1。%2").arg(kindList(c.kinds), guess(near));
    return QStringLiteral("这个类型名没有定义：检查拼写和大小写（例如 Label、CommandButton、TimerControl）。") + guess(mean);
}

// The parameters of a function as GCC writes it, in a learner's words.
QString parameterWords(const QString& signature) {
    // Takes what is between the first ( and the last ). void f(const std::string&, int) gives 2
    // parameters, 文字 and 数字; a type of no known shape is shown as the compiler wrote it. A
    // signature without brackets gives an empty string.
    const qsizetype open = signature.indexOf(u'(');
    const qsizetype close = signature.lastIndexOf(u')');
    if (open < 0 || close <= open) return {};
    const QString inside = signature.mid(open + 1, close - open - 1).trimmed();
    if (inside.isEmpty()) return QStringLiteral("不要参数");
    QStringList words;
    for (const QString& p : inside.split(QStringLiteral(", "))) {
        const TypeWords w = classify(p);
        words.append(w.shape == Shape::Text     ? QStringLiteral("文字")
                     : w.shape == Shape::Number ? QStringLiteral("数字")
                     : w.shape == Shape::Truth  ? QStringLiteral("真假")
                                                : p);
    }
    return QStringLiteral("要 %1 个参数（%2）").arg(words.size()).arg(words.join(QStringLiteral("，")));
}

QString functionName(const QString& signature) {
    static const QRegularExpression name(QStringLiteral(R"((\w+)\s*\()"));
    // The word right before the first bracket, so qualifiers and the return type fall away: void
    // forms::Form::Handle(...) gives Handle.
    return name.match(signature).captured(1);
}

// Handle(Number.Click, &Calculator::Number_Click) on the diagnostic's
// line: the handler as the event's declaration wants it.
QString handlerShape(const HintContext& c, const Diagnostic& d) {
    // Captures the control if there is one, the event and the handler. Handle(Number.Click,
    // &Calculator::Number_Click) gives Number, Click and Number_Click, while Handle(Load,
    // &Form1::Form_Load) leaves the control empty.
    static const QRegularExpression handle(QStringLiteral(R"(\bHandle\s*\(\s*(?:(\w+)\s*\.\s*)?(\w+)\s*,\s*&?\s*(?:\w+\s*::\s*)?(\w+))"));
    const Match m = handle.match(lineOf(c, d));
    if (!m.hasMatch() || !c.kinds) return {};
    const QString control = m.captured(1), event = m.captured(2), handler = m.captured(3);
    const KindDeclaration* kind = nullptr;
    bool element = false;
    // No control means an event of the form. A named control needs the form table to tell its
    // kind; without the table or the row, kind stays null and the result is empty.
    if (control.isEmpty()) {
        kind = formKind(c.kinds);
    } else if (c.names) {
        const QList<const TableRow*> rows = c.names->named(control);
        if (!rows.isEmpty()) {
            kind = kindOfClass(c.kinds, rows.first()->kind);
            element = rows.first()->element;
        }
    }
    if (!kind) return {};
    for (const DeclaredCall& e : kind->events) {
        if (e.name != event) continue;
        QStringList parameters;
        // An array's handler receives the element's index first and the event's own parameters
        // after it. For an array element whose event has none, the hint reads void
        // Number_Click(std::int16_t Index).
        if (element) parameters.append(QStringLiteral("std::int16_t Index"));
        if (!e.parameters.isEmpty()) parameters.append(e.parameters);
        return QStringLiteral("处理程序的参数要和事件的一样：%1 的 %2 事件%3，处理程序要写成 void %4(%5)。")
            .arg(control.isEmpty() ? QStringLiteral("窗体") : control, event,
                 element ? QStringLiteral("（控件数组的事件带上元素的下标）") : QString(), handler, parameters.join(QStringLiteral(", ")));
    }
    // The kind has no such event. hintFor then falls back to handleHint.
    return {};
}

QString handleHint(const QString& call) {
    // Handle(forms::Event<short int>&, void (Form1::*)())
    static const QRegularExpression shape(QStringLiteral(R"(Handle\((?:forms::)?Event<([^>]*)>&, void \([^)]*\)\(([^)]*)\)\))"));
    const Match m = shape.match(call);
    if (!m.hasMatch()) return {};
    // Works from the types in the call alone, without source or table. Event<> asks for void 名字(),
    // and Event<short int> for a std::int16_t Index, which is read as an array's index. Other
    // types are shown as the compiler spelt them, without parameter names.
    QString wanted = m.captured(1).trimmed();
    wanted.replace(QStringLiteral("short int"), QStringLiteral("std::int16_t"));
    const QString parameters = wanted == u"std::int16_t" ? QStringLiteral("std::int16_t Index") : wanted;
    return QStringLiteral("处理程序的参数要和事件的一样：这个事件的处理程序要写成 void 名字(%1)%2。")
        .arg(parameters, wanted == u"std::int16_t" ? QStringLiteral("，控件数组的事件会带上元素的下标") : QString());
}

}  // namespace

// ---------------------------------------------------------------- public

QString plainQuotes(QString s) {
    // The patterns in hintFor look for the straight '. GCC uses curly quotes in a UTF-8 locale,
    // and a message left that way would match almost none of them.
    s.replace(QChar(0x2018), u'\'');
    s.replace(QChar(0x2019), u'\'');
    return s;
}

QChar asciiFor(QChar c) {
    // A null QChar means that c is not one of these marks, and markIn and chinesePunctuation use
    // it as that test. A new mark needs no more than a case here to be recognised and to get its
    // replacement. Several marks may share one answer: both ， and 、 give a comma.
    switch (c.unicode()) {
    case 0xFF1B: return u';';  // ；
    case 0xFF0C: return u',';  // ，
    case 0x3001: return u',';  // 、
    case 0x3002: return u'.';  // 。
    case 0xFF08: return u'(';
    case 0xFF09: return u')';
    case 0x201C: case 0x201D: return u'"';
    case 0x2018: case 0x2019: return u'\'';
    case 0xFF1A: return u':';
    case 0xFF01: return u'!';
    case 0xFF1F: return u'?';
    case 0xFF1D: return u'=';
    case 0xFF0B: return u'+';
    case 0xFF0D: return u'-';
    case 0xFF1C: case 0x300A: return u'<';
    case 0xFF1E: case 0x300B: return u'>';
    case 0x3010: case 0xFF3B: return u'[';
    case 0x3011: case 0xFF3D: return u']';
    case 0xFF5B: return u'{';
    case 0xFF5D: return u'}';
    case 0x3000: return u' ';
    default: return {};
    }
}

QString decodeCompilerText(const QString& message) {
    // Without a backslash there is nothing to decode and the message goes back unchanged.
    if (!message.contains(u'\\')) return message;
    QString out;
    out.reserve(message.size());
    qsizetype i = 0;
    const auto octal = [&](qsizetype at, int digits, int* value) {
        // at is the backslash's index and the digits follow it. value is written after the last
        // digit has passed, so a failed try leaves it alone.
        if (at + 1 + digits > message.size()) return false;
        int v = 0;
        for (int k = 1; k <= digits; ++k) {
            const QChar ch = message[at + k];
            if (ch < u'0' || ch > u'7') return false;
            v = v * 8 + (ch.unicode() - u'0');
        }
        *value = v;
        return true;
    };
    while (i < message.size()) {
        if (message[i] != u'\\' || i + 1 >= message.size()) {
            out += message[i++];
            continue;
        }
        // A run of byte escapes: \37777777746 (a sign-extended char) or \346.
        QByteArray bytes;
        qsizetype j = i;
        while (j < message.size() && message[j] == u'\\') {
            int v = 0;
            // The long form is a backslash and 11 digits, 12 characters in all. In \37777777746
            // the last three digits are octal 746 = 486, and its low byte is 0xE6, the same byte
            // the short form \346 gives.
            if (message.mid(j + 1, 8) == u"37777777" && octal(j + 8, 3, &v)) {
                bytes += char(v & 0xFF);
                j += 12;
            } else if (octal(j, 3, &v) && v >= 0x80 && v <= 0xFF) {
                bytes += char(v);
                j += 4;
            } else {
                break;
            }
        }
        if (!bytes.isEmpty()) {
            // The run is decoded in one go, as a Chinese character takes three bytes in UTF-8 and
            // one byte alone means nothing.
            const QString text = QString::fromUtf8(bytes);
            // A replacement character shows that the bytes are not whole UTF-8. i stays put, the
            // backslash is copied below as it stands, and decoding is tried again at the next
            // escape.
            if (!text.contains(QChar::ReplacementCharacter)) {
                out += text;
                i = j;
                continue;
            }
        }
        // A character of a name: \U0000ff1b or \uff1b.
        const QChar kind = message[i + 1];
        const int digits = kind == u'U' ? 8 : kind == u'u' ? 4 : 0;
        if (digits && i + 2 + digits <= message.size()) {
            bool ok = false;
            const uint code = message.mid(i + 2, digits).toUInt(&ok, 16);
            if (ok && code > 0 && code <= 0x10FFFF) {
                const char32_t c32 = code;
                // fromUcs4 makes a surrogate pair of a code above 0xFFFF, which a single QChar
                // could not hold.
                out += QString::fromUcs4(&c32, 1);
                i += 2 + digits;
                continue;
            }
        }
        out += message[i++];
    }
    return out;
}

QString learnerWords(const QString& message) {
    QString s = message;
    static const QRegularExpression property(kProperty);
    // The replacement changes the length of s, so the next search starts where the last match
    // began instead of at its old end. The words put in contain no Property<...>, which is why the
    // loop moves on and ends.
    for (Match m = property.match(s); m.hasMatch(); m = property.match(s, m.capturedStart())) {
        const QString name = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
        const TypeWords w = classify(m.captured(1));
        const QString words = w.shape == Shape::Text     ? QStringLiteral("文字属性 %1")
                              : w.shape == Shape::Number ? QStringLiteral("数字属性 %1")
                              : w.shape == Shape::Truth  ? QStringLiteral("真假属性 %1")
                              : w.shape == Shape::Picture ? QStringLiteral("图片属性 %1")
                                                          : QStringLiteral("属性 %1");
        s.replace(m.capturedStart(), m.capturedLength(), words.arg(name));
    }
    // The long names for strings are shortened before the aka test below. 'std::string' {aka
    // 'std::__cxx11::basic_string<char>'} first gets two equal halves and is then cut to
    // 'std::string'.
    s.replace(QStringLiteral("std::__cxx11::basic_string<char>"), QStringLiteral("std::string"));
    s.replace(QStringLiteral("std::__cxx11::string"), QStringLiteral("std::string"));
    s.replace(QStringLiteral("std::basic_string_view<char>"), QStringLiteral("std::string_view"));
    s.replace(QStringLiteral("{anonymous}::"), QString());
    // The look-behind keeps a longer name intact: forms:: is not taken out of myforms::X or
    // a::forms::X.
    static const QRegularExpression forms(QStringLiteral(R"((?<![\w:])forms::(?=\w))"));
    s.remove(forms);
    static const QRegularExpression sameAka(QStringLiteral(R"('([^']*)' \{aka '\1'\})"));
    s.replace(sameAka, QStringLiteral("'\\1'"));
    return s;
}

// An empty result means no hint. Some branches return empty on purpose: the message was
// recognised, and no later pattern should try it. Others test the context as well and let the
// message pass on when it does not fit. When adding a pattern, check that no earlier, more general
// one takes the message first.
QString hintFor(const Diagnostic& d, const QList<Diagnostic>& notes, const HintContext& c) {
    const QString& m = d.message;
    const auto at = [&](const QString& pattern) { return cached(pattern).match(m); };
    Match x;

    // Chinese punctuation first: the compiler's words for it name something else.
    if (m.startsWith(QStringLiteral("extended character")) || m.startsWith(QStringLiteral("stray ")) ||
        (d.kind == Diagnostic::Kind::Error && !markIn(m).isNull())) {
        // If no mark is found after all, the message goes on to the patterns below, apart from a
        // stray character, which gets a general answer.
        if (const QString h = chinesePunctuation(c, d); !h.isEmpty()) return h;
        if (m.startsWith(QStringLiteral("stray ")))
            return QStringLiteral("这里有一个程序里不能用的字符：多半是中文标点或全角空格，把它换成英文（半角）的。");
    }
    if ((x = at(R"(^missing terminating (["']) character)")).hasMatch())
        return x.captured(1) == u"\""
                   ? QStringLiteral("这段文字少了结尾的双引号 \"：文字要用一对 \" 括起来，而且不能跨行。")
                   : QStringLiteral("少了结尾的单引号 '：文字要用双引号 \"…\"，单引号只能放一个英文字符。");

    // ---- brackets and separators
    if (at(R"(^expected '\}' at end of input)").hasMatch())
        return QStringLiteral("少了右花括号 }：每个 { 都要有配对的 }，看看哪个处理程序或类没有结束。");
    // This and the next test stand before the general "expected '}' before": in a form table the
    // compiler asks for a } where a comma between two rows is what is missing.
    if (at(R"(^expected '\}' before 'row')").hasMatch())
        return QStringLiteral("窗体表的两行之间少了逗号 ,：在上一行的 } 后面加上逗号。");
    if (at(R"(^expected '\}' before ';' token)").hasMatch() && inFormTable(c, d))
        return QStringLiteral("窗体表的行之间用逗号 , 分开：把这里的分号 ; 换成逗号，整个表的最后才是 };");
    if (at(R"(^expected '\}' before)").hasMatch()) {
        // The compiler's note says where the open { is. Without a usable line the hint leaves the
        // number out.
        const Diagnostic* open = matchNote(notes);
        return open && open->line > 0
                   ? QStringLiteral("少了右花括号 }：第 %1 行的 { 到这里还没有配对的 }，在这里加上 }。").arg(open->line)
                   : QStringLiteral("少了右花括号 }：前面有一个 { 到这里还没有配对的 }。");
    }
    if (at(R"(^expected ';' before '\)' token)").hasMatch()) {
        // The compiler wants a ; but the ) itself may be the mistake. If the lexer finds no
        // partner for it, it is one too many; if it has one, the message goes on to the missing
        // semicolon below.
        const int offset = offsetOf(c, d);
        if (offset >= 0 && c.source->partner(offset) < 0)
            return QStringLiteral("多了一个右圆括号 )：它前面没有和它配对的 (，把它删掉。");
    }
    // Stands before the next pattern, which also accepts "expected ';' after" and would speak of a
    // statement instead of a class.
    if (at(R"(^expected ';' after class definition)").hasMatch())
        return QStringLiteral("少了分号 ;：类的右花括号后面要有分号，写成 };");
    if (at(R"(^expected (?:',' or )?';' (?:before|at end of|after))").hasMatch())
        return QStringLiteral("少了分号 ;：每条语句都以分号结束，看看这一行的末尾。");
    if (at(R"(^expected '\)' before)").hasMatch()) {
        const Diagnostic* open = matchNote(notes);
        // When the open bracket is on the same line, its column helps more than its line number;
        // otherwise the line is given.
        if (open && open->line == d.line)
            return QStringLiteral("少了右圆括号 )：第 %1 个字符的 ( 没有配对的 )，在这里加上 )。").arg(open->column);
        if (open && open->line > 0)
            return QStringLiteral("少了右圆括号 )：第 %1 行的 ( 没有配对的 )，在这里加上 )。").arg(open->line);
        return QStringLiteral("少了右圆括号 )：每个 ( 都要有配对的 )。");
    }
    if (at(R"(^expected '\(' before)").hasMatch())
        return QStringLiteral("少了左圆括号 (：if、while 和 for 的条件要放在圆括号里，例如 if (n == 1)。");
    if (at(R"(^expected ':' before)").hasMatch())
        return QStringLiteral("少了冒号 :：public 和 private 后面要有冒号，例如 private:");
    if (at(R"(^expected '\{' before)").hasMatch())
        return QStringLiteral("少了左花括号 {：类和函数的内容要放在一对 { } 里。");
    // Reads the line before the brace. void f(); { ends in ); there, so the semicolon after the
    // head is the mistake. With the brace on a line of its own this test does not fit and gives no
    // hint.
    if (at(R"(^expected unqualified-id before '\{' token)").hasMatch()) {
        static const QRegularExpression head(QStringLiteral(R"(\)\s*;\s*$)"));
        const QString before = beforeCaret(c, d);
        if (head.match(before).hasMatch())
            return QStringLiteral("函数头后面多了分号：void 名字() 和 { 之间不要写分号。");
    }
    // double x = 3,5; declares x as 3, and the compiler then expects another variable's name after
    // the comma, which is why it complains about the number.
    if (at(R"(^expected unqualified-id before numeric constant)").hasMatch())
        return QStringLiteral("这里不该出现数字：小数要用点，写成 3.5，不是 3,5。");
    if (at(R"(^expected primary-expression before)").hasMatch())
        return QStringLiteral("这里少了一个值：等号、运算符或逗号后面要跟一个值，例如 x = 1;");
    if (at(R"(^expected declaration before '\}' token)").hasMatch())
        return QStringLiteral("多了一个右花括号 }：它前面的 { 都已经配对了，把多的 } 删掉。");
    if (at(R"(^a function-definition is not allowed here)").hasMatch())
        return QStringLiteral("一个函数写在了另一个函数里面：多半是上面的处理程序少了右花括号 }。");

    // ---- the form table
    if (at(R"(^either all initializer clauses should be designated or none)").hasMatch())
        return QStringLiteral("窗体表里每个字段前都要有点：写成 .Top = 2160，不是 Top = 2160。");
    if ((x = at(R"(^designated initializers cannot be used with a non-aggregate type '(?:forms::)?(\w+)')")).hasMatch())
        return QStringLiteral("窗体表的一行要写成 row::%1{...}：前面少了 row::。").arg(x.captured(1));
    if ((x = at(R"(^'(\w+)' is not a member of '((?:forms::)?row)')")).hasMatch())
        return notMemberHint(c, d, x.captured(1), x.captured(2));
    if ((x = at(R"(^'(?:forms::)?row::(\w+)' has no non-static data member named '(\w+)')")).hasMatch()) {
        // The runtime's field list gives both the guess and the order to show. Without it the hint
        // names just the kind and the field.
        const QStringList fields = c.rows ? c.rows->fields(x.captured(1)) : QStringList();
        const QString near = closestName(x.captured(2), fields);
        if (fields.isEmpty())
            return QStringLiteral("row::%1 没有字段 %2：检查拼写和大小写。").arg(x.captured(1), x.captured(2));
        return QStringLiteral("row::%1 没有字段 %2：%3它的字段按顺序是 %4。")
            .arg(x.captured(1), x.captured(2), guess(near), fields.join(QStringLiteral("、")));
    }
    if ((x = at(R"(^designator order for field '(?:forms::)?row::(\w+)::(\w+)' does not match declaration order)")).hasMatch()) {
        // C++ wants designated initializers in the order in which the struct declares its members,
        // so the hint lists the fields in that order.
        const QStringList fields = c.rows ? c.rows->fields(x.captured(1)) : QStringList();
        if (fields.isEmpty())
            return QStringLiteral("row::%1 的字段要按固定的顺序写：%2 放错了位置。").arg(x.captured(1), x.captured(2));
        return QStringLiteral("row::%1 的字段要按这个顺序写：%2。%3 放错了位置。")
            .arg(x.captured(1), fields.join(QStringLiteral("、")), x.captured(2));
    }
    // In .Left = 100 .Top = 200 the compiler reads .Top as a member of the number 100. Outside the
    // form table the same message has other causes, so it passes on.
    if ((x = at(R"(^request for member '(\w+)' in '[^']*', which is of non-class type)")).hasMatch() && inFormTable(c, d))
        return QStringLiteral("少了逗号 ,：字段之间要用逗号分开，在 .%1 前面加上逗号。").arg(x.captured(1));

    // ---- names
    if ((x = at(R"(^'(?:class |struct )?([^']+)' has no member named '(\w+)')")).hasMatch())
        return memberHint(c, d, x.captured(1), x.captured(2));
    if ((x = at(R"(^'([^']+)' was not declared in this scope)")).hasMatch() || (x = at(R"(^'([^']+)' has not been declared)")).hasMatch())
        return undeclaredHint(c, d, notes, x.captured(1));
    if ((x = at(R"(^'([^']+)' is not a member of '([^']+)')")).hasMatch())
        return notMemberHint(c, d, x.captured(1), x.captured(2));
    if ((x = at(R"(^'([^']+)' does not name a type)")).hasMatch())
        return typeHint(c, d, x.captured(1));

    // ---- a text where a number goes, and the other way round
    if ((x = at((QStringLiteral(R"(^no match for 'operator=' \(operand types are )") + kType + QStringLiteral(" and ") + kType))).hasMatch()) {
        // Each quoted type fills two captures, its name and its aka. Captures 1 and 2 are the left
        // side, which receives, and 3 and 4 the right side, which is given, hence the swapped
        // order here.
        if (const QString h = conversionHint(classify(x.captured(3), x.captured(4)), classify(x.captured(1), x.captured(2))); !h.isEmpty())
            return h;
        static const QRegularExpression condition(QStringLiteral(R"(\b(?:if|while)\s*\()"));
        // Asked after the conversion hint: no known mismatch explains the =, but it stands in the
        // condition of an if or while, where == was probably meant.
        if (condition.match(beforeCaret(c, d)).hasMatch())
            return QStringLiteral("比较要用 ==：一个 = 是赋值，条件里要写 ==。");
        return {};
    }
    // GCC has two wordings: "no match" when a class type is involved and "invalid operands" for
    // built-in types. Both name the left operand first. The comparison below follows the same
    // plan.
    if ((x = at((QStringLiteral(R"(^no match for 'operator\+' \(operand types are )") + kType + QStringLiteral(" and ") + kType))).hasMatch() ||
        (x = at((QStringLiteral(R"(^invalid operands of types )") + kType + QStringLiteral(" and ") + kType + QStringLiteral(R"( to binary 'operator\+')")))).hasMatch())
        return joinHint(classify(x.captured(1), x.captured(2)), classify(x.captured(3), x.captured(4)));
    if ((x = at((QStringLiteral(R"(^no match for 'operator(?:==|!=|<|>|<=|>=)' \(operand types are )") + kType + QStringLiteral(" and ") + kType))).hasMatch() ||
        (x = at((QStringLiteral(R"(^invalid operands of types )") + kType + QStringLiteral(" and ") + kType + QStringLiteral(R"( to binary 'operator(?:==|!=|<|>|<=|>=)')")))).hasMatch())
        return compareHint(classify(x.captured(1), x.captured(2)), classify(x.captured(3), x.captured(4)));
    // Catches Get<Label>(Label1), where the name lacks its quotes. It must stand before the
    // general conversions, where a control's type is Other and would end with no hint.
    if ((x = at(R"(^cannot convert '(?:forms::)?(\w+)' to 'std::(?:basic_)?string_view)")).hasMatch() && kindOfClass(c.kinds, x.captured(1)))
        return QStringLiteral("Get 里的名字要加上双引号：写成 Get<%1>(\"名字\")。").arg(x.captured(1));
    // Four wordings for the same mistake. In each the given type comes first and the wanted one
    // second, so the captures go to conversionHint in order.
    if ((x = at((QStringLiteral(R"(^(?:cannot|could not) convert )") + kType + QStringLiteral(" to ") + kType))).hasMatch() ||
        (x = at((QStringLiteral(R"(^could not convert '.*' from )") + kType + QStringLiteral(" to ") + kType))).hasMatch() ||
        (x = at((QStringLiteral(R"(^invalid conversion from )") + kType + QStringLiteral(" to ") + kType))).hasMatch() ||
        (x = at((QStringLiteral(R"(^conversion from )") + kType + QStringLiteral(" to non-scalar type ") + kType))).hasMatch())
        return conversionHint(classify(x.captured(1), x.captured(2)), classify(x.captured(3), x.captured(4)));
    // This and the next test stand before the general one for references, which would match too
    // and find no shape in a control's type.
    if ((x = at(R"(^invalid initialization of reference of type '(?:forms::)?ControlArray<(?:forms::)?(\w+)>&' from expression of type)")).hasMatch())
        return QStringLiteral("控件数组要用 Array 取出来：写成 Array<%1>(\"名字\")。").arg(x.captured(1));
    if ((x = at(R"(^invalid initialization of reference of type '(?:forms::)?(\w+)&' from expression of type '(?:forms::)?ControlArray<)")).hasMatch())
        return QStringLiteral("一个控件要用 Get 取出来：写成 Get<%1>(\"名字\")；控件数组的变量要写成 ControlArray<%1>&。").arg(x.captured(1));
    // Here the message names the wanted type first, so the captures are swapped compared with the
    // conversions above.
    if ((x = at((QStringLiteral(R"(^invalid initialization of reference of type )") + kType + QStringLiteral(" from expression of type ") + kType))).hasMatch())
        return conversionHint(classify(x.captured(3), x.captured(4)), classify(x.captured(1), x.captured(2)));

    // ---- calls
    if ((x = at(R"(^too (few|many) arguments to function '([^']+)')")).hasMatch()) {
        const QString what = parameterWords(x.captured(2));
        return QStringLiteral("参数太%1了：%2 %3。").arg(x.captured(1) == u"few" ? QStringLiteral("少") : QStringLiteral("多"),
                                                         functionName(x.captured(2)), what);
    }
    if ((x = at(R"(^no matching function for call to '([^']+)')")).hasMatch()) {
        const QString call = x.captured(1);
        // An argument is itself wrong, so the types in the call say nothing about what the learner
        // should change.
        if (call.contains(QStringLiteral("<expression error>"))) return {};
        if (call.contains(QStringLiteral("::Handle(")) || call.startsWith(QStringLiteral("Handle("))) {
            // handlerShape goes first because it can name the handler and all its parameters.
            // handleHint knows just the types in the message.
            if (const QString h = handlerShape(c, d); !h.isEmpty()) return h;
            if (const QString h = handleHint(call); !h.isEmpty()) return h;
        }
        static const QRegularExpression count(QStringLiteral(R"(candidate expects (\d+) arguments?, (\d+) provided)"));
        static const QRegularExpression argument(QStringLiteral(R"(no known conversion for argument \d+ from )") + kType +
                                                 QStringLiteral(" to ") + kType);
        // Two passes over the notes: a wrong type in one candidate says more than a wrong count in
        // another, whichever note comes first.
        for (const Diagnostic& n : notes) {
            if (const Match a = argument.match(n.message); a.hasMatch())
                if (const QString h = conversionHint(classify(a.captured(1), a.captured(2)), classify(a.captured(3), a.captured(4)));
                    !h.isEmpty())
                    return h;
        }
        for (const Diagnostic& n : notes)
            if (const Match k = count.match(n.message); k.hasMatch())
                return QStringLiteral("参数的个数不对：%1 要 %2 个参数，这里给了 %3 个。")
                    .arg(functionName(call), k.captured(1), k.captured(2));
        return {};
    }
    if (at(R"(^base operand of '->' has non-pointer type)").hasMatch())
        return QStringLiteral("控件的属性用点 . 取：写成 Command1.Caption，不是 Command1->Caption。");
    // The same message has two causes. Near a Handle call the & and the class name are missing;
    // elsewhere the function was named without its call brackets.
    if (at(R"(^invalid use of non-static member function)").hasMatch())
        return inHandleHandler(c, d) || lineOf(c, d).contains(QStringLiteral("Handle"))
                   ? QStringLiteral("Handle 的第二个参数要写成 &类名::处理程序名，前面要有 &，例如 &Form1::Command1_Click。")
                   : QStringLiteral("调用函数要加圆括号，例如 Draw()。");

    // ---- statements
    if (at(R"(^'else' without a previous 'if')").hasMatch())
        return QStringLiteral("else 前面没有和它配对的 if：看看 if (...) 后面是不是多了分号，或者花括号没有配好。");
    if (at(R"(^return-statement with a value, in function returning 'void')").hasMatch())
        return QStringLiteral("处理程序（void）不返回值：只写 return; 或者去掉 return 后面的值。");
    if (at(R"(^(?:redeclaration of|conflicting declaration))").hasMatch())
        return QStringLiteral("这个名字前面已经定义过了：换一个名字；要改它的值就不要再写类型，直接写 名字 = 值;");
    // Not tied to the start of the message, because the function's signature comes before these
    // words.
    if (at(R"(cannot be overloaded with)").hasMatch())
        return QStringLiteral("同一个函数（处理程序）写了两遍：只留下一个。");
    if (at(R"(^lvalue required as left operand of assignment)").hasMatch())
        return QStringLiteral("等号 = 的左边要是一个变量或属性；比较两个值要用 ==。");

    // ---- warnings
    if (at(R"(^suggest parentheses around assignment used as truth value)").hasMatch())
        return QStringLiteral("比较要用 ==：一个 = 是赋值，条件里几乎总是要写 ==。");
    // Stands before the general "empty body" pattern, which would also match and speak of a loop.
    if (at(R"(^suggest braces around empty body in an '(?:if|else)' statement)").hasMatch())
        return QStringLiteral("if (...) 后面多了一个分号：这样不管条件真假，下一句都会运行。");
    if (at(R"(^suggest braces around empty body)").hasMatch())
        return QStringLiteral("循环的 ) 后面多了一个分号：这样循环什么也不做。");
    if ((x = at(R"(^unused variable '([^']+)')")).hasMatch())
        return QStringLiteral("变量 %1 定义了却没有用到：删掉它，或者看看是不是别处把名字写错了。").arg(x.captured(1));
    if ((x = at(R"(^unused parameter '([^']+)')")).hasMatch())
        return QStringLiteral("参数 %1 没有用到：控件数组的处理程序用它分辨是哪一个元素，例如 数组名[%1]。").arg(x.captured(1));
    if ((x = at(R"(^'([^']+)' (?:is|may be) used uninitialized)")).hasMatch())
        return QStringLiteral("变量 %1 还没有赋值就用了：定义时给它一个初值，例如 = 0。").arg(x.captured(1));
    if (at(R"(^multi-character character constant)").hasMatch() || at(R"(^character constant too long)").hasMatch())
        return QStringLiteral("文字要用双引号 \"…\"：单引号只能放一个英文字符。");
    if (at(R"(^statement is a reference, not call, to function)").hasMatch())
        return QStringLiteral("调用函数要加圆括号：写成 EndProgram(); 这样。");
    if (at(R"(^division by zero)").hasMatch())
        return QStringLiteral("除数是 0：这样运行时会出错，看看是不是写错了数。");
    if (at(R"(^(?:control reaches end of non-void function|no return statement in function returning non-void))").hasMatch())
        return QStringLiteral("这个函数应该返回一个值，可是走到最后也没有 return：在结尾加上 return 值;");

    // ---- the linker (ld and gold say "undefined reference to `f()'", mold "undefined symbol: f()")
    if (at(R"((?:undefined reference to .|undefined symbol: )(?:forms::)?CreateMainForm\(\))").hasMatch())
        return QStringLiteral("程序没有 FORMS_MAIN_FORM(窗体类) 这一行，不知道打开哪个窗体。");
    // The more exact test for CreateMainForm has already failed. The words are searched for
    // anywhere, since a linker's line may begin with file names.
    if (at(R"(undefined reference to |undefined symbol: )").hasMatch())
        return QStringLiteral("用到的函数只有声明、没有定义（或者名字拼错了），链接时找不到它的代码。");
    return {};
}

}  // namespace studio

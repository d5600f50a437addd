#include "designer/form_table.h"

#include "designer/code_tokens.h"
#include "designer/literals.h"

#include <limits>

namespace studio {

namespace {

constexpr int kNoIndex = -1;

QString tokensText(const CodeTokens& t, int from, int to) {
    if (from >= to)
        return {};
    const QString& text = t.source().text();
    return text.mid(t[from].start, t[to - 1].end() - t[from].start).simplified();
}

} // namespace

// ---------------------------------------------------------------- the parts

const WrittenField* FormRow::written(QStringView field) const {
    for (const WrittenField& f : fields)
        if (f.name == field)
            return &f;
    return nullptr;
}

FieldValue FormRow::value(QStringView field) const {
    if (const WrittenField* f = written(field))
        return f->value;
    const FieldShape* s = shape ? shape->shape(field) : nullptr;
    return s ? s->byDefault : FieldValue();
}

int FormRow::index() const {
    const FieldValue v = value(u"Index");
    return v.kind == FieldValue::Kind::Number ? int(v.number) : kNoIndex;
}

bool FormRow::isMenu() const {
    return shape && shape->field(u"Level") >= 0 && shape->field(u"Checked") >= 0;
}

const ControlMember* FormClass::memberOf(QStringView control) const {
    for (const ControlMember& m : members)
        if (m.control == control)
            return &m;
    return nullptr;
}

const HandlerDefinition* FormClass::handler(QStringView name) const {
    for (const HandlerDefinition& h : handlers)
        if (h.name == name)
            return &h;
    return nullptr;
}

QString TableProblem::message() const {
    return line < 0 ? reason : QStringLiteral("第 %1 行：%2").arg(line + 1).arg(reason);
}

int FormTable::rowOf(QStringView name, int index) const {
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].name() == name && rows[i].index() == index)
            return i;
    return -1;
}

QList<int> FormTable::rowsNamed(QStringView name) const {
    QList<int> found;
    for (int i = 1; i < rows.size(); ++i)
        if (rows[i].name() == name)
            found.append(i);
    return found;
}

const FileConstant* FormTable::constant(QStringView name) const {
    for (const FileConstant& c : constants)
        if (c.name == name)
            return &c;
    return nullptr;
}

// ---------------------------------------------------------------- the reader

class TableReader {
public:
    TableReader(FormTable& table, const RowShapes& shapes) : table_(table), shapes_(shapes), t_(table.source()) {}

    void read() {
        const QList<FormTableSpan>& spans = table_.source().formTables();
        if (spans.isEmpty()) {
            // A table made some other way: FormTable kForm1 = MakeTable();
            for (int k = 0; k + 1 < t_.size(); ++k)
                if (t_.is(k, u"FormTable") && t_.isName(k + 1))
                    return fail(t_.lineOf(k), QStringLiteral("窗体表 %1 不是直接写出的 { row::…{…}, … }：设计器读不了做出来的表")
                                                  .arg(t_.text(k + 1)));
            return fail(-1, QStringLiteral("没有找到窗体表：const FormTable 名字 = { row::Form{…}, … };"));
        }
        if (spans.size() > 1)
            return fail(t_.lineOf(t_.at(spans[1].start)),
                        QStringLiteral("这里又有一张窗体表 %1：设计器只读一个程序里唯一的一张").arg(spans[1].name));
        const FormTableSpan& span = spans.front();
        table_.name = span.name;
        const int open = t_.at(span.start);
        if (!atNamespaceLevel(open))
            return fail(t_.lineOf(open), QStringLiteral("窗体表 %1 写在函数里面：设计器只读在函数外面直接写出的表").arg(span.name));
        const int close = t_.partner(open);
        if (close < 0)
            return fail(t_.lineOf(open), QStringLiteral("窗体表的 { 没有配对的 }"));
        table_.open = t_[open].start;
        table_.close = t_[close].start;
        table_.start = t_[declarationStart(open)].start;
        table_.end = t_.is(close + 1, u";") ? t_[close + 1].end() : t_[close].end();
        for (const Token& tok : table_.source().tokens())
            if (tok.directive && tok.start > table_.start && tok.start < table_.end)
                return fail(table_.source().lineOf(tok.start), QStringLiteral("窗体表里有预处理指令（#…）：设计器读不了宏"));
        readConstants(declarationStart(open));
        if (!readRows(open, close) || !checkRows())
            return;
        readClass();
        if (!table_.formClass.found())
            failNoClass();
    }

private:
    void fail(int line, QString reason) {
        if (table_.problem_.reason.isEmpty())
            table_.problem_ = {line, std::move(reason)};
    }
    bool failed() const { return !table_.problem_.reason.isEmpty(); }

    // Every brace around the token opens a namespace.
    bool atNamespaceLevel(int k) const {
        for (int b = 0; b < k; ++b) {
            if (!t_.is(b, u"{"))
                continue;
            const int close = t_.partner(b);
            if (close > k && !(t_.is(b - 1, u"namespace") || (t_.isName(b - 1) && t_.is(b - 2, u"namespace"))))
                return false;
        }
        return true;
    }

    // No form class builds its form from this table: say what it is built from.
    void failNoClass() {
        for (int k = 0; k + 2 < t_.size(); ++k)
            if (t_.is(k, u":") && !t_.is(k - 1, u":") && t_.is(k + 1, u"Form") && t_.is(k + 2, u"(")) {
                const int close = t_.partner(k + 2);
                return fail(t_.lineOf(k), QStringLiteral("窗体是用 %1 做的，不是直接用窗体表 %2：设计器读不了")
                                              .arg(tokensText(t_, k + 1, close < 0 ? k + 3 : close + 1), table_.name));
            }
        fail(-1, QStringLiteral("没有找到用窗体表 %1 做窗体的类（class 名字 : public Form）").arg(table_.name));
    }

    // `const FormTable kForm1 =` before the brace: where the declaration starts.
    int declarationStart(int open) const {
        int k = open - 1;
        while (k > 0 && (t_.is(k - 1, u"const") || t_.is(k - 1, u"static") || t_.is(k - 1, u"inline") ||
                         t_.is(k - 1, u"constexpr") || t_.is(k - 1, u"FormTable") || t_.is(k - 1, u":") ||
                         t_.is(k - 1, u"forms") || (t_.isName(k - 1) && t_.is(k, u"="))))
            --k;
        return k;
    }

    // ---- values

    // The value of [from, to) for a field of this shape; false, with the
    // problem said, when it is not one the designer reads.
    bool value(const FieldShape& field, int from, int to, FieldValue& out, QString& constant) {
        const int line = t_.lineOf(from);
        const QString spelled = tokensText(t_, from, to);
        if (from >= to)
            return fail(line, QStringLiteral("%1 后面没有值").arg(field.name)), false;
        // A named constant: the file's own, then the runtime's.
        int k = from;
        if (t_.is(k, u"forms") && t_.isScope(k + 1))
            k += 3;
        if (k + 1 == to && t_.isName(k) && !t_.is(k, u"true") && !t_.is(k, u"false")) {
            const QStringView name = t_.text(k);
            if (k == from)
                if (const FileConstant* c = table_.constant(name))
                    return named(field, c->value, name.toString(), line, out, constant);
            if (const NamedConstant* c = shapes_.constant(name))
                return named(field, c->value, spelled, line, out, constant);
            if (name == u"nullopt")
                return none(field, line, out);
            return fail(line, QStringLiteral("“%1”不是这个文件在窗体表前面定义的常量，也不是运行库的常量").arg(spelled)), false;
        }
        if (t_.is(from, u"std") && t_.isScope(from + 1) && t_.is(from + 3, u"nullopt") && from + 4 == to)
            return none(field, line, out);
        if (t_.is(from, u"{") && t_.is(from + 1, u"}") && from + 2 == to && field.optional)
            return none(field, line, out);
        switch (field.type) {
        case FieldType::Text:
        case FieldType::Picture: return text(field, from, to, out);
        case FieldType::Boolean:
            if (from + 1 == to && (t_.is(from, u"true") || t_.is(from, u"false"))) {
                out = FieldValue::ofBoolean(t_.is(from, u"true"));
                return true;
            }
            return wrong(field, spelled, line, QStringLiteral("true 或 false"));
        case FieldType::Number:
        case FieldType::Integer:
        case FieldType::Colour: return number(field, from, to, out);
        case FieldType::Font: return font(field, from, to, out);
        case FieldType::Other: break;
        }
        return fail(line, QStringLiteral("设计器不认得 %1 的类型 %2").arg(field.name, field.cppType)), false;
    }

    bool none(const FieldShape& field, int line, FieldValue& out) {
        if (!field.optional)
            return fail(line, QStringLiteral("%1 一定要有值").arg(field.name)), false;
        out = FieldValue();
        return true;
    }

    bool named(const FieldShape& field, const FieldValue& v, const QString& name, int line, FieldValue& out,
               QString& constant) {
        const QString misfit = field.misfit(v);
        if (!misfit.isEmpty())
            return fail(line, QStringLiteral("常量 %1 放不进去：%2").arg(name, misfit)), false;
        out = v;
        constant = name;
        return true;
    }

    bool wrong(const FieldShape& field, const QString& spelled, int line, const QString& wanted) {
        if (looksLikeExpression(spelled))
            return fail(line, QStringLiteral("%1 的值“%2”是一个算式：设计器只读得懂数字、文字、true/false、颜色和有名字的常量")
                                  .arg(field.name, spelled)),
                   false;
        return fail(line, QStringLiteral("%1 要的是%2，“%3”不是").arg(field.name, wanted, spelled)), false;
    }

    static bool looksLikeExpression(const QString& s) {
        for (const QChar c : s)
            if (QStringView(u"+-*/%()?<>|&^!~[]").contains(c))
                return true;
        return false;
    }

    bool text(const FieldShape& field, int from, int to, FieldValue& out) {
        QString all;
        for (int k = from; k < to; ++k) {
            const Token& tok = t_[k];
            QString piece;
            if ((tok.kind != Token::String && tok.kind != Token::RawString) || !tok.closed ||
                !readStringLiteral(t_.text(k), &piece)) {
                if (tok.kind == Token::String || tok.kind == Token::RawString)
                    return fail(t_.lineOf(k), QStringLiteral("%1 的文字 %2 要写成普通的 \"…\"").arg(field.name, t_.text(k))), false;
                return wrong(field, tokensText(t_, from, to), t_.lineOf(from), QStringLiteral("文字（\"…\"）"));
            }
            all += piece;
        }
        out = FieldValue::ofText(all);
        return true;
    }

    bool number(const FieldShape& field, int from, int to, FieldValue& out) {
        const int line = t_.lineOf(from);
        const QString spelled = tokensText(t_, from, to);
        const bool negative = t_.is(from, u"-");
        const int at = negative || t_.is(from, u"+") ? from + 1 : from;
        double v = 0;
        bool integral = false;
        const QString wanted = field.type == FieldType::Colour   ? QStringLiteral("颜色（0x00BBGGRR）")
                               : field.type == FieldType::Integer ? QStringLiteral("整数")
                                                                  : QStringLiteral("数字");
        if (at + 1 != to || t_[at].kind != Token::Number || !readNumberLiteral(t_.text(at), &v, &integral))
            return wrong(field, spelled, line, wanted);
        if (field.type != FieldType::Number && !integral)
            return fail(line, QStringLiteral("%1 要的是整数，“%2”有小数点").arg(field.name, spelled)), false;
        out = FieldValue::ofNumber(negative ? -v : v);
        const QString misfit = field.misfit(out);
        if (!misfit.isEmpty())
            return fail(line, misfit), false;
        return true;
    }

    bool font(const FieldShape& field, int from, int to, FieldValue& out) {
        int k = from;
        if (t_.is(k, u"forms") && t_.isScope(k + 1))
            k += 3;
        if (t_.is(k, u"Font"))
            ++k;
        if (!t_.is(k, u"{") || t_.partner(k) != to - 1)
            return wrong(field, tokensText(t_, from, to), t_.lineOf(from), QStringLiteral("字体（Font{…} 或有名字的字体）"));
        QList<WrittenField> written;
        if (!fields(shapes_.fontFields(), QStringLiteral("Font"), k + 1, to - 1, written))
            return false;
        out = FieldValue::ofFont(fontOf(written));
        return true;
    }

    FontValue fontOf(const QList<WrittenField>& written) const {
        FontValue f = shapes_.defaultFont();
        for (const WrittenField& w : written) {
            if (w.name == u"Name")
                f.name = w.value.text;
            else if (w.name == u"Size")
                f.size = w.value.number;
            else if (w.name == u"Bold")
                f.bold = w.value.boolean;
            else if (w.name == u"Italic")
                f.italic = w.value.boolean;
            else if (w.name == u"Charset")
                f.charset = int(w.value.number);
        }
        return f;
    }

    // `.A = a, .B = b` in [from, to) for the fields of one struct, in their order.
    bool fields(const QList<FieldShape>& shapes, const QString& what, int from, int to, QList<WrittenField>& out) {
        int last = -1;
        QString lastName;
        int k = from;
        while (k < to) {
            const int line = t_.lineOf(k);
            if (!t_.is(k, u".") || !t_.isName(k + 1))
                return fail(line, QStringLiteral("读不懂“%1”：%2 里的一项写成 .名字 = 值").arg(tokensText(t_, k, std::min(k + 3, to)), what)),
                       false;
            const QString name = t_.text(k + 1).toString();
            int index = -1;
            for (int i = 0; i < shapes.size(); ++i)
                if (shapes[i].name == name)
                    index = i;
            if (index < 0)
                return fail(line, QStringLiteral("%1 没有 %2 这一项").arg(what, name)), false;
            if (index == last)
                return fail(line, QStringLiteral("%1 写了两次").arg(name)), false;
            if (index < last)
                return fail(line, QStringLiteral("%1 应当写在 %2 前面：%3 的各项要按它声明的顺序写").arg(name, lastName, what)), false;
            if (!t_.is(k + 2, u"="))
                return fail(line, QStringLiteral("%1 后面要写 = 值").arg(name)), false;
            int end = k + 3;
            int depth = 0;
            while (end < to && !(depth == 0 && t_.is(end, u","))) {
                if (t_.is(end, u"{") || t_.is(end, u"(") || t_.is(end, u"["))
                    ++depth;
                else if (t_.is(end, u"}") || t_.is(end, u")") || t_.is(end, u"]"))
                    --depth;
                ++end;
            }
            WrittenField w;
            w.name = name;
            if (!value(shapes[index], k + 3, end, w.value, w.constant))
                return false;
            w.start = t_[k].start;
            w.end = t_[end - 1].end();
            w.valueStart = t_[k + 3].start;
            w.valueEnd = w.end;
            out.append(w);
            last = index;
            lastName = name;
            k = t_.is(end, u",") ? end + 1 : end;
        }
        return true;
    }

    // ---- the rows

    bool readRows(int open, int close) {
        int k = open + 1;
        while (k < close) {
            const int line = t_.lineOf(k);
            int j = k;
            if (t_.is(j, u"forms") && t_.isScope(j + 1))
                j += 3;
            if (!(t_.is(j, u"row") && t_.isScope(j + 1) && t_.isName(j + 3) && t_.is(j + 4, u"{"))) {
                static const QStringList declarations = {"class", "struct", "namespace", "void", "const", "constexpr",
                                                         "static", "int", "enum", "using", "FORMS_MAIN_FORM"};
                if (declarations.contains(t_.text(j)))
                    fail(line, QStringLiteral("窗体表到这里还没有结束：前面少了 };"));
                else if (t_.isName(j) && t_.is(j + 1, u"("))
                    fail(line, QStringLiteral("“%1(…)”是函数做出来的行：设计器只读得懂直接写出的 row::种类{…}，这张表只能在代码里改")
                                   .arg(t_.text(j)));
                else if (t_.is(j, u"{"))
                    fail(line, QStringLiteral("这一行没有写是哪种控件：写成 row::种类{…}"));
                else if (t_.isName(j) && (t_.is(j + 1, u",") || j + 1 == close))
                    fail(line, QStringLiteral("“%1”是一个变量，不是直接写出的 row::种类{…}").arg(t_.text(j)));
                else
                    fail(line, QStringLiteral("读不懂“%1”：窗体表里每一行写成 row::种类{…}").arg(tokensText(t_, j, std::min(j + 4, close))));
                return false;
            }
            const RowShape* shape = shapes_.row(t_.text(j + 3));
            if (!shape)
                return fail(line, QStringLiteral("没有 row::%1 这种行").arg(t_.text(j + 3))), false;
            const int rowClose = t_.partner(j + 4);
            if (rowClose < 0 || rowClose > close)
                return fail(line, QStringLiteral("这一行的 { 没有配对的 }")), false;
            FormRow row;
            row.shape = shape;
            row.start = t_[k].start;
            row.end = t_[rowClose].end();
            if (!fields(shape->fields, shape->row, j + 5, rowClose, row.fields))
                return false;
            for (const Token& tok : table_.source().tokens())
                if (tok.isComment() && tok.start > row.start && tok.start < row.end)
                    row.hasComment = true;
            k = rowClose + 1;
            if (t_.is(k, u",")) {
                row.commaEnd = t_[k].end();
                ++k;
            } else if (k != close) {
                return fail(t_.lineOf(k), QStringLiteral("这一行后面少了逗号")), false;
            }
            table_.rows.append(row);
        }
        if (!table_.rows.isEmpty()) {
            const int first = table_.rows.front().start;
            table_.indent = first - table_.source().lineStart(table_.source().lineOf(first));
        }
        return true;
    }

    bool checkRows() {
        const QList<FormRow>& rows = table_.rows;
        if (rows.isEmpty() || !rows.front().shape->isForm())
            return fail(rows.isEmpty() ? t_.lineOf(t_.at(table_.open)) : table_.source().lineOf(rows.front().start),
                        QStringLiteral("窗体表的第一行要是 %1{…}").arg(shapes_.form().row)),
                   false;
        for (int i = 1; i < rows.size(); ++i) {
            const int line = table_.source().lineOf(rows[i].start);
            if (rows[i].shape->isForm())
                return fail(line, QStringLiteral("窗体表里只能有一行 %1").arg(shapes_.form().row)), false;
            const QString name = rows[i].name();
            if (name.isEmpty())
                return fail(line, QStringLiteral("这个控件没有名字（.Name）")), false;
            for (int j = 1; j < i; ++j) {
                if (rows[j].name() != name)
                    continue;
                if (rows[j].index() == rows[i].index())
                    return fail(line, rows[i].index() == kNoIndex
                                          ? QStringLiteral("又一个控件叫 %1").arg(name)
                                          : QStringLiteral("又一个 %1 的下标是 %2").arg(name).arg(rows[i].index())),
                           false;
                if (rows[j].shape != rows[i].shape)
                    return fail(line, QStringLiteral("控件数组 %1 的元素要是同一种控件").arg(name)), false;
                if ((rows[j].index() == kNoIndex) != (rows[i].index() == kNoIndex))
                    return fail(line, QStringLiteral("%1 有的行写了下标（.Index），有的没写").arg(name)), false;
            }
        }
        return true;
    }

    // ---- constants the file defines before its table

    void readConstants(int before) {
        for (int i = 0; i < before; ++i) {
            if (!(t_.is(i, u"const") || t_.is(i, u"constexpr")))
                continue;
            if (i > 0 && !(t_.is(i - 1, u";") || t_.is(i - 1, u"{") || t_.is(i - 1, u"}") || t_.is(i - 1, u"static") ||
                           t_.is(i - 1, u"inline") || t_[i - 1].directive))
                continue;
            int k = i;
            while (t_.is(k, u"const") || t_.is(k, u"constexpr") || t_.is(k, u"static") || t_.is(k, u"inline"))
                ++k;
            int nameAt = k;
            while (nameAt < before && !(t_.isName(nameAt) && (t_.is(nameAt + 1, u"=") || t_.is(nameAt + 1, u"{"))) &&
                   !t_.is(nameAt, u";") && !t_.is(nameAt, u"("))
                ++nameAt;
            if (nameAt >= before || !t_.isName(nameAt) || nameAt == k)
                continue;
            QString cpp;
            for (int m = k; m < nameAt; ++m)
                cpp += t_.text(m);
            FieldShape shape = fieldOfType(cpp);
            if (shape.type == FieldType::Other)
                continue;
            shape.name = t_.text(nameAt).toString();
            shape.optional = false;
            int from = nameAt + 1, to = -1;
            if (t_.is(from, u"=")) {
                ++from;
                to = from;
                int depth = 0;
                while (to < before && !(depth == 0 && t_.is(to, u";"))) {
                    if (t_.is(to, u"{"))
                        ++depth;
                    else if (t_.is(to, u"}"))
                        --depth;
                    ++to;
                }
            } else {
                // const Font kLishu{…};
                const int close = t_.partner(from);
                if (close < 0 || !t_.is(close + 1, u";"))
                    continue;
                to = close + 1;
            }
            // A constant the table cannot use is no problem until the table uses it.
            const TableProblem kept = table_.problem_;
            FieldValue v;
            QString constant;
            if (value(shape, from, to, v, constant))
                table_.constants.append({shape.name, shape.type, v});
            table_.problem_ = kept;
            i = to;
        }
    }

    // ---- the form class

    void readClass() {
        for (int c = 0; c + 2 < t_.size(); ++c) {
            if (!(t_.is(c, u"class") || t_.is(c, u"struct")) || !t_.isName(c + 1) || !t_.is(c + 2, u":"))
                continue;
            int open = c + 3;
            bool form = false;
            while (open < t_.size() && !t_.is(open, u"{") && !t_.is(open, u";")) {
                form = form || t_.is(open, u"Form");
                ++open;
            }
            if (!form || !t_.is(open, u"{"))
                continue;
            const int close = t_.partner(open);
            if (close < 0)
                continue;
            FormClass cls;
            cls.name = t_.text(c + 1).toString();
            cls.open = t_[open].start;
            cls.close = t_[close].start;
            readClassBody(cls, open, close);
            if (cls.constructorOpen >= 0) {
                table_.formClass = cls;
                return;
            }
        }
    }

    void readClassBody(FormClass& cls, int open, int close) {
        int depth = 0;
        for (int k = open + 1; k < close; ++k) {
            if (t_.is(k, u"{")) {
                ++depth;
                continue;
            }
            if (t_.is(k, u"}")) {
                --depth;
                continue;
            }
            if (t_.is(k, u"Handle") && t_.is(k + 1, u"("))
                readHandle(cls, k);
            if (depth != 0)
                continue;
            // The constructor that builds the form from this table.
            if (t_.is(k, cls.name) && t_.is(k + 1, u"(") && t_.is(k + 2, u")") && t_.is(k + 3, u":")) {
                int m = k + 4;
                while (m < close && !t_.is(m, u"{") && !t_.is(m, u";")) {
                    if (t_.is(m, u"Form") && t_.is(m + 1, u"(") && t_.is(m + 2, table_.name) && t_.is(m + 3, u")"))
                        cls.constructorOpen = -2;
                    ++m;
                }
                if (cls.constructorOpen == -2 && t_.is(m, u"{")) {
                    cls.constructorOpen = t_[m].start;
                    cls.constructorClose = t_[t_.partner(m)].start;
                } else {
                    cls.constructorOpen = -1;
                }
            }
            if (t_.is(k, u"private") && t_.is(k + 1, u":"))
                cls.privateEnd = t_[k + 1].end();
            readMember(cls, k);
            if (t_.is(k, u"void") && t_.isName(k + 1) && t_.text(k + 1).contains(u'_') && t_.is(k + 2, u"("))
                readHandler(cls, k);
        }
    }

    // [forms::]T& name = Get<[forms::]T>("S");  ControlArray<[forms::]T>& name = Array<[forms::]T>("S");
    void readMember(FormClass& cls, int k) {
        if (k > 0 && !(t_.is(k - 1, u";") || t_.is(k - 1, u"{") || t_.is(k - 1, u"}") || t_.is(k - 1, u":")))
            return;
        int m = k;
        bool array = false;
        if (t_.is(m, u"ControlArray") && t_.is(m + 1, u"<")) {
            array = true;
            m += 2;
        }
        const int typeFrom = m;
        if (t_.is(m, u"forms") && t_.isScope(m + 1))
            m += 3;
        if (!t_.isName(m))
            return;
        const QString type = t_.text(m).toString();
        const QString typeWritten = tokensText(t_, typeFrom, m + 1).remove(u' ');
        ++m;
        if (array && !t_.is(m++, u">"))
            return;
        if (!t_.is(m, u"&") || !t_.isName(m + 1) || !t_.is(m + 2, u"="))
            return;
        const int nameAt = m + 1;
        m += 3;
        if (!t_.is(m, array ? u"Array" : u"Get") || !t_.is(m + 1, u"<"))
            return;
        m += 2;
        if (t_.is(m, u"forms") && t_.isScope(m + 1))
            m += 3;
        if (!t_.is(m, type) || !t_.is(m + 1, u">") || !t_.is(m + 2, u"(") || t_[m + 3].kind != Token::String ||
            !t_.is(m + 4, u")") || !t_.is(m + 5, u";"))
            return;
        QString control;
        if (!readStringLiteral(t_.text(m + 3), &control))
            return;
        ControlMember member;
        member.member = t_.text(nameAt).toString();
        member.control = control;
        member.type = typeWritten;
        member.array = array;
        member.start = t_[k].start;
        member.end = t_[m + 5].end();
        member.nameStart = t_[nameAt].start;
        member.literalStart = t_[m + 3].start;
        member.literalEnd = t_[m + 3].end();
        cls.members.append(member);
    }

    // Handle(Load, &Form1::Form_Load);  Handle(cmdOk.Click, &Form1::cmdOk_Click);
    void readHandle(FormClass& cls, int k) {
        const int close = t_.partner(k + 1);
        if (close < 0 || !t_.is(close + 1, u";"))
            return;
        HandleLine h;
        int m = k + 2;
        if (t_.isName(m) && t_.is(m + 1, u".") && t_.isName(m + 2)) {
            h.member = t_.text(m).toString();
            h.event = t_.text(m + 2).toString();
            m += 3;
        } else if (t_.isName(m)) {
            h.event = t_.text(m).toString();
            m += 1;
        } else {
            return;
        }
        if (!t_.is(m, u",") || !t_.is(m + 1, u"&") || !t_.isName(m + 2) || !t_.isScope(m + 3) || !t_.isName(m + 5) ||
            m + 6 != close)
            return;
        h.handler = t_.text(m + 5).toString();
        h.start = t_[k].start;
        h.end = t_[close + 1].end();
        cls.handles.append(h);
    }

    void readHandler(FormClass& cls, int k) {
        const int parametersClose = t_.partner(k + 2);
        if (parametersClose < 0)
            return;
        HandlerDefinition h;
        h.name = t_.text(k + 1).toString();
        h.start = t_[k].start;
        h.parametersOpen = t_[k + 2].start;
        h.parametersClose = t_[parametersClose].start;
        int m = parametersClose + 1;
        while (m < t_.size() && !t_.is(m, u"{") && !t_.is(m, u";"))
            ++m;
        if (t_.is(m, u"{")) {
            const int bodyClose = t_.partner(m);
            if (bodyClose < 0)
                return;
            h.bodyOpen = t_[m].start;
            h.bodyClose = t_[bodyClose].start;
            h.end = t_[bodyClose].end();
            h.hasCode = bodyClose > m + 1;
        } else if (m < t_.size()) {
            h.end = t_[m].end();
        }
        cls.handlers.append(h);
    }

    FormTable& table_;
    const RowShapes& shapes_;
    CodeTokens t_;
};

FormTable FormTable::read(const QString& text, const RowShapes& shapes) {
    FormTable table;
    table.source_ = std::make_shared<const ProgramSource>(text);
    table.shapes_ = &shapes;
    TableReader(table, shapes).read();
    if (!table.readable()) {
        // Read-only: nothing of it is offered to change.
        table.rows.clear();
        table.formClass = {};
    }
    return table;
}

} // namespace studio

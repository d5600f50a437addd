/*
 * Turns the text of a C++ header into a description of the rows, fields, defaults and constants it
 * declares. RowShapes::fromHeader drives the work: HeaderReader walks the header's tokens once and
 * collects constants, the structs inside namespace row and the struct Font, with typeNamed sorting
 * each C++ type into a FieldType and a range. fromHeader then joins the rows to their kinds, which
 * has to come before it can tell pictures and find the form's row, moves that row to the front and
 * fills in the default font. RowShapes::runtime keeps one such result for the whole process.
 * FieldShape::misfit and stored judge and round values against the fields read here.
 */
#include "designer/row_shapes.h"

#include "designer/code_tokens.h"
#include "designer/literals.h"

#include <QFile>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace studio {

namespace {

// minimum and maximum are set for Integer and Colour alone; for the other types they stay 0 and
// mean nothing.
struct TypeInfo {
    FieldType type = FieldType::Other;
    bool optional = false;
    double minimum = 0, maximum = 0;
};

// A field's C++ type as the header spells it, without blanks.
TypeInfo typeNamed(QString cpp) {
    TypeInfo t;
    if (cpp.startsWith(QStringLiteral("std::optional<")) && cpp.endsWith(u'>')) {
        t.optional = true;
        // The prefix is 14 characters and the closing > one more, hence 15.
        // std::optional<forms::Font> has 26, so mid(14, 11) leaves forms::Font, and the next step
        // cuts that to Font.
        cpp = cpp.mid(14, cpp.size() - 15);
    }
    // Stripped after the optional, so that forms::Color, Color and an optional of either reach the
    // same comparison below.
    if (cpp.startsWith(QStringLiteral("forms::")))
        cpp = cpp.mid(7);
    auto integer = [&](double lo, double hi) {
        t.type = FieldType::Integer;
        t.minimum = lo;
        t.maximum = hi;
    };
    if (cpp == u"std::string")
        t.type = FieldType::Text;
    else if (cpp == u"float" || cpp == u"double")
        t.type = FieldType::Number;
    else if (cpp == u"bool")
        t.type = FieldType::Boolean;
    else if (cpp == u"Font")
        t.type = FieldType::Font;
    else if (cpp == u"Color") {
        // integer() sets the type to Integer as well as the range, so the type has to be set to
        // Colour after the call, not before.
        integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        t.type = FieldType::Colour;
    } else if (cpp == u"int" || cpp == u"std::int32_t" || cpp == u"int32_t")
        integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    else if (cpp == u"std::int16_t" || cpp == u"int16_t" || cpp == u"short")
        integer(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
    else if (cpp == u"std::uint8_t" || cpp == u"uint8_t")
        integer(0, 255);
    else if (cpp == u"std::uint16_t" || cpp == u"uint16_t")
        integer(0, 65535);
    // A name that matched nothing leaves here as Other. Picture does not come from here either: a
    // std::string is Text until fromHeader knows the row's kind.
    return t;
}

// The header's own reader: structs of fields with their initializers and
// namespace-level constants, on the one lexer's tokens.
class HeaderReader {
public:
    explicit HeaderReader(const ProgramSource& source) : t_(source) {}

    bool read(QString* error, QList<RowShape>& rows, QList<FieldShape>& font,
                                  QList<NamedConstant>& constants) {
        // The token index where namespace row closes. It is -1 until that namespace is met, so a
        // struct before it is not taken for a row.
        int rowSpaceEnd = -1;
        for (int i = 0; i < t_.size(); ++i) {
            if (t_.is(i, u"namespace") && t_.is(i + 1, u"row") && t_.is(i + 2, u"{")) {
                rowSpaceEnd = t_.partner(i + 2);
                // Steps onto the opening brace only, so the loop goes on with the structs inside
                // the namespace.
                i += 2;
            } else if (t_.is(i, u"constexpr") && !inStruct(i)) {
                // Constants are gathered in header order while the structs are read, so a field's
                // default can name only a constant declared above it, as C++ itself requires.
                readConstant(i, constants);
            } else if (t_.is(i, u"struct") && t_.isName(i + 1) && t_.is(i + 2, u"{")) {
                const int close = t_.partner(i + 2);
                if (close < 0) {
                    *error = QStringLiteral("struct %1 没有结束").arg(t_.text(i + 1));
                    return false;
                }
                structs_.append({i + 2, close});
                const QString name = t_.text(i + 1).toString();
                QList<FieldShape> fields;
                if (!readFields(i + 3, close, constants, fields, error))
                    return false;
                // A struct that starts before the end of namespace row is a row. Of the others
                // only Font is kept, though the fields of each are parsed and can still stop the
                // reading with an error.
                if (rowSpaceEnd > i) {
                    RowShape r;
                    r.row = QStringLiteral("row::") + name;
                    r.type = name;
                    r.fields = fields;
                    rows.append(r);
                } else if (name == u"Font") {
                    font = fields;
                }
                // Continues after the struct's closing brace, so nothing inside a struct is looked
                // at as a declaration of the namespace.
                i = close;
            }
        }
        // Both are needed later: the form is looked for among the rows, and the default font is
        // built from Font's fields. A header with only one of them is refused as a whole.
        if (rows.isEmpty() || font.isEmpty()) {
            *error = QStringLiteral("没有 namespace row 里的行，或者没有 struct Font");
            return false;
        }
        return true;
    }

private:
    bool inStruct(int i) const {
        for (const auto& s : structs_)
            if (i > s.first && i < s.second)
                return true;
        return false;
    }

    // The value an initializer's tokens [from, to) give: a literal, a
    // constant, `{}` or nothing (the type's own default).
    bool initial(int from, int to, const TypeInfo& type, const QList<NamedConstant>& constants, FieldValue& v,
                 QString& spelled) {
        // Filled before any check, so the default's spelling is known even when its value cannot
        // be told. The tokens are joined without blanks.
        spelled.clear();
        for (int k = from; k < to; ++k)
            spelled += t_.text(k);
        // Braces written straight after a name arrive here as an empty range, while `= {}` arrives
        // as the two tokens. Both mean the type's own default, which is None for a Font and for an
        // optional number.
        if (from == to || spelled == u"{}") {
            switch (type.type) {
            case FieldType::Text:
            case FieldType::Picture: v = FieldValue::ofText(QString()); break;
            case FieldType::Boolean: v = FieldValue::ofBoolean(false); break;
            case FieldType::Font: v = FieldValue(); break;
            default: v = type.optional ? FieldValue() : FieldValue::ofNumber(0); break;
            }
            return true;
        }
        if (to - from == 1 && (t_.is(from, u"true") || t_.is(from, u"false"))) {
            v = FieldValue::ofBoolean(t_.is(from, u"true"));
            return true;
        }
        if (to - from == 1 && t_[from].kind == Token::String) {
            QString text;
            if (!readStringLiteral(t_.text(from), &text))
                return false;
            v = FieldValue::ofText(text);
            return true;
        }
        // A constant's value was worked out when it was read, so this is a plain lookup. An
        // unknown name fails, and the field that uses it becomes Other.
        if (to - from == 1 && t_.isName(from)) {
            for (const NamedConstant& c : constants)
                if (c.name == t_.text(from)) {
                    v = c.value;
                    return true;
                }
            return false;
        }
        const bool negative = t_.is(from, u"-");
        const int at = negative ? from + 1 : from;
        double number = 0;
        bool integral = false;
        // Exactly one number token may remain after the optional minus. For -5 the range holds two
        // tokens and `at` is the second, so at + 1 == to; an expression such as 1 + 2 has tokens
        // left over and is turned down.
        if (at + 1 != to || t_[at].kind != Token::Number || !readNumberLiteral(t_.text(at), &number, &integral))
            return false;
        v = FieldValue::ofNumber(negative ? -number : number);
        return true;
    }

    // Takes in what it understands and silently passes over the rest. A constant that is skipped
    // here is not an error by itself; a field whose default names it just ends up with no known
    // value.
    void readConstant(int i, QList<NamedConstant>& constants) {
        // constexpr <type> <name> = <value>;
        int eq = i + 1;
        // Stopping at ( as well keeps constexpr functions out, since the token found is then not
        // the = asked for below.
        while (eq < t_.size() && !t_.is(eq, u"=") && !t_.is(eq, u";") && !t_.is(eq, u"("))
            ++eq;
        // At least one type token and the name must stand between constexpr and =. In `constexpr
        // Color kButtonFace = ...` the = is three tokens after constexpr, the least that passes.
        if (!t_.is(eq, u"=") || eq - i < 3 || !t_.isName(eq - 1))
            return;
        int end = eq + 1;
        while (end < t_.size() && !t_.is(end, u";"))
            ++end;
        QString cpp;
        for (int k = i + 1; k < eq - 1; ++k)
            cpp += t_.text(k);
        const TypeInfo type = typeNamed(cpp);
        NamedConstant c;
        QString spelled;
        if (type.type == FieldType::Other || !initial(eq + 1, end, type, constants, c.value, spelled))
            return;
        c.name = t_.text(eq - 1).toString();
        c.cppType = cpp;
        constants.append(c);
    }

    // Fields from `from` to the struct's closing brace: declarations of one
    // type and one or more names, each with its initializer.
    bool readFields(int from, int close, const QList<NamedConstant>& constants, QList<FieldShape>& fields, QString* error) {
        // Cuts the body into declarations at each semicolon outside brackets, so one inside
        // braces, as in a function's body, does not end a declaration. `end` may reach the closing
        // brace, and readDeclaration is then given what is left.
        int i = from;
        while (i < close) {
            int end = i;
            int depth = 0;
            while (end < close && !(depth == 0 && t_.is(end, u";"))) {
                if (t_.is(end, u"{") || t_.is(end, u"(") || t_.is(end, u"<"))
                    ++depth;
                else if (t_.is(end, u"}") || t_.is(end, u")") || t_.is(end, u">"))
                    --depth;
                ++end;
            }
            if (!readDeclaration(i, end, constants, fields, error))
                return false;
            i = end + 1;
        }
        return true;
    }

    bool readDeclaration(int from, int to, const QList<NamedConstant>& constants, QList<FieldShape>& fields,
                         QString* error) {
        // Returning true here and below means there is no field to add, and the reading goes on.
        // False is kept for a declaration that starts like a field and then has something other
        // than a name where a name must stand.
        if (from >= to || t_.is(from, u"static") || t_.is(from, u"using") || t_.is(from, u"struct"))
            return true;
        // The type: everything before the first name followed by =, {, , or the end.
        int nameAt = -1;
        // Without this count, the first argument in a type such as std::pair<int, int>, a name
        // followed by a comma, would be taken for the field's name.
        int angle = 0;
        for (int k = from; k < to; ++k) {
            if (t_.is(k, u"<"))
                ++angle;
            else if (t_.is(k, u">"))
                --angle;
            else if (t_.is(k, u"("))
                return true; // a function, not a field
            else if (angle == 0 && t_.isName(k) && (k + 1 == to || t_.is(k + 1, u"=") || t_.is(k + 1, u"{") || t_.is(k + 1, u","))) {
                nameAt = k;
                break;
            }
        }
        if (nameAt <= from)
            return true;
        QString cpp;
        for (int k = from; k < nameAt; ++k)
            cpp += t_.text(k);
        // Worked out once and shared by every name in the declaration: `float Left = 0, Top = 0;`
        // gives two fields of type float. Fields of an unknown type are still added, as Other, so
        // the row's list keeps its order and positions.
        const TypeInfo type = typeNamed(cpp);
        int k = nameAt;
        while (k < to) {
            if (!t_.isName(k)) {
                *error = QStringLiteral("第 %1 行：读不懂“%2”").arg(t_.lineOf(k) + 1).arg(t_.text(k));
                return false;
            }
            FieldShape f;
            f.name = t_.text(k).toString();
            f.cppType = cpp;
            f.type = type.type;
            f.optional = type.optional;
            f.minimum = type.minimum;
            f.maximum = type.maximum;
            int valueFrom = k + 1, valueTo = k + 1;
            int next = k + 1;
            if (t_.is(k + 1, u"=")) {
                valueFrom = k + 2;
                valueTo = valueFrom;
                int depth = 0;
                // A comma ends the value only outside braces; one within them belongs to the
                // initializer.
                while (valueTo < to && !(depth == 0 && t_.is(valueTo, u","))) {
                    if (t_.is(valueTo, u"{"))
                        ++depth;
                    else if (t_.is(valueTo, u"}"))
                        --depth;
                    ++valueTo;
                }
                next = valueTo;
            } else if (t_.is(k + 1, u"{")) {
                const int close = t_.partner(k + 1);
                if (close < 0 || close >= to)
                    return true;
                valueFrom = k + 2;
                valueTo = close;
                next = close + 1;
            }
            if (!initial(valueFrom, valueTo, type, constants, f.byDefault, f.defaultSpelled)) {
                // A default the designer cannot tell: a row that leaves the field out is not read.
                f.type = FieldType::Other;
            }
            fields.append(f);
            // A comma leads to the next name of the same declaration; anything else ends the loop.
            k = t_.is(next, u",") ? next + 1 : to;
        }
        return true;
    }

    CodeTokens t_;
    QList<std::pair<int, int>> structs_;
};

} // namespace

// Describes a type on its own: name, property and default stay empty. The full spelling is kept in
// cppType because stored and misfit look at it to tell a float from a double.
FieldShape fieldOfType(const QString& cppType) {
    const TypeInfo t = typeNamed(cppType);
    FieldShape f;
    f.cppType = cppType;
    f.type = t.type;
    f.optional = t.optional;
    f.minimum = t.minimum;
    f.maximum = t.maximum;
    return f;
}

FieldValue FieldShape::stored(const FieldValue& v) const {
    FieldValue s = v;
    // A table's 0.1 becomes about 0.10000000149 in a float. Rounding both sides the same way lets
    // two spellings of one float compare equal.
    if (s.kind == FieldValue::Kind::Number && cppType.endsWith(QStringLiteral("float")))
        s.number = static_cast<double>(static_cast<float>(s.number));
    if (s.kind == FieldValue::Kind::Font)
        s.font.size = static_cast<double>(s.font.size);
    return s;
}

QString FieldShape::misfit(const FieldValue& v) const {
    using K = FieldValue::Kind;
    // Settles None for every type before the switch, so the cases below deal only with values that
    // hold something.
    if (v.kind == K::None)
        return optional ? QString() : QStringLiteral("%1 一定要有值").arg(name);
    switch (type) {
    case FieldType::Text:
    case FieldType::Picture:
        return v.kind == K::Text ? QString() : QStringLiteral("%1 要的是文字").arg(name);
    case FieldType::Boolean:
        return v.kind == K::Boolean ? QString() : QStringLiteral("%1 要的是 true 或 false").arg(name);
    case FieldType::Font:
        return v.kind == K::Font ? QString() : QStringLiteral("%1 要的是字体").arg(name);
    case FieldType::Number:
        if (v.kind != K::Number)
            return QStringLiteral("%1 要的是数字").arg(name);
        // isfinite also turns away NaN, which the comparison with the largest float would let
        // through because it is false for NaN.
        if (!std::isfinite(v.number) ||
            (cppType.endsWith(QStringLiteral("float")) && std::fabs(v.number) > std::numeric_limits<float>::max()))
            return QStringLiteral("%1 的值太大了").arg(name);
        return {};
    case FieldType::Integer:
    case FieldType::Colour:
        if (v.kind != K::Number)
            return QStringLiteral("%1 要的是%2").arg(name, type == FieldType::Colour ? QStringLiteral("颜色") : QStringLiteral("整数"));
        // Comes before the range check, so 12.5 in a std::uint8_t is reported as a fraction and
        // 256 as out of range, while 255 passes. NaN stops here too, as it does not equal its own
        // floor.
        if (v.number != std::floor(v.number))
            return QStringLiteral("%1 要的是整数，不能有小数").arg(name);
        // The limits go through qint64 because QString::number gives a double six significant
        // digits, which would show 2147483647 as 2.14748e+09.
        if (v.number < minimum || v.number > maximum)
            return QStringLiteral("%1 要在 %2 到 %3 之间").arg(name, QString::number(qint64(minimum)), QString::number(qint64(maximum)));
        return {};
    case FieldType::Other: break;
    }
    return QStringLiteral("设计器不认得 %1 的类型 %2").arg(name, cppType);
}

// The index is also the field's place in the declaration order, which a designated initializer
// must follow. Names are matched exactly, case included.
int RowShape::field(QStringView name) const {
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name == name)
            return i;
    return -1;
}

bool RowShape::placed() const {
    return field(u"Left") >= 0 && field(u"Top") >= 0 && field(u"Width") >= 0 && field(u"Height") >= 0;
}

bool RowShape::drawnLine() const {
    return field(u"X1") >= 0 && field(u"Y1") >= 0 && field(u"X2") >= 0 && field(u"Y2") >= 0;
}

// Takes the first match in declaration order. It relies on the property pointers set by
// fromHeader, so a row without a kind has no text field, and a string that became a Picture is
// passed over.
QString RowShape::textField() const {
    for (const FieldShape& f : fields)
        if (f.type == FieldType::Text && f.property && f.property->type == ValueType::Text)
            return f.name;
    return {};
}

std::optional<RowShapes> RowShapes::fromHeader(const QString& header, const Kinds& kinds, QString* error) {
    // The caller may pass no error pointer, so the reader writes its reason here and it is copied
    // out only when wanted.
    QString why;
    const ProgramSource source(header);
    RowShapes shapes;
    if (!HeaderReader(source).read(&why, shapes.rows_, shapes.font_, shapes.constants_)) {
        if (error)
            *error = why;
        return std::nullopt;
    }
    // The form's row first, as a table's first row is the form's.
    for (int i = 0; i < shapes.rows_.size(); ++i) {
        RowShape& r = shapes.rows_[i];
        // The row keeps a pointer to the declaration, not a copy, so `kinds` has to outlive the
        // shapes. Were two kinds to name the same row, the later one would win.
        for (const KindDeclaration& k : kinds.all())
            if (k.row == r.row)
                r.kind = &k;
        for (FieldShape& f : r.fields) {
            f.property = r.kind ? r.kind->property(f.name) : nullptr;
            // A picture of the program's: what its kind declares a picture, and the form's icon.
            if (f.type == FieldType::Text && ((f.property && f.property->type == ValueType::Picture) ||
                                              (r.kind && r.kind->form && f.name == u"Icon")))
                f.type = FieldType::Picture;
        }
    }
    // isForm reads the kind, so this search works only after the loop above has joined the rows to
    // their kinds.
    const auto form = std::find_if(shapes.rows_.begin(), shapes.rows_.end(), [](const RowShape& r) { return r.isForm(); });
    if (form == shapes.rows_.end()) {
        if (error)
            *error = QStringLiteral("没有窗体的行");
        return std::nullopt;
    }
    // Moves one row and keeps the order of the others: A, B, Form, C becomes Form, A, B, C. form()
    // returns the first row and depends on this.
    std::rotate(shapes.rows_.begin(), form, form + 1);
    // Fields are matched by name, so their order in Font does not matter. One that Font lacks
    // keeps the value FontValue starts with.
    for (const FieldShape& f : shapes.font_) {
        const FieldValue& d = f.byDefault;
        if (f.name == u"Name")
            shapes.defaultFont_.name = d.text;
        else if (f.name == u"Size")
            shapes.defaultFont_.size = d.number;
        else if (f.name == u"Bold")
            shapes.defaultFont_.bold = d.boolean;
        else if (f.name == u"Italic")
            shapes.defaultFont_.italic = d.boolean;
        else if (f.name == u"Charset")
            shapes.defaultFont_.charset = int(d.number);
    }
    return shapes;
}

const RowShapes& RowShapes::runtime() {
    // Built on the first call and shared from then on, so pointers handed out by the lookups below
    // stay good until the program ends.
    static const RowShapes shapes = [] {
        QFile file(QStringLiteral(":/studio/table.h"));
        QString error;
        std::optional<RowShapes> read;
        if (file.open(QIODevice::ReadOnly))
            read = fromHeader(QString::fromUtf8(file.readAll()), Kinds::runtime(), &error);
        else
            error = file.errorString();
        // qFatal ends the program, so the optional is known to hold a value when it is read below.
        if (!read)
            qFatal("The runtime's form table header compiled into the studio cannot be read: %s", qPrintable(error));
        return *read;
    }();
    return shapes;
}

const RowShape* RowShapes::row(QStringView name) const {
    // Drops the five characters of row::, so `row::Label` and `Label` find the same row.
    if (name.startsWith(u"row::"))
        name = name.sliced(5);
    for (const RowShape& r : rows_)
        if (r.type == name)
            return &r;
    return nullptr;
}

// A kind's name is compared, not the struct's, and the two may differ. Rows that no kind claims
// are skipped.
const RowShape* RowShapes::ofKind(QStringView kindName) const {
    for (const RowShape& r : rows_)
        if (r.kind && r.kind->name == kindName)
            return &r;
    return nullptr;
}

// Accepts the name with or without forms::, whose seven characters are cut off, as the header's
// constants are stored under their bare names.
const NamedConstant* RowShapes::constant(QStringView name) const {
    if (name.startsWith(u"forms::"))
        name = name.sliced(7);
    for (const NamedConstant& c : constants_)
        if (c.name == name)
            return &c;
    return nullptr;
}

} // namespace studio

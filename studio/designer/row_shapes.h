#pragma once

// The rows of a form table as the runtime's header declares them: each
// row's fields in the order the compiler requires them in a designated
// initializer, with their types and defaults, the fields of a Font and the
// runtime's named constants (kButtonFace, kNoIndex). The header is compiled
// into the studio; the kinds' declarations (base/kinds.h) add the Chinese
// names, properties, events and methods, and a row's kind.

#include "base/kinds.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace studio {

// What a field holds, as the designer reads and writes it.
enum class FieldType : std::uint8_t {
    Text,     // std::string: "…"
    Picture,  // std::string naming a picture beside the program: "car.gif"
    Number,   // float or double, in twips for a place
    Integer,  // int, std::int16_t, …: whole numbers within a range
    Colour,   // Color: 0x00BBGGRR
    Boolean,  // bool: true or false
    Font,     // std::optional<forms::Font>: Font{…}, a named Font or nothing
    Other,    // a type the designer does not know: a row that writes it is not read
};

struct FontValue {
    QString name;
    double size = 0;
    bool bold = false;
    bool italic = false;
    int charset = 0;

    bool operator==(const FontValue&) const = default;
};

// A field's value. None is an optional field holding nothing (std::nullopt,
// a row's `Font{}` default: the form's font).
struct FieldValue {
    enum class Kind : std::uint8_t { None, Number, Text, Boolean, Font };
    Kind kind = Kind::None;
    double number = 0;  // a Number, Integer or Colour
    QString text;       // a Text or Picture
    bool boolean = false;
    FontValue font;

    static FieldValue ofNumber(double v) {
        FieldValue f;
        f.kind = Kind::Number;
        f.number = v;
        return f;
    }
    static FieldValue ofText(QString v) {
        FieldValue f;
        f.kind = Kind::Text;
        f.text = std::move(v);
        return f;
    }
    static FieldValue ofBoolean(bool v) {
        FieldValue f;
        f.kind = Kind::Boolean;
        f.boolean = v;
        return f;
    }
    static FieldValue ofFont(FontValue v) {
        FieldValue f;
        f.kind = Kind::Font;
        f.font = std::move(v);
        return f;
    }
    bool operator==(const FieldValue&) const = default;
};

struct FieldShape {
    QString name;       // Caption
    FieldType type = FieldType::Other;
    QString cppType;    // as the row declares it: std::int16_t
    bool optional = false;  // std::optional<…>: may hold nothing
    double minimum = 0, maximum = 0;  // an Integer's or a Colour's range
    FieldValue byDefault;   // what a row that leaves the field out has
    QString defaultSpelled; // the default as the header writes it: kButtonFace, 1215
    const DeclaredProperty* property = nullptr;  // the kind's property of this name, if it has one

    // The value as this field stores it: a float's rounding, an integer's
    // whole number. Two values are the same when these are equal.
    FieldValue stored(const FieldValue& v) const;
    // Why the value does not fit the field, in plain Chinese; empty when it does.
    QString misfit(const FieldValue& v) const;
};

struct RowShape {
    QString row;   // row::Label, as a table writes it
    QString type;  // Label: the row's struct and the class a program holds it by (Get<Label>)
    const KindDeclaration* kind = nullptr;  // its declaration, when the runtime declares one
    QList<FieldShape> fields;               // in the order the row declares them

    int field(QStringView name) const;
    const FieldShape* shape(QStringView name) const {
        const int i = field(name);
        return i < 0 ? nullptr : &fields[i];
    }
    bool isForm() const { return kind && kind->form; }
    // Left, Top, Width and Height: a box on the form.
    bool placed() const;
    // X1, Y1, X2 and Y2: a line from one point to another.
    bool drawnLine() const;
    // Its text field (Caption, Text), or empty: the one a new control gets its name in.
    QString textField() const;
};

// A constant the runtime's header defines (inline constexpr Color kButtonFace = …).
struct NamedConstant {
    QString name;
    QString cppType;
    FieldValue value;
};

// A field of the C++ type (as a header spells it, without blanks: std::int16_t,
// std::optional<forms::Font>): its type, range and whether it is optional;
// FieldType::Other for a type the designer does not know.
FieldShape fieldOfType(const QString& cppType);

class RowShapes {
public:
    // The rows of the runtime this studio was built with.
    static const RowShapes& runtime();
    // The rows read from the text of the runtime's table header, joined to
    // the kinds; nothing, with the reason in `error`, when it is not one.
    static std::optional<RowShapes> fromHeader(const QString& header, const Kinds& kinds, QString* error = nullptr);

    // In the header's order; the form's row first.
    const QList<RowShape>& rows() const { return rows_; }
    // By its struct's name (Label) or as a table writes it (row::Label).
    const RowShape* row(QStringView name) const;
    // By the kind's name in its declaration (CommandButton, Shape).
    const RowShape* ofKind(QStringView kindName) const;
    const RowShape& form() const { return rows_.front(); }

    const QList<FieldShape>& fontFields() const { return font_; }
    // Font{}: every field at its default.
    FontValue defaultFont() const { return defaultFont_; }
    const NamedConstant* constant(QStringView name) const;
    const QList<NamedConstant>& constants() const { return constants_; }

private:
    QList<RowShape> rows_;
    QList<FieldShape> font_;
    FontValue defaultFont_;
    QList<NamedConstant> constants_;
};

} // namespace studio

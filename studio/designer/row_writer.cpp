/*
 * Turns field values into C++ source text and lays a row's fields out within the line limit.
 * spellValue picks the spelling by the field's type and hands fonts to spellFont, which reuses a
 * constant of the file when one matches. layRow takes fields already spelled as text, tries a
 * single line first, and otherwise chooses where to break by finding the run of number fields that
 * gives the control's place. Widths are counted in display columns, not characters, so Chinese
 * text is measured as it appears in an editor.
 */
#include "designer/row_writer.h"

#include "designer/literals.h"

namespace studio {

namespace {

QString spellFont(const FormTable& table, const FontValue& font) {
    // The constant must equal the font in every member, and the first that does is used.
    for (const FileConstant& c : table.constants)
        if (c.type == FieldType::Font && c.value.font == font)
            return c.name;
    const FontValue plain = table.shapes().defaultFont();
    QStringList parts;
    // Follows the header's field order, which designated initializers require. Name and Size are
    // written even at their defaults; the others only when they differ from Font{}. With a plain
    // default, a bold 9-point font A becomes Font{.Name = "A", .Size = 9, .Bold = true}.
    for (const FieldShape& f : table.shapes().fontFields()) {
        QString v;
        if (f.name == u"Name")
            v = spellText(font.name);
        else if (f.name == u"Size")
            v = spellNumber(font.size, false);
        else if (f.name == u"Bold" && font.bold != plain.bold)
            v = font.bold ? QStringLiteral("true") : QStringLiteral("false");
        else if (f.name == u"Italic" && font.italic != plain.italic)
            v = font.italic ? QStringLiteral("true") : QStringLiteral("false");
        else if (f.name == u"Charset" && font.charset != plain.charset)
            v = QString::number(font.charset);
        if (!v.isEmpty())
            parts.append(QStringLiteral(".%1 = %2").arg(f.name, v));
    }
    // As the file writes its fonts, else as most programs do.
    const bool qualified = table.text().mid(table.open, table.close - table.open).contains(QStringLiteral("forms::Font{"));
    return (qualified ? QStringLiteral("forms::Font{") : QStringLiteral("Font{")) + parts.join(QStringLiteral(", ")) + u'}';
}

} // namespace

// Apart from Font, no case looks at value.kind: None in a number field would come out as 0.
// Callers should have checked the value with misfit first, which also matters for Integer, where
// the cast drops a fraction.
QString spellValue(const FormTable& table, const FieldShape& field, const FieldValue& value) {
    switch (field.type) {
    case FieldType::Text:
    case FieldType::Picture: return spellText(value.text);
    case FieldType::Boolean: return value.boolean ? QStringLiteral("true") : QStringLiteral("false");
    case FieldType::Number: return spellNumber(value.number, field.cppType.contains(QStringLiteral("float")));
    case FieldType::Integer: return QString::number(static_cast<qint64>(value.number));
    case FieldType::Colour: return spellColour(value.number);
    case FieldType::Font: return value.kind == FieldValue::Kind::Font ? spellFont(table, value.font) : QStringLiteral("{}");
    case FieldType::Other: break;
    }
    return {};
}

QString layRow(const RowShape& shape, const QList<QPair<QString, QString>>& fields, int indent, int trailing) {
    const QString open = shape.row + u'{';
    QStringList items;
    // Three groups, as the programs write them: the name, index and text;
    // the place and size (the run of numbers after them); everything else.
    int placeFrom = -1, restFrom = -1;
    // Set when the text field comes before the first number. For Name, Caption, Left, Top, Width,
    // Height, TabIndex, placeFrom is 2 and restFrom is 6; an integer index does not start the
    // place, as its type is Integer, not Number.
    bool text = false;
    for (int i = 0; i < fields.size(); ++i) {
        const auto& [name, value] = fields[i];
        items.append(QStringLiteral(".%1 = %2").arg(name, value));
        const FieldShape* f = shape.shape(name);
        const bool number = f && f->type == FieldType::Number;
        if (placeFrom < 0 && number)
            placeFrom = i;
        else if (placeFrom >= 0 && restFrom < 0 && !number)
            restFrom = i;
        if (placeFrom < 0 && name == shape.textField())
            text = true;
    }
    const QString one = open + items.join(QStringLiteral(", ")) + u'}';
    // A row of 115 columns at indent 4 with one trailing character ends exactly at 120 and stays
    // whole. A single field has no comma to break at, so it stays on one line however wide.
    if (indent + displayWidth(one) + trailing <= kLineLimit || items.size() <= 1)
        return one;
    const int under = indent + displayWidth(open);
    const QString pad(under, u' ');
    auto widthOf = [&](int from, int to) {
        return displayWidth(QStringList(items.mid(from, to - from)).join(QStringLiteral(", ")));
    };
    if (restFrom < 0)
        restFrom = int(items.size());
    // Lines filled up to the limit, with a break before each of `breaks`.
    auto fill = [&](const QList<int>& breaks) {
        QString out = open;
        int column = under;
        bool lineEmpty = true;
        for (int i = 0; i < items.size(); ++i) {
            const bool last = i + 1 == items.size();
            const int width = displayWidth(items[i]) + (last ? 1 + trailing : 1); // "}" and what follows, or ","
            // Two columns are for the comma and blank before the item. At column 100, an item 17
            // wide needs 100 + 2 + 18 = 120 and fits; one of 18 wraps. An item that opens a line
            // is placed whatever its width, so no line is left empty.
            if (!lineEmpty && (column + 2 + width > kLineLimit || breaks.contains(i))) {
                out += QStringLiteral(",\n") + pad;
                column = under;
                lineEmpty = true;
            } else if (!lineEmpty) {
                out += QStringLiteral(", ");
                column += 2;
            }
            out += items[i];
            column += displayWidth(items[i]);
            lineEmpty = false;
        }
        return out + u'}';
    };
    // With no numbers, or numbers from the very first field, there is no leading group to set
    // apart. The same holds when that group overflows a line by itself, so only the width decides
    // the breaks.
    if (placeFrom <= 0 || under + widthOf(0, placeFrom) + 1 > kLineLimit)
        return fill({});
    // The place beside the name when there is no text (or on the form's row) and it fits; the rest below.
    const bool placeFirst = (!text || shape.isForm()) && under + widthOf(0, restFrom) + 1 <= kLineLimit;
    if (placeFirst)
        return fill({restFrom});
    // Only the break before the place is forced; the remaining fields run on after it and wrap by
    // width.
    return fill({placeFrom});
}

} // namespace studio

#pragma once

// Writing rows as the programs write them.

#include "designer/form_table.h"

#include <QList>
#include <QPair>
#include <QString>

namespace studio {

// The widest a line of a table gets, in columns (a Chinese character takes two).
inline constexpr int kLineLimit = 120;

// The value as a table writes it in this file: a literal, a Font{…}, or the
// name of the file's Font constant that holds the same font.
QString spellValue(const FormTable& table, const FieldShape& field, const FieldValue& value);

// A row's text: `row::Kind{.A = a, .B = b}` on one line when it fits
// (starting at column `indent`, with `trailing` more characters after it);
// else its name and text on the first line and the rest wrapped under them,
// each line within the limit. fields: (name, value as written), in the row's order.
QString layRow(const RowShape& shape, const QList<QPair<QString, QString>>& fields, int indent, int trailing = 1);

} // namespace studio

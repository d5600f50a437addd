#pragma once

#include "build/diagnostics.h"

#include <QList>
#include <QString>

namespace studio {

class Kinds;
class ProgramSource;

// The controls a source's form table names, read from its rows'
// `row::Kind{.Name = "…", .Index = …` with the lexer's tokens. Only what the
// studio checks before a build needs: kind, name, whether it is an element
// of a control array, and where the row stands.
struct TableRow {
    QString kind;       // the row's kind: Label for row::Label
    QString name;
    bool element = false;  // it has an Index: an element of a control array
    int line = 0;       // from 1
};

struct FormNames {
    QString form;          // the form's own .Name
    QList<TableRow> rows;  // the controls, in table order
    // Every row's name was a literal the reader could read; when not, a name
    // the reader did not see may still be in the table.
    bool complete = false;

    bool empty() const { return rows.isEmpty() && form.isEmpty(); }
    // The rows of that name (an array's elements, or one control).
    QList<const TableRow*> named(const QString& name) const;
};

FormNames readFormNames(const ProgramSource& source);

// A control taken out of the table by the form class: Get<Kind>("Name") or
// Array<Kind>("Name"), with the name a plain literal.
struct ControlUse {
    QString kind;
    QString name;
    bool array = false;
    int line = 0;    // of the literal, from 1
    int column = 0;  // of its opening quote, from 1
};

QList<ControlUse> readControlUses(const ProgramSource& source);

// The studio's errors for every Get or Array whose name the table does not
// hold, holds as another kind, or holds as an array where one control is
// asked for (and the other way round). Nothing when the table could not be
// read whole: then the runtime's own check at the start has the word.
QList<Diagnostic> controlNameMistakes(const ProgramSource& source, const QString& file, const Kinds& kinds);

// The closest of `names` to `name` (by spelling, case aside), or empty when
// none is close enough to be the one meant.
QString closestName(const QString& name, const QStringList& names);

}  // namespace studio

#pragma once

// A program's form table as its source writes it, read in exactly the house
// style: `const FormTable kForm1 = { row::Kind{.Field = value, …}, … };`
// with literals (numbers with a sign, texts, true/false, colours), named
// constants the file defines before the table (a shared Font) or the runtime
// defines (kNoIndex, kButtonFace) and Font{…}. Every row and field keeps the
// offsets of its text. Beside it, the form class that builds its form from
// the table: its Get/Array members, its Handle(…) lines and its handlers.
// Anything else in the table makes the whole table read-only, with the line
// and the reason.

#include "designer/row_shapes.h"
#include "editor/program_source.h"

#include <QList>
#include <QString>

#include <memory>

namespace studio {

// One `.Field = value` as written.
struct WrittenField {
    QString name;
    FieldValue value;
    int start = 0, end = 0;            // from its '.' to its value's end
    int valueStart = 0, valueEnd = 0;  // the value's text
    QString constant;                  // the named constant it is written as (kLishu), if any
};

struct FormRow {
    const RowShape* shape = nullptr;
    int start = 0, end = 0;   // from `row` to just past its closing brace
    int commaEnd = -1;        // just past the comma after it; -1 when none follows
    bool hasComment = false;  // a comment inside it: rewritten field by field, never laid out anew
    QList<WrittenField> fields;  // as written, in the row's order

    const WrittenField* written(QStringView field) const;
    // What the field holds: as written, else the row's default.
    FieldValue value(QStringView field) const;
    QString name() const { return value(u"Name").text; }
    int index() const;  // kNoIndex (-1) for a control of its own
    bool isMenu() const;
};

// `CommandButton& cmdOk = Get<CommandButton>("cmdOk");` or
// `ControlArray<Image>& Image1 = Array<Image>("Image1");` in the form class.
struct ControlMember {
    QString member;   // the name the code uses
    QString control;  // the name in the table
    QString type;     // the handle's class as written (forms::Line)
    bool array = false;
    int start = 0, end = 0;  // from its type to just past its ';'
    int nameStart = 0;       // the member's name
    int literalStart = 0, literalEnd = 0;  // "cmdOk"
};

// `Handle(cmdOk.Click, &Form1::cmdOk_Click);` (member empty for the form's own events).
struct HandleLine {
    QString member;
    QString event;
    QString handler;
    int start = 0, end = 0;  // from Handle to just past its ';'
};

// `void cmdOk_Click() { … }` in the form class.
struct HandlerDefinition {
    QString name;
    int start = 0, end = 0;  // from `void` to just past its closing brace
    int parametersOpen = 0, parametersClose = 0;  // its ( and )
    int bodyOpen = -1, bodyClose = -1;            // its { and }; -1 for a declaration
    bool hasCode = false;  // anything but blanks and comments in its body
};

struct FormClass {
    QString name;
    int open = -1, close = -1;  // its braces
    int constructorOpen = -1, constructorClose = -1;  // the constructor's body braces
    int privateEnd = -1;        // just past its `private:`
    QList<ControlMember> members;
    QList<HandleLine> handles;
    QList<HandlerDefinition> handlers;

    bool found() const { return open >= 0; }
    const ControlMember* memberOf(QStringView control) const;
    const HandlerDefinition* handler(QStringView name) const;
};

// A constant the file defines before its table (const Font kLishu{…};).
struct FileConstant {
    QString name;
    FieldType type = FieldType::Other;
    FieldValue value;
};

// Why a table is read-only: the line (from 0, -1 for none) and the reason.
struct TableProblem {
    int line = -1;
    QString reason;
    // 第 12 行：reason
    QString message() const;
};

class FormTable {
public:
    static FormTable read(const QString& text, const RowShapes& shapes = RowShapes::runtime());

    const QString& text() const { return source_->text(); }
    const ProgramSource& source() const { return *source_; }
    const RowShapes& shapes() const { return *shapes_; }

    bool readable() const { return problem_.reason.isEmpty(); }
    const TableProblem& problem() const { return problem_; }

    QString name;          // kForm1
    int start = -1;        // the declaration's first token
    int open = -1, close = -1;  // the table's braces
    int end = -1;          // just past its ';'
    int indent = 4;        // the column its rows start in
    QList<FormRow> rows;  // the form's row first
    QList<FileConstant> constants;
    FormClass formClass;

    // The row of the control (kNoIndex for one of its own), or -1.
    int rowOf(QStringView name, int index) const;
    // Every row of that name: a control, or the elements of an array.
    QList<int> rowsNamed(QStringView name) const;
    const FileConstant* constant(QStringView name) const;

private:
    std::shared_ptr<const ProgramSource> source_;
    const RowShapes* shapes_ = nullptr;
    TableProblem problem_;
    friend class TableReader;
};

} // namespace studio

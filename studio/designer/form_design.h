#pragma once

// The form designer's model: a program's form table and form class read
// from its source (designer/form_table.h), and every change the designer
// makes to them, made as edits of the source's text.
//
// How a view uses it:
// - Give it the editor's text (FormDesign(text), setText(text) after every
//   change of the document, an undo included: reading is cheap). table()
//   holds the rows (row 0 is the form) with each field's value; a row is
//   addressed by its number in table().rows, which a change may move: keep
//   a chosen control as a ControlId and find it again with rowOf().
// - readOnly(): the table is not one the designer reads (a row made by a
//   function, an expression, a macro, …); readOnlyReason() names the line.
//   Every change is then refused.
// - Each change returns a DesignChange: either an error (nothing to do,
//   said in plain Chinese) or edits of the text. Apply the edits to the
//   document in one undo step (QTextCursor::beginEditBlock, last edit
//   first), so that the editor's undo takes the change back whole; then
//   setText() with the new text. apply() does both for a model alone.
// - Edits touch only the rows the change changed (each written field by
//   field, a new or re-laid row in the house layout: one row a line, or the
//   name and text on the first line and the rest wrapped within 120
//   columns), the form class's members, Handle(…) lines and handler names;
//   every other byte stays as it was.
// - Places and sizes are twips. The grid (120 twips unless set) is the step
//   of moveBy()/sizeBy() and what snap() rounds to; a view snaps a drag
//   with snap() before setPlaces().
// - Timers and other rows without a place (no Left/Top) have no position
//   in the table: a view shows them where it likes (place() is invalid).
//   An image with a picture is drawn at its picture's size whatever its row
//   says; the runtime that draws the form shows the truth.
// - A new control goes onto the form; where rows have a Container field,
//   setField(Container) puts it into a box, its place then measured from it.

#include "designer/form_table.h"
#include "designer/text_edits.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace studio {

// A control by its name and, for an element of a control array, its index
// (-1 for a control of its own); the form by its own name.
struct ControlId {
    QString name;
    int index = -1;
    bool operator==(const ControlId&) const = default;
};

struct DesignChange {
    QList<TextEdit> edits;   // on the text the change was made on, in order; empty: nothing changes
    QString error;           // why the change is refused; empty when it is made
    QString summary;         // what it did, in a sentence for the status line (a rename lists what it renamed)
    int cursor = -1;         // where the editor's cursor goes in the changed text (inside a handler's body), or -1
    QList<ControlId> made;   // the controls it placed or pasted
    QStringList handlersWithCode;  // a delete: the kept handlers that have code in them
    QList<int> linesStillUsing;    // a delete: code lines (from 0, in the changed text) that still name a deleted control

    bool ok() const { return error.isEmpty(); }
};

// A menu row as the menu editor lists it, in menu order.
struct MenuEntry {
    int row = -1;  // the table row it was read from; -1 for a new one
    QString name;
    int index = -1;
    QString caption;  // "-" is a separator line
    int level = 1;    // 0 a title on the menu bar, 1 an item under it
    bool checked = false;
    bool enabled = true;
    bool visible = true;

    bool separator() const { return caption == QStringLiteral("-"); }
    bool operator==(const MenuEntry&) const = default;
};

// Rows copied for a paste: each field's value and how it was written.
struct DesignClip {
    struct Field {
        QString name;
        FieldValue value;
        QString spelled;  // as the source wrote it (a named constant stays one where the file has it)
    };
    struct Row {
        const RowShape* shape = nullptr;
        QString name;
        int index = -1;
        QList<Field> fields;  // Name and Index left out
    };
    QList<Row> rows;
    bool isEmpty() const { return rows.isEmpty(); }
};

class FormDesign {
public:
    explicit FormDesign(const QString& text = QString(), const RowShapes& shapes = RowShapes::runtime());

    void setText(const QString& text);
    const QString& text() const { return table_.text(); }
    const FormTable& table() const { return table_; }
    const RowShapes& shapes() const { return *shapes_; }
    // Applies the change's edits to the text and reads it again.
    void apply(const DesignChange& change);

    bool readOnly() const { return !table_.readable(); }
    QString readOnlyReason() const { return table_.problem().message(); }

    int grid() const { return grid_; }
    void setGrid(int twips) { grid_ = twips > 0 ? twips : 120; }
    double snap(double twips) const;

    // ---- reading

    int rowOf(const ControlId& id) const;
    ControlId idOf(int row) const;
    // The row's box in twips: Left, Top, Width, Height; a line's from its
    // two ends; the form's client area at (0, 0). Invalid for rows without a place.
    QRectF place(int row) const;
    // The rows that take part in the tab order, in that order.
    QList<int> tabOrder() const;
    QList<MenuEntry> menu() const;
    // The handlers the form class defines for the row's events, and its
    // events' handler names (cmdOk_Click, Form_Load).
    QList<HandlerDefinition> handlersOf(int row) const;
    QString handlerName(int row, const QString& event) const;
    // The event a double-click writes: the kind's first declared one ("" for none).
    QString defaultEvent(int row) const;
    // The name a new control of the row's kind gets: Command2, Label3, …
    QString nextFreeName(const RowShape& shape) const;
    // Why the name cannot be the row's (not a C++ name, a keyword, taken);
    // empty when it can. row -1: for a new control.
    QString nameProblem(const QString& name, int row = -1) const;

    // ---- changing

    // A new control of the kind (its declared name: CommandButton) with its
    // box's top left at `at` and the row's default size, its text its name,
    // the next free name, and its member in the form class.
    DesignChange place(const QString& kind, QPointF at) const;
    // New boxes for rows (a line's ends follow its box; the form's is its client size).
    DesignChange setPlaces(const QList<QPair<int, QRectF>>& places) const;
    // The arrow keys: by whole grid steps, onto the grid.
    DesignChange moveBy(const QList<int>& rows, int stepsAcross, int stepsDown) const;
    DesignChange sizeBy(const QList<int>& rows, int stepsAcross, int stepsDown) const;
    // A field of the rows set to the value, checked against the field's type.
    // Name goes through rename(); an unset value clears an optional field.
    DesignChange setField(const QList<int>& rows, const QString& field, const FieldValue& value) const;
    // Renames the control (every element, for an array): its rows, its
    // member, its Handle lines, its handlers and the code that names them.
    DesignChange rename(int row, const QString& name) const;
    // Deletes the rows (a container's controls with it), and the members
    // and Handle lines of the controls that go; their handlers stay, as
    // functions of the form class (handlersWithCode: ask first).
    DesignChange remove(const QList<int>& rows) const;
    DesignClip copy(const QList<int>& rows) const;
    // The copied rows pasted one grid step down and right of where they were:
    // each a new control with a new name, or with asElements a new element of
    // its control array (a control of its own becomes element 0 of one, and
    // the code that names it names that element).
    DesignChange paste(const DesignClip& clip, bool asElements) const;
    // Rows moved so that they stand before row `before` (rows' count: at the
    // end), in their order: later rows are drawn in front.
    DesignChange reorder(const QList<int>& rows, int before) const;
    DesignChange bringToFront(const QList<int>& rows) const;
    DesignChange sendToBack(const QList<int>& rows) const;
    // The tab order: these rows first, in this order; the others after them as they were.
    DesignChange setTabOrder(const QList<int>& rows) const;
    // The handler of the row's event (its default event when empty): written
    // with its Handle line when the class has none; cursor inside its body.
    DesignChange addHandler(int row, const QString& event = QString()) const;
    // The form's menu as the list: rows changed, added, deleted and put in
    // its order, renames and deletes carried into the form class as above.
    DesignChange setMenu(const QList<MenuEntry>& entries) const;

private:
    const RowShapes* shapes_;
    FormTable table_;
    int grid_ = 120;
};

} // namespace studio

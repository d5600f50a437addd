/*
 * Turns designer operations such as placing, moving, renaming, deleting, pasting, reordering and
 * menu editing into text edits of the C++ source that holds the form's table and its class. An
 * operation checks its input against the parsed table_, works on a private Draft copy through
 * small step functions, and ends in finish, which compares the draft with the original text and
 * returns a DesignChange. The FormDesign itself stays as it was until apply or setText is called.
 * Row numbers and offsets go stale as soon as the draft is edited, so steps look rows up again by
 * control name and index. Row 0 is the form; controls and menu rows follow it.
 */
#include "designer/form_design.h"

#include "designer/code_tokens.h"
#include "designer/literals.h"
#include "designer/row_writer.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>

namespace studio {

namespace {

// The index of a control that is no array element. ControlId, rowOf and parametersOf rely on this
// same value to tell a lone control from element 0.
constexpr int kNoIndex = -1;
constexpr double kPlainSize = 1215; // a control whose row gives no size gets this

// ---------------------------------------------------------------- a change in the making

// The text as a change goes, read again after every step, so that each step
// works on offsets that are true.
class Draft {
public:
    // The shapes are held by reference and must outlive the draft; the text is the draft's own
    // copy, so the FormDesign it came from is untouched.
    Draft(const QString& text, const RowShapes& shapes) : shapes_(shapes), text_(text) {}

    // The reference follows the draft: after an edit it shows the new text, so offsets taken
    // earlier no longer fit it.
    const QString& text() const { return text_; }
    const FormTable& table() {
        // The text is parsed when a table is first wanted after an edit, so several lookups
        // between two edits cost one parse. The same table_ object is filled again, which means
        // that rows, members and pointers taken from an earlier call must not be used once table()
        // has been called after an edit.
        if (!fresh_) {
            table_ = FormTable::read(text_, shapes_);
            fresh_ = true;
        }
        return table_;
    }
    // Edits of the text as it is now; they must not overlap.
    void edit(QList<TextEdit> edits) {
        // No edits leave fresh_ as it is, so a step that finds nothing to do costs no new parse.
        if (edits.isEmpty())
            return;
        // At one offset an insertion goes before what is taken away from there.
        std::stable_sort(edits.begin(), edits.end(), [](const TextEdit& a, const TextEdit& b) {
            // Ordering by length puts an insertion, whose length is 0, before a removal at the
            // same offset. The sort is stable, so two insertions at one offset keep the order in
            // which the caller listed them; insertRowStep needs that to get its comma in front of
            // the new line.
            return a.offset != b.offset ? a.offset < b.offset : a.length < b.length;
        });
        text_ = applyEdits(text_, edits);
        fresh_ = false;
    }
    // Takes a half-open range; from equal to to makes it a plain insertion.
    void replace(int from, int to, const QString& with) { edit({{from, to - from, with}}); }
    void insert(int at, const QString& with) { replace(at, at, with); }

    int rowOf(const ControlId& id) { return table().rowOf(id.name, id.index); }
    const RowShapes& shapes() const { return shapes_; }

private:
    // Needed for every new parse, and compared by address when paste asks whether two rows are of
    // one kind.
    const RowShapes& shapes_;
    QString text_;
    FormTable table_;
    // False until the first table() call and again after each edit that was made; table_ may only
    // be trusted while it is true.
    bool fresh_ = false;
};

// ---------------------------------------------------------------- lines

int lineStartAt(const QString& text, int offset) {
    // Searching from offset - 1 makes a newline at the offset itself belong to the line it ends.
    // In "ab\ncd", offset 4 finds the newline at 2 and gives 3. With no newline before,
    // lastIndexOf gives -1 and the sum is 0. Offset 0 is handled apart because a start of -1 would
    // make Qt search from the end of the text.
    return offset <= 0 ? 0 : int(text.lastIndexOf(u'\n', offset - 1)) + 1;
}

// The offset of the newline that ends the line, or the text's size on a last line without one.
// Callers compare the result with the size to learn whether there is a newline to step over.
int lineEndAt(const QString& text, int offset) {
    const qsizetype n = text.indexOf(u'\n', offset);
    return n < 0 ? int(text.size()) : int(n);
}

// The spaces and tabs exactly as written, so that new lines match their neighbours whichever of
// the two the file uses.
QString indentOfLine(const QString& text, int offset) {
    const int start = lineStartAt(text, offset);
    int i = start;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    return text.mid(start, i - start);
}

// A carriage return counts as blank, so lines ending in CR LF are recognised; a newline does not,
// so text that spans lines is not blank. An empty view is blank.
bool blank(QStringView s) {
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; });
}

// What follows `to` on its line is nothing, or only a comment.
bool restIsEmpty(const QString& text, int to) {
    // With `to` at the newline or at the end of the text the slice is empty, which counts as
    // nothing following.
    const QStringView rest = QStringView(text).sliced(to, lineEndAt(text, to) - to).trimmed();
    return rest.isEmpty() || rest.startsWith(u"//");
}

// [from, to) widened to whole lines when nothing but blanks stands before it
// on its first line and nothing but blanks or a comment after it on its
// last; else to the blanks after it.
QPair<int, int> wholeLines(const QString& text, int from, int to) {
    // For a row alone on its line the result runs from column 0 to the start of the next line, so
    // that taking it out leaves no empty line. For one of two rows on a line only the row and the
    // blanks after it are covered.
    const int start = lineStartAt(text, from);
    if (blank(QStringView(text).sliced(start, from - start)) && restIsEmpty(text, to)) {
        const int end = lineEndAt(text, to);
        // The newline is taken along unless the text ends without one.
        return {start, end < text.size() ? end + 1 : end};
    }
    while (to < text.size() && (text[to] == u' ' || text[to] == u'\t'))
        ++to;
    return {from, to};
}

// The lines that hold nothing but a comment right above the line at `start`, after `floor`.
int commentsAbove(const ProgramSource& source, int start, int floor) {
    // Walks up one line at a time from the line at `start` and returns the start of the topmost
    // comment line reached. An empty line, a line with code, or an inner line of a block comment
    // that does not itself begin with a comment mark ends the walk.
    const QString& text = source.text();
    int line = source.lineOf(start);
    while (line > 0) {
        const int above = source.lineStart(line - 1);
        // A line that begins at or before the floor is not taken; rowExtent passes the table's
        // opening offset here, so a first row does not claim comments that stand above the table.
        if (above <= floor)
            break;
        const QStringView s = QStringView(text).sliced(above, source.lineStart(line) - above).trimmed();
        if (source.lineHasCode(line - 1) || !(s.startsWith(u"//") || s.startsWith(u"/*")))
            break;
        --line;
    }
    return source.lineStart(line);
}

// Every line of [from, to) within the limit.
bool linesFit(const QString& text, int from, int to) {
    // Measures full lines, indentation and whatever else shares them included, from the line
    // holding `from` to the line holding `to`. displayWidth is used rather than the character
    // count, since the limit is one of columns.
    for (int at = lineStartAt(text, from); at <= to && at < text.size();) {
        const int end = lineEndAt(text, at);
        if (displayWidth(QStringView(text).sliced(at, end - at)) > kLineLimit)
            return false;
        at = end + 1;
    }
    return true;
}

// ---------------------------------------------------------------- names

const QSet<QString>& keywords() {
    // Built on the first call and kept. The last entries are not reserved words, but a control
    // with such a name would collide with something the program writes or uses, such as the
    // forms:: that handleType puts before a class.
    static const QSet<QString> words = {
        "alignas", "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
        "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr",
        "constinit", "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default", "delete",
        "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
        "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not", "not_eq",
        "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register", "reinterpret_cast",
        "requires", "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast", "struct",
        "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef", "typeid", "typename",
        "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq", "final",
        "override", "import", "module", "main", "std", "forms"};
    return words;
}

// Names the form class and every control already have from the runtime.
bool runtimeName(const RowShapes& shapes, const QString& name) {
    static const QSet<QString> own = {"Form", "Get", "Array", "Handle", "ControlArray", "Impl", "Index"};
    if (own.contains(name))
        return true;
    // Beyond the fixed names above, the type and kind name of every row shape is taken, and so are
    // the form's own properties, events and methods, since a member of the form class with such a
    // name would hide them.
    for (const RowShape& r : shapes.rows()) {
        if (r.type == name || (r.kind && r.kind->name == name))
            return true;
        if (r.isForm() && r.kind) {
            for (const DeclaredProperty& p : r.kind->properties)
                if (p.name == name)
                    return true;
            for (const DeclaredCall& c : r.kind->events)
                if (c.name == name)
                    return true;
            for (const DeclaredCall& c : r.kind->methods)
                if (c.name == name)
                    return true;
        }
    }
    return false;
}

// Underscores pass here although nameProblem refuses them; it tests them separately so that the
// user gets the reason for that case. Letters outside ASCII are refused even where C++ would allow
// them.
bool isAsciiName(const QString& name) {
    if (name.isEmpty() || name[0].isDigit())
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
}

// The start of a kind's names: Command, Label, Picture, Check, Combo, Shape, Timer, HScroll.
QString namePrefix(const RowShape& shape) {
    // Cuts at most one suffix, and not when the kind's name is nothing but the suffix.
    // CommandButton gives Command and PictureBox gives Picture; nextFreeName then appends a
    // number.
    QString p = shape.kind ? shape.kind->name : shape.type;
    for (const char16_t* suffix : {u"Button", u"Box", u"Control", u"Bar"})
        if (p.endsWith(QStringView(suffix)) && p.size() > QStringView(suffix).size()) {
            p.chop(QStringView(suffix).size());
            // Stopping at the first match keeps a name from losing a second suffix.
            break;
        }
    // A kind that has a Vertical field gets an H in front: ScrollBar is first cut to Scroll and
    // then becomes HScroll.
    if (shape.field(u"Vertical") >= 0)
        p.prepend(u'H');
    return p;
}

// The handle class as the form class writes it: qualified where the form
// itself has a member of that name (Line is also its drawing method).
QString handleType(const RowShapes& shapes, const RowShape& shape) {
    // Inside the form class a bare name finds the class's own method before the type in the
    // namespace, so a type that shares its name with a form method needs forms:: to be seen as a
    // type. Other types stay short.
    return runtimeName(shapes, shape.type) && shapes.form().kind &&
                   std::any_of(shapes.form().kind->methods.begin(), shapes.form().kind->methods.end(),
                               [&](const DeclaredCall& m) { return m.name == shape.type; })
               ? QStringLiteral("forms::") + shape.type
               : shape.type;
}

// Fields a row keeps written even at their defaults: its name, text, place and size.
bool keptWritten(const RowShape& shape, const QString& field) {
    static const QSet<QString> kept = {"Name", "Left", "Top", "Width", "Height", "X1", "Y1", "X2", "Y2",
                                       "ClientWidth", "ClientHeight"};
    // setFieldStep asks this before it takes a field out at its default, and setMenu before it
    // leaves a default out of a new row. Which field is the text one depends on the shape, so it
    // cannot be in the fixed set.
    return kept.contains(field) || field == shape.textField();
}

// ---------------------------------------------------------------- the form class's tokens

struct ClassTokens {
    // Held by reference: a ClassTokens must not be used after the draft it came from has been
    // edited and parsed again.
    const FormTable& table;
    CodeTokens t;
    // Half open, and both 0 when no form class was found, so that loops from `from` to `to` then
    // do nothing.
    int from = 0, to = 0; // the class's tokens

    explicit ClassTokens(const FormTable& tbl) : table(tbl), t(tbl.source()) {
        if (tbl.formClass.found()) {
            from = t.at(tbl.formClass.open);
            to = t.at(tbl.formClass.close);
        }
    }
    // A use of a member's name: not after `.`, `->` or `::`.
    bool plainUse(int k) const {
        // A first token has nothing before it that could qualify it.
        if (k <= 0)
            return true;
        if (t.is(k - 1, u"."))
            return false;
        // The tokens are single characters here, so `->` is seen as `-` followed by `>`. The check
        // that the two touch keeps a separate minus and greater-than from passing for an arrow.
        if (t.is(k - 1, u">") && t.is(k - 2, u"-") && t[k - 2].end() == t[k - 1].start)
            return false;
        if (t.is(k - 1, u":") && t.is(k - 2, u":"))
            return false;
        return true;
    }
    // Whether the offset lies in a Handle statement of the class. renameStep uses it to leave such
    // places out of its count of uses, toArrayStep to leave the bound event alone.
    bool insideHandleLine(int offset) const {
        for (const HandleLine& h : table.formClass.handles)
            if (offset >= h.start && offset < h.end)
                return true;
        return false;
    }
    // Whether the offset lies in one of the class's control member declarations, which the steps
    // rewrite through their own edits.
    bool insideMember(int offset) const {
        for (const ControlMember& m : table.formClass.members)
            if (offset >= m.start && offset < m.end)
                return true;
        return false;
    }
};

// ---------------------------------------------------------------- steps

// The row as the house lays it out, each value as written, where it starts.
QString laidAnew(const QString& text, const FormRow& row) {
    // Values are copied as source text, so a named constant stays a name. Comments between the
    // fields are not copied, which is why callers use the result only for rows without a comment.
    QList<QPair<QString, QString>> fields;
    for (const WrittenField& f : row.fields)
        fields.append({f.name, text.mid(f.valueStart, f.valueEnd - f.valueStart)});
    // The layout needs the column the row starts in, and one more column where a comma follows, to
    // decide where its lines must break.
    return layRow(*row.shape, fields, row.start - lineStartAt(text, row.start), row.commaEnd >= 0 ? 1 : 0);
}

// The field of the row set to the value: its value replaced, the field
// written in its place or taken out at its default; the row laid out anew
// when a line of it grows past the limit.
void setFieldStep(Draft& d, const ControlId& id, const QString& field, const FieldValue& value) {
    // Finds the row by id in the draft as it stands now. A missing row, or a field the row's shape
    // does not have, leaves the draft unchanged.
    const FormTable& t = d.table();
    const int r = t.rowOf(id.name, id.index);
    if (r < 0)
        return;
    const FormRow& row = t.rows[r];
    const FieldShape* shape = row.shape->shape(field);
    if (!shape)
        return;
    // Both sides are compared in the form the field stores, so a value that is merely spelled
    // differently counts as no change and leaves the source alone.
    const FieldValue current = shape->stored(row.value(field));
    const FieldValue wanted = shape->stored(value);
    if (current == wanted)
        return;
    // A field set to its default disappears from the row instead of being written out, unless it
    // is one of those that keptWritten names.
    const bool toDefault = wanted == shape->stored(shape->byDefault) && !keptWritten(*row.shape, field);
    const WrittenField* w = row.written(field);
    const QString& text = d.text();
    // A row in the house layout stays in it; one laid out by hand keeps its lines while they fit.
    const bool housed = !row.hasComment && text.mid(row.start, row.end - row.start) == laidAnew(text, row);
    // The field goes. How much text goes with it depends on its neighbours, because the commas
    // between the remaining fields must stay right.
    if (w && toDefault) {
        // written() points into row.fields, so the difference of the pointers is the field's
        // position.
        const int at = int(w - row.fields.data());
        if (at + 1 < row.fields.size() && !row.hasComment) {
            // Cutting up to the start of the next field takes the comma and the blanks between
            // with it: in `{.A = 1, .B = 2}` removing A leaves `{.B = 2}`.
            d.replace(w->start, row.fields[at + 1].start, QString());
        } else if (at + 1 < row.fields.size()) {
            // The row holds a comment, so the cut does not run straight to the next field; it goes
            // to the comma after the value.
            int to = w->end;
            while (to < text.size() && text[to] != u',')
                ++to;
            // The minimum keeps the end inside the text should no comma be found.
            d.replace(w->start, wholeLines(text, w->start, std::min(int(text.size()), to + 1)).second, QString());
        } else if (at > 0) {
            // The last field has no comma of its own to take, so the cut starts where the field
            // before it ends and takes that comma instead.
            d.replace(row.fields[at - 1].end, w->end, QString());
        } else {
            d.replace(w->start, w->end, QString());
        }
    } else if (w) {
        // Only the value's text is replaced; the field's name and the layout around it stay as
        // they are.
        d.replace(w->valueStart, w->valueEnd, spellValue(t, *shape, value));
    } else if (!toDefault) {
        // The field is not in the row yet and must be written in its declared position, because
        // C++ requires designated initialisers in the order of the members.
        const QString written = QStringLiteral(".%1 = %2").arg(field, spellValue(t, *shape, value));
        const int order = row.shape->field(field);
        const WrittenField* before = nullptr;
        // Ends with the last written field that is declared before this one. With A, B, C, D
        // declared and A and D written, C goes in after A. When there is none, the new field goes
        // in front of the first, or just inside the closing brace of an empty row.
        for (const WrittenField& f : row.fields)
            if (row.shape->field(f.name) < order)
                before = &f;
        if (before)
            d.insert(before->end, QStringLiteral(", ") + written);
        else if (!row.fields.isEmpty())
            d.insert(row.fields.front().start, written + QStringLiteral(", "));
        else
            d.insert(row.end - 1, written);
    } else {
        return;
    }
    // Laid out anew when it no longer fits.
    const FormTable& after = d.table();
    // The edit moved the offsets, so the row is looked up again. It is no longer found under the
    // old id when the field just set was its Name or its Index; the layout is then left as it is.
    const int again = after.rowOf(id.name, id.index);
    if (again < 0)
        return;
    const FormRow& changed = after.rows[again];
    const QString& now = d.text();
    // A row with a comment is not laid out anew, since laidAnew would lose the comment. A
    // hand-laid row is touched only when one of its lines became too wide, a row in the house
    // layout whenever the layout now differs.
    if (changed.hasComment || (!housed && linesFit(now, changed.start, changed.end)))
        return;
    const QString laid = laidAnew(now, changed);
    // Comparing first saves an edit, and with it a parse, when the row is already right.
    if (laid != now.mid(changed.start, changed.end - changed.start))
        d.replace(changed.start, changed.end, laid);
}

// A radio button is one choice of its container: the runtime keeps the
// first chosen one of each and clears the rest as it builds the form.
bool isChoice(const FormRow& row) { return row.shape->kind && row.shape->kind->name == u"RadioButton"; }

// At most one chosen radio button in each container: the one of `keep` if
// any, else the first in the table; the others' Value cleared.
void oneChoiceStep(Draft& d, const QList<ControlId>& keep) {
    // Ids rather than row numbers are gathered before anything changes, because the calls to
    // setFieldStep below make the draft parse itself again. The order in which the hash hands out
    // the containers does not matter, as they do not affect each other.
    QHash<QString, QList<ControlId>> chosen;  // by container, in table order
    // A radio button with no Container written falls into the group of that field's default, so
    // those directly on the form make up one group.
    for (const FormRow& row : d.table().rows)
        if (isChoice(row) && row.value(u"Value").boolean)
            chosen[row.value(u"Container").text].append({row.name(), row.index()});
    for (const QList<ControlId>& ids : std::as_const(chosen)) {
        // None or one chosen is already right.
        if (ids.size() < 2)
            continue;
        // Finds the first in table order that `keep` names. With B and C chosen, and C in `keep`,
        // C stays and B's Value is cleared; with neither or both named, B stays.
        const auto kept = std::find_if(ids.begin(), ids.end(), [&](const ControlId& id) { return keep.contains(id); });
        const ControlId stays = kept != ids.end() ? *kept : ids.front();
        for (const ControlId& id : ids)
            if (!(id == stays))
                setFieldStep(d, id, QStringLiteral("Value"), FieldValue::ofBoolean(false));
    }
}

// A new row's text after row `after`: on lines of its own.
void insertRowStep(Draft& d, int after, const QString& rowText) {
    // `after` must be a valid row of the draft as it stands. Row 0 is allowed and puts the new row
    // right behind the form's.
    const FormTable& t = d.table();
    const FormRow& r = t.rows[after];
    const QString& text = d.text();
    const QString indent(t.indent, u' ');
    QList<TextEdit> edits;
    int at = r.commaEnd;
    // The former last row may lack its comma and gets one now. The new row carries its own comma
    // too, which C++ allows at the end of an initialiser list.
    if (at < 0) {
        edits.append({r.end, 0, QStringLiteral(",")});
        at = r.end;
    }
    // Nothing but blanks or a comment follows, so the new row starts on the next line and a
    // comment at the end of the line stays with the row it belongs to.
    if (restIsEmpty(text, at)) {
        const int end = lineEndAt(text, at);
        if (end < text.size())
            edits.append({end + 1, 0, indent + rowText + QStringLiteral(",\n")});
        else
            edits.append({end, 0, u'\n' + indent + rowText + u','});
    } else {
        // Another row or the closing brace shares the line: the new row goes straight after the
        // comma onto a new line, and what followed comes after it there.
        edits.append({at, 0, u'\n' + indent + rowText + u','});
    }
    d.edit(edits);
}

// Where a row's text lies with its comma, its lines and the comment lines above it.
QPair<int, int> rowExtent(const FormTable& t, int r) {
    // The range to cut when the row goes away or moves. Its start differs from row.start when the
    // row was widened to whole lines; rowChunk and reorder read that difference as the sign of a
    // row on lines of its own.
    const FormRow& row = t.rows[r];
    const QString& text = t.text();
    const QPair<int, int> lines = wholeLines(text, row.start, row.commaEnd >= 0 ? row.commaEnd : row.end);
    // Comment lines above belong to a row with its own lines and travel with it. For a row that
    // shares its line with others they could belong to any of them, so they are not taken.
    if (lines.first != row.start)
        return {commentsAbove(t.source(), lines.first, t.open), lines.second};
    return lines;
}

// The row's text as it stands on a line of its own: its lines, or the row and its comma.
QString rowChunk(const FormTable& t, int r) {
    // The result ends in a newline and has the row's comma, so chunks can be put one after another
    // and set in front of any row. reorder builds its block this way.
    const QPair<int, int> e = rowExtent(t, r);
    const FormRow& row = t.rows[r];
    if (e.first != row.start) {
        QString s = t.text().mid(e.first, e.second - e.first);
        // The last line of a text may end without a newline.
        if (!s.endsWith(u'\n'))
            s += u'\n';
        if (row.commaEnd < 0) {
            // The last row without its comma: one goes after it.
            const int at = row.end - e.first;
            // The offset is counted from the start of the chunk, which may begin with comment
            // lines. Placing the comma right behind the row's brace keeps it in front of a comment
            // at the end of the line, where it would have no effect.
            s.insert(at, u',');
        }
        return s;
    }
    // Cut out of a shared line, the row has no indentation of its own and gets that of the table.
    return QString(t.indent, u' ') + t.text().mid(row.start, row.end - row.start) + QStringLiteral(",\n");
}

// The row numbers are those of the draft at this moment and must be different from each other. The
// ranges are gathered from one parse and cut in a single edit, because after a first cut the other
// numbers would be wrong. A comma left behind the new last row does no harm.
void removeRowsStep(Draft& d, QList<int> rows) {
    const FormTable& t = d.table();
    QList<TextEdit> edits;
    for (int r : rows) {
        const QPair<int, int> e = rowExtent(t, r);
        edits.append({e.first, e.second - e.first, QString()});
    }
    d.edit(edits);
}

// The member the code holds the control by, after the others.
void addMemberStep(Draft& d, const QString& control, const RowShape& shape, bool array) {
    // Does nothing without a form class or when the control has a member already, so callers may
    // ask for the member without checking first.
    const FormTable& t = d.table();
    const FormClass& cls = t.formClass;
    if (!cls.found() || cls.memberOf(control))
        return;
    const QString& text = d.text();
    const QString type = handleType(t.shapes(), shape);
    const QString literal = spellText(control);
    // For a lone control Ok of type Label this gives `Label& Ok = Get<Label>("Ok");`, for an array
    // `ControlArray<Label>& Ok = Array<Label>("Ok");`.
    const QString decl = array ? QStringLiteral("ControlArray<%1>& %2 = Array<%1>(%3);").arg(type, control, literal)
                               : QStringLiteral("%1& %2 = Get<%1>(%3);").arg(type, control, literal);
    // New lines line up with the constructor, or get four spaces where there is none to copy from.
    const QString indent = cls.constructorOpen >= 0 ? indentOfLine(text, cls.constructorOpen) : QStringLiteral("    ");
    // Three places are tried in turn: after the last control member, after the `private:` label,
    // and last in a private section made for it.
    if (!cls.members.isEmpty()) {
        const ControlMember& last = cls.members.back();
        const int end = lineEndAt(text, last.end);
        d.insert(end < text.size() ? end + 1 : end, indentOfLine(text, last.start) + decl + u'\n');
    } else if (cls.privateEnd >= 0) {
        const int end = lineEndAt(text, cls.privateEnd);
        const int next = end < text.size() ? end + 1 : end;
        // An empty line is written after the member only when code follows directly, so that no
        // second empty line is made and none stands before the closing brace.
        const bool blankAfter = blank(QStringView(text).sliced(next, lineEndAt(text, next) - next));
        d.insert(next, indent + decl + u'\n' + (blankAfter || next >= cls.close ? QString() : QStringLiteral("\n")));
    } else {
        // No private section exists, so one is opened just above the line of the class's closing
        // brace.
        d.insert(lineStartAt(text, cls.close), QStringLiteral("\nprivate:\n") + indent + decl + u'\n');
    }
}

// Takes out the declaration only; Handle lines that name the member are left to removeHandlesStep.
// Callers need the member's name for that and must read it before this call.
void removeMemberStep(Draft& d, const QString& control) {
    const FormTable& t = d.table();
    const ControlMember* m = t.formClass.memberOf(control);
    if (!m)
        return;
    const QPair<int, int> e = wholeLines(t.text(), m->start, m->end);
    d.replace(e.first, e.second, QString());
}

void addHandleStep(Draft& d, const QString& member, const QString& event, const QString& handler) {
    // The statement has to go into a constructor body, so without one nothing is written.
    const FormTable& t = d.table();
    const FormClass& cls = t.formClass;
    if (cls.constructorOpen < 0)
        return;
    // An identical binding is not written twice. Another handler bound to the same event does not
    // count as identical.
    for (const HandleLine& h : cls.handles)
        if (h.handler == handler && h.member == member && h.event == event)
            return;
    const QString& text = d.text();
    // For member Ok, event Click and class MainForm this gives `Handle(Ok.Click,
    // &MainForm::Ok_Click);`. An event of the form itself has no member, so the event's name
    // stands alone.
    const QString statement = QStringLiteral("Handle(%1, &%2::%3);")
                                  .arg(member.isEmpty() ? event : member + u'.' + event, cls.name, handler);
    const QString outer = indentOfLine(text, cls.constructorOpen);
    const QString inner = outer + QStringLiteral("    ");
    const int open = cls.constructorOpen, close = cls.constructorClose;
    // Both braces on one line.
    if (lineStartAt(text, open) == lineStartAt(text, close)) {
        // A constructor on one line: one statement stays on it, two or more go on lines of their own.
        QStringList statements;
        CodeTokens tk(t.source());
        // Cuts the body into statements at each semicolon token, from the first token after the
        // opening brace. The text between is copied as written.
        int from = tk.at(open) + 1;
        const int end = tk.at(close);
        for (int k = from; k < end; ++k)
            if (tk.is(k, u";")) {
                statements.append(text.mid(tk[from].start, tk[k].end() - tk[from].start));
                from = k + 1;
            }
        // An empty body can take the statement on the same line if the whole line, with whatever
        // stands before and after the braces, keeps within the limit.
        if (statements.isEmpty()) {
            const QString line = text.mid(lineStartAt(text, open), open - lineStartAt(text, open)) + QStringLiteral("{ ") +
                                 statement + QStringLiteral(" }") + text.mid(close + 1, lineEndAt(text, close) - close - 1);
            if (displayWidth(line) <= kLineLimit) {
                d.replace(open, close + 1, QStringLiteral("{ ") + statement + QStringLiteral(" }"));
                return;
            }
        }
        // Too long for one line, or not the first statement: the body is opened up and each
        // statement gets its own line, the new one last.
        statements.append(statement);
        QString body = QStringLiteral("{\n");
        for (const QString& s : statements)
            body += inner + s + u'\n';
        d.replace(open, close + 1, body + outer + u'}');
        return;
    }
    // The constructor spans lines: the new statement follows the last Handle line found inside it
    // and copies its indentation, or comes first in the body when there is none.
    int after = open;
    QString indent = inner;
    for (const HandleLine& h : cls.handles)
        if (h.start > open && h.end <= close) {
            // The bounds tested above leave out Handle lines that stand elsewhere in the class.
            after = h.end;
            indent = indentOfLine(text, h.start);
        }
    const int end = lineEndAt(text, after);
    d.insert(end + 1, indent + statement + u'\n');
}

void removeHandlesStep(Draft& d, const QString& member) {
    // An empty member marks the bindings of the form's own events, as addHandleStep writes them.
    // Without this return, deleting a control that has no member would take out all of the form's
    // handlers' bindings.
    if (member.isEmpty())
        return;
    {
        // The edits are gathered from one parse and made together. The block ends the life of this
        // table reference before the draft is read again.
        const FormTable& t = d.table();
        QList<TextEdit> edits;
        for (const HandleLine& h : t.formClass.handles)
            if (h.member == member) {
                const QPair<int, int> e = wholeLines(t.text(), h.start, h.end);
                edits.append({e.first, e.second - e.first, QString()});
            }
        d.edit(edits);
    }
    // A constructor on one line left with nothing in its braces: `{}`.
    const FormTable& t = d.table();
    const FormClass& cls = t.formClass;
    // blank() does not accept a newline, so a constructor whose braces stand on different lines
    // keeps them.
    if (cls.constructorOpen >= 0 && blank(QStringView(t.text()).sliced(cls.constructorOpen + 1,
                                                                         cls.constructorClose - cls.constructorOpen - 1)))
        d.replace(cls.constructorOpen, cls.constructorClose + 1, QStringLiteral("{}"));
}

void addDefinitionStep(Draft& d, const QString& name, const QString& parameters) {
    // An existing handler of that name is left alone, whatever its parameters or body.
    const FormTable& t = d.table();
    const FormClass& cls = t.formClass;
    if (!cls.found() || cls.handler(name))
        return;
    const QString& text = d.text();
    const QString indent = cls.constructorOpen >= 0 ? indentOfLine(text, cls.constructorOpen) : QStringLiteral("    ");
    const QString definition = QStringLiteral("void %1(%2) {}").arg(name, parameters);
    // The furthest end is sought rather than the last entry taken, so the place does not depend on
    // the order of the list.
    int last = -1;
    for (const HandlerDefinition& h : cls.handlers)
        last = std::max(last, h.end);
    if (last >= 0) {
        // The definition goes below the line on which the last handler ends, with an empty line
        // between.
        const int end = lineEndAt(text, last);
        d.insert(end < text.size() ? end + 1 : end, u'\n' + indent + definition + u'\n');
    } else {
        d.insert(lineStartAt(text, cls.close), u'\n' + indent + definition + u'\n');
    }
}

// Counts for the summary that rename shows. `uses` leaves out the places inside Handle lines and
// member declarations, which have counts of their own.
struct Renamed {
    int rows = 0, containers = 0, members = 0, uses = 0, handles = 0;
    QStringList handlers; // old → new
};

// Every place that names the control by its old name, in one step.
Renamed renameStep(Draft& d, const QString& from, const QString& to) {
    // The edits are collected from a single parse and made at once at the end; nothing here may
    // edit the draft earlier, or the remaining offsets would be off.
    Renamed done;
    const FormTable& t = d.table();
    QList<TextEdit> edits;
    // Two edits at one place would overlap, which Draft::edit does not allow; the first one to
    // claim an offset wins.
    QSet<int> touched; // offsets already edited
    auto edit = [&](int start, int end, const QString& with) {
        if (touched.contains(start))
            return;
        touched.insert(start);
        edits.append({start, end - start, with});
    };
    for (int r = 0; r < t.rows.size(); ++r) {
        const FormRow& row = t.rows[r];
        // The form's row is skipped, and every row of the name is changed, so the elements of a
        // control array are renamed together.
        if (r > 0 && row.name() == from) {
            const WrittenField* w = row.written(u"Name");
            edit(w->valueStart, w->valueEnd, spellText(to));
            ++done.rows;
        }
        // Controls inside the renamed one refer to it by name and must follow, or they would lose
        // their container. A Container written through a named constant is left alone, as the name
        // does not stand in this row.
        if (const WrittenField* c = row.written(u"Container"); c && c->value.text == from && c->constant.isEmpty()) {
            edit(c->valueStart, c->valueEnd, spellText(to));
            ++done.containers;
        }
    }
    const FormClass& cls = t.formClass;
    QString member;
    if (const ControlMember* m = cls.memberOf(from)) {
        edit(m->literalStart, m->literalEnd, spellText(to));
        member = m->member;
        ++done.members;
    }
    // The C++ member may be named differently from the control. Then only the literal that fetches
    // the control changes, and the code that uses the member is left as it is.
    const bool renameMember = member == from;
    QSet<QString> handlers;
    // The underscore belongs to the test: without it, renaming Command1 would also catch
    // Command10_Click.
    for (const HandlerDefinition& h : cls.handlers)
        if (h.name.startsWith(from + u'_'))
            handlers.insert(h.name);
    // Adds handlers that a Handle line names, so that a binding is renamed even when the class
    // holds no matching definition. Lines bound to another control's member are passed over.
    for (const HandleLine& h : cls.handles)
        if (h.handler.startsWith(from + u'_') && (h.member == member || h.member.isEmpty()))
            handlers.insert(h.handler);
    const ClassTokens ct(t);
    // Looks at names inside the form class, calls from one handler to another included. Text in
    // strings and comments is not matched, as only name tokens are compared.
    for (int k = ct.from; k < ct.to; ++k) {
        if (!ct.t.isName(k))
            continue;
        const QStringView word = ct.t.text(k);
        const Token& tok = ct.t[k];
        // Qualified names are left out by plainUse, since `other.Command1` may be something else.
        if (renameMember && word == from && ct.plainUse(k)) {
            edit(tok.start, tok.end(), to);
            if (!ct.insideHandleLine(tok.start) && !ct.insideMember(tok.start))
                ++done.uses;
        } else if (handlers.contains(word.toString())) {
            // The part after the old name is kept: renaming Command1 to Ok turns Command1_Click
            // into Ok_Click.
            edit(tok.start, tok.end(), to + word.sliced(from.size()).toString());
        }
    }
    for (const HandleLine& h : cls.handles)
        if (h.member == member && !member.isEmpty())
            ++done.handles;
    for (const QString& h : handlers)
        done.handlers.append(QStringLiteral("%1 → %2%3").arg(h, to, h.mid(from.size())));
    // A QSet has no fixed order; sorting makes the summary the same each time.
    done.handlers.sort();
    d.edit(edits);
    return done;
}

// A control of its own made element `index` of a control array of its name:
// its row gets the index, its member holds the array, its handlers take
// the index, and the code that named it names that element.
void toArrayStep(Draft& d, const QString& name, int index) {
    {
        // The member, the uses and the handlers are changed in one edit on one parse. The row's
        // Index comes last, through a fresh parse.
        const FormTable& t = d.table();
        QList<TextEdit> edits;
        const FormClass& cls = t.formClass;
        const ControlMember* m = cls.memberOf(name);
        // Without a member, or with one that holds an array already, the code needs no rewriting.
        if (m && !m->array) {
            const ClassTokens ct(t);
            for (int k = ct.from; k < ct.to; ++k) {
                const Token& tok = ct.t[k];
                // The declaration is skipped because it is replaced as a whole below, and two
                // edits must not overlap.
                if (!ct.t.isName(k) || ct.t.text(k) != m->member || !ct.plainUse(k) || ct.insideMember(tok.start))
                    continue;
                // Handle(name.Click, …) binds the array's event: it stays.
                if (ct.insideHandleLine(tok.start) && ct.t.is(k + 1, u".") && ct.t.is(k - 1, u"("))
                    continue;
                // With index 0, `Ok.Caption` in the code becomes `Ok(0).Caption`, so the old code
                // goes on meaning the same control.
                edits.append({tok.start, tok.length, QStringLiteral("%1(%2)").arg(m->member).arg(index)});
            }
            const QString type = m->type;
            edits.append({m->start, m->end - m->start,
                          QStringLiteral("ControlArray<%1>& %2 = Array<%1>(%3);").arg(type, m->member, spellText(name))});
        }
        // Handlers of an array are told which element raised the event through a first parameter.
        for (const HandlerDefinition& h : cls.handlers) {
            if (!h.name.startsWith(name + u'_'))
                continue;
            // With an empty parameter list no comma may follow the new parameter.
            const bool none = blank(QStringView(t.text()).sliced(h.parametersOpen + 1, h.parametersClose - h.parametersOpen - 1));
            edits.append({h.parametersOpen + 1, 0, none ? QStringLiteral("std::int16_t Index") : QStringLiteral("std::int16_t Index, ")});
        }
        d.edit(edits);
    }
    // The row is still known without an index here; after this step it is found as {name, index}.
    setFieldStep(d, {name, kNoIndex}, QStringLiteral("Index"), FieldValue::ofNumber(index));
}

// The parameter list for a new handler. An array element gets Index in front, in the same spelling
// as toArrayStep uses, so handlers written before and after the change to an array agree.
QString parametersOf(const FormRow& row, const DeclaredCall& event) {
    QString p = event.parameters;
    if (row.index() != kNoIndex)
        p = p.isEmpty() ? QStringLiteral("std::int16_t Index") : QStringLiteral("std::int16_t Index, ") + p;
    return p;
}

// A change with a reason and no edits; applying it does nothing.
DesignChange refused(const QString& why) {
    DesignChange c;
    c.error = why;
    return c;
}

// The last row of a control (menu false) or of the menu (the last control's when there is no menu).
int lastControlRow(const FormTable& t, bool menu) {
    // Starts at 0, the form's row, so a form without controls still gives a row to insert after.
    // With a button in row 1 and menu rows in 2 and 3, the result is 1 for controls and 3 for the
    // menu.
    int last = 0, lastMenu = -1;
    for (int i = 1; i < t.rows.size(); ++i)
        (t.rows[i].isMenu() ? lastMenu : last) = i;
    return menu && lastMenu > 0 ? lastMenu : last;
}

// For messages: a lone control by its name, an element as Name(2).
QString joinNames(const QList<ControlId>& ids) {
    QStringList names;
    for (const ControlId& id : ids)
        names.append(id.index == kNoIndex ? id.name : QStringLiteral("%1(%2)").arg(id.name).arg(id.index));
    return names.join(QStringLiteral("、"));
}

} // namespace

// ---------------------------------------------------------------- reading

FormDesign::FormDesign(const QString& text, const RowShapes& shapes) : shapes_(&shapes) {
    // The address of the shapes is kept for later parses, so they must outlive the design.
    table_ = FormTable::read(text, shapes);
}

// The same text is not parsed again, which makes it cheap to call this after any change to the
// document. While table_.start is negative, the text is read again even if it is the same.
void FormDesign::setText(const QString& text) {
    if (text != table_.text() || table_.start < 0)
        table_ = FormTable::read(text, *shapes_);
}

// The edits hold offsets into the text the change was made from, so a change must be applied
// before the text moves on. A refused change carries no edits and leaves the design alone.
void FormDesign::apply(const DesignChange& change) {
    if (!change.edits.isEmpty())
        setText(applyEdits(text(), change.edits));
}

// To the nearest multiple of the grid. With a grid_ of 120, 130 gives 120 and 190 gives 240; a
// half step rounds away from zero, so 180 gives 240.
double FormDesign::snap(double twips) const {
    return std::round(twips / grid_) * grid_;
}

// The form's id is matched first and gives row 0; any other id is left to the table, which gives a
// negative number when the row is not there.
int FormDesign::rowOf(const ControlId& id) const {
    if (!table_.rows.isEmpty() && id.index == kNoIndex && id.name == table_.rows.front().name())
        return 0;
    return table_.rowOf(id.name, id.index);
}

// The counterpart of rowOf. Use ids to remember controls over a change, since row numbers shift
// when rows are added, removed or moved.
ControlId FormDesign::idOf(int row) const {
    if (row < 0 || row >= table_.rows.size())
        return {};
    return {table_.rows[row].name(), row == 0 ? kNoIndex : table_.rows[row].index()};
}

// In twips, as written in the row. Rows that are neither the form, nor placed, nor a drawn line
// give an empty rectangle.
QRectF FormDesign::place(int r) const {
    if (r < 0 || r >= table_.rows.size())
        return {};
    const FormRow& row = table_.rows[r];
    auto n = [&](const char16_t* f) { return row.value(QStringView(f)).number; };
    if (row.shape->isForm())
        return {0, 0, n(u"ClientWidth"), n(u"ClientHeight")};
    if (row.shape->placed())
        return {n(u"Left"), n(u"Top"), n(u"Width"), n(u"Height")};
    // A line may run in any direction, so its ends are put in order to give a width and height
    // that are not negative. Which end was which is lost here; setPlaces works it out again from
    // the row.
    if (row.shape->drawnLine())
        return QRectF(QPointF(n(u"X1"), n(u"Y1")), QPointF(n(u"X2"), n(u"Y2"))).normalized();
    return {};
}

// The rows in the order the Tab key visits them, as far as the table tells.
QList<int> FormDesign::tabOrder() const {
    QList<int> rows;
    for (int i = 1; i < table_.rows.size(); ++i)
        if (table_.rows[i].shape->field(u"TabIndex") >= 0)
            rows.append(i);
    // A negative TabIndex stands for no place given and sorts behind the others; the stable sort
    // keeps such rows, and equal ones, in table order. Rows 1, 2, 3 with 2, -1, 0 come out as 3,
    // 1, 2.
    auto key = [&](int r) {
        const int v = int(table_.rows[r].value(u"TabIndex").number);
        return v < 0 ? INT_MAX : v;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return key(a) < key(b); });
    return rows;
}

QList<MenuEntry> FormDesign::menu() const {
    QList<MenuEntry> entries;
    for (int i = 1; i < table_.rows.size(); ++i) {
        const FormRow& row = table_.rows[i];
        if (!row.isMenu())
            continue;
        MenuEntry e;
        // The row number lets setMenu tell an entry that stands in the table from a new one, which
        // has a negative row.
        e.row = i;
        e.name = row.name();
        e.index = row.index();
        e.caption = row.value(u"Caption").text;
        e.level = int(row.value(u"Level").number);
        e.checked = row.value(u"Checked").boolean;
        e.enabled = row.value(u"Enabled").boolean;
        e.visible = row.value(u"Visible").boolean;
        entries.append(e);
    }
    return entries;
}

// The form's handlers start with Form whatever the form is called, so renaming the form leaves
// them valid.
QString FormDesign::handlerName(int row, const QString& event) const {
    if (row < 0 || row >= table_.rows.size())
        return {};
    return (row == 0 ? QStringLiteral("Form") : table_.rows[row].name()) + u'_' + event;
}

QList<HandlerDefinition> FormDesign::handlersOf(int row) const {
    QList<HandlerDefinition> found;
    if (row < 0 || row >= table_.rows.size())
        return found;
    // An empty event leaves just the name and the underscore, which is the prefix wanted.
    const QString prefix = handlerName(row, QString());
    for (const HandlerDefinition& h : table_.formClass.handlers)
        if (h.name.startsWith(prefix))
            found.append(h);
    return found;
}

// The first event the kind declares; addHandler falls back on it when no event is asked for. Empty
// for a kind without events.
QString FormDesign::defaultEvent(int row) const {
    if (row < 0 || row >= table_.rows.size())
        return {};
    const KindDeclaration* k = table_.rows[row].shape->kind;
    return k && !k->events.isEmpty() ? k->events.front().name : QString();
}

// Why the name cannot be used, or an empty string when it can. `row` is the row to be renamed, or
// a negative number for a control still to be made. The tests run from the simplest to the scan of
// the program, so the user gets the most direct reason.
QString FormDesign::nameProblem(const QString& name, int row) const {
    if (name.isEmpty())
        return QStringLiteral("名字不能是空的");
    if (!isAsciiName(name))
        return QStringLiteral("“%1”不能当名字：名字只用英文字母和数字，不以数字开头").arg(name);
    // Handlers are found by the control's name and an underscore. With a control A and another
    // A_B, the handler A_B_Click would count as one of A's.
    if (name.contains(u'_'))
        return QStringLiteral("名字里不能有下划线：处理程序的名字是“控件名_事件名”");
    if (keywords().contains(name))
        return QStringLiteral("%1 是 C++ 自己用的词，不能当名字").arg(name);
    if (runtimeName(*shapes_, name))
        return QStringLiteral("%1 是窗体或控件种类已经有的名字").arg(name);
    // Keeping its own name is no conflict, so a row is not refused for finding itself in the
    // table.
    const QString own = row >= 0 && row < table_.rows.size() ? table_.rows[row].name() : QString();
    if (name == own)
        return {};
    for (int i = 0; i < table_.rows.size(); ++i)
        if (table_.rows[i].name() == name)
            return i == 0 ? QStringLiteral("窗体自己叫 %1").arg(name) : QStringLiteral("已经有一个控件叫 %1").arg(name);
    // The form's name is no name in the code.
    if (row == 0)
        return {};
    // A name the program already uses for something else.
    const CodeTokens t(table_.source());
    // The whole program is searched, not just the form class, since a member with the name could
    // hide something that is declared elsewhere. Lines are counted from 0 and shown from 1.
    for (int k = 0; k < t.size(); ++k)
        if (t.isName(k) && t.text(k) == name)
            return QStringLiteral("程序里第 %1 行已经用了 %2 这个名字").arg(t.lineOf(k) + 1).arg(name);
    return {};
}

QString FormDesign::nextFreeName(const RowShape& shape) const {
    const QString prefix = namePrefix(shape);
    // Counts up from 1 until nameProblem has no objection, so numbers that were freed are used
    // again: with Command1 and Command3 in use, the next is Command2.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (nameProblem(name).isEmpty())
            return name;
    }
}

// ---------------------------------------------------------------- changing

namespace {

// Why the runtime would not build the menu: an item with no title above it.
QString menuProblem(const FormTable& t) {
    // Deciding on the first menu row is enough: once it is a title, the items after it have a
    // title above them.
    for (const FormRow& row : t.rows)
        if (row.isMenu())
            return row.value(u"Level").number == 0
                       ? QString()
                       : QStringLiteral("菜单项 %1 上面要有一个菜单标题：菜单的次序请在菜单编辑器里改").arg(row.name());
    return {};
}

// The change from the text before to the draft's text; refused should the
// draft no longer read as a table (a fault of the designer's own), or hold
// a menu the runtime would not build where the one before was fine.
DesignChange finish(const QString& before, Draft& d, DesignChange c) {
    // The draft is parsed once more before anything is handed out, so that a step that went wrong
    // does not reach the user's source.
    if (!d.table().readable())
        return refused(QStringLiteral("设计器没能改好窗体表（%1），什么也没改").arg(d.table().problem().message()));
    // The old text is parsed for comparison only when the new menu is wrong. A source whose menu
    // was already wrong can thus still be edited.
    if (const QString menu = menuProblem(d.table()); !menu.isEmpty() && menuProblem(FormTable::read(before, d.shapes())).isEmpty())
        return refused(menu);
    // The offsets used by the steps belong to intermediate texts, so the edits are worked out
    // afresh between the first text and the last. They fit the editor's document as it is, and are
    // empty when the draft ended where it began.
    c.edits = editsBetween(before, d.text());
    return c;
}

} // namespace

// Writes a row for a new control of the kind and a member for it in the form class. The row is put
// together field by field in the order of the shape, as the initialiser needs it.
DesignChange FormDesign::place(const QString& kind, QPointF at) const {
    if (readOnly())
        return refused(readOnlyReason());
    const RowShape* shape = shapes_->ofKind(kind);
    if (!shape || shape->isForm())
        return refused(QStringLiteral("没有 %1 这种控件").arg(kind));
    const QString name = nextFreeName(*shape);
    QList<QPair<QString, QString>> fields;
    // Writes a number in the way the field spells it; a field the shape does not have is passed
    // over.
    auto number = [&](const QString& f, double v) {
        if (const FieldShape* s = shape->shape(f))
            fields.append({f, spellValue(table_, *s, FieldValue::ofNumber(v))});
    };
    const double left = snap(at.x()), top = snap(at.y());
    // Fields not named below are left out of the row and so keep their defaults. The text starts
    // out as the control's name.
    for (const FieldShape& f : shape->fields) {
        if (f.name == u"Name")
            fields.append({f.name, spellText(name)});
        else if (f.name == shape->textField())
            fields.append({f.name, spellText(name)});
        else if (shape->placed() && f.name == u"Left")
            number(f.name, left);
        else if (shape->placed() && f.name == u"Top")
            number(f.name, top);
        else if (shape->placed() && (f.name == u"Width" || f.name == u"Height"))
            number(f.name, f.byDefault.number > 0 ? f.byDefault.number : kPlainSize);
        else if (shape->drawnLine() && (f.name == u"X1" || f.name == u"X2"))
            number(f.name, f.name == u"X1" ? left : left + kPlainSize);
        else if (shape->drawnLine() && (f.name == u"Y1" || f.name == u"Y2"))
            number(f.name, top);
        else if (f.name == u"TabIndex") {
            // A TabIndex is written only if some row has one written; the new control then goes
            // last. With 0, 1 and 4 written it gets 5. In a table that leaves them all out, this
            // one does too.
            int most = -1;
            for (const FormRow& r : table_.rows)
                if (r.written(u"TabIndex"))
                    most = std::max(most, int(r.value(u"TabIndex").number));
            if (most >= 0)
                number(f.name, most + 1);
        }
    }
    Draft d(text(), *shapes_);
    // The row number comes from table_, which still fits because the draft holds the same text
    // until this first edit. A shape with a Level is a menu row and goes after the menu rows.
    insertRowStep(d, lastControlRow(table_, shape->field(u"Level") >= 0), layRow(*shape, fields, table_.indent));
    addMemberStep(d, name, *shape, false);
    DesignChange c;
    // Tells the caller which controls came into being, so that they can be chosen after the change
    // is applied.
    c.made = {{name, kNoIndex}};
    c.summary = QStringLiteral("放上了%1 %2").arg(shape->kind ? shape->kind->chinese : shape->type, name);
    return finish(text(), d, c);
}

// Gives each listed row a new rectangle in twips, taken as it is: snapping is the callers'
// business, as moveBy and sizeBy do. Row numbers out of range are passed over.
DesignChange FormDesign::setPlaces(const QList<QPair<int, QRectF>>& places) const {
    if (readOnly())
        return refused(readOnlyReason());
    Draft d(text(), *shapes_);
    for (const auto& [r, box] : places) {
        if (r < 0 || r >= table_.rows.size())
            continue;
        const FormRow& row = table_.rows[r];
        // One bad box refuses the whole change; what was already done lies in the draft and goes
        // with it.
        if (box.width() < 0 || box.height() < 0)
            return refused(QStringLiteral("宽度和高度不能是负数"));
        const ControlId id = idOf(r);
        // Each set goes by id and lets the draft find the row again; values that do not change
        // leave the text alone.
        auto set = [&](const char16_t* f, double v) { setFieldStep(d, id, QString::fromUtf16(f), FieldValue::ofNumber(v)); };
        if (row.shape->isForm()) {
            set(u"ClientWidth", box.width());
            set(u"ClientHeight", box.height());
        } else if (row.shape->placed()) {
            set(u"Left", box.left());
            set(u"Top", box.top());
            set(u"Width", box.width());
            set(u"Height", box.height());
        } else if (row.shape->drawnLine()) {
            // Read from table_, not from the draft, so that the direction is known before X1 is
            // changed. The ends keep their sides: a line from X1 = 3000 to X2 = 1000 moved to a
            // box from 1200 to 3200 gets X1 = 3200 and X2 = 1200.
            const double x1 = row.value(u"X1").number, x2 = row.value(u"X2").number;
            const double y1 = row.value(u"Y1").number, y2 = row.value(u"Y2").number;
            set(u"X1", x1 <= x2 ? box.left() : box.right());
            set(u"X2", x1 <= x2 ? box.right() : box.left());
            set(u"Y1", y1 <= y2 ? box.top() : box.bottom());
            set(u"Y2", y1 <= y2 ? box.bottom() : box.top());
        }
    }
    DesignChange c;
    c.summary = places.size() == 1 ? QStringLiteral("移动了 %1").arg(joinNames({idOf(places.front().first)}))
                                   : QStringLiteral("移动了 %1 个控件").arg(places.size());
    return finish(text(), d, c);
}

// Moves by whole grid steps. The form and rows without a place are left out, and it is refused
// only when nothing is left to move.
DesignChange FormDesign::moveBy(const QList<int>& rows, int across, int down) const {
    QList<QPair<int, QRectF>> places;
    for (int r : rows) {
        if (r <= 0 || r >= table_.rows.size() || !(table_.rows[r].shape->placed() || table_.rows[r].shape->drawnLine()))
            continue;
        const QRectF box = place(r);
        // The place is snapped before the step is added, so a control off the grid lands on it:
        // with a grid_ of 120, a left of 130 and one step right give 240, not 250.
        places.append({r, QRectF(snap(box.left()) + across * grid_, snap(box.top()) + down * grid_, box.width(), box.height())});
    }
    if (places.isEmpty())
        return refused(QStringLiteral("选中的控件没有位置可移动"));
    return setPlaces(places);
}

// Like moveBy for the size, with the top left corner kept. Here the form may be among the rows.
DesignChange FormDesign::sizeBy(const QList<int>& rows, int across, int down) const {
    QList<QPair<int, QRectF>> places;
    for (int r : rows) {
        if (r < 0 || r >= table_.rows.size())
            continue;
        const RowShape& s = *table_.rows[r].shape;
        if (!s.isForm() && !s.placed() && !s.drawnLine())
            continue;
        const QRectF box = place(r);
        // At least one grid step is left, so shrinking on cannot make a control vanish or its size
        // negative.
        const double w = std::max<double>(grid_, snap(box.width()) + across * grid_);
        // A drawn line may be flat, so its height can go down to 0.
        const double h = std::max<double>(s.drawnLine() ? 0 : grid_, snap(box.height()) + down * grid_);
        places.append({r, QRectF(box.left(), box.top(), w, h)});
    }
    if (places.isEmpty())
        return refused(QStringLiteral("选中的控件没有大小可改"));
    return setPlaces(places);
}

DesignChange FormDesign::setField(const QList<int>& rows, const QString& field, const FieldValue& value) const {
    if (readOnly())
        return refused(readOnlyReason());
    // A name stands in the code as well as in the table, so it cannot be set like another field.
    if (field == u"Name") {
        if (rows.size() != 1)
            return refused(QStringLiteral("一次只能给一个控件改名"));
        return rename(rows.front(), value.text);
    }
    Draft d(text(), *shapes_);
    QList<ControlId> ids;
    for (int r : rows) {
        if (r < 0 || r >= table_.rows.size())
            continue;
        const FormRow& row = table_.rows[r];
        const FieldShape* shape = row.shape->shape(field);
        // When several controls are chosen, one without the field refuses the change for them all,
        // rather than changing some of them.
        if (!shape)
            return refused(QStringLiteral("%1 没有 %2 这一项").arg(row.shape->row, field));
        // Empty when the value suits the field, else the reason to show.
        const QString misfit = shape->misfit(value);
        if (!misfit.isEmpty())
            return refused(misfit);
        // An index ties in with the class's member and handlers, so it has rules of its own. An
        // element may take another free index, and a lone control may become an element, but an
        // element does not become a lone control here.
        if (field == u"Index") {
            const int wanted = int(value.number);
            if (wanted == row.index())
                continue;
            if (row.index() != kNoIndex && wanted == kNoIndex)
                return refused(QStringLiteral("%1 是控件数组的元素：要变回单个控件，请在代码里改").arg(row.name()));
            // Name and index together identify a row, so no two rows may share both.
            if (table_.rowOf(row.name(), wanted) >= 0)
                return refused(QStringLiteral("%1 已经有下标 %2 的元素").arg(row.name()).arg(wanted));
            if (row.index() == kNoIndex) {
                // Does the whole change, the row's Index included, which is why the loop goes on
                // without reaching setFieldStep.
                toArrayStep(d, row.name(), wanted);
                ids.append({row.name(), wanted});
                continue;
            }
        }
        // The id is the one from before the edit; other rows' ids stay valid in the draft, as
        // setting a field moves no row.
        ids.append(idOf(r));
        setFieldStep(d, idOf(r), field, value);
    }
    // A radio button chosen clears the others of its container; one moved
    // into a container that has a chosen one is no longer chosen itself.
    if (field == u"Value" && value.boolean)
        oneChoiceStep(d, ids);
    else if (field == u"Container") {
        // All rows that were not moved are named as the ones to keep, so a chosen button already
        // in the container wins over one that comes in. If two chosen ones come into a container
        // without one, the first in the table stays.
        QList<ControlId> staying;
        for (const FormRow& row : d.table().rows)
            if (!ids.contains(ControlId{row.name(), row.index()}))
                staying.append({row.name(), row.index()});
        oneChoiceStep(d, staying);
    }
    DesignChange c;
    c.summary = QStringLiteral("把 %1 的 %2 改了").arg(joinNames(ids), field);
    return finish(text(), d, c);
}

// Renames a control in the table and in the code. The form is the simple case, because its name
// stands in its row alone.
DesignChange FormDesign::rename(int r, const QString& name) const {
    if (readOnly())
        return refused(readOnlyReason());
    if (r < 0 || r >= table_.rows.size())
        return refused(QStringLiteral("没有这个控件"));
    const QString old = table_.rows[r].name();
    // An empty change, not a refusal: there is nothing to say to the user.
    if (name == old)
        return {};
    const QString problem = nameProblem(name, r);
    if (!problem.isEmpty())
        return refused(problem);
    // Its handlers get the new name too: none may meet a name the program has (a kept handler).
    if (r > 0) {
        // Renaming Command1 to Ok would turn Command1_Click into Ok_Click. If the program still
        // has an Ok_Click, perhaps kept when an earlier Ok was deleted, the two would clash, so
        // the change is refused before anything is edited.
        const CodeTokens t(table_.source());
        for (const HandlerDefinition& h : table_.formClass.handlers) {
            if (!h.name.startsWith(old + u'_'))
                continue;
            const QString renamed = name + h.name.mid(old.size());
            for (int k = 0; k < t.size(); ++k)
                if (t.isName(k) && t.text(k) == renamed)
                    return refused(QStringLiteral("程序里第 %1 行已经有 %2：%3 改名后会和它重名")
                                       .arg(t.lineOf(k) + 1).arg(renamed, h.name));
        }
    }
    Draft d(text(), *shapes_);
    DesignChange c;
    if (r == 0) {
        setFieldStep(d, {old, kNoIndex}, QStringLiteral("Name"), FieldValue::ofText(name));
        c.summary = QStringLiteral("窗体改名为 %1").arg(name);
        return finish(text(), d, c);
    }
    // One call covers every element of a control array; the counts it returns make up the summary
    // below.
    const Renamed done = renameStep(d, old, name);
    QStringList parts;
    parts.append(done.rows == 1 ? QStringLiteral("表里的 1 行") : QStringLiteral("表里的 %1 行（整个控件数组）").arg(done.rows));
    if (done.containers)
        parts.append(QStringLiteral("放在它里面的 %1 个控件").arg(done.containers));
    if (done.members)
        parts.append(QStringLiteral("成员 %1").arg(name));
    if (done.handles)
        parts.append(QStringLiteral("%1 行 Handle").arg(done.handles));
    if (!done.handlers.isEmpty())
        parts.append(QStringLiteral("处理程序 %1").arg(done.handlers.join(QStringLiteral("、"))));
    if (done.uses)
        parts.append(QStringLiteral("代码里用到它的 %1 处").arg(done.uses));
    c.summary = QStringLiteral("%1 改名为 %2：改了%3").arg(old, name, parts.join(QStringLiteral("，")));
    return finish(text(), d, c);
}

// Deletes rows with whatever depends on them, then the members and Handle lines of controls that
// are wholly gone. Handler definitions stay in the source, and the change lists those with code as
// well as the lines that still use a deleted name.
DesignChange FormDesign::remove(const QList<int>& rows) const {
    if (readOnly())
        return refused(readOnlyReason());
    // What goes: the rows, and the controls inside a container that goes.
    QList<ControlId> going;
    // The form in row 0 is not taken, and repeated rows count once.
    for (int r : rows)
        if (r > 0 && r < table_.rows.size() && !going.contains(idOf(r)))
            going.append(idOf(r));
    if (going.isEmpty())
        return refused(rows.contains(0) ? QStringLiteral("窗体自己不能删掉") : QStringLiteral("没有选中要删掉的控件"));
    // The list grows while it is walked, so the search reaches any depth: deleting a frame takes
    // the frame inside it, and when the loop comes to that one, the controls in it too.
    for (int k = 0; k < going.size(); ++k) {
        for (int i = 1; i < table_.rows.size(); ++i)
            if (const WrittenField* c = table_.rows[i].written(u"Container");
                c && c->value.text == going[k].name && !going.contains(idOf(i)))
                going.append(idOf(i));
        // A menu title takes its items with it.
        const int r = table_.rowOf(going[k].name, going[k].index);
        // Items belong to a title by position alone: those after it up to the next row of level 0.
        // Other controls standing between them are stepped over.
        if (table_.rows[r].isMenu() && table_.rows[r].value(u"Level").number == 0)
            for (int i = r + 1; i < table_.rows.size() && !(table_.rows[i].isMenu() && table_.rows[i].value(u"Level").number == 0); ++i)
                if (table_.rows[i].isMenu() && !going.contains(idOf(i)))
                    going.append(idOf(i));
    }
    Draft d(text(), *shapes_);
    QList<int> rowNumbers;
    // Turned into row numbers of table_, which are good for the draft as long as it has not been
    // edited; removing them must therefore be the first step.
    for (const ControlId& id : going)
        rowNumbers.append(table_.rowOf(id.name, id.index));
    std::sort(rowNumbers.begin(), rowNumbers.end());
    removeRowsStep(d, rowNumbers);
    // The controls of which no element is left lose their members and Handle lines.
    DesignChange c;
    QStringList gone;
    for (const ControlId& id : going) {
        // Handles a name once even if several elements went, and leaves member and bindings alone
        // while any element of the array is still in the table.
        if (gone.contains(id.name) || !d.table().rowsNamed(id.name).isEmpty())
            continue;
        gone.append(id.name);
        const ControlMember* m = d.table().formClass.memberOf(id.name);
        // Copied before the member is taken out, because the Handle lines are found by it and the
        // table is read anew in between.
        const QString member = m ? m->member : QString();
        removeMemberStep(d, id.name);
        removeHandlesStep(d, member);
    }
    // No edit follows, so this table stays good to the end and its line numbers are those of the
    // text after the change.
    const FormTable& after = d.table();
    for (const QString& name : gone) {
        for (const HandlerDefinition& h : after.formClass.handlers)
            if (h.name.startsWith(name + u'_') && h.hasCode)
                c.handlersWithCode.append(h.name);
        const ClassTokens ct(after);
        // Each line is listed once, counted from 0, even when it uses the name several times.
        for (int k = ct.from; k < ct.to; ++k)
            if (ct.t.isName(k) && ct.t.text(k) == name && ct.plainUse(k) && !c.linesStillUsing.contains(ct.t.lineOf(k)))
                c.linesStillUsing.append(ct.t.lineOf(k));
    }
    std::sort(c.linesStillUsing.begin(), c.linesStillUsing.end());
    c.summary = QStringLiteral("删掉了 %1").arg(joinNames(going));
    if (!c.handlersWithCode.isEmpty())
        c.summary += QStringLiteral("；处理程序 %1 留在代码里").arg(c.handlersWithCode.join(QStringLiteral("、")));
    return finish(text(), d, c);
}

// Takes the chosen rows in the order given; the form cannot be copied. The clip keeps pointers to
// the row shapes, so those must outlive it.
DesignClip FormDesign::copy(const QList<int>& rows) const {
    DesignClip clip;
    if (readOnly())
        return clip;
    for (int r : rows) {
        if (r <= 0 || r >= table_.rows.size())
            continue;
        const FormRow& row = table_.rows[r];
        DesignClip::Row c;
        c.shape = row.shape;
        c.name = row.name();
        c.index = row.index();
        // Name and Index are left out because paste chooses them. The value is kept beside its
        // spelling: the spelling preserves a constant's name, the value serves when that constant
        // is unknown where it is pasted.
        for (const WrittenField& f : row.fields)
            if (f.name != u"Name" && f.name != u"Index")
                c.fields.append({f.name, f.value, text().mid(f.valueStart, f.valueEnd - f.valueStart)});
        clip.rows.append(c);
    }
    return clip;
}

// Adds the clip's rows one at a time to a single draft, so that later ones see the names, indexes
// and tab places given to earlier ones. With asElements a row joins the array of its old name
// where that is possible, and else becomes a control with a new name.
DesignChange FormDesign::paste(const DesignClip& clip, bool asElements) const {
    if (readOnly())
        return refused(readOnlyReason());
    if (clip.isEmpty())
        return refused(QStringLiteral("没有复制过控件"));
    Draft d(text(), *shapes_);
    DesignChange c;
    for (const DesignClip::Row& source : clip.rows) {
        // Looked up again by type, because the clip's shape pointer need not belong to this
        // design's shapes.
        const RowShape* shape = shapes_->row(source.shape->type);
        if (!shape)
            continue;
        const FormTable& t = d.table();
        QString name;
        int index = kNoIndex;
        const QList<int> family = t.rowsNamed(source.name);
        // The old name must still be in the table and belong to the same kind; otherwise the row
        // is pasted as a control of its own.
        const bool element = asElements && !family.isEmpty() && t.rows[family.front()].shape == shape;
        if (element) {
            name = source.name;
            int most = -1;
            for (int r : family)
                most = std::max(most, t.rows[r].index());
            // The highest index is negative, so the name belongs to a lone control. It becomes
            // element 0 first: pasting Command1 onto itself gives Command1(0) and the new
            // Command1(1), and the next paste gives Command1(2).
            if (most < 0) {
                toArrayStep(d, name, 0);
                most = 0;
            }
            index = most + 1;
        } else {
            // Asks a design made from the draft's text, not this one, so that a name given a
            // moment ago in this same paste counts as taken.
            FormDesign now(d.text(), *shapes_);
            name = now.nextFreeName(*shape);
        }
        // Fetched again because toArrayStep may have edited the draft since.
        const FormTable& t2 = d.table();
        QList<QPair<QString, QString>> fields{{QStringLiteral("Name"), spellText(name)}};
        if (index != kNoIndex)
            fields.append({QStringLiteral("Index"), QString::number(index)});
        // Goes by the shape's order, not the clip's, since the fields of a row must be written in
        // the declared order.
        for (const FieldShape& f : shape->fields) {
            const auto it = std::find_if(source.fields.begin(), source.fields.end(),
                                         [&](const DesignClip::Field& cf) { return cf.name == f.name; });
            if (it == source.fields.end())
                continue;
            // A pasted radio button is not the chosen one, as a new element at run time.
            if (f.name == u"Value" && shape->kind && shape->kind->name == u"RadioButton")
                continue;
            QString spelled = it->spelled;
            // A constant of the file it was copied from, which this one may not have.
            const bool named = !spelled.isEmpty() && (spelled.front().isLetter() || spelled.front() == u'_') &&
                               !spelled.contains(u'{') && spelled != u"true" && spelled != u"false";
            // Looked for in the table's own constants and in the runtime's. If it is in neither,
            // the value is written out below, so that the source does not name something it lacks.
            const bool unknown = named && !t2.constant(spelled) && !shapes_->constant(spelled);
            const bool moved = (shape->placed() && (f.name == u"Left" || f.name == u"Top")) ||
                               (shape->drawnLine() && (f.name == u"X1" || f.name == u"X2" || f.name == u"Y1" || f.name == u"Y2"));
            // One grid step to the right and down, so the copy does not cover the original. A
            // constant used for a place gives way to the number.
            if (moved)
                spelled = spellValue(t2, f, FieldValue::ofNumber(it->value.number + grid_));
            else if (f.name == u"TabIndex") {
                // The copy would share its TabIndex with the original; it goes to the end of the
                // tab order instead. With 0 to 3 written it gets 4.
                int most = -1;
                for (const FormRow& r : t2.rows)
                    if (r.written(u"TabIndex"))
                        most = std::max(most, int(r.value(u"TabIndex").number));
                spelled = QString::number(most + 1);
            } else if (unknown)
                spelled = spellValue(t2, f, it->value);
            fields.append({f.name, spelled});
        }
        // An element after the last of its array, a new control after the last control.
        int after = element ? 0 : lastControlRow(t2, shape->field(u"Level") >= 0);
        // The highest row of the name, so elements stand together in the table.
        if (element)
            for (int r : t2.rowsNamed(name))
                after = std::max(after, r);
        insertRowStep(d, after, layRow(*shape, fields, t2.indent));
        const auto caption = std::find_if(source.fields.begin(), source.fields.end(),
                                          [&](const DesignClip::Field& cf) { return cf.name == shape->textField(); });
        // Separator lines need no handle in the code, so like array elements, whose member exists
        // already, they get none.
        const bool separator = shape->field(u"Level") >= 0 && caption != source.fields.end() && caption->value.text == u"-";
        if (!element && !separator)
            addMemberStep(d, name, *shape, false);
        c.made.append({name, index});
    }
    c.summary = QStringLiteral("粘贴了 %1").arg(joinNames(c.made));
    return finish(text(), d, c);
}

// Moves rows in front of row `before`, in the order in which they are listed. Table order is
// front-to-back order, so this serves for that as well as for the menu.
DesignChange FormDesign::reorder(const QList<int>& rows, int before) const {
    if (readOnly())
        return refused(readOnlyReason());
    QList<int> moving;
    for (int r : rows)
        if (r > 0 && r < table_.rows.size() && !moving.contains(r))
            moving.append(r);
    if (moving.isEmpty())
        return {};
    // The place they go: before the first row from `before` on that stays.
    int target = std::max(1, before);
    // A row that moves itself cannot mark the place, so the next one that stays does. If none is
    // left, target ends at the table's size and the block goes last.
    while (target < table_.rows.size() && moving.contains(target))
        ++target;
    QList<TextEdit> edits;
    QString block;
    // The block is built from the untouched table before any cutting, each row with its comma and
    // newline.
    for (int r : moving)
        block += rowChunk(table_, r);
    for (int r : moving) {
        const QPair<int, int> e = rowExtent(table_, r);
        edits.append({e.first, e.second - e.first, QString()});
    }
    if (target < table_.rows.size()) {
        // The extent includes the comments above the target row, so the block goes above those and
        // they stay with their row.
        const QPair<int, int> e = rowExtent(table_, target);
        if (e.first == table_.rows[target].start)
            // A row that shares its line: the block goes onto lines of its own before it.
            edits.append({e.first, 0, block.trimmed() + u'\n' + QString(table_.indent, u' ')});
        else
            edits.append({e.first, 0, block});
    } else {
        // No row stays behind the block, so it goes after the last staying one, which may be the
        // form's.
        int last = table_.rows.size() - 1;
        while (last > 0 && moving.contains(last))
            --last;
        const FormRow& lastRow = table_.rows[last];
        // That row is no longer the last and needs a comma if it had none.
        if (lastRow.commaEnd < 0)
            edits.append({lastRow.end, 0, QStringLiteral(",")});
        const QPair<int, int> e = rowExtent(table_, last);
        // A range ending in a newline leaves its end at the start of a line, where the block fits
        // as it is. Otherwise the block needs a newline in front, and its own last one is dropped
        // so that no empty line comes after it.
        if (e.second > 0 && text()[e.second - 1] == u'\n')
            edits.append({e.second, 0, block});
        else
            edits.append({e.second, 0, u'\n' + block.chopped(1)});
    }
    Draft d(text(), *shapes_);
    // Cuts and insertion are made together from offsets of one text; where they meet at one
    // offset, Draft::edit puts the insertion first.
    d.edit(edits);
    DesignChange c;
    QList<ControlId> ids;
    for (int r : moving)
        ids.append(idOf(r));
    c.summary = QStringLiteral("调整了 %1 的前后次序").arg(joinNames(ids));
    return finish(text(), d, c);
}

// Rows further down are drawn in front, so the rows go behind the last control; the menu rows
// after it are not disturbed.
DesignChange FormDesign::bringToFront(const QList<int>& rows) const {
    return reorder(rows, lastControlRow(table_, false) + 1);
}

// Position 1 is right behind the form's row, ahead of the controls that stay.
DesignChange FormDesign::sendToBack(const QList<int>& rows) const {
    return reorder(rows, 1);
}

// The listed rows come first and the others follow in their present order, so a partial list is
// enough. With a present order of 3, 1, 2 and row 2 listed, the result is 2, 3, 1.
DesignChange FormDesign::setTabOrder(const QList<int>& rows) const {
    if (readOnly())
        return refused(readOnlyReason());
    const QList<int> now = tabOrder();
    QList<int> order;
    // Rows without a TabIndex field and repeated rows are dropped, so that the numbers run without
    // gaps.
    for (int r : rows)
        if (now.contains(r) && !order.contains(r))
            order.append(r);
    for (int r : now)
        if (!order.contains(r))
            order.append(r);
    Draft d(text(), *shapes_);
    QList<ControlId> ids;
    for (int r : order)
        ids.append(idOf(r));
    // Numbers from 0 upwards. Setting a TabIndex moves no rows and changes no ids, so the ids stay
    // good throughout the loop.
    for (int i = 0; i < ids.size(); ++i)
        setFieldStep(d, ids[i], QStringLiteral("TabIndex"), FieldValue::ofNumber(i));
    DesignChange c;
    c.summary = QStringLiteral("Tab 键的次序：%1").arg(joinNames(ids));
    return finish(text(), d, c);
}

// Writes what a handler needs, each part only if it is not there: the control's member, the Handle
// line in the constructor and the definition. The order matters, because the Handle line names the
// member.
DesignChange FormDesign::addHandler(int r, const QString& wanted) const {
    if (readOnly())
        return refused(readOnlyReason());
    if (r < 0 || r >= table_.rows.size())
        return refused(QStringLiteral("没有这个控件"));
    // Checked at the start, since the steps themselves do nothing when the class or its
    // constructor is not found, and the user would get no reason.
    if (!table_.formClass.found() || table_.formClass.constructorOpen < 0)
        return refused(QStringLiteral("没有找到用 %1 做窗体的类，处理程序没处写").arg(table_.name));
    const FormRow& row = table_.rows[r];
    const QString event = wanted.isEmpty() ? defaultEvent(r) : wanted;
    const KindDeclaration* kind = row.shape->kind;
    const DeclaredCall* declared = nullptr;
    if (kind)
        for (const DeclaredCall& e : kind->events)
            if (e.name == event)
                declared = &e;
    if (!declared)
        return refused(QStringLiteral("%1 没有 %2 事件").arg(r == 0 ? QStringLiteral("窗体") : row.name(), event));
    const QString name = handlerName(r, event);
    Draft d(text(), *shapes_);
    QString member;
    if (r > 0) {
        const bool array = row.index() != kNoIndex;
        addMemberStep(d, row.name(), *row.shape, array);
        // Read after addMemberStep, which may just have written it; finding none means that the
        // class did not take the member.
        const ControlMember* m = d.table().formClass.memberOf(row.name());
        if (!m)
            return d.table().readable() ? refused(QStringLiteral("窗体类里没有 %1 的成员，处理程序连不上").arg(row.name()))
                                        : finish(text(), d, {});
        // The member's own name is used, which may differ from the control's. It is copied, as the
        // next step leads to a new parse.
        member = m->member;
    }
    addHandleStep(d, member, event, name);
    addDefinitionStep(d, name, parametersOf(row, *declared));
    DesignChange c = finish(text(), d, {});
    if (!c.ok())
        return c;
    // Just inside the body's opening brace, as an offset into the text after the change; it is set
    // for a handler that was there before as well, so the source can be shown at it.
    if (const HandlerDefinition* h = d.table().formClass.handler(name); h && h->bodyOpen >= 0)
        c.cursor = h->bodyOpen + 1;
    // No edits means that member, binding and definition were all in place.
    c.summary = c.edits.isEmpty() ? QStringLiteral("%1 已经有了").arg(name) : QStringLiteral("写了处理程序 %1").arg(name);
    return c;
}

// Makes the table's menu rows match the list. Entries with a row number keep that row and change
// it, those without get a new row, and rows that no entry mentions are deleted. Everything is
// checked first, so that a refusal comes before any step is taken.
DesignChange FormDesign::setMenu(const QList<MenuEntry>& entries) const {
    if (readOnly())
        return refused(readOnlyReason());
    // The menu's row shape is recognised by having both Level and Checked, not by its name.
    const RowShape* shape = nullptr;
    for (const RowShape& s : shapes_->rows())
        if (s.field(u"Level") >= 0 && s.field(u"Checked") >= 0)
            shape = &s;
    if (!shape)
        return refused(QStringLiteral("运行库没有菜单的行"));
    const QList<MenuEntry> old = menu();
    // The runtime's menus: a title on the bar first, each item under the title above it.
    if (!entries.isEmpty() && entries.front().level != 0)
        return refused(QStringLiteral("菜单的第一项要是菜单栏上的标题（级别 0）"));
    QList<ControlId> ids;
    QHash<QString, QString> renamed; // old name → new name
    for (const MenuEntry& e : entries) {
        if (e.level != 0 && e.level != 1)
            return refused(QStringLiteral("%1 的级别只能是 0（菜单栏上的标题）或 1（标题下的一项）").arg(e.name));
        if (e.level == 0 && e.separator())
            return refused(QStringLiteral("分隔线只能放在标题下面"));
        // A row number left over from before another change could point at a button by now.
        if (e.row >= 0 && (e.row >= table_.rows.size() || !table_.rows[e.row].isMenu()))
            return refused(QStringLiteral("%1 不是菜单里的一项").arg(e.name));
        const ControlId id{e.name, e.index};
        if (ids.contains(id))
            return refused(QStringLiteral("菜单里有两项都叫 %1").arg(joinNames({id})));
        ids.append(id);
        if (e.row >= 0 && table_.rows[e.row].name() != e.name) {
            const QString old = table_.rows[e.row].name();
            // renameStep changes all elements of an array together, so two new names for one array
            // cannot both be met.
            if (renamed.contains(old) && renamed.value(old) != e.name)
                return refused(QStringLiteral("控件数组 %1 的各项要改成同一个名字").arg(old));
            renamed.insert(old, e.name);
        }
    }
    QList<int> keptRows;
    for (const MenuEntry& e : entries)
        if (e.row >= 0)
            keptRows.append(e.row);
    for (const MenuEntry& e : entries) {
        // A kept entry with an unchanged name needs no check; it would only find itself.
        if (e.row >= 0 && table_.rows[e.row].name() == e.name)
            continue;
        // Checked against the table as it is before the change, so names that this change sets
        // free still show up as taken and are let through below.
        QString problem = nameProblem(e.name, e.row);
        // Taken only by menu rows this change deletes, or by the other elements of a menu array: free.
        const QList<int> holders = table_.rowsNamed(e.name);
        // True when every row holding the name is a menu row that is either going away or is an
        // element of an array that the entry joins with an index of its own.
        const bool freed = !holders.isEmpty() && std::all_of(holders.begin(), holders.end(), [&](int h) {
            return table_.rows[h].isMenu() && (!keptRows.contains(h) || (e.index != kNoIndex && table_.rows[h].index() != kNoIndex &&
                                                                         !renamed.contains(e.name)));
        });
        // Only the objection that a control has the name is dropped; a reserved word or a use
        // elsewhere in the program still refuses it.
        if (!problem.isEmpty() && freed && problem.startsWith(QStringLiteral("已经有一个控件")))
            problem.clear();
        // The name belongs to an item that is itself being renamed, as when two items swap names.
        // The renames run one after another, so this cannot be done in one go.
        if (!problem.isEmpty() && renamed.contains(e.name))
            problem = QStringLiteral("%1 这个名字要先空出来：请分两次改名").arg(e.name);
        if (!problem.isEmpty())
            return refused(problem);
    }
    Draft d(text(), *shapes_);
    // Renames first, then the rows that go, then the fields, then the new rows, then the order.
    for (const MenuEntry& e : entries)
        if (e.row >= 0 && e.row < table_.rows.size() && table_.rows[e.row].isMenu() && table_.rows[e.row].name() != e.name)
            renameStep(d, table_.rows[e.row].name(), e.name);
    const QList<int>& kept = keptRows;
    QStringList goneNames;
    {
        QList<int> going;
        for (const MenuEntry& o : old)
            if (!kept.contains(o.row)) {
                // Looked up in the draft by id, since the renames before may have moved offsets.
                // Ids no longer found give -1 and are dropped below.
                going.append(d.rowOf({o.name, o.index}));
                goneNames.append(o.name);
            }
        going.removeAll(-1);
        std::sort(going.begin(), going.end());
        removeRowsStep(d, going);
        for (const QString& name : goneNames) {
            // As in remove, member and bindings go only when no row of the name is left; a new
            // entry's row is not written yet at this point.
            if (!d.table().rowsNamed(name).isEmpty())
                continue;
            const ControlMember* m = d.table().formClass.memberOf(name);
            const QString member = m ? m->member : QString();
            removeMemberStep(d, name);
            removeHandlesStep(d, member);
        }
    }
    for (const MenuEntry& e : entries) {
        if (e.row < 0)
            continue;
        // The rename has been made but the Index has not, so the row is found under its new name
        // and its old index.
        const ControlId id{e.name, table_.rows.value(e.row).index()};
        if (e.index != id.index)
            setFieldStep(d, id, QStringLiteral("Index"), FieldValue::ofNumber(e.index));
        // From here on the row answers to its new index. Fields that already have the wanted value
        // leave the text as it is.
        const ControlId now{e.name, e.index};
        setFieldStep(d, now, QStringLiteral("Caption"), FieldValue::ofText(e.caption));
        setFieldStep(d, now, QStringLiteral("Level"), FieldValue::ofNumber(e.level));
        setFieldStep(d, now, QStringLiteral("Checked"), FieldValue::ofBoolean(e.checked));
        setFieldStep(d, now, QStringLiteral("Enabled"), FieldValue::ofBoolean(e.enabled));
        setFieldStep(d, now, QStringLiteral("Visible"), FieldValue::ofBoolean(e.visible));
    }
    for (const MenuEntry& e : entries) {
        if (e.row >= 0)
            continue;
        const FormTable& t = d.table();
        QList<QPair<QString, QString>> fields;
        for (const FieldShape& f : shape->fields) {
            // A field that the menu editor does not handle is left out by the last branch and so
            // keeps its default.
            FieldValue v;
            if (f.name == u"Name")
                v = FieldValue::ofText(e.name);
            else if (f.name == u"Index")
                v = FieldValue::ofNumber(e.index);
            else if (f.name == u"Caption")
                v = FieldValue::ofText(e.caption);
            else if (f.name == u"Level")
                v = FieldValue::ofNumber(e.level);
            else if (f.name == u"Checked")
                v = FieldValue::ofBoolean(e.checked);
            else if (f.name == u"Enabled")
                v = FieldValue::ofBoolean(e.enabled);
            else if (f.name == u"Visible")
                v = FieldValue::ofBoolean(e.visible);
            else
                continue;
            // Defaults are left out to keep the row short; Level is written even at its default,
            // so that titles and items can be told apart in the source.
            if (f.stored(v) == f.stored(f.byDefault) && !keptWritten(*shape, f.name) && f.name != u"Level")
                continue;
            fields.append({f.name, spellValue(t, f, v)});
        }
        // Each new row goes behind the last menu row, or behind the last control while there is no
        // menu; the right order is made at the end.
        insertRowStep(d, lastControlRow(t, true), layRow(*shape, fields, t.indent));
        // `t` has not been read again since the insertion, so this asks whether the name was there
        // before the row just added. A fresh d.table() here would find the new row and no member
        // would be written. For a new array the first element brings the member and the later ones
        // find the name taken.
        if (!e.separator() && t.rowsNamed(e.name).isEmpty())
            addMemberStep(d, e.name, *shape, e.index != kNoIndex);
    }
    // The order: every menu row in the list's order, where the first one stands.
    {
        const FormTable& t = d.table();
        QList<int> order;
        // Row numbers in the draft as it is now, in the order the list wants them.
        for (const MenuEntry& e : entries)
            order.append(t.rowOf(e.name, e.index));
        QList<int> now;
        for (int i = 1; i < t.rows.size(); ++i)
            if (t.rows[i].isMenu())
                now.append(i);
        // Nothing is moved when the order is right already, or when an entry was not found, which
        // shows as -1.
        if (order != now && !order.contains(-1)) {
            // reorder works on a design's own text, so one is made from the draft. Its edits are
            // offsets into that same text and can go straight back into the draft.
            FormDesign here(d.text(), *shapes_);
            const DesignChange moved = here.reorder(order, now.isEmpty() ? t.rows.size() : now.front());
            if (!moved.ok())
                return moved;
            d.edit(moved.edits);
        }
    }
    DesignChange c;
    c.summary = QStringLiteral("菜单改好了");
    return finish(text(), d, c);
}

} // namespace studio

// The designer's reading of a form table and its writing back: every
// program read and each of its fields changed and changed back byte for
// byte, the tables it refuses with the line it names, the house layout of
// rows it writes, and each of the model's operations on real programs.
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <random>

#include "designer/literals.h"
#include "designer/row_writer.h"
#include "designer_support.h"

namespace {

using namespace studio;
using designer_test::ProgramFile;

// Converts to UTF-8, so the Chinese captions and reasons print readably in the messages GoogleTest
// streams.
std::string str(const QString& s) { return s.toStdString(); }

// The text a change leaves.
QString after(const FormDesign& d, const DesignChange& c) { return applyEdits(d.text(), c.edits); }

// A value of the field's type other than v.
FieldValue otherValue(const FieldShape& f, const FieldValue& v) {
    // The value made must differ from v and still be one the field's type takes. The round trip
    // expects setField to accept it and to give at least one edit, so a value equal to the old one
    // would fail there.
    switch (f.type) {
    case FieldType::Text: return FieldValue::ofText(v.text + QStringLiteral("改"));
    case FieldType::Picture: return FieldValue::ofText(QStringLiteral("other.gif"));
    // A field that holds no number, such as one written as std::nullopt, gets 100. One that does
    // moves by 15, so 1215 becomes 1230.
    case FieldType::Number: return FieldValue::ofNumber(v.kind == FieldValue::Kind::Number ? v.number + 15 : 100);
    // Steps up by 100 unless that would pass the field's maximum, and then goes down by one. With
    // a maximum of 32767, 5 becomes 105 and 32700 becomes 32699.
    case FieldType::Integer: return FieldValue::ofNumber(v.number + 100 <= f.maximum ? v.number + 100 : v.number - 1);
    // One fixed colour will do for every old value but itself, and that one changes to 0.
    case FieldType::Colour: return FieldValue::ofNumber(v.number == 0x00123456 ? 0 : 0x00123456);
    case FieldType::Boolean: return FieldValue::ofBoolean(!v.boolean);
    case FieldType::Font: {
        // A field without a font starts from the runtime's default font. Making it one size larger
        // then gives a font unlike both the old value and the default, so the writer can't drop it
        // as a default.
        FontValue font = v.kind == FieldValue::Kind::Font ? v.font : RowShapes::runtime().defaultFont();
        font.size += 1;
        return FieldValue::ofFont(font);
    }
    // There is no way to make up another value for this type, so v goes back unchanged. A written
    // field of this type would stop the round trip at its check that there are edits.
    case FieldType::Other: break;
    }
    return v;
}

// ------------------------------------------------------------ the drawing host

// The drawing host fills a row by its fields' names from a list of its own;
// it must name every row and every field of the runtime's header, in order,
// or a new field would silently never reach the drawn form.
TEST(DesignerHost, ItsListOfRowsAndFieldsIsTheRuntimeHeadersOwn) {
    // FORMS_SOURCE_DIR has to be a string literal, as it is joined to the path at compile time.
    // The list is read from the source tree while the test runs.
    QFile file(QStringLiteral(FORMS_SOURCE_DIR "/studio/design_host/row_fields.inc"));
    // An assertion stops here when the file can't be opened; otherwise an empty list would be
    // compared and the message would blame the rows.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QStringList listed;
    // With MultilineOption, ^ and $ match at every line's ends, and the dot doesn't cross a line
    // break. A row is therefore found only when its whole DESIGN_ROW(…) stands on one line,
    // starting in the first column.
    static const QRegularExpression row(QStringLiteral(R"(^DESIGN_ROW\((\w+), (.*)\)$)"),
                                        QRegularExpression::MultilineOption);
    static const QRegularExpression field(QStringLiteral(R"(F\((\w+)\))"));
    // Each row becomes one string, its type and then its fields in order. For instance
    // DESIGN_ROW(Line, F(Name) F(X1)) gives "Line: Name X1".
    for (auto m = row.globalMatch(text); m.hasNext();) {
        const QRegularExpressionMatch r = m.next();
        QStringList fields;
        for (auto f = field.globalMatch(r.captured(2)); f.hasNext();)
            fields << f.next().captured(1);
        listed << r.captured(1) + QStringLiteral(": ") + fields.join(u' ');
    }
    // The header's rows are put in the same form, so a single comparison of the lists catches a
    // missing row, an extra one, a missing field and a wrong order.
    QStringList declared;
    for (const RowShape& shape : RowShapes::runtime().rows()) {
        QStringList fields;
        for (const FieldShape& f : shape.fields)
            fields << f.name;
        declared << shape.type + QStringLiteral(": ") + fields.join(u' ');
    }
    EXPECT_EQ(listed, declared) << "studio/design_host/row_fields.inc is to be kept as forms/table.h declares the rows";
}

// ---------------------------------------------------------------- round trip

TEST(DesignerRoundTrip, EveryFieldOfEveryProgramChangedAndChangedBackGivesTheSameBytes) {
    // Each field starts from the unchanged design d, as setField only returns edits and leaves d
    // alone. Changes therefore never pile up from one field to the next, and a failure belongs to
    // the field named in the trace.
    for (const ProgramFile& p : designer_test::programFiles()) {
        // The loops are three deep, so this trace and the one for the field are what tell which
        // program and which field failed.
        SCOPED_TRACE(str(p.path));
        const FormDesign d(p.text);
        // A read-only table has no changes to try, so that is the one thing checked for such a
        // program.
        if (designer_test::builtByFunctions(p)) {
            EXPECT_TRUE(d.readOnly());
            continue;
        }
        ASSERT_FALSE(d.readOnly()) << str(d.readOnlyReason());
        // Counts the rows a second way, from the raw text between the braces, so that a row the
        // reader dropped would show. It relies on no caption or comment inside the table holding
        // "row::".
        EXPECT_EQ(d.table().rows.size(), p.text.mid(d.table().open, d.table().close - d.table().open).count(QStringLiteral("row::")));
        for (int r = 0; r < d.table().rows.size(); ++r) {
            const FormRow& row = d.table().rows[r];
            // Only the fields written in the row are changed here; those left at their defaults
            // have no text to bring back.
            for (const WrittenField& w : row.fields) {
                SCOPED_TRACE(str(row.name() + u'.' + w.name));
                // The shape is dereferenced without a test. A field the row's kind doesn't have
                // makes the whole table read-only, and such a table has already been turned away
                // above.
                const FieldShape& shape = *row.shape->shape(w.name);
                // The same value again changes nothing.
                EXPECT_TRUE(d.setField({r}, w.name, w.value).edits.isEmpty());
                // A name must stay a C++ name in English letters, so it gets an X where otherValue
                // would add a Chinese character and be refused.
                const FieldValue other = w.name == u"Name" ? FieldValue::ofText(w.value.text + QStringLiteral("X"))
                                                           : otherValue(shape, w.value);
                const DesignChange there = d.setField({r}, w.name, other);
                ASSERT_TRUE(there.ok()) << str(there.error);
                ASSERT_FALSE(there.edits.isEmpty());
                const QString changed = after(d, there);
                // A new name also changes the member, the Handle lines and the handlers outside
                // the table, so the text around the row is compared only for the other fields.
                if (w.name != u"Name") {
                    // Only the row changes.
                    EXPECT_EQ(changed.left(row.start), p.text.left(row.start));
                    // The tail is measured from the end of the text, because the row's own length
                    // may have changed. In a text of 1000 characters with the row ending at 400,
                    // the last 600 are compared.
                    EXPECT_EQ(changed.right(p.text.size() - row.end), p.text.right(p.text.size() - row.end));
                }
                // The first way back is the undo: the edits are turned round with the help of the
                // old text and applied to the new one, without reading the table again. This one
                // has to give the same bytes in every case.
                EXPECT_EQ(applyEdits(changed, inverseEdits(p.text, there.edits)), p.text);
                // The second way back starts from the changed text alone, read afresh, and sets
                // the old value as a user would.
                FormDesign d2(changed);
                ASSERT_FALSE(d2.readOnly()) << str(d2.readOnlyReason());
                // After a rename the row is looked up by its new name and its index. Any other
                // change leaves the rows where they were, so r still holds. rowOf gives a negative
                // number when there is no such row, which the next line catches before it is used
                // as a subscript.
                const int r2 = w.name == u"Name" ? d2.rowOf({other.text, row.index()}) : r;
                ASSERT_GE(r2, 0);
                // Both values go through the shape's stored, so two that it stores alike count as
                // the same.
                EXPECT_EQ(shape.stored(d2.table().rows[r2].value(w.name)), shape.stored(other));
                const DesignChange back = d2.setField({r2}, w.name, w.value);
                ASSERT_TRUE(back.ok()) << str(back.error);
                const QString again = after(d2, back);
                // The same bytes are the usual good end. What follows is for the fields that may
                // come back written differently, and checks that the difference is one of the
                // allowed ones.
                if (again == p.text)
                    continue;
                // Not the same bytes: the field was written at its default, and
                // goes when set to it; or the way there made a line too long,
                // and the row came back laid out anew. Nothing else differs.
                const FormDesign d3(again);
                ASSERT_FALSE(d3.readOnly());
                // The row is at r again even after a rename, since the old name is back by now and
                // renaming moves no rows.
                const FormRow& now = d3.table().rows[r];
                EXPECT_EQ(again.left(row.start), p.text.left(row.start));
                EXPECT_EQ(again.right(p.text.size() - row.end), p.text.right(p.text.size() - row.end));
                // Goes through all the fields of the kind, written or not. value gives the default
                // for a field that isn't written, so one that was dropped still compares by its
                // meaning.
                for (const FieldShape& f : row.shape->fields)
                    EXPECT_EQ(f.stored(now.value(f.name)), f.stored(row.value(f.name))) << str(f.name);
                // A field may vanish from the row only if its old value was the default; any other
                // would have been lost.
                if (!now.written(w.name)) {
                    EXPECT_EQ(shape.stored(w.value), shape.stored(shape.byDefault)) << str(again);
                } else {
                    // The values are taken as they stand in the source, not as read, so a constant
                    // such as kGrey goes into the layout under its name.
                    QList<QPair<QString, QString>> fields;
                    for (const WrittenField& f : now.fields)
                        fields.append({f.name, again.mid(f.valueStart, f.valueEnd - f.valueStart)});
                    // The column where the row begins, counted from 0. With the line break at 99
                    // and the row at 104 it is 104 - (99 + 1) = 4. When there is no line break
                    // before it, lastIndexOf gives -1 and the line starts at 0.
                    const int column = now.start - int(again.lastIndexOf(u'\n', now.start) + 1);
                    // The row that came back must be exactly what layRow gives for these fields at
                    // this column; a mix of the old layout and the new would fail.
                    EXPECT_EQ(again.mid(now.start, now.end - now.start), layRow(*now.shape, fields, column))
                        << str(again.mid(now.start, now.end - now.start));
                }
            }
        }
    }
}

// Rows laid anew come out as the programs lay them: one line, or the name
// and text first and the place on the next line, wrapped within 120 columns.
TEST(DesignerRoundTrip, RowsLaidAnewAreLaidOutAsTheProgramsLayThem) {
    // Rows the programs wrap by hand in other places.
    const QStringList byHand = {"calculator/Calculator", "calculator/Readout", "bubbles/cmdCommand1",
                                "car_drive/Picture1", "timetable/lblTime",
                                "typing_game/Form1", "typing_game/lblLetter",
                                // over the limit: re-laid when it changes
                                "programs/Form1"};
    // Counts the rows that came out as written. Without it the test would pass when no program was
    // found or no row read.
    int same = 0;
    for (const ProgramFile& p : designer_test::programFiles()) {
        const FormDesign d(p.text);
        // The program built partly by functions isn't left out here, so whatever rows its reading
        // holds are laid out and compared as well.
        for (const FormRow& row : d.table().rows) {
            QList<QPair<QString, QString>> fields;
            for (const WrittenField& w : row.fields)
                fields.append({w.name, p.text.mid(w.valueStart, w.valueEnd - w.valueStart)});
            const int column = row.start - int(p.text.lastIndexOf(u'\n', row.start) + 1);
            // The last argument is 1 when a comma follows the row in the source, as the comma
            // takes a column of the line too.
            const QString laid = layRow(*row.shape, fields, column, row.commaEnd >= 0 ? 1 : 0);
            const QString original = p.text.mid(row.start, row.end - row.start);
            // The key is the folder and the control's name without its index, so one entry stands
            // for all the elements of an array. The new program lies directly in studio/programs,
            // so its folder's name is "programs".
            if (byHand.contains(p.name + u'/' + row.name())) {
                // Keeps the list above honest: once a listed row comes out of layRow just as it is
                // written, this fails until the entry is taken out.
                EXPECT_NE(laid, original) << str(p.name + u'/' + row.name()) << " is laid out as the designer does now";
                continue;
            }
            EXPECT_EQ(laid, original) << str(p.name);
            same += laid == original;
            // The first line of laid begins at the row's column, so the column counts towards the
            // limit: at column 4 with a limit of 120 it may be 115 wide, plus one for the comma.
            // Later lines carry their own indentation, so the column is added to both sides and
            // cancels out. Widths are display widths, not character counts.
            for (const QString& line : laid.split(u'\n'))
                EXPECT_LE(column + displayWidth(line) + 1, kLineLimit + (line == laid.split(u'\n').first() ? 0 : column)) << str(laid);
        }
    }
    EXPECT_GT(same, 0);
}

// ---------------------------------------------------------------- refused

const QString kHead = QStringLiteral("#include <forms/forms.h>\n\nusing namespace forms;\n\nnamespace {\n\n");
// Closes the namespace and gives the table a form class that uses kForm1. It starts with a line
// break, so a blank line comes between the table and the class.
const QString kTail = QStringLiteral(
    "\nclass Form1 : public Form {\npublic:\n    Form1() : Form(kForm1) {}\n};\n\n}  // namespace\n\nFORMS_MAIN_FORM(Form1)\n");
// The number of line breaks in kHead, and so the index, counted from 0, of the first line of a
// case's table. It must change whenever kHead does.
constexpr int kHeadLines = 6;

// Each case is put between the same head and tail, so the table is the only thing that differs,
// and the reader must name the first line it can't take.
TEST(DesignerRefusal, TablesItCannotReadAreReadOnlyWithTheLineAndTheReason) {
    const struct {
        const char* what;
        const char* table;  // the table and what stands before it, from the line after kHead
        int line;           // counted from that line, from 1; 0 for a reason with no line
        // A part of the reason shown to the user, in UTF-8. Only a piece is compared, so the rest
        // of the sentence may be reworded freely.
        const char* says;
    } cases[] = {
        {"a row made by a function",
         "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    Button(\"Command1\"),\n};\n", 3, "Button(…)"},
        {"an expression", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Label{.Name = \"L\", .Left = 120 + 15},\n};\n",
         3, "算式"},
        {"a kind there is not", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Knob{.Name = \"K\"},\n};\n", 3,
         "row::Knob"},
        {"a field the row has not", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Label{.Name = \"L\", .Colour = 5},\n};\n",
         3, "Colour"},
        {"fields out of order",
         "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Label{.Name = \"L\",\n               .Left = 1, .Caption = \"a\"},\n};\n",
         4, "Caption 应当写在 Left 前面"},
        {"a field twice", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\", .Caption = \"a\", .Caption = \"b\"},\n};\n", 2,
         "写了两次"},
        {"a text for a number", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\", .ClientWidth = \"wide\"},\n};\n", 2,
         "ClientWidth 要的是数字"},
        {"a number for a text", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\", .Caption = 5},\n};\n", 2, "Caption 要的是文字"},
        {"a point in a whole number",
         "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Label{.Name = \"L\", .TabIndex = 1.5},\n};\n", 3, "整数"},
        {"an index out of range",
         "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Label{.Name = \"L\", .Index = 40000},\n};\n", 3,
         "-32768 到 32767"},
        {"a constant nobody defined", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\", .BackColor = kGrey},\n};\n", 2, "kGrey"},
        {"a constant of another type",
         "const Font kBig{.Name = \"宋体\", .Size = 20};\nconst FormTable kForm1 = {\n    row::Form{.Name = \"Form1\", .BackColor = kBig},\n};\n",
         3, "kBig"},
        {"a directive", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n#if 1\n    row::Label{.Name = \"L\"},\n#endif\n};\n", 3,
         "预处理"},
        {"no form first", "const FormTable kForm1 = {\n    row::Label{.Name = \"L\"},\n};\n", 2, "第一行要是 row::Form"},
        {"two forms", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Form{.Name = \"Form2\"},\n};\n", 3,
         "只能有一行"},
        {"a table made by a function", "FormTable MakeTable();\nconst FormTable kForm1 = MakeTable();\n", 1, "做出来的表"},
        {"a table built in a function",
         "FormTable Make() {\n    FormTable t = {\n        row::Form{.Name = \"Form1\"},\n    };\n    return t;\n}\nconst FormTable kForm1 = Make();\n",
         2, "函数里面"},
        {"a u8 text", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\", .Caption = u8\"x\"},\n};\n", 2, "普通的"},
        {"a missing comma",
         "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"}\n    row::Label{.Name = \"L\"},\n};\n", 3, "少了逗号"},
        {"a row kept in a variable", "const row::Form kFormRow{.Name = \"Form1\"};\nconst FormTable kForm1 = {\n    kFormRow,\n};\n", 3,
         "变量"},
        {"two tables",
         "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n};\nconst FormTable kForm2 = {\n    row::Form{.Name = \"Form2\"},\n};\n",
         4, "kForm2"},
        {"two controls of one name",
         "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Label{.Name = \"L\"},\n    row::Label{.Name = \"L\"},\n};\n", 4,
         "又一个控件叫 L"},
        {"an array of two kinds",
         "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::Label{.Name = \"L\", .Index = 0},\n    row::Image{.Name = \"L\", "
         ".Index = 1},\n};\n",
         4, "同一种控件"},
        {"a row without its kind", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    {.Name = \"L\"},\n};\n", 3,
         "没有写是哪种控件"},
        {"a field in braces", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\", .ClientWidth{5}},\n};\n", 2, "= 值"},
        {"a table that does not close", "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n", 4, "少了 };"},
    };
    // All the cases run even when one fails an expectation; only a table that turns out to be
    // readable stops the test, at the assertion.
    for (const auto& c : cases) {
        const QString text = kHead + QString::fromUtf8(c.table) + kTail;
        const FormDesign d(text);
        ASSERT_TRUE(d.readOnly()) << c.what;
        EXPECT_EQ(d.table().problem().line, c.line == 0 ? -1 : kHeadLines + c.line - 1) << c.what << ": " << str(d.readOnlyReason());
        EXPECT_TRUE(d.readOnlyReason().contains(QString::fromUtf8(c.says))) << c.what << ": " << str(d.readOnlyReason());
        // A read-only table offers nothing to change.
        EXPECT_FALSE(d.place(QStringLiteral("CommandButton"), {0, 0}).ok()) << c.what;
        // copy has no error to return, so its refusal is an empty clip, where place gives a change
        // that isn't ok.
        EXPECT_TRUE(d.copy({0, 1}).isEmpty()) << c.what;
    }
    // Lumidrome's table is made partly by functions: read-only at the first of them.
    for (const ProgramFile& p : designer_test::programFiles())
        if (designer_test::builtByFunctions(p)) {
            const FormDesign d(p.text);
            ASSERT_TRUE(d.readOnly());
            // The reader's line counts from 0 and so fits the split text directly. value gives an
            // empty string for a line that isn't there, such as -1, so a missing line number fails
            // the comparison and doesn't crash.
            EXPECT_EQ(p.text.split(u'\n').value(d.table().problem().line).trimmed(), QStringLiteral("MoonImage(8, 6330, 3765),"));
        }
}

// Puts many ways of writing a value into one small table, then checks each as read: joined and raw
// strings, escapes, digit separators, suffixes, constants, qualified names and std::nullopt.
TEST(DesignerReading, EveryKindOfValueTheHouseStyleWrites) {
    // The constants stand in the text before the table, where the reader has to find them to
    // resolve kBig and kGrey.
    const QString table = QStringLiteral(
        "const Font kBig{.Name = \"隶书\", .Size = 15.75, .Bold = true};\n"
        "constexpr Color kGrey = 0x00C0C0C0;\n"
        "const FormTable kForm1 = {\n"
        "    row::Form{.Name = \"Form1\", .Caption = \"a\\\"b\\\\c\\n\" \"续\", .ClientWidth = 1'000, .BackColor = kGrey,\n"
        "              .Font = forms::Font{.Name = \"宋体\", .Size = 9, .Charset = 134}},\n"
        "    row::Label{.Name = \"L\", .Index = forms::kNoIndex, .Caption = R\"(raw \"x\")\", .Left = -120, .Top = 1.5f,\n"
        "               .BackColor = kButtonFace, .ForeColor = 0x000000FF, .AutoSize = true, .Font = kBig},  // a comment\n"
        "    // a line of comment\n"
        "    row::PictureBox{.Name = \"P\", .Index = 0, .Picture = \"car.gif\", .ScaleWidth = 10, .Font = std::nullopt},\n"
        "};\n");
    const FormDesign d(kHead + table + kTail);
    ASSERT_FALSE(d.readOnly()) << str(d.readOnlyReason());
    const QList<FormRow>& rows = d.table().rows;
    ASSERT_EQ(rows.size(), 3);
    // The escapes are decoded and the two neighbouring literals joined, as the C++ compiler would
    // do it, so the line break ends up in the middle of the caption.
    EXPECT_EQ(rows[0].value(u"Caption").text, QStringLiteral("a\"b\\c\n续"));
    EXPECT_EQ(rows[0].value(u"ClientWidth").number, 1000);
    EXPECT_EQ(rows[0].value(u"BackColor").number, 0x00C0C0C0);
    // value gives the number behind a constant and written keeps its name beside it, so both the
    // colour and the way it was written are known.
    EXPECT_EQ(rows[0].written(u"BackColor")->constant, QStringLiteral("kGrey"));
    EXPECT_EQ(rows[0].value(u"Font").font, (FontValue{QStringLiteral("宋体"), 9, false, false, 134}));
    EXPECT_EQ(rows[0].value(u"ClientHeight").number, 3600);  // the row's default
    // forms::kNoIndex reads as -1, the same index by which rowOf finds a control that is in no
    // array.
    EXPECT_EQ(rows[1].index(), -1);
    EXPECT_EQ(rows[1].value(u"Caption").text, QStringLiteral("raw \"x\""));
    EXPECT_EQ(rows[1].value(u"Left").number, -120);
    EXPECT_EQ(rows[1].value(u"Top").number, 1.5);
    // kButtonFace is defined nowhere in this text, so the reader must know the runtime's own
    // colour names and their values.
    EXPECT_EQ(rows[1].value(u"BackColor").number, 0x00F0F0F0);
    EXPECT_EQ(rows[1].value(u"ForeColor").number, 0xFF);
    EXPECT_TRUE(rows[1].value(u"AutoSize").boolean);
    // kBig gives no Charset, so 134 comes from the font's defaults; the size and the bold come
    // from the constant's definition above the table.
    EXPECT_EQ(rows[1].value(u"Font").font, (FontValue{QStringLiteral("隶书"), 15.75, true, false, 134}));
    EXPECT_EQ(rows[1].value(u"WordWrap").boolean, false);
    // An index of 0 makes an array's first element and must not be taken for having no index.
    EXPECT_EQ(rows[2].index(), 0);
    EXPECT_EQ(rows[2].value(u"Picture").text, QStringLiteral("car.gif"));
    EXPECT_EQ(rows[2].value(u"ScaleWidth").number, 10);
    // None comes about in two ways: Font is written as std::nullopt, and ScaleTop isn't written at
    // all and has no default value to give.
    EXPECT_EQ(rows[2].value(u"Font").kind, FieldValue::Kind::None);
    EXPECT_EQ(rows[2].value(u"ScaleTop").kind, FieldValue::Kind::None);
    // The comment after the label's row stays its own; the row is not in the comment's way.
    EXPECT_FALSE(rows[1].hasComment);
}

// ---------------------------------------------------------------- the operations

FormDesign program(const char* folder) {
    // The first program whose folder has this name is read into a design of its own, so a test may
    // change it without touching the others.
    for (const ProgramFile& p : designer_test::programFiles())
        if (p.name == QLatin1String(folder))
            return FormDesign(p.text);
    // This function returns a value, so it can't use the ASSERT macros, which need a void
    // function. The failure is recorded and an empty design goes back, and the caller runs on with
    // that.
    ADD_FAILURE() << "no program " << folder;
    return FormDesign();
}

// The line of the text that holds `part`, trimmed; empty when none does.
QString lineWith(const QString& text, const QString& part) {
    // Only the first line with the part in it is returned. Comparing the result with the part
    // itself therefore checks that the part has the line to itself.
    for (const QString& line : text.split(u'\n'))
        if (line.contains(part))
            return line.trimmed();
    return {};
}

// The cases run in order on one design, each on top of the controls placed before it, so moving or
// dropping one changes the names and tab indexes expected of the rest.
TEST(DesignerOperations, APlacedControlGetsTheNextNameItsRowAndItsMember) {
    FormDesign d = program("welcome");
    const struct {
        // The kind as the designer calls it, which may differ from the row's type: Timer makes a
        // row::TimerControl and Shape a row::ShapeControl.
        const char* kind;
        const char* row;     // the new row, as written
        const char* member;  // its member, as written
    } cases[] = {
        {"CommandButton",
         "    row::CommandButton{.Name = \"Command2\", .Caption = \"Command2\",\n"
         "                       .Left = 480, .Top = 480, .Width = 1215, .Height = 495, .TabIndex = 2},\n",
         "CommandButton& Command2 = Get<CommandButton>(\"Command2\");"},
        {"CommandButton",
         "    row::CommandButton{.Name = \"Command3\", .Caption = \"Command3\",\n"
         "                       .Left = 480, .Top = 480, .Width = 1215, .Height = 495, .TabIndex = 3},\n",
         "CommandButton& Command3 = Get<CommandButton>(\"Command3\");"},
        {"Label",
         "    row::Label{.Name = \"Label2\", .Caption = \"Label2\",\n"
         "               .Left = 480, .Top = 480, .Width = 1215, .Height = 255, .TabIndex = 4},\n",
         "Label& Label2 = Get<Label>(\"Label2\");"},
        {"Timer", "    row::TimerControl{.Name = \"Timer1\"},\n", "TimerControl& Timer1 = Get<TimerControl>(\"Timer1\");"},
        {"Line", "    row::Line{.Name = \"Line1\", .X1 = 480, .Y1 = 480, .X2 = 1695, .Y2 = 480},\n",
         "forms::Line& Line1 = Get<forms::Line>(\"Line1\");"},
        {"Shape", "    row::ShapeControl{.Name = \"Shape1\", .Left = 480, .Top = 480, .Width = 1215, .Height = 1215},\n",
         "ShapeControl& Shape1 = Get<ShapeControl>(\"Shape1\");"},
        {"PictureBox",
         "    row::PictureBox{.Name = \"Picture1\", .Left = 480, .Top = 480, .Width = 1215, .Height = 1215, .TabIndex = 5},\n",
         "PictureBox& Picture1 = Get<PictureBox>(\"Picture1\");"},
        {"CheckBox",
         "    row::CheckBox{.Name = \"Check1\", .Caption = \"Check1\",\n"
         "                  .Left = 480, .Top = 480, .Width = 1215, .Height = 495, .TabIndex = 6},\n",
         "CheckBox& Check1 = Get<CheckBox>(\"Check1\");"},
        {"ComboBox",
         "    row::ComboBox{.Name = \"Combo1\", .Text = \"Combo1\",\n"
         "                  .Left = 480, .Top = 480, .Width = 1215, .Height = 300, .TabIndex = 7},\n",
         "ComboBox& Combo1 = Get<ComboBox>(\"Combo1\");"},
    };
    for (const auto& c : cases) {
        // The point is rounded to the nearest grid line, here 120 apart: 500 / 120 is about 4.2
        // and 430 / 120 about 3.6, so both become 4 × 120 = 480. That is why no row below holds
        // 500 or 430.
        const DesignChange change = d.place(QString::fromUtf8(c.kind), {500, 430});
        ASSERT_TRUE(change.ok()) << c.kind << ": " << str(change.error);
        const QString text = after(d, change);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.row))) << str(text);
        EXPECT_EQ(lineWith(text, QString::fromUtf8(c.member)), QString::fromUtf8(c.member)) << str(text);
        // Until it is applied, the change is only a list of edits. The next name and tab index are
        // worked out from the table as it then stands: the second button is Command3 with tab
        // index 3. Timer, Line and Shape take no tab index, so the picture after them gets 5,
        // right after the label's 4.
        d.apply(change);
        ASSERT_FALSE(d.readOnly()) << str(d.readOnlyReason());
        ASSERT_EQ(change.made.size(), 1);
        // The change names what it made by name and index, not by row, and rowOf finds that row
        // only once the change is applied.
        EXPECT_GE(d.rowOf(change.made.front()), 0);
    }
    // New rows follow the last control, members the last member; the tab order goes on.
    EXPECT_EQ(d.table().rows.last().name(), QStringLiteral("Combo1"));
    EXPECT_EQ(d.table().formClass.members.last().member, QStringLiteral("Combo1"));
    EXPECT_EQ(d.table().rows[d.rowOf({QStringLiteral("Command2"), -1})].value(u"TabIndex").number, 2);
    EXPECT_TRUE(d.text().contains(QStringLiteral("    CommandButton& Command1 = Get<CommandButton>(\"Command1\");\n"
                                                 "    CommandButton& Command2 = Get<CommandButton>(\"Command2\");\n")));
    // A kind that is not one refuses.
    EXPECT_FALSE(d.place(QStringLiteral("Knob"), {0, 0}).ok());
}

TEST(DesignerOperations, ANameMustBeACppNameNobodyHas) {
    const FormDesign d = program("welcome");
    const struct {
        const char* name;
        // A part of the reason for refusing. Names already used in the runtime, such as Caption
        // and Label, are as unfit as another control's, and so is EndProgram, which the program's
        // own code uses on the line the reason gives.
        const char* says;  // "" when the name is free
    } cases[] = {{"", "空的"},          {"1abc", "不以数字开头"},  {"标签", "英文字母"},   {"a_b", "下划线"},
                 {"class", "C++"},      {"Caption", "已经有的名字"}, {"Label", "已经有的名字"}, {"Line", "已经有的名字"},
                 {"Command1", "已经有一个控件"}, {"Form1", "窗体自己"}, {"EndProgram", "第 23 行"}, {"lblHello", ""},
                 {"Command2", ""}};
    for (const auto& c : cases) {
        const QString problem = d.nameProblem(QString::fromUtf8(c.name));
        // An empty says marks a name that must be accepted, and then the whole reason has to be
        // empty.
        if (*c.says == 0)
            EXPECT_TRUE(problem.isEmpty()) << c.name << ": " << str(problem);
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(c.says))) << c.name << ": " << str(problem);
    }
    // Its own name is no problem for a control.
    EXPECT_TRUE(d.nameProblem(QStringLiteral("Command1"), d.rowOf({QStringLiteral("Command1"), -1})).isEmpty());
    EXPECT_FALSE(d.rename(1, QStringLiteral("Label1")).ok());
}

// One rename has to reach every place where the name stands, or the program would no longer
// compile. The checks below take those places one by one.
TEST(DesignerOperations, RenameCarriesTheNameThroughTheRowsMemberHandleLinesHandlersAndCode) {
    const FormDesign d = program("calculator");
    // Element 7 is the one asked for, but an array has one name for all its elements, so all ten
    // rows change.
    const DesignChange c = d.rename(d.rowOf({QStringLiteral("Number"), 7}), QStringLiteral("Digit"));
    ASSERT_TRUE(c.ok()) << str(c.error);
    const QString text = after(d, c);
    // An underscore counts as part of a word, so this finds Number standing alone but not
    // Number_Click. The handler's name is checked by the lines on Handle and on the function.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\bNumber\\b"))));
    EXPECT_EQ(text.count(QStringLiteral(".Name = \"Digit\"")), 10);
    EXPECT_TRUE(text.contains(QStringLiteral("ControlArray<CommandButton>& Digit = Array<CommandButton>(\"Digit\");")));
    EXPECT_TRUE(text.contains(QStringLiteral("Handle(Digit.Click, &Calculator::Digit_Click);")));
    EXPECT_TRUE(text.contains(QStringLiteral("void Digit_Click(std::int16_t Index) {")));
    // Only the control's name changes inside a handler; the local variable digit, which differs
    // only in its case, stays as it was.
    EXPECT_TRUE(text.contains(QStringLiteral("const std::string digit = Digit[Index].Caption;")));
    // The edits touch nothing but names.
    for (const TextEdit& e : c.edits) {
        // An edit's offset and length refer to the text before the change, so what it replaces is
        // looked up in d and not in text.
        const QString was = d.text().mid(e.offset, e.length);
        EXPECT_TRUE(was.contains(QStringLiteral("Number")) || e.text.isEmpty()) << str(was) << " -> " << str(e.text);
    }
    for (const char* part : {"表里的 10 行", "成员 Digit", "1 行 Handle", "Number_Click → Digit_Click"})
        EXPECT_TRUE(c.summary.contains(QString::fromUtf8(part))) << str(c.summary);
    // A handler kept from a deleted control keeps its name from another's handler.
    FormDesign kept = program("welcome");
    // Three steps make a handler without a control: a button is placed, given a handler, and
    // removed, which leaves Command2_Click behind. Renaming Command1 to Command2 would turn
    // Command1_Click into a second function of that name. Each step needs the one before it
    // applied, as its row is looked up in the current table.
    kept.apply(kept.place(QStringLiteral("CommandButton"), {0, 0}));
    kept.apply(kept.addHandler(kept.rowOf({QStringLiteral("Command2"), -1})));
    kept.apply(kept.remove({kept.rowOf({QStringLiteral("Command2"), -1})}));
    const DesignChange clash = kept.rename(kept.rowOf({QStringLiteral("Command1"), -1}), QStringLiteral("Command2"));
    EXPECT_TRUE(clash.error.contains(QStringLiteral("Command2_Click"))) << str(clash.error);
    // And back: the same bytes.
    FormDesign renamed(text);
    // Asked through another element than before, to show that any element of the array will do.
    const DesignChange back = renamed.rename(renamed.rowOf({QStringLiteral("Digit"), 3}), QStringLiteral("Number"));
    EXPECT_EQ(after(renamed, back), d.text());
}

// Deleting removes what the designer wrote for the control but never code the learner may have
// written: the handler's function stays, and the change reports it.
TEST(DesignerOperations, DeleteTakesTheRowMemberAndHandleLinesAndKeepsTheHandlers) {
    const FormDesign d = program("welcome");
    const DesignChange c = d.remove({d.rowOf({QStringLiteral("Command1"), -1})});
    ASSERT_TRUE(c.ok()) << str(c.error);
    const QString text = after(d, c);
    EXPECT_FALSE(text.contains(QStringLiteral("row::CommandButton")));
    EXPECT_FALSE(text.contains(QStringLiteral("Get<CommandButton>")));
    // With its only Handle line gone, the constructor closes up to an empty body on one line.
    EXPECT_TRUE(text.contains(QStringLiteral("    Form1() : Form(kForm1) {}\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("void Command1_Click() { EndProgram(); }")));
    // A handler with something in its body is reported, so the user can be told which functions
    // now stand without their control.
    EXPECT_EQ(c.handlersWithCode, QStringList{QStringLiteral("Command1_Click")});
    EXPECT_TRUE(c.linesStillUsing.isEmpty());
    EXPECT_FALSE(FormDesign(text).readOnly());
    // A control the code still names says where.
    const FormDesign balloon = program("balloon");
    const DesignChange pic = balloon.remove({balloon.rowOf({QStringLiteral("picBall"), -1})});
    ASSERT_TRUE(pic.ok());
    // The line numbers in linesStillUsing belong to the text after the deletion and count from 0,
    // so they index its lines directly. In the old text they would be off by the lines taken out
    // above them.
    const QStringList lines = after(balloon, pic).split(u'\n');
    ASSERT_FALSE(pic.linesStillUsing.isEmpty());
    for (int line : pic.linesStillUsing)
        EXPECT_TRUE(lines[line].contains(QStringLiteral("picBall"))) << str(lines[line]);
    // The form stays.
    EXPECT_FALSE(d.remove({0}).ok());
}

TEST(DesignerOperations, PasteMakesANewControlOrAnElementOfItsArray) {
    const FormDesign d = program("balloon");
    const int ok = d.rowOf({QStringLiteral("cmdOk"), -1});
    // One clip serves both pastes, and both are worked out from the same unchanged design, so the
    // second knows nothing of the first.
    const DesignClip clip = d.copy({ok});
    // A new control: its own name, one grid step on, the next tab index, a member.
    const DesignChange fresh = d.paste(clip, false);
    ASSERT_TRUE(fresh.ok()) << str(fresh.error);
    const QString one = after(d, fresh);
    // The new name comes from the kind, as for a placed control, not from cmdOk; the caption and
    // the size are copied.
    EXPECT_TRUE(one.contains(QStringLiteral("row::CommandButton{.Name = \"Command1\", .Caption = \"上   升\",\n"
                                            "                       .Left = 3000, .Top = 6000, .Width = 855, .Height = 495, .TabIndex = 3},")))
        << str(one);
    EXPECT_TRUE(one.contains(QStringLiteral("CommandButton& Command1 = Get<CommandButton>(\"Command1\");")));
    // An element: cmdOk becomes element 0 of an array, and the code that named it names element 0.
    const DesignChange element = d.paste(clip, true);
    ASSERT_TRUE(element.ok()) << str(element.error);
    const QString two = after(d, element);
    // Making an array changes more than the table: the old row gets an index, the member becomes a
    // ControlArray, and the handler takes the Index parameter. The Handle line reads the same for
    // one control and for an array, so it stays.
    EXPECT_TRUE(two.contains(QStringLiteral("row::CommandButton{.Name = \"cmdOk\", .Index = 0, .Caption = \"上   升\",")));
    EXPECT_TRUE(two.contains(QStringLiteral("row::CommandButton{.Name = \"cmdOk\", .Index = 1, .Caption = \"上   升\",")));
    EXPECT_TRUE(two.contains(QStringLiteral("ControlArray<CommandButton>& cmdOk = Array<CommandButton>(\"cmdOk\");")));
    EXPECT_TRUE(two.contains(QStringLiteral("Handle(cmdOk.Click, &Form1::cmdOk_Click);")));
    EXPECT_TRUE(two.contains(QStringLiteral("void cmdOk_Click(std::int16_t Index) {")));
    // Only the pasted element counts as made. The old control became element 0 as a side effect
    // and isn't listed.
    EXPECT_EQ(element.made, (QList<ControlId>{{QStringLiteral("cmdOk"), 1}}));
    // Pasted again: element 2.
    FormDesign d2(two);
    const DesignChange third = d2.paste(d2.copy({d2.rowOf({QStringLiteral("cmdOk"), 1})}), true);
    EXPECT_EQ(third.made, (QList<ControlId>{{QStringLiteral("cmdOk"), 2}}));
    // Elements stand together, after the last of their array.
    const FormDesign d3(after(d2, third));
    // The rows must be neighbours, so the elements are looked up by index and their row numbers
    // compared, whatever else is in the table.
    EXPECT_EQ(d3.rowOf({QStringLiteral("cmdOk"), 1}), d3.rowOf({QStringLiteral("cmdOk"), 0}) + 1);
    EXPECT_EQ(d3.rowOf({QStringLiteral("cmdOk"), 2}), d3.rowOf({QStringLiteral("cmdOk"), 1}) + 1);
}

// Rows further down the table stand in front, so the front is the end of the table and the back is
// the place right after the form's row.
TEST(DesignerOperations, FrontToBackAndTabOrderMoveRowsAndNumberThem) {
    const FormDesign d = program("balloon");
    const QString reset = d.text().mid(d.table().rows[1].start, d.table().rows[1].end - d.table().rows[1].start);
    const DesignChange front = d.bringToFront({1});
    ASSERT_TRUE(front.ok()) << str(front.error);
    const FormDesign f(after(d, front));
    ASSERT_FALSE(f.readOnly()) << str(f.readOnlyReason());
    EXPECT_EQ(f.table().rows.last().name(), QStringLiteral("cmdReset"));
    // Moved whole, byte for byte.
    EXPECT_EQ(f.text().mid(f.table().rows.last().start, f.table().rows.last().end - f.table().rows.last().start), reset);
    // The moved row is now row 3, the last of four. Sending it back puts it at row 1 again, where
    // it came from, and so the old bytes return.
    const DesignChange back = f.sendToBack({3});
    EXPECT_EQ(after(f, back), d.text());
    // The tab order: picBall, cmdReset, cmdOk.
    const DesignChange tabs = d.setTabOrder({3, 1});
    const FormDesign t(after(d, tabs));
    EXPECT_EQ(t.tabOrder(), (QList<int>{3, 1, 2}));
    EXPECT_EQ(t.table().rows[3].value(u"TabIndex").number, 0);
    EXPECT_EQ(t.table().rows[2].value(u"TabIndex").number, 2);
}

TEST(DesignerOperations, AHandlerIsWrittenWithItsHandleLineAndTheCursorGoesInside) {
    FormDesign d = program("welcome");
    d.apply(d.place(QStringLiteral("CommandButton"), {240, 240}));
    // Adding a handler changes no rows, so this row number is still right for the second design
    // further down.
    const int row = d.rowOf({QStringLiteral("Command2"), -1});
    EXPECT_EQ(d.defaultEvent(row), QStringLiteral("Click"));
    const DesignChange c = d.addHandler(row);
    ASSERT_TRUE(c.ok()) << str(c.error);
    const QString text = after(d, c);
    // Handle lines stand one to a line in the constructor, and the new one goes after the last of
    // them.
    EXPECT_TRUE(text.contains(QStringLiteral("    Form1() : Form(kForm1) {\n"
                                             "        Handle(Command1.Click, &Form1::Command1_Click);\n"
                                             "        Handle(Command2.Click, &Form1::Command2_Click);\n"
                                             "    }\n")))
        << str(text);
    EXPECT_TRUE(text.contains(QStringLiteral("    void Command1_Click() { EndProgram(); }\n\n    void Command2_Click() {}\n};")));
    ASSERT_GT(c.cursor, 0);
    // The cursor's offset is in the text after the change and lies between the two braces, ready
    // for typing.
    EXPECT_EQ(text.mid(c.cursor - 1, 2), QStringLiteral("{}"));
    // "void Command2_Click()" has 21 characters, and a blank and the opening brace follow it, so
    // it begins 23 before the cursor.
    EXPECT_EQ(text.mid(c.cursor - 23, 21), QStringLiteral("void Command2_Click()"));
    // Asked again: no edit, the cursor in the one that is there.
    FormDesign d2(text);
    const DesignChange again = d2.addHandler(row);
    EXPECT_TRUE(again.edits.isEmpty());
    // The function is found and not written a second time, and with no edit the text is the same,
    // so the offset must be too.
    EXPECT_EQ(again.cursor, c.cursor);
    // The form's own event, in a program whose constructor binds one on its line.
    const FormDesign clock = program("time_left");
    // The form's own events are bound without an object in front, Handle(Load, …), and their
    // functions begin with Form_ whatever the form is called.
    const DesignChange load = clock.addHandler(0, QStringLiteral("Load"));
    ASSERT_TRUE(load.ok()) << str(load.error);
    EXPECT_TRUE(after(clock, load).contains(QStringLiteral("        Handle(Click, &Form1::Form_Click);\n"
                                                           "        Handle(Load, &Form1::Form_Load);\n")));
    // An element of an array gets its index first.
    const FormDesign wing = program("butterfly");
    const DesignChange image = wing.addHandler(wing.rowOf({QStringLiteral("Command1"), -1}));
    EXPECT_TRUE(image.ok());
    // An event the control doesn't have is refused; otherwise a Handle line would be written that
    // can't compile.
    EXPECT_FALSE(wing.addHandler(1, QStringLiteral("NoSuchEvent")).ok());
}

// Every case changes the same unchanged label, so the cases don't depend on their order.
TEST(DesignerOperations, FieldsAreCheckedWrittenInTheirPlaceAndDroppedAtTheirDefault) {
    const FormDesign d = program("welcome");
    const int label = d.rowOf({QStringLiteral("Label1"), -1});
    const struct {
        const char* field;
        FieldValue value;
        const char* error;  // "" when it is taken
        // The expected pieces show where a field goes: Alignment comes between Height and
        // TabIndex, in the order the row declares its fields, which designated initializers
        // require. TabIndex set to -1, its default, isn't written at all, so the row ends at
        // Height.
        const char* row;    // what the row then holds, "" for no check
    } cases[] = {
        {"Caption", FieldValue::ofNumber(5), "要的是文字", ""},
        {"Left", FieldValue::ofText(QStringLiteral("x")), "要的是数字", ""},
        {"TabIndex", FieldValue::ofNumber(1.5), "整数", ""},
        {"Index", FieldValue::ofNumber(40000), "-32768 到 32767", ""},
        {"BackColor", FieldValue::ofBoolean(true), "颜色", ""},
        {"Colour", FieldValue::ofNumber(1), "没有 Colour", ""},
        {"Alignment", FieldValue::ofNumber(2), "",
         ".Left = 360, .Top = 600, .Width = 3015, .Height = 615, .Alignment = 2, .TabIndex = 0},"},
        {"BackColor", FieldValue::ofNumber(0x00FF8000), "", ".Height = 615, .BackColor = 0x00FF8000, .TabIndex = 0},"},
        {"Visible", FieldValue::ofBoolean(false), "", ".Height = 615, .Visible = false, .TabIndex = 0},"},
        {"TabIndex", FieldValue::ofNumber(-1), "", ".Width = 3015, .Height = 615},"},
        {"Left", FieldValue::ofNumber(367.5), "", ".Left = 367.5, .Top = 600,"},
    };
    for (const auto& c : cases) {
        const DesignChange change = d.setField({label}, QString::fromUtf8(c.field), c.value);
        if (*c.error) {
            EXPECT_TRUE(change.error.contains(QString::fromUtf8(c.error))) << c.field << ": " << str(change.error);
            // A refused change carries no edits, so applying it by mistake would leave the text as
            // it is.
            EXPECT_TRUE(change.edits.isEmpty());
            continue;
        }
        ASSERT_TRUE(change.ok()) << c.field << ": " << str(change.error);
        EXPECT_TRUE(after(d, change).contains(QString::fromUtf8(c.row))) << str(after(d, change));
    }
    // A caption too long for the row's lines: laid out anew within the limit.
    const DesignChange longer = d.setField({label}, QStringLiteral("Caption"), FieldValue::ofText(QString(40, QChar(u'长'))));
    const QString text = after(d, longer);
    EXPECT_TRUE(text.contains(QStringLiteral("    row::Label{.Name = \"Label1\",\n               .Caption = \"") + QString(40, QChar(u'长')) +
                              QStringLiteral("\",\n               .Left = 360")))
        << str(text);
}

TEST(DesignerOperations, MovesAndSizesFollowTheGrid) {
    FormDesign d = program("welcome");
    const int button = d.rowOf({QStringLiteral("Command1"), -1});
    EXPECT_EQ(d.place(button), QRectF(2880, 2160, 1575, 615));
    // moveBy counts in grid steps of 120: one to the right is 2880 + 120 = 3000, two up is 2160 -
    // 240 = 1920. The size stays as it was, though 1575 and 615 are off the grid.
    d.apply(d.moveBy({button}, 1, -2));
    EXPECT_EQ(d.place(button), QRectF(3000, 1920, 1575, 615));
    // Sizing also brings the size onto the grid: 1575 lies nearest to 1560, and one step less is
    // 1440; 615 lies nearest to 600, and one step more is 720.
    d.apply(d.sizeBy({button}, -1, 1));
    // Onto the grid, one step smaller across and one larger down.
    EXPECT_EQ(d.place(button), QRectF(3000, 1920, 1440, 720));
    d.setGrid(60);
    // 1000 / 60 is about 16.7, so the nearest grid line is 17 × 60 = 1020.
    EXPECT_EQ(d.snap(1000), 1020);
    // setPlaces takes the numbers as given and doesn't snap them: 4000 isn't a multiple of 60 and
    // still comes back as 4000.
    d.apply(d.setPlaces({{0, QRectF(0, 0, 6000, 4000)}}));
    EXPECT_EQ(d.place(0), QRectF(0, 0, 6000, 4000));
    EXPECT_FALSE(d.setPlaces({{button, QRectF(0, 0, -5, 10)}}).ok());
    // A line keeps its direction.
    d.apply(d.place(QStringLiteral("Line"), {0, 0}));
    const int line = d.rowOf({QStringLiteral("Line1"), -1});
    // The line was placed from left to right; moving X1 to 2000 puts it beyond X2, so now it runs
    // from right to left.
    d.apply(d.setField({line}, QStringLiteral("X1"), FieldValue::ofNumber(2000)));
    d.apply(d.setPlaces({{line, QRectF(100, 200, 300, 400)}}));
    const FormRow& r = d.table().rows[line];
    // The rectangle reaches from 100 to 400 across and from 200 to 600 down. The line starts on
    // the right, so X1 takes 400 and X2 takes 100; Y1, not being below Y2 before, takes the top.
    EXPECT_EQ(r.value(u"X1").number, 400);
    EXPECT_EQ(r.value(u"X2").number, 100);
    EXPECT_EQ(r.value(u"Y1").number, 200);
    EXPECT_EQ(r.value(u"Y2").number, 600);
}

// The runtime keeps one chosen radio button in each container, the first in
// the table: the designer's changes keep the table so, or the form it draws
// and the one the program shows would differ.
TEST(DesignerOperations, OneRadioButtonOfAContainerIsChosen) {
    FormDesign d = program("drawing_pad");
    // Captures the design by reference, so each call reads the table as it is after the latest
    // change. A button is written as name(index), with -1 for one in no array.
    auto chosen = [&] {
        QStringList out;
        for (const FormRow& row : d.table().rows)
            if (row.shape->type == u"RadioButton" && row.value(u"Value").boolean)
                out.append(QStringLiteral("%1(%2)").arg(row.name()).arg(row.index()));
        return out;
    };
    ASSERT_EQ(chosen(), QStringList{"optColour(0)"});
    // Choosing another clears the first.
    d.apply(d.setField({d.rowOf({QStringLiteral("optColour"), 2})}, QStringLiteral("Value"), FieldValue::ofBoolean(true)));
    // The change cleared element 0 as well as setting element 2, though only element 2 was named.
    EXPECT_EQ(chosen(), QStringList{"optColour(2)"});
    // A pasted one, as an element or a control of its own, is not chosen.
    const DesignClip clip = d.copy({d.rowOf({QStringLiteral("optColour"), 2})});
    // The clip was taken from the chosen button and so carries its Value of true, which both
    // pastes have to leave out.
    d.apply(d.paste(clip, true));
    d.apply(d.paste(clip, false));
    EXPECT_EQ(chosen(), QStringList{"optColour(2)"});
    // One on the form chosen, then moved into the group: the group's stays.
    const DesignChange placed = d.place(QStringLiteral("RadioButton"), {240, 240});
    ASSERT_EQ(placed.made.size(), 1);
    // The identity is kept, not a row number, because the row exists only once the change is
    // applied and later changes may move it.
    const ControlId made = placed.made.front();
    d.apply(placed);
    d.apply(d.setField({d.rowOf(made)}, QStringLiteral("Value"), FieldValue::ofBoolean(true)));
    // Two chosen buttons are right here, as the new one is on the form and the other in the group,
    // and each container has its own choice.
    EXPECT_EQ(chosen(), (QStringList{"optColour(2)", made.name + QStringLiteral("(-1)")}));
    // Changing the container brings two chosen buttons together. The one that moves in gives way,
    // even though it was chosen last.
    d.apply(d.setField({d.rowOf(made)}, QStringLiteral("Container"), FieldValue::ofText(QStringLiteral("grpColour"))));
    EXPECT_EQ(chosen(), QStringList{"optColour(2)"});
    EXPECT_FALSE(d.readOnly()) << str(d.readOnlyReason());
}

TEST(DesignerOperations, TheMenuIsEditedAsAList) {
    FormDesign d = program("welcome");
    EXPECT_TRUE(d.menu().isEmpty());
    // An entry holds its row in the table, its name, index, caption and level, and then whether it
    // is checked and enabled. A row of -1 marks an item that isn't in the table yet.
    QList<MenuEntry> menu = {
        {-1, QStringLiteral("mnuFile"), -1, QStringLiteral("文件(&F)"), 0},
        {-1, QStringLiteral("mnuOpen"), -1, QStringLiteral("打开(&O)"), 1, true},
        {-1, QStringLiteral("mnuSep"), -1, QStringLiteral("-"), 1},
        {-1, QStringLiteral("mnuExit"), -1, QStringLiteral("退出(&X)"), 1, false, false},
    };
    const DesignChange add = d.setMenu(menu);
    ASSERT_TRUE(add.ok()) << str(add.error);
    d.apply(add);
    ASSERT_FALSE(d.readOnly()) << str(d.readOnlyReason());
    // Fields at their defaults aren't written, so .Checked shows only for the checked item and
    // .Enabled only for the disabled one.
    EXPECT_TRUE(d.text().contains(QStringLiteral("    row::Menu{.Name = \"mnuFile\", .Caption = \"文件(&F)\", .Level = 0},\n"
                                                 "    row::Menu{.Name = \"mnuOpen\", .Caption = \"打开(&O)\", .Level = 1, .Checked = true},\n"
                                                 "    row::Menu{.Name = \"mnuSep\", .Caption = \"-\", .Level = 1},\n"
                                                 "    row::Menu{.Name = \"mnuExit\", .Caption = \"退出(&X)\", .Level = 1, .Enabled = false},\n")))
        << str(d.text());
    EXPECT_TRUE(d.text().contains(QStringLiteral("Menu& mnuOpen = Get<Menu>(\"mnuOpen\");")));
    // A separator gets a row in the table but no member in the class.
    EXPECT_FALSE(d.text().contains(QStringLiteral("Get<Menu>(\"mnuSep\")")));
    QList<MenuEntry> read = d.menu();
    // Entries read from the table carry their row numbers. These are put back to -1, or the
    // comparison with the new entries would fail on them alone.
    for (MenuEntry& e : read)
        e.row = -1;
    EXPECT_EQ(read, menu);
    // Renamed, one taken away, the rest turned round.
    read = d.menu();
    // The entries keep their row numbers, and by these setMenu can tell a renamed item from a new
    // one. The separator, read[2], is left out of the list, and that is how an item is deleted.
    read[1].name = QStringLiteral("mnuLoad");
    read[3].checked = true;
    const QList<MenuEntry> next = {read[0], read[3], read[1]};
    const DesignChange change = d.setMenu(next);
    ASSERT_TRUE(change.ok()) << str(change.error);
    d.apply(change);
    ASSERT_FALSE(d.readOnly()) << str(d.readOnlyReason());
    QStringList names;
    for (const MenuEntry& e : d.menu())
        names.append(e.name);
    EXPECT_EQ(names, (QStringList{"mnuFile", "mnuExit", "mnuLoad"}));
    EXPECT_TRUE(d.menu()[1].checked);
    EXPECT_TRUE(d.text().contains(QStringLiteral("Menu& mnuLoad = Get<Menu>(\"mnuLoad\");")));
    EXPECT_FALSE(d.text().contains(QStringLiteral("mnuSep")));
    // What the runtime would not build, refused with its reason.
    const QList<MenuEntry> now = d.menu();
    // By now the entries are mnuFile, mnuExit and mnuLoad. The refused lists hold one item twice,
    // an item before any title, a jump from level 0 to 2, a separator on the menu bar, a name a
    // label has, and two items that trade names, which has to be done in two goes.
    const struct {
        QList<MenuEntry> entries;
        const char* says;
    } refusals[] = {
        {{now[0], now[0]}, "两项都叫"},
        {{now[1], now[0]}, "第一项要是菜单栏上的标题"},
        {{now[0], {-1, QStringLiteral("mnuDeep"), -1, QStringLiteral("深"), 2}}, "级别只能是"},
        {{{-1, QStringLiteral("mnuLine"), -1, QStringLiteral("-"), 0}}, "分隔线"},
        {{now[0], {now[1].row, QStringLiteral("Label1"), -1, now[1].caption, 1}}, "已经有一个控件叫 Label1"},
        {{now[0], {now[1].row, now[2].name, -1, now[1].caption, 1}, {now[2].row, now[1].name, -1, now[2].caption, 1}},
         "分两次"},
    };
    for (const auto& r : refusals) {
        const DesignChange refused = d.setMenu(r.entries);
        EXPECT_TRUE(refused.error.contains(QString::fromUtf8(r.says))) << r.says << ": " << str(refused.error);
        EXPECT_TRUE(refused.edits.isEmpty());
    }
    // An item sent in front of its title would have none above it.
    EXPECT_TRUE(d.sendToBack({now[1].row}).error.contains(QStringLiteral("上面要有一个菜单标题")));
    // A title deleted takes its items.
    const DesignChange gone = d.remove({now[0].row});
    ASSERT_TRUE(gone.ok()) << str(gone.error);
    const FormDesign without(after(d, gone));
    // Only the title's row was named in the deletion, so the two items under it must have gone
    // along with their members.
    EXPECT_TRUE(without.menu().isEmpty());
    EXPECT_FALSE(without.text().contains(QStringLiteral("Get<Menu>")));
}

} // namespace

namespace {

// Texts a learner may leave half typed: every program cut, doubled and
// spliced at random places. Each reads or is refused with a line; where it
// reads, a change either is refused or leaves a table that still reads.
TEST(DesignerReading, HalfTypedTablesReadOrAreRefusedAndChangesNeverSpoilThem) {
    // The seed is fixed, so a text that fails comes up again on the next run and can be looked
    // into.
    std::mt19937 random(20261226);
    // Pieces that open or close something, or begin a number, a string or a comment, and so are
    // the likeliest to throw a reader off.
    const char* pieces[] = {"{", "}", ",", ".", "=", "\"", "row::", "Label{", ".Left = ", "/*", "*/", "//", "\n", "#", "(", "u8\"", "0x",
                            "'", "R\"(", "::"};
    // Counted so that the test can't pass with a reader that refuses every text, or with damage
    // too slight to be noticed.
    int read = 0, refused = 0;
    for (const ProgramFile& p : designer_test::programFiles()) {
        const FormDesign original(p.text);
        // The damage falls around the table, from 200 characters before it, where constants may
        // stand, to 400 after its end. It is kept from starting before the text.
        const int from = std::max(0, original.table().open - 200);
        // The window also stops at the end of the text, and is at least 1 wide because it is used
        // as a divisor below.
        const int span = std::max(1, std::min<int>(int(p.text.size()) - from, original.table().end - from + 400));
        for (int round = 0; round < 150; ++round) {
            QString text = p.text;
            const int at = from + int(random() % quint32(span));
            switch (random() % 3) {
            // Cuts out 1 to 40 characters. Near the end of the text there may be fewer left, and
            // QString then removes only those.
            case 0: text.remove(at, 1 + int(random() % 40)); break;
            // Doubles 1 to 60 characters from elsewhere in the window, as a paste in the wrong
            // place would.
            case 1: text.insert(at, text.mid(from + int(random() % quint32(span)), 1 + int(random() % 60))); break;
            default: text.insert(at, QString::fromUtf8(pieces[random() % std::size(pieces)]));
            }
            const FormDesign d(text);
            if (d.readOnly()) {
                ++refused;
                EXPECT_FALSE(d.readOnlyReason().isEmpty());
                // Lines count from 0, so the number must be below the number of lines, one more
                // than the line breaks. A reason without a line, -1, passes too.
                EXPECT_LT(d.table().problem().line, int(text.count(u'\n')) + 1);
                continue;
            }
            ++read;
            // The last row is the one most of the changes below act on. When the damage left only
            // the form, it is the form itself, and a change such as deleting it is simply refused.
            const int last = int(d.table().rows.size()) - 1;
            // All seven changes are worked out from the same damaged text before the first is
            // checked, so none builds on another.
            for (const DesignChange& c : {d.place(QStringLiteral("Label"), {120, 120}), d.moveBy({last}, 1, 1),
                                          d.rename(last, QStringLiteral("Renamed")), d.remove({last}),
                                          d.paste(d.copy({last}), true), d.addHandler(last), d.bringToFront({1})}) {
                if (!c.ok()) {
                    // A refusal is fine as long as it has a proper reason; 没能改好, roughly "could
                    // not be changed properly", is the one message that must not come up.
                    EXPECT_FALSE(c.error.contains(QStringLiteral("没能改好"))) << str(c.error) << "\n" << str(text);
                    continue;
                }
                // The result is read again from its text alone. A change that spoiled the table
                // would make it read-only, and the user could then no longer mend it in the
                // designer.
                const FormDesign next(applyEdits(text, c.edits));
                EXPECT_FALSE(next.readOnly()) << str(c.summary) << ": " << str(next.readOnlyReason()) << "\n" << str(text);
            }
        }
    }
    // Both kinds of text came up.
    EXPECT_GT(read, 100);
    EXPECT_GT(refused, 100);
}

} // namespace

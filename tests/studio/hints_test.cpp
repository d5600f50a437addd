// The pieces of the studio's hints on their own: the compiler's escapes
// decoded, its types in a learner's words, the form table's names read
// from a source and the Gets checked against them, the rows' fields read
// from headers, and the 错误 list showing each hint whole under its error.
#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "base/kinds.h"
#include "build/build_pane.h"
#include "build/diagnostics.h"
#include "build/form_names.h"
#include "build/hints.h"
#include "build/program_build.h"
#include "build/row_fields.h"
#include "editor/program_source.h"

namespace {

using studio::Diagnostic;
using Kind = studio::Diagnostic::Kind;

// FORMS_SOURCE_DIR has to expand to a string literal, because QStringLiteral works on literals
// alone. The runtime's real headers are found below this folder.
const QString kSourceDir = QStringLiteral(FORMS_SOURCE_DIR);

// The compiler may print a byte as a negative char widened to 32 bits: octal 37777777746 is
// 0xFFFFFFE6, whose low byte 0xE6 starts 欢 (E6 AC A2). The three-digit \346\254\242 spells the
// same bytes. A lone \37777777746 begins a character that never ends, so it must come back as it
// was, and plain ASCII escapes such as \101 stay escaped too.
TEST(CompilerText, EscapedBytesAndCharactersAreDecoded) {
    const struct {
        const char* escaped;
        const char* decoded;
    } cases[] = {
        // 欢迎 in a string constant, each byte a sign-extended char.
        {R"(("\37777777746\37777777254\37777777242\37777777750\37777777677\37777777616"))", "(\"欢迎\")"},
        {R"("\346\254\242")", "\"欢\""},  // three-digit escapes of the same bytes
        {R"(expected ';' before '\U0000ff1b')", "expected ';' before '；'"},
        {R"('EndProgram\U0000ff08\U0000ff09' was not declared)", "'EndProgram（）' was not declared"},
        {R"(before '\uff0c')", "before '，'"},
        // Not UTF-8, not an escape of ours: left as they are.
        {R"("\37777777746")", R"("\37777777746")"},
        {R"("a\nb\t\\")", R"("a\nb\t\\")"},
        {R"("\101\102")", R"("\101\102")"},
        {"no escapes at all", "no escapes at all"},
    };
    // The table's raw strings hold real backslashes and digits, just as the compiler prints them,
    // so the decoder sees text and not bytes already joined by C++.
    for (const auto& c : cases)
        EXPECT_EQ(studio::decodeCompilerText(QString::fromUtf8(c.escaped)), QString::fromUtf8(c.decoded)) << c.escaped;
}

// A property type becomes a word for its value type followed by the property's name, whether the
// name is spelled Name<8>{"Caption"} (seven letters and the closing null) or Prop::Left. An aka
// note goes when it merely spells out std::string, but stays for int16_t, where 'short int' still
// tells something. Namespace prefixes are dropped, except that row:: stays, since a learner writes
// it in the table.
TEST(CompilerText, TheRuntimesTypesAreSaidInALearnersWords) {
    const struct {
        const char* compiler;
        const char* learner;
    } cases[] = {
        {R"(no match for 'operator=' (operand types are 'forms::Property<std::__cxx11::basic_string<char>, forms::detail::Name<8>{"Caption"}>' and 'float'))",
         "no match for 'operator=' (operand types are '文字属性 Caption' and 'float')"},
        {R"(cannot convert 'forms::Property<std::__cxx11::basic_string<char>, forms::detail::Name<5>{"Text"}>' to 'int16_t' {aka 'short int'})",
         "cannot convert '文字属性 Text' to 'int16_t' {aka 'short int'}"},
        {R"('forms::Property<float, forms::detail::Name<5>{"Left"}>' and 'forms::Property<bool, forms::detail::Name<8>{"Visible"}>')",
         "'数字属性 Left' and '真假属性 Visible'"},
        {"'forms::Property<float, forms::detail::Prop::Left>'", "'数字属性 Left'"},
        {"'forms::Property<forms::Picture, forms::detail::Prop::Picture>'", "'图片属性 Picture'"},
        {"'std::string' {aka 'std::__cxx11::basic_string<char>'}", "'std::string'"},
        {"'class {anonymous}::Form1' has no member named 'x'", "'class Form1' has no member named 'x'"},
        {"'class forms::Label' has no member named 'Captoin'", "'class Label' has no member named 'Captoin'"},
        {"'forms::row::TextBx'", "'row::TextBx'"},
        {"'int16_t' {aka 'short int'}", "'int16_t' {aka 'short int'}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(studio::learnerWords(QString::fromUtf8(c.compiler)), QString::fromUtf8(c.learner)) << c.compiler;
}

// ---- the form table's names

const char* const kTable = R"(
const Font kBig{.Name = "隶书", .Size = 15};
const FormTable kForm1 = {
    row::Form{.Name = "Form1", .Caption = "表", .Font = forms::Font{.Name = "宋体"}},
    row::CommandButton{.Name = "cmdGo", .Caption = "走",
                       .Left = 10, .Font = Font{.Name = "黑体", .Size = 9}},  // a font has a Name too
    row::Label{.Name = "Number", .Index = 0, .Caption = "0"},
    row::Label{.Name = "Number", .Index = 1, .Caption = "1"},
    // row::Label{.Name = "Commented"},
    forms::row::TimerControl{.Name = "Timer1", .Index = kNoIndex, .Interval = 10},
    row::Menu{.Name = "mnuFile", .Caption = "文件", .Level = 0},
};
)";

// The form's own row gives names.form and is not among names.rows. Three names in the table must
// not turn up as rows: the one in the constant kBig, the ones inside .Font, and the one in the
// commented-out label.
TEST(FormNames, RowsAreReadByKindNameAndIndex) {
    const studio::FormNames names = studio::readFormNames(studio::ProgramSource(QString::fromUtf8(kTable)));
    EXPECT_TRUE(names.complete);
    EXPECT_EQ(names.form, QStringLiteral("Form1"));
    const struct {
        const char* kind;
        const char* name;
        bool element;
        int line;
    } rows[] = {{"CommandButton", "cmdGo", false, 5}, {"Label", "Number", true, 7}, {"Label", "Number", true, 8},
                {"TimerControl", "Timer1", false, 10}, {"Menu", "mnuFile", false, 11}};
    // This stops the test on a wrong count, since the loop below indexes names.rows by the
    // expected table's length.
    ASSERT_EQ(names.rows.size(), qsizetype(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(names.rows[i].kind, QString::fromUtf8(rows[i].kind)) << i;
        EXPECT_EQ(names.rows[i].name, QString::fromUtf8(rows[i].name)) << i;
        EXPECT_EQ(names.rows[i].element, rows[i].element) << i;
        EXPECT_EQ(names.rows[i].line, rows[i].line) << i;
    }
}

// One row that cannot be read clears complete but does not end the reading: the label L after
// MoonImage(...) or after .Name = kName is still listed. Joined texts are not half read, so "L"
// "2" must give no row at all rather than a wrong L. A source without a table counts as incomplete
// as well.
TEST(FormNames, ATableNotAllOfLiteralsIsReadAsFarAsItCanBe) {
    const struct {
        const char* what;
        const char* table;
        QStringList read;
    } cases[] = {
        {"a row a function makes",
         "const FormTable k = {\n row::Form{.Name = \"F\"},\n MoonImage(1, 2, 3),\n row::Label{.Name = \"L\"},\n};\n", {"L"}},
        {"a name from a constant", "const FormTable k = {\n row::Form{.Name = \"F\"},\n row::Label{.Name = kName},\n row::Label{.Name = \"L\"},\n};\n",
         {"L"}},
        {"texts joined", "const FormTable k = {\n row::Form{.Name = \"F\"},\n row::Label{.Name = \"L\" \"2\"},\n};\n", {}},
        {"no table", "int main() {}\n", {}},
    };
    for (const auto& c : cases) {
        const studio::FormNames names = studio::readFormNames(studio::ProgramSource(QString::fromUtf8(c.table)));
        EXPECT_FALSE(names.complete) << c.what;
        // Names alone are compared, in table order, so a skipped row shows as a gap in this list.
        QStringList read;
        for (const studio::TableRow& r : names.rows) read.append(r.name);
        EXPECT_EQ(read, c.read) << c.what;
    }
}

TEST(FormNames, AGetTheTableCannotAnswerIsTheStudiosErrorAtItsName) {
    // The head ends inside the class body after four spaces, so each case's member lands on the
    // same line and starts at column 5.
    const QString head = QString::fromUtf8(kTable) + QStringLiteral("class Form1 : public Form {\n    ");
    const struct {
        const char* what;
        const char* member;
        const char* hint;  // empty: no error
    } cases[] = {
        {"as in the table", "CommandButton& cmdGo = Get<CommandButton>(\"cmdGo\");", ""},
        {"an array as in the table", "ControlArray<Label>& Number = Array<Label>(\"Number\");", ""},
        {"qualified kinds", "forms::TimerControl& Timer1 = Get<forms::TimerControl>(\"Timer1\");", ""},
        {"a slip of the keys", "CommandButton& cmdGo = Get<CommandButton>(\"cmdGO\");", "表里没有叫 cmdGO 的控件：是 cmdGo 吗？"},
        {"two letters swapped", "TimerControl& Timer1 = Get<TimerControl>(\"Tiemr1\");", "表里没有叫 Tiemr1 的控件：是 Timer1 吗？"},
        {"nothing like it", "Label& x = Get<Label>(\"lblAnswer\");", "窗体表里的控件有 cmdGo、Number、Timer1、mnuFile"},
        {"another kind", "Label& cmdGo = Get<Label>(\"cmdGo\");", "改成 Get<CommandButton>"},
        {"an array as one control", "Label& Number = Get<Label>(\"Number\");", "Array<Label>(\"Number\")"},
        {"one control as an array", "ControlArray<Menu>& mnuFile = Array<Menu>(\"mnuFile\");", "Get<Menu>(\"mnuFile\")"},
        {"the form itself", "Label& f = Get<Label>(\"Form1\");", "不用 Get 取"},
        {"only in a comment", "// Label& x = Get<Label>(\"lblAnswer\");", ""},
        {"only in a text", "const char* s = \"Get<Label>(\\\"lblAnswer\\\")\";", ""},
        {"a kind the runtime has not", "Widget& w = Get<Widget>(\"cmdGo\");", ""},
    };
    const int line = int(head.count(u'\n')) + 1;
    for (const auto& c : cases) {
        const QString member = QString::fromUtf8(c.member);
        const studio::ProgramSource source(head + member + QStringLiteral("\n};\n"));
        // The runtime's kinds are passed in because a Get of an unknown kind is not reported here:
        // Get<Widget>("cmdGo") gives nothing, although cmdGo is in the table as a CommandButton.
        const QList<Diagnostic> found = studio::controlNameMistakes(source, QStringLiteral("p.cpp"), studio::Kinds::runtime());
        // An empty hint marks a member that must pass without a diagnostic, including a Get that
        // stands in a comment or inside a string.
        if (!*c.hint) {
            EXPECT_TRUE(found.isEmpty()) << c.what << ": " << (found.isEmpty() ? "" : found[0].explanation.toStdString());
            continue;
        }
        // One wrong Get must give exactly one diagnostic; the test stops here otherwise, as
        // found[0] is read next.
        ASSERT_EQ(found.size(), 1) << c.what;
        const Diagnostic& d = found[0];
        EXPECT_EQ(d.kind, Kind::Error) << c.what;
        EXPECT_TRUE(d.fromStudio) << c.what;
        EXPECT_EQ(d.file, QStringLiteral("p.cpp")) << c.what;
        EXPECT_EQ(d.line, line) << c.what;
        // At the name, inside its quotes (the member stands four spaces in).
        const qsizetype quote = member.indexOf(u'"');
        // quote counts from 0 and columns from 1, so one is added for that and one more to step
        // past the quote mark. In the Form1 case the quote is at index 22, which puts the F at
        // column 4 + 22 + 2 = 28.
        EXPECT_EQ(d.column, 4 + int(quote) + 2) << c.what;
        EXPECT_TRUE(d.explanation.contains(QString::fromUtf8(c.hint))) << c.what << ": " << d.explanation.toStdString();
    }
    // A table that could not be read whole says nothing of names it may hold.
    const studio::ProgramSource partial(QStringLiteral(
        "const FormTable k = {\n row::Form{.Name = \"F\"},\n MoonImage(1),\n};\nLabel& x = Get<Label>(\"imgMoon\");\n"));
    // MoonImage(1) could be the row that makes imgMoon, so calling the name missing might blame a
    // correct program.
    EXPECT_TRUE(studio::controlNameMistakes(partial, QStringLiteral("p.cpp"), studio::Kinds::runtime()).isEmpty());
}

// An empty result means that nothing is close enough. Swapped letters, a missing letter, wrong
// case and one changed digit are close; X, Picture1 and the empty name must not be matched to
// whichever name happens to be nearest.
TEST(FormNames, TheClosestNameIsOnlyOneThatIsClose) {
    const QStringList names = {"Label1", "Command1", "cboCity", "lblTime", "Timer1"};
    const struct {
        const char* name;
        const char* closest;
    } cases[] = {{"Lable1", "Label1"}, {"label1", "Label1"}, {"Comand1", "Command1"}, {"cbocity", "cboCity"},
                 {"lbltime", "lblTime"}, {"Timer2", "Timer1"}, {"X", ""}, {"Picture1", ""}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(studio::closestName(QString::fromUtf8(c.name), names), QString::fromUtf8(c.closest)) << c.name;
}

// ---- the rows' fields

TEST(RowFields, EachDeclarationGivesItsNamesInOrder) {
    studio::RowFields rows;
    // The text mixes what a reader of declarations can trip over: several names in one
    // declaration, commas and names inside a braced default, a field called Font of type
    // forms::Font, commented-out names, a static constant and a function.
    rows.read(QStringLiteral(R"(
namespace forms {
struct Font { std::string Name = "x"; double Size = 9; };
namespace row {
struct Box {
    std::string Name{};
    std::int16_t Index = kNoIndex;  // a comment, Top
    float Left = 0, Top = 0, Width = 1215, Height = 495;
    std::optional<float> ScaleLeft{}, ScaleTop{};
    std::optional<forms::Font> Font{};
    /* bool Hidden = true; */
    std::optional<forms::Font> Other = forms::Font{.Name = "a", .Size = 2};
    static constexpr int kLimit = 3;
    int Twice(int x) const { return 2 * x; }
};
struct Empty {};
}  // namespace row
}  // namespace forms
)"));
    // Top appears once, from its declaration and not from the comment beside Index. Hidden, kLimit
    // and Twice are absent, and the .Name and .Size in the default of Other add nothing.
    EXPECT_EQ(rows.fields(QStringLiteral("Box")),
              QStringList({"Name", "Index", "Left", "Top", "Width", "Height", "ScaleLeft", "ScaleTop", "Font", "Other"}));
    // A row without fields and a name that is no row both give an empty list, so the list alone
    // cannot tell the two apart.
    EXPECT_EQ(rows.fields(QStringLiteral("Empty")), QStringList());
    EXPECT_EQ(rows.fields(QStringLiteral("Font")), QStringList()) << "not a row";
}

// Ties the kinds' declarations to the headers: a kind whose row struct the reader cannot find or
// read fails here under its own name.
TEST(RowFields, EveryKindsRowIsReadFromTheRuntimesHeaders) {
    const studio::RowFields rows = studio::RowFields::ofIncludeDir(kSourceDir + QStringLiteral("/runtime/include"));
    for (const studio::KindDeclaration& k : studio::Kinds::runtime().all()) {
        // Cuts the row:: prefix: in row::Label the first colon is at index 3, so the name starts
        // at 5.
        const QString row = k.row.mid(k.row.indexOf(u':') + 2);
        const QStringList fields = rows.fields(row);
        // Has to stop the test on an empty list, because first() needs at least one element.
        ASSERT_FALSE(fields.isEmpty()) << row.toStdString();
        EXPECT_EQ(fields.first(), QStringLiteral("Name")) << row.toStdString();
        // removeDuplicates changes the list it is called on and returns how many entries it took
        // out, so it works on a copy and 0 means that no field is named twice.
        QStringList once = fields;
        EXPECT_EQ(once.removeDuplicates(), 0) << row.toStdString();
        if (!k.form) {
            // value(1) gives an empty string when there is no second field, so a short list fails
            // the comparison instead of reading past the end. Form rows are not asked for an
            // Index.
            EXPECT_EQ(fields.value(1), QStringLiteral("Index")) << row.toStdString();
        }
    }
}

// ---- a kind the runtime might declare later: the hints know it from its declaration alone

TEST(Hints, AKindTheDeclarationsAddIsNamedAndItsEventsAndFieldsSaid) {
    // The real declarations come from the program's Qt resources and get one invented kind added,
    // so a hint that knows NoteBox can have learned of it from this data alone.
    QFile file(QStringLiteral(":/studio/forms-kinds.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    // toArray() hands out a separate array, so appending to it leaves the document as it was until
    // the array is put back under "kinds" below.
    QJsonArray kinds = all.value(u"kinds").toArray();
    kinds.append(QJsonObject{
        {"name", "NoteBox"}, {"chinese", "便条框"}, {"row", "row::NoteBox"}, {"form", false},
        {"properties", QJsonArray{QJsonObject{{"name", "Text"}, {"type", "Text"}, {"default", ""}, {"defaultFixed", true},
                                              {"sentence", "框里的文字。"}}}},
        {"events", QJsonArray{QJsonObject{{"name", "Changed"}, {"parameters", ""}, {"sentence", "文字变了。"}},
                              QJsonObject{{"name", "KeyPress"}, {"parameters", "std::int16_t& Key"}, {"sentence", "按了一个键。"}}}},
        {"methods", QJsonArray{}}});
    all.insert(u"kinds", kinds);
    QString why;
    // The changed document goes through the normal reader, so the entry needs the shape of a real
    // kind. On refusal the optional is empty, and the check after it must come before declared is
    // dereferenced.
    const std::optional<studio::Kinds> declared = studio::Kinds::fromJson(QJsonDocument(all).toJson(), &why);
    ASSERT_TRUE(declared) << why.toStdString();
    studio::RowFields rows;
    // The invented row has no header, so its fields are read from text. MaxLength stands here but
    // not among the declared properties, which shows that the field list in a hint comes from the
    // rows.
    rows.read(QStringLiteral("namespace row {\nstruct NoteBox {\n    std::string Name{};\n    std::int16_t Index = kNoIndex;\n"
                             "    std::string Text{};\n    float Left = 0, Top = 0;\n    int MaxLength = 0;\n};\n}\n"));
    const QString text = QStringLiteral(
        "const FormTable kForm1 = {\n    row::Form{.Name = \"Form1\"},\n    row::NoteBox{.Name = \"txtName\", .Text = \"\"},\n};\n"
        "class Form1 : public Form {\n    Form1() : Form(kForm1) {\n        Handle(txtName.Chnaged, &Form1::txtName_Changed);\n"
        "        Handle(txtName.KeyPress, &Form1::txtName_KeyPress);\n    }\n};\n");
    const studio::ProgramSource source(text);
    const studio::FormNames names = studio::readFormNames(source);
    // The context holds plain pointers to the source, kinds, rows and names, so those locals have
    // to outlive every hintFor call that uses it.
    studio::HintContext context;
    context.sourcePath = QStringLiteral("p.cpp");
    context.source = &source;
    context.kinds = &*declared;
    context.rows = &rows;
    context.names = &names;
    // Each message is paired with fragments its hint must contain, not with the full sentence, so
    // the wording around them may change. The last case has to recover from the position which
    // event is meant, since its message does not name KeyPress.
    const struct {
        const char* message;
        int line, column;
        std::vector<const char*> words;
    } cases[] = {
        {"'NoteBx' is not a member of 'forms::row'", 3, 10, {"NoteBox（便条框）", "是 NoteBox 吗"}},
        {"'class forms::NoteBox' has no member named 'Chnaged'; did you mean 'Changed'?", 7, 24,
         {"NoteBox（便条框）没有 Chnaged 事件", "Changed、KeyPress(std::int16_t& Key)", "是 Changed 吗"}},
        {"'forms::row::NoteBox' has no non-static data member named 'Txt'", 3, 5, {"Name、Index、Text、Left、Top、MaxLength"}},
        {"no match for 'operator=' (operand types are 'forms::Property<std::__cxx11::basic_string<char>, "
         "forms::detail::Name<5>{\"Text\"}>' and 'int')",
         7, 9, {"文字属性 Text", "NumberToText"}},
        {"no matching function for call to 'Form1::Handle(forms::Event<short int&>&, void (Form1::*)())'", 8, 15,
         {"void txtName_KeyPress(std::int16_t& Key)"}},
    };
    for (const auto& c : cases) {
        Diagnostic d;
        d.file = QStringLiteral("p.cpp");
        d.line = c.line;
        d.column = c.column;
        d.message = QString::fromUtf8(c.message);
        // The hint is worked out from the raw message, the position and the context; the middle
        // argument stays empty in these cases.
        const QString hint = studio::hintFor(d, {}, context);
        // Fragments are checked one at a time, so a failure names the one that is lacking.
        for (const char* w : c.words)
            EXPECT_TRUE(hint.contains(QString::fromUtf8(w))) << c.message << " -> " << hint.toStdString() << " lacks " << w;
    }
}

// ---- the 错误 list

studio::BuildResult failedBuild(const QList<Diagnostic>& diagnostics) {
    // Builds a failed result by hand, so the list can be tested without running a compiler. The
    // source path is the one at() gives its diagnostics.
    studio::BuildResult r;
    r.outcome = studio::BuildResult::Outcome::Failed;
    r.source = QStringLiteral("/tmp/p.cpp");
    r.diagnostics = diagnostics;
    return r;
}

// The hint goes into explanation, the field the list takes its hint from. The column is the same
// for every entry, as nothing here depends on it.
Diagnostic at(Kind kind, int line, const QString& message, const QString& hint, bool followOn = false) {
    Diagnostic d;
    d.kind = kind;
    d.file = QStringLiteral("/tmp/p.cpp");
    d.line = line;
    d.column = 3;
    d.message = message;
    d.explanation = hint;
    d.followOn = followOn;
    return d;
}

TEST(ErrorList, EachHintStandsWholeUnderItsErrorAtTheListsWidth) {
    studio::BuildPane pane;
    // Narrow on purpose: at this width the long hint must wrap over several lines, which the
    // height checks below rely on.
    pane.resize(420, 400);
    pane.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    const QString hint = QStringLiteral(
        "这里要的是文字（文字属性 Caption），给的却是数字属性 Left：用 NumberToText(...) 把数字变成文字，例如 Label1.Caption = NumberToText(Label1.Left + 1);");
    // The order matters. The follow-on belongs to the error before it, and the note to the
    // follow-on before it, so four diagnostics make two groups at the top: errors and warnings.
    pane.showResult(failedBuild({
        at(Kind::Error, 23, QStringLiteral("no match for 'operator=' (operand types are '文字属性 Caption' and '数字属性 Left')"), hint),
        at(Kind::Error, 24, QStringLiteral("expected primary-expression before '}' token"), QString(), true),
        at(Kind::Note, 8, QStringLiteral("to match this '{'"), QString()),
        at(Kind::Warning, 30, QStringLiteral("unused variable 'n'"), QStringLiteral("变量 n 定义了却没有用到。")),
    }));
    QTreeWidget* list = pane.diagnosticList();
    QTest::qWait(0);  // the rows' heights follow the width a turn later
    ASSERT_EQ(list->topLevelItemCount(), 2);
    QTreeWidgetItem* errors = list->topLevelItem(0);
    EXPECT_EQ(errors->text(0), QStringLiteral("错误（1 个）")) << "a follow-on is no mistake of its own";
    ASSERT_EQ(errors->childCount(), 1);
    QTreeWidgetItem* error = errors->child(0);
    // The hint is compared as a whole, so one that was shortened for the list would fail here.
    EXPECT_EQ(studio::BuildPane::hintOf(error), hint);
    ASSERT_EQ(error->childCount(), 1);
    QTreeWidgetItem* followOn = error->child(0);
    EXPECT_EQ(followOn->text(0), QStringLiteral("连带"));
    EXPECT_FALSE(error->isExpanded()) << "what follows from it is folded";
    ASSERT_EQ(followOn->childCount(), 1) << "its note under it";
    // A screen reader gets the hint through this role, since it cannot read what is merely painted
    // in the row.
    EXPECT_TRUE(error->data(0, Qt::AccessibleDescriptionRole).toString().contains(hint));

    // Whole: inside the row, wrapped to the viewport, nothing off to the right.
    const auto expectWhole = [&](int width, int* height) {
        // The width serves only to label failures; the caller must have sized the pane already. A
        // failed ASSERT leaves just this lambda, with the height still at 0.
        SCOPED_TRACE(width);
        const QRect row = list->visualItemRect(error);
        const QRect message = pane.messageRect(error);
        const QRect shown = pane.hintRect(error);
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(row.contains(message)) << "message below its row's bottom";
        EXPECT_TRUE(row.contains(shown)) << "hint below its row's bottom";
        // QRect's bottom() is the last row of pixels inside the rectangle, so the hint may start
        // right at the message's edge but not above it.
        EXPECT_GE(shown.top(), message.bottom());
        EXPECT_LE(shown.right(), list->viewport()->width());
        EXPECT_GE(shown.left(), 0);
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
        // The width the hint needs on one line, over the room it has: its lines.
        const int lines = (list->fontMetrics().horizontalAdvance(QStringLiteral("提示：") + hint) + shown.width() - 1) / shown.width();
        // The line count is rounded up: 1000 pixels of text in a width of 380 give (1000 + 379) /
        // 380 = 3 lines. It is a lower bound, because breaking between words can need more lines,
        // and one pixel is allowed for rounding.
        EXPECT_GE(shown.height(), lines * list->fontMetrics().lineSpacing() - 1);
        // The hint is drawn where it is said to be: ink on its lines, the
        // last one too.
        list->clearSelection();
        // On a high-density screen the grabbed image has more pixels than the viewport has units,
        // so it is scaled back to let the rectangles' coordinates index it directly.
        const QImage image = list->viewport()->grab().toImage().scaled(list->viewport()->size());
        // Ink is any pixel that differs from the plain background. A selected row is filled with
        // another colour and would count as ink everywhere, which is why the selection is cleared
        // before the grab.
        const QColor base = list->palette().color(QPalette::Base);
        const auto inked = [&](int top, int bottom) {
            int n = 0;
            for (int y = top; y <= bottom; ++y)
                for (int x = shown.left(); x <= shown.right(); ++x)
                    if (image.pixelColor(x, y) != base) ++n;
            return n;
        };
        EXPECT_GT(inked(shown.top(), shown.bottom()), 50);
        // Checks the last line by itself: with a bottom of 99 and a line spacing of 16 it looks at
        // rows 84 to 99. A hint given enough height but cut short in the drawing would pass the
        // count above and fail this one.
        EXPECT_GT(inked(shown.bottom() - list->fontMetrics().lineSpacing() + 1, shown.bottom()), 5);
        *height = shown.height();
    };
    int narrow = 0, wide = 0;
    expectWhole(420, &narrow);
    pane.resize(1000, 400);
    // The new row heights arrive after the resize, through the event loop, so measuring at once
    // could still see the narrow layout.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    expectWhole(1000, &wide);
    // Guards against a height worked out once and kept: the same hint has to be laid out again
    // when the width changes.
    EXPECT_LT(wide, narrow) << "a wider list wraps the hint into fewer lines";
}

}  // namespace

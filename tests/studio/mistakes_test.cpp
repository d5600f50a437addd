// Beginners' mistakes, each made once in a copy of one of the programs and
// built by the studio's builder with the real compiler: each must be one
// mistake in the 错误 list (what follows from it under it), at the line it
// is on, with a hint that says what to do, in a learner's words.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "build/diagnostics.h"
#include "build/program_build.h"

namespace {

using studio::BuildResult;
using studio::Diagnostic;
using studio::ProgramBuilder;
using studio::Toolchain;
using Kind = studio::Diagnostic::Kind;

// Drives a table of source edits through the studio's builder and checks the diagnostics that come
// back. The first test writes one changed program per entry into a temporary folder, builds the
// whole batch through an asynchronous runner, and compares each result with its entry by index, so
// entries, sources and results must keep the same order. Expected lines and columns are worked out
// from the changed text, not stored as numbers. The second test sends unchanged copies of the
// programs through the same runner and fails on any diagnostic.
const QString kSourceDir = QStringLiteral(FORMS_SOURCE_DIR);

// One text replacement: the first occurrence of from becomes to. A null from means no edit at all,
// which is how an entry leaves out its second change. An empty to deletes the text, as the entry
// without FORMS_MAIN_FORM does.
struct Edit {
    const char* from = nullptr;
    const char* to = nullptr;
};

// Entries fill these fields by position, so a field added or moved in the middle shifts the
// meaning of the entries below. An entry may stop after hint and take the defaults; one that needs
// message has to write kind, place and also first, hence the runs of Kind::Error, nullptr, {} in
// the table.
struct Mistake {
    // Used in failure output alone; it has no part in the check.
    const char* what;
    const char* program;  // its folder under programs/
    // Its from text must occur in the program as it stands, or the test stops before anything is
    // built.
    Edit edit;
    // The line the mistake must be marked at: the first line of the changed
    // source holding this text; none for the linker's.
    const char* line;
    // Words its hint must hold, each.
    std::vector<const char*> hint;
    // Decides the outcome of the build as well: a Warning entry must still give a ready program,
    // an Error entry must not.
    Kind kind = Kind::Error;
    // Where on that line: at the start of this text, or just past the text
    // before a final '|'. Unchecked when null.
    const char* place = nullptr;
    // Applied to the text that edit has already changed. The Label1 entries use it to add the
    // Label1 member, so that the name is known and the type is the one thing wrong. The added line
    // moves the handler down by one, which does no harm because the expected line is looked up
    // afterwards.
    Edit also = {};  // a second change the mistake needs around it
    // Words the message itself must hold (the learner's words for a type).
    const char* message = nullptr;
};

const char* const kHello = "welcome";

// The learner's table: the mistakes of a first week, in the programs they
// are made in.
const std::vector<Mistake>& mistakes() {
    // Each line text must first occur, in the changed source, on the line to be marked, so some
    // are cut finely. ".Top = 2160 " ends in a space and cannot match a field that still has its
    // comma; "void cmdReset_Click() {}" passes over the first definition, which has a body, and
    // finds the second. For a missing }, the text names the head of the block left open, not the
    // later place where the parser runs out of source.
    static const std::vector<Mistake> all = {
        // ---- separators and brackets
        {"a member without its ;", kHello,
         {"CommandButton& Command1 = Get<CommandButton>(\"Command1\");", "CommandButton& Command1 = Get<CommandButton>(\"Command1\")"},
         "CommandButton& Command1", {"少了分号"}, Kind::Error, "Get<CommandButton>(\"Command1\")|"},
        {"a member variable without its ;", "butterfly", {"std::int16_t ImageIndex = 0;", "std::int16_t ImageIndex = 0"},
         "std::int16_t ImageIndex", {"少了分号"}, Kind::Error, "ImageIndex = 0|"},
        {"a statement without its ;", "butterfly", {"const float r1 = RandomUnit();", "const float r1 = RandomUnit()"},
         "const float r1", {"少了分号"}, Kind::Error, "RandomUnit()|"},
        {"a handler of one line without its }", kHello,
         {"void Command1_Click() { EndProgram(); }", "void Command1_Click() { EndProgram();"},
         "void Command1_Click", {"少了右花括号", "Command1_Click"}},
        {"a long handler without its }", "calculator",
         {"        EntryState = Entry::NUMS;\n    }\n\n    void Decimal_Click", "        EntryState = Entry::NUMS;\n\n    void Decimal_Click"},
         "void Number_Click", {"少了右花括号", "Number_Click"}},
        {"an if without its }", "calculator", {"            PointEntered = false;\n        }\n", "            PointEntered = false;\n"},
         "if (EntryState != Entry::NUMS) {", {"少了右花括号", "Number_Click"}},
        {"the last handler without its }", "time_left",
         {" minutes left in the hour.\");\n    }", " minutes left in the hour.\");"}, "void Form_Click", {"少了右花括号", "Form_Click"}},
        {"a class without its };", kHello, {"    void Command1_Click() { EndProgram(); }\n};", "    void Command1_Click() { EndProgram(); }\n"},
         "class Form1", {"少了右花括号", "};"}},
        {"one } too many", kHello, {"void Command1_Click() { EndProgram(); }", "void Command1_Click() { EndProgram(); } }"},
         "void Command1_Click", {"多了一个右花括号"}, Kind::Error, "EndProgram(); } |"},
        {"a text in the table without its closing \"", kHello, {"\"退出\",", "\"退出,"}, "\"退出,", {"双引号"}},
        {"a text in a handler without its closing \"", "timetable", {"lblTime.Caption = stop.caption;", "lblTime.Caption = \"到了;"},
         "\"到了;", {"双引号"}},
        {"a call without its )", kHello, {"EndProgram();", "ShowMessage(\"再见\", 48, \"Hello\";"}, "ShowMessage", {"少了右圆括号"}},
        {"one ) too many", kHello, {"EndProgram();", "EndProgram());"}, "EndProgram())", {"多了一个右圆括号"}},
        {"an if without its brackets", "label_wrap", {"if (chkWordWrap.Value == 1) lblDisplay", "if chkWordWrap.Value == 1 lblDisplay"},
         "if chkWordWrap", {"圆括号", "if (n == 1)"}},
        {"private without its :", kHello, {"private:", "private"}, "private", {"少了冒号"}},
        {"a ; after a handler's head", kHello, {"void Command1_Click() {", "void Command1_Click(); {"}, "void Command1_Click",
         {"多了分号"}},
        {"else with no if", kHello, {"EndProgram();", "else EndProgram();"}, "else EndProgram", {"没有和它配对的 if"}},
        // ---- Chinese punctuation
        {"a Chinese ；", kHello, {"EndProgram();", "EndProgram()；"}, "EndProgram()；", {"中文标点", ";"}},
        {"a Chinese ， in the table", kHello, {".Top = 2160,", ".Top = 2160，"}, ".Top = 2160，", {"中文标点", ","}},
        {"Chinese quotes", kHello, {"EndProgram();", "Command1.Caption = “再见”;"}, "“再见”", {"中文标点"}},
        {"Chinese brackets", "balloon", {"picBall.Top = 5000; }", "picBall.Top = 5000; Refresh（）; }"}, "Refresh（）", {"中文标点", "("}},
        {"a full-width space", kHello, {"EndProgram();", "EndProgram();　"}, "EndProgram();　", {"全角空格"}},
        // ---- the form table
        {"a kind that does not exist", kHello, {"row::Label{", "row::TextBx{"}, "row::TextBx", {"没有 row::TextBx 这种控件", "Label（标签）", "CommandButton（按钮）"}},
        {"a field that does not exist", kHello, {".Caption = \"退出\"", ".Captoin = \"退出\""}, ".Captoin", {"是 Caption 吗", "Name、Index、Caption"}},
        {"fields out of order", kHello, {".Caption = \"退出\",\n                       .Left = 2880,", ".Left = 2880, .Caption = \"退出\",\n                      "},
         ".Left = 2880, .Caption", {"要按这个顺序写", "Name、Index、Caption、Left、Top、Width、Height"}},
        {"rows without a comma between them", kHello, {".TabIndex = 1},", ".TabIndex = 1}"}, ".TabIndex = 1}", {"少了逗号"}, Kind::Error,
         ".TabIndex = 1}|"},
        {"fields without a comma between them", kHello, {".Top = 2160,", ".Top = 2160"}, ".Top = 2160 ", {"少了逗号", ".Width"}},
        {"a field without its dot", "balloon", {".BorderStyle = 0,", "BorderStyle = 0,"}, "BorderStyle = 0,", {"前都要有点"}},
        {"a row without row::", kHello, {"row::Label{", "Label{"}, "Label{", {"前面少了 row::"}},
        {"a row ended with ;", kHello, {".TabIndex = 1},", ".TabIndex = 1};"}, ".TabIndex = 1};", {"逗号"}},
        {"a text in a number field", "butterfly", {".Interval = 200,", ".Interval = \"200\","}, ".Interval", {"要的是数字", "去掉引号"}},
        // ---- names
        {"a control the form class never took out", kHello,
         {"EndProgram();", "Label1.Caption = \"再见\";"}, "Label1.Caption", {"Label& Label1 = Get<Label>(\"Label1\");"}},
        {"a misspelt control", "timetable", {"lblTime.Visible = false;", "lbltime.Visible = false;"}, "lbltime", {"这个名字没有定义", "是 lblTime 吗"}},
        {"a misspelt property", "balloon", {"picBall.Top = 5000; }", "picBall.Topp = 5000; }"}, "picBall.Topp", {"属性或方法", "是 Top 吗"}},
        {"a method a kind does not have", kHello, {"EndProgram();", "Command1.Hide();"}, "Command1.Hide", {"属性或方法", "Move"}},
        {"an event a kind does not have", "butterfly", {"Handle(Timer1.Timer", "Handle(Timer1.Click"}, "Handle(Timer1.Click",
         {"没有 Click 事件", "它的事件有 Timer"}},
        {"a misspelt event", kHello, {"Handle(Command1.Click", "Handle(Command1.Clik"}, "Handle(Command1.Clik", {"它的事件有 Click"}},
        {"a misspelt form event", "timetable", {"Handle(Load,", "Handle(Lod,"}, "Handle(Lod", {"窗体的事件有 Load", "是 Load 吗"}},
        {"a misspelt handler in Handle", kHello, {"&Form1::Command1_Click);", "&Form1::Command1_Clik);"}, "Command1_Clik",
         {"是 Command1_Click 吗"}},
        {"a handler without & in Handle", kHello, {"&Form1::Command1_Click);", "Form1::Command1_Click);"}, "Handle(Command1.Click",
         {"前面要有 &"}},
        {"an array's handler without its Index", "calculator",
         {"void Number_Click(std::int16_t Index) {", "void Number_Click() {\n        const std::int16_t Index = 0;"},
         "Handle(Number.Click", {"void Number_Click(std::int16_t Index)"}},
        {"a handler with a parameter its event has not", "butterfly", {"void Command1_Click() { Timer1.Enabled = true; }", "void Command1_Click(std::int16_t Index) { Timer1.Enabled = Index > 0; }"},
         "Handle(Command1.Click", {"Command1 的 Click 事件", "void Command1_Click()"}},
        {"an array's element without its index", "butterfly", {"Image1(k).Visible = true;", "Image1.Visible = true;"}, "Image1.Visible",
         {"控件数组", "Image1[Index].Visible"}},
        {"a misspelt kind", kHello, {"CommandButton& Command1", "CommandButon& Command1"}, "CommandButon&", {"是 CommandButton 吗"}},
        {"a misspelt kind in Get", kHello, {"Get<CommandButton>", "Get<CommandButon>"}, "Get<CommandButon>",
         {"没有 CommandButon 这种控件", "是 CommandButton 吗"}},
        {"a Get without quotes", kHello, {"Get<CommandButton>(\"Command1\")", "Get<CommandButton>(Command1)"}, "Get<CommandButton>(Command1)",
         {"双引号"}},
        {"an arrow for a dot", kHello, {"EndProgram();", "Command1->Caption = \"再见\";"}, "Command1->", {"用点"}},
        {"string without std::", kHello, {"EndProgram();", "string s = \"再见\"; Command1.Caption = s;"}, "string s", {"std::string"}},
        {"a misspelt type", kHello, {"void Command1_Click()", "viod Command1_Click()"}, "viod", {"是 void 吗"}},
        {"a handler written twice", "balloon", {"void cmdReset_Click() { picBall.Top = 5000; }", "void cmdReset_Click() { picBall.Top = 5000; }\n    void cmdReset_Click() {}"},
         "void cmdReset_Click() {}", {"写了两遍"}},
        {"a variable defined twice", kHello, {"EndProgram();", "int n = 1;\n        int n = 2;\n        Command1.Left = n;"}, "int n = 2", {"已经定义过了"}},
        // ---- a text where a number goes, and the other way round
        {"a number into a text property", kHello, {"EndProgram();", "Command1.Caption = Command1.Left + 1;"}, "Command1.Caption =",
         {"NumberToText", "文字属性 Caption"}, Kind::Error, nullptr, {}, "文字属性 Caption"},
        {"a text property into a number", kHello, {"EndProgram();", "int n = Command1.Caption;\n        Command1.Left = n;"}, "int n =",
         {"TextToNumber", "文字属性 Caption"}, Kind::Error, nullptr, {}, "文字属性 Caption"},
        {"a number into the label's caption", kHello, {"EndProgram();", "Label1.Caption = Label1.Left + 1;"}, "Label1.Caption =",
         {"NumberToText"}, Kind::Error, nullptr, {"    CommandButton& Command1", "    Label& Label1 = Get<Label>(\"Label1\");\n    CommandButton& Command1"},
         "文字属性 Caption"},
        {"the label's caption into a number", kHello, {"EndProgram();", "int n = Label1.Caption;\n        Label1.Left = n;"}, "int n =",
         {"TextToNumber"}, Kind::Error, nullptr, {"    CommandButton& Command1", "    Label& Label1 = Get<Label>(\"Label1\");\n    CommandButton& Command1"},
         "文字属性 Caption"},
        {"an event of the label misspelt", kHello, {"Handle(Command1.Click, &Form1::Command1_Click);", "Handle(Label1.Clik, &Form1::Command1_Click);"},
         "Handle(Label1.Clik", {"Label（标签）没有 Clik 事件"}, Kind::Error, nullptr,
         {"    CommandButton& Command1", "    Label& Label1 = Get<Label>(\"Label1\");\n    CommandButton& Command1"}},
        {"a text property into a number property", "balloon", {"picBall.Top = 5000; }", "picBall.Top = cmdReset.Caption; }"},
         "picBall.Top = cmdReset", {"要的是数字", "TextToNumber"}, Kind::Error, nullptr, {}, "数字属性 Top"},
        {"a number into a text", "time_left", {"Print(\"    \" + NumberToText(days) + \" days left in the year.\");", "Print(days);"},
         "Print(days)", {"NumberToText"}},
        {"a number joined to a text", "time_left", {"Print(\"    \" + NumberToText(days) + \" days left", "Print(\"    \" + days + \" days left"},
         "+ days +", {"+ 连起来", "NumberToText"}},
        {"two texts in quotes added", kHello, {"EndProgram();", "Command1.Caption = \"再\" + \"见\";"}, "Command1.Caption", {"两段带引号"}},
        {"a text compared with a number", "label_wrap", {"if (chkWordWrap.Value == 1)", "if (chkWordWrap.Value == \"1\")"},
         "chkWordWrap.Value == \"1\"", {"不能直接比较"}},
        {"a text in single quotes", kHello, {"EndProgram();", "Command1.Caption = '再见';"}, "'再见'", {"双引号"}},
        {"= for == in an if", "timetable", {"if (city == stop.name) {", "if (city = stop.name) {"}, "if (city = stop.name)", {"比较要用 =="}},
        {"a number where ShowMessage wants a text", kHello, {"EndProgram();", "ShowMessage(5, 48, \"Hello\");"}, "ShowMessage(5",
         {"NumberToText"}},
        // ---- calls
        {"too few arguments", kHello, {"EndProgram();", "ShowMessage(\"再见\");"}, "ShowMessage(", {"参数太少", "3 个参数"}},
        {"an item added with no text", "timetable", {"cboCity.AddItem(stop.name);", "cboCity.AddItem();"}, "cboCity.AddItem",
         {"AddItem 要 1 个参数"}},
        {"a value returned from a handler", kHello, {"EndProgram();", "return 5;"}, "return 5", {"不返回值"}},
        {"a decimal comma", "bubbles", {"const float red = RandomUnit() * 255;", "const float red = RandomUnit() * 2,55;"},
         "RandomUnit() * 2,55", {"3.5"}},
        // ---- found by the studio before the build
        {"a misspelt name in Get", kHello, {"Get<CommandButton>(\"Command1\")", "Get<CommandButton>(\"Comand1\")"}, "\"Comand1\"",
         {"表里没有叫 Comand1 的控件：是 Command1 吗？"}, Kind::Error, "Comand1"},
        {"a control taken as another kind", "timetable", {"Label& lblTime = Get<Label>(\"lblTime\");", "CommandButton& lblTime = Get<CommandButton>(\"lblTime\");"},
         "Get<CommandButton>(\"lblTime\")", {"Get<Label>"}},
        {"an array taken as one control", "calculator", {"ControlArray<CommandButton>& Number = Array<CommandButton>(\"Number\");",
                                                          "ControlArray<CommandButton>& Number = Get<CommandButton>(\"Number\");"},
         "Get<CommandButton>(\"Number\")", {"Array<CommandButton>(\"Number\")"}},
        {"one control taken as an array", "screen_demo", {"CommandButton& cmdStartStop = Get<CommandButton>(\"cmdStartStop\");",
                                                          "ControlArray<CommandButton>& cmdStartStop = Array<CommandButton>(\"cmdStartStop\");"},
         "Array<CommandButton>(\"cmdStartStop\")", {"Get<CommandButton>(\"cmdStartStop\")"}},
        // ---- warnings: it builds, and says what is wrong
        {"= in a condition", kHello, {"EndProgram();", "int n = 1;\n        if (n = 2) EndProgram();"}, "if (n = 2)", {"比较要用 =="}, Kind::Warning},
        {"a ; after if (...)", kHello, {"EndProgram();", "int n = 1;\n        if (n == 2); EndProgram();"}, "if (n == 2);", {"多了一个分号"}, Kind::Warning},
        {"a variable never used", kHello, {"EndProgram();", "int n = 1;\n        EndProgram();"}, "int n = 1", {"没有用到"}, Kind::Warning},
        {"a variable used before it has a value", kHello, {"EndProgram();", "int n;\n        Command1.Left = n;"}, "Command1.Left = n",
         {"还没有赋值"}, Kind::Warning},
        {"a division by zero", kHello, {"EndProgram();", "int n = 5 / 0;\n        Command1.Left = n;"}, "5 / 0", {"除数是 0"}, Kind::Warning},
        {"a call without its brackets", kHello, {"EndProgram();", "EndProgram;"}, "EndProgram;", {"加圆括号"}, Kind::Warning},
        // ---- the linker
        {"no FORMS_MAIN_FORM", kHello, {"FORMS_MAIN_FORM(Form1)", ""}, nullptr, {"FORMS_MAIN_FORM"}},
    };
    return all;
}

// An unreadable file gives an empty array, just as an empty file does. In make that shows up as
// the edit's text not being found.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The program's source (its one .cpp) with the mistake made in it.
struct Made {
    QString source;  // where it was written
    // The source after both edits, kept so that lines and columns can be looked up without reading
    // the file back.
    QString text;
    // Empty on success; the test asserts that before it hands source to a builder.
    QString error;   // why it could not be made
};

// Reads the program, changes it in memory and writes the result to folder, so the original is
// never touched. It returns at the first edit whose text is gone, so a program that has since been
// reworded is reported as such and not as a puzzling diagnostic later on.
Made make(const Mistake& m, const QString& folder) {
    Made made;
    const QDir dir(kSourceDir + QStringLiteral("/programs/") + QString::fromUtf8(m.program));
    const QStringList sources = dir.entryList({QStringLiteral("*.cpp")});
    // Only one file is copied and built, so with several there would be no telling which one the
    // edit is meant for.
    if (sources.size() != 1) {
        made.error = QStringLiteral("no one source in ") + dir.path();
        return made;
    }
    // Source and edits are both decoded before they are matched, so positions count UTF-16 units
    // and not bytes: 退出 is 2 long here but 6 bytes in the file. The columns expected in
    // expectShown are counted the same way.
    QString text = QString::fromUtf8(readFile(dir.filePath(sources.first())));
    // The order matters: the from text of also must still be there once edit has been made.
    for (const Edit& e : {m.edit, m.also}) {
        if (!e.from) continue;
        const QString from = QString::fromUtf8(e.from);
        if (!text.contains(from)) {
            made.error = QStringLiteral("the program has no ") + from;
            return made;
        }
        // Replaces by position and length to change one occurrence only. Replacing by text would
        // change every match and could turn one mistake into several.
        text.replace(text.indexOf(from), from.size(), QString::fromUtf8(e.to));
    }
    // The result is not looked at here, since a folder that could not be made causes the open
    // below to fail and be reported.
    QDir().mkpath(folder);
    made.source = folder + u'/' + sources.first();
    QFile f(made.source);
    // write returns a count of bytes, so it is compared with the size of the UTF-8 form;
    // text.size() would differ as soon as the source holds Chinese. A short write is an error too.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) != text.toUtf8().size()) made.error = QStringLiteral("cannot write ") + made.source;
    made.text = text;
    return made;
}

// Builds every source at once, a few at a time, as the studio's F5 would.
std::vector<BuildResult> buildAll(const Toolchain& toolchain, const std::vector<QString>& sources, const QString& out) {
    // The number of builders, each used again when its build ends. With 20 sources, builders take
    // 0 to 7 at once, and the first to finish goes on with 8.
    constexpr size_t kAtOnce = 8;
    // Sized in advance so that each build can store its result at the index of its source,
    // whatever order the builds finish in.
    std::vector<BuildResult> results(sources.size());
    // Held by pointer because start and the callbacks keep raw ProgramBuilder pointers, which must
    // stay good while this vector grows.
    std::vector<std::unique_ptr<ProgramBuilder>> builders;
    // next counts builds started, done counts builds finished. Only done can end the wait: with 10
    // sources, next reaches 10 when done may be no more than 2.
    size_t next = 0, done = 0;
    QEventLoop loop;
    // A std::function and not auto, because the lambda has to name itself to go on to the next
    // source.
    std::function<void(ProgramBuilder*)> start = [&](ProgramBuilder* b) {
        // Nothing left to claim: this builder stays idle while the others finish.
        if (next >= sources.size()) return;
        const size_t k = next++;
        // Set anew for every build, since k is captured by value and differs each time. Capturing
        // next instead would give the wrong slot, as other builders move it on.
        b->onFinished = [&, b, k](const BuildResult& r) {
            results[k] = r;
            if (++done == sources.size()) loop.quit();
            // The next build is started from the event loop and not from in here, because start
            // assigns b->onFinished and would replace this very callback while it is running. With
            // b as the context, the call is dropped if the builder is destroyed first.
            QTimer::singleShot(0, b, [&, b] { start(b); });
        };
        // Each build has its own numbered output path, as many sources share a file name and would
        // otherwise collide when built side by side.
        b->build(sources[k], out + QStringLiteral("/%1").arg(k));
    };
    // With fewer sources than kAtOnce, no builder is made that would have nothing to do.
    for (size_t i = 0; i < std::min(kAtOnce, sources.size()); ++i) {
        builders.push_back(std::make_unique<ProgramBuilder>(toolchain));
        start(builders.back().get());
    }
    // A limit of ten minutes for the whole batch, not for each build. When it runs out, sources
    // that have not reported keep a default BuildResult, which the caller checks like any other.
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
    // With no sources, no callback would ever quit the loop and the wait would last the full ten
    // minutes.
    if (!sources.empty()) loop.exec();
    return results;
}

// Counts from 1: the line breaks before the first occurrence of part, plus one. In a text of the
// three lines a, b and c, the c is at position 4 with two breaks before it, so the answer is 3. A
// part that spans lines gives the line it begins on, and an absent one gives -1.
int lineOf(const QString& text, const QString& part) {
    const qsizetype at = text.indexOf(part);
    return at < 0 ? -1 : int(text.left(at).count(u'\n')) + 1;
}

// Returns void because the ASSERT macros inside need it. They leave this function alone, so an
// entry that fails does not keep the following ones from being checked.
void expectShown(const Mistake& m, const Made& made, const BuildResult& r);

// Runs in three passes: make every copy, build them together, then check in table order. A copy
// that cannot be made ends the test in the first pass, while a wrong diagnostic fails only its own
// entry.
TEST(Mistakes, EachIsOneMistakeAtItsLineWithItsHint) {
    const Toolchain toolchain = Toolchain::load(QStringLiteral(FORMS_TOOLCHAIN_FILE));
    ASSERT_TRUE(toolchain.usable()) << toolchain.error.toStdString();
    // Deletes the folder when it goes out of scope, so it has to outlive the builds.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    std::vector<Made> made;
    std::vector<QString> sources;
    for (size_t i = 0; i < mistakes().size(); ++i) {
        // A folder per index keeps apart the many copies made from the same program under the same
        // file name.
        made.push_back(make(mistakes()[i], temp.filePath(QString::number(i))));
        ASSERT_TRUE(made.back().error.isEmpty()) << mistakes()[i].what << ": " << made.back().error.toStdString();
        sources.push_back(made.back().source);
    }
    const std::vector<BuildResult> results = buildAll(toolchain, sources, temp.filePath(QStringLiteral("out")));
    for (size_t i = 0; i < mistakes().size(); ++i) {
        // Puts the entry's description on each failure from expectShown, whose own messages mostly
        // don't say which entry they belong to.
        SCOPED_TRACE(mistakes()[i].what);
        expectShown(mistakes()[i], made[i], results[i]);
    }
}

// The one mistake the list shows for m, where and how it must.
void expectShown(const Mistake& m, const Made& made, const BuildResult& r) {
    {
        // This path and the diagnostic's are both made absolute before they are compared, so one
        // given relative to the working directory still matches.
        const QString source = QFileInfo(made.source).absoluteFilePath();
        // The mistakes the list shows as such: not notes, not follow-ons, not
        // the studio's word on a handler that never runs.
        QList<Diagnostic> shown;
        // The studio's errors stay in and only its warnings are dropped. A Warning entry in the
        // table can therefore be met only by a diagnostic that is not marked fromStudio.
        for (const Diagnostic& d : r.diagnostics)
            if (d.kind != Kind::Note && !d.followOn && !(d.fromStudio && d.kind == Kind::Warning)) shown.append(d);
        // Lists every diagnostic, including those filtered out, so that a wrong count can be
        // traced. The six values go into one arg call, which fills the markers in a single pass; a
        // %1 inside a compiler message is then left as it is.
        QString all;
        for (const Diagnostic& d : r.diagnostics)
            all += QStringLiteral("%1%2 %3:%4 %5 => %6\n")
                       .arg(d.followOn ? QStringLiteral("    ") : QString(), studio::kindName(d.kind), QString::number(d.line),
                            QString::number(d.column), d.message.left(160), d.explanation);
        // The raw output is cut short, since this context is printed again with each failed check.
        const std::string context = all.toStdString() + r.compilerOutput.left(4000).toStdString();

        EXPECT_EQ(r.ready(), m.kind == Kind::Warning) << context;
        // Has to be an ASSERT: going on with an empty list would make first() undefined.
        ASSERT_EQ(shown.size(), 1) << context;
        const Diagnostic& d = shown.first();
        EXPECT_EQ(d.kind, m.kind) << context;
        const int line = m.line ? lineOf(made.text, QString::fromUtf8(m.line)) : 0;
        // A -1 is a slip in the table, not in the builder: the entry's line text is not in the
        // source it produced.
        ASSERT_NE(line, -1) << "the changed source has no " << m.line;
        EXPECT_EQ(d.line, line) << context;
        if (line > 0) {
            EXPECT_EQ(QFileInfo(d.file).absoluteFilePath(), source) << context;
        }
        if (m.place) {
            // Lines count from 1 and the split list from 0. value gives an empty string when out
            // of range, so a place on an entry without a line fails the search below and does not
            // read outside the list.
            const QString lineText = made.text.split(u'\n').value(line - 1);
            QString place = QString::fromUtf8(m.place);
            // The bar is only a marker, and spaces before it count. "EndProgram(); } |" therefore
            // points past the space after the first }, at the } that is one too many.
            const bool after = place.endsWith(u'|');
            if (after) place.chop(1);
            const qsizetype at = lineText.indexOf(place);
            ASSERT_GE(at, 0) << "line " << line << " has no " << m.place;
            // Columns count from 1. If "RandomUnit()", 12 characters long, begins at index 20, the
            // expected column is 33 with the bar and 21 without it.
            EXPECT_EQ(d.column, int(at + (after ? place.size() : 0)) + 1) << context;
        }
        // The words may come in any order but must all be in explanation; a match in the
        // compiler's message does not count.
        for (const char* words : m.hint)
            EXPECT_TRUE(d.explanation.contains(QString::fromUtf8(words))) << "the hint lacks " << words << "\n" << context;
        if (m.message) {
            EXPECT_TRUE(d.message.contains(QString::fromUtf8(m.message))) << context;
        }
        // Readable: no byte escapes, none of the library's inner names.
        for (const Diagnostic& e : r.diagnostics) {
            // Follow-ons and the studio's warnings, set aside for the count above, are held to
            // this as well; only notes are exempt.
            if (e.kind == Kind::Note) continue;
            // A byte of 128 or more, sign-extended to 32 bits, prints in octal as 37777777 and
            // three more digits. The first byte of 你, E4 in hex, would appear as 37777777744.
            EXPECT_FALSE(e.message.contains(QStringLiteral("\\37777777"))) << e.message.toStdString();
            EXPECT_FALSE(e.message.contains(QStringLiteral("basic_string<char>"))) << e.message.toStdString();
            EXPECT_FALSE(e.message.contains(QStringLiteral("detail::Name<"))) << e.message.toStdString();
        }
    }
}

// Each of the programs as it is builds with nothing to say, so that every
// hint above comes from its mistake alone.
TEST(Mistakes, TheProgramsAsTheyAreHaveNone) {
    const Toolchain toolchain = Toolchain::load(QStringLiteral(FORMS_TOOLCHAIN_FILE));
    ASSERT_TRUE(toolchain.usable()) << toolchain.error.toStdString();
    QTemporaryDir temp;
    std::vector<QString> sources;
    const QDir programs(kSourceDir + QStringLiteral("/programs"));
    // Takes in every subfolder, so a new program is covered without a change here. Unlike make, it
    // accepts several sources in a folder and builds each by itself.
    for (const QString& folder : programs.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir dir(programs.filePath(folder));
        for (const QString& file : dir.entryList({QStringLiteral("*.cpp")})) {
            // QFile::copy does not create folders, so the target has to exist first.
            QDir().mkpath(temp.filePath(folder));
            QFile::copy(dir.filePath(file), temp.filePath(folder + u'/' + file));
            sources.push_back(temp.filePath(folder + u'/' + file));
        }
    }
    const std::vector<BuildResult> results = buildAll(toolchain, sources, temp.filePath(QStringLiteral("out")));
    for (size_t i = 0; i < sources.size(); ++i) {
        EXPECT_TRUE(results[i].ready()) << sources[i].toStdString() << "\n" << results[i].compilerOutput.toStdString();
        // Stricter than ready(), which a program with warnings also passes: a diagnostic of any
        // kind, even a note, is a failure here. ADD_FAILURE does not stop the test, so all of them
        // are listed in one run.
        for (const Diagnostic& d : results[i].diagnostics)
            ADD_FAILURE() << sources[i].toStdString() << ":" << d.line << ": " << d.message.toStdString();
    }
}

}  // namespace

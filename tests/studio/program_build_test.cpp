// The studio's builder: the compiler's JSON diagnostics placed where they
// are, the beginners' explanations, the never-connected handler, and real
// builds of copies of the programs with the toolchain beside the studio.
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build/diagnostics.h"
#include "build/program_build.h"
#include "programs/catalogue.h"

namespace {

using studio::BuildResult;
using studio::Diagnostic;
using studio::ProgramBuilder;
using studio::Toolchain;
using Kind = studio::Diagnostic::Kind;
using Outcome = studio::BuildResult::Outcome;

// The build system hands in the source folder as a macro, so the fixtures and programs are found
// whatever folder the tests start in. Tests that change a program do so in a temporary copy and
// leave this tree as it is.
const QString kSourceDir = QStringLiteral(FORMS_SOURCE_DIR);

// A file that cannot be opened gives the same empty bytes as an empty file. A test that depends on
// the content has to notice this itself, as the cache test does when it asserts that the
// executable it read has more than 1000 bytes.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The function returns void because ASSERT_TRUE returns from the function it stands in. A failed
// open therefore marks the test as failed but does not stop the caller. Truncate keeps the tail of
// a longer old text out of the file, and the bytes are flushed when f goes out of scope, before
// the caller starts a build.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The diagnostics whose message holds `part`.
QList<Diagnostic> withMessage(const QList<Diagnostic>& all, const QString& part) {
    // The match is a case-sensitive substring and the order of the input is kept. No match gives
    // an empty list, so callers assert the size before they index.
    QList<Diagnostic> found;
    for (const Diagnostic& d : all)
        if (d.message.contains(part)) found.append(d);
    return found;
}

// ---- the compiler's output, from a fixture captured from GCC 12 ----

TEST(CompilerOutput, JsonDiagnosticsSitAtTheirLineAndCharacterColumn) {
    // mistakes.cpp and mistakes.json belong together: the JSON holds positions in exactly that
    // source. A line added to or removed from one without capturing the other again shifts the
    // expectations below.
    const QString dir = kSourceDir + QStringLiteral("/tests/studio");
    const QString source = QString::fromUtf8(readFile(dir + QStringLiteral("/mistakes.cpp")));
    const QStringList lines = source.split(u'\n');
    const QList<Diagnostic> all =
        studio::parseCompilerOutput(readFile(dir + QStringLiteral("/mistakes.json")), QStringLiteral("mistakes.cpp"), source);
    // The column of `text` in line `line` (from 1), in characters.
    const auto at = [&](int line, const QString& text) { return static_cast<int>(lines[line - 1].indexOf(text)) + 1; };
    // indexOf counts from 0 and columns from 1, hence the + 1. It finds the first occurrence in
    // the line, and a text that is not there gives -1 + 1 = 0, which is no real column, so a wrong
    // table entry shows up as a mismatch.
    struct Case {
        QString message;
        int line;
        int column;
    };
    const Case cases[] = {
        {"no match for 'operator='", 19, at(19, "\"abc\"")},
        {"invalid conversion from 'const char*' to 'int'", 20, at(20, "\"12\"")},
        {"has no member named 'Captoin'", 21, at(21, "Captoin")},
        {"'lbX' was not declared", 22, at(22, "lbX")},
        // After two Chinese characters: GCC's byte column 45 is character 41.
        {"cannot convert 'std::string'", 23, at(23, "s;")},
        // The ';' is missing at the end of line 24, not before line 25's first token.
        {"expected ';' before 'lblX'", 24, static_cast<int>(lines[23].size()) + 1},
    };
    // Each message must pick out exactly one diagnostic. The size is asserted first because
    // found[0] is read right after it, and because a text that also matched a note would leave it
    // open which position is being checked.
    for (const Case& c : cases) {
        const QList<Diagnostic> found = withMessage(all, c.message);
        ASSERT_EQ(found.size(), 1) << c.message.toStdString();
        EXPECT_EQ(found[0].kind, Kind::Error) << c.message.toStdString();
        EXPECT_EQ(found[0].file, QStringLiteral("mistakes.cpp")) << c.message.toStdString();
        EXPECT_EQ(found[0].line, c.line) << c.message.toStdString();
        EXPECT_EQ(found[0].column, c.column) << c.message.toStdString();
    }
    // Ties the table to the numbers in its comment: index 40 is column 41. The two Chinese
    // characters take three bytes each in UTF-8 but count as one character each, so the byte
    // column runs 2 * 2 = 4 ahead, and 45 - 4 = 41.
    EXPECT_EQ(lines[22].mid(40, 1), QStringLiteral("s"));
    // The candidates of the failed '=' follow it as notes in the runtime's header.
    const auto notes = std::count_if(all.begin(), all.end(), [](const Diagnostic& d) {
        // Only the end of the path is compared, since its front depends on where the fixture was
        // captured. A note must have a real line here, so one that lost its place while being
        // parsed is not counted.
        return d.kind == Kind::Note && d.file.endsWith(QStringLiteral("forms/property.h")) && d.line > 0;
    });
    EXPECT_EQ(notes, 4);
    for (const Diagnostic& d : all) {
        if (d.kind == Kind::Note) {
            EXPECT_TRUE(d.explanation.isEmpty()) << d.message.toStdString();
        }
    }
}

// The ';' a line lacks goes after its code: ahead of a comment that ends
// the line, and past lines that hold only comments.
TEST(CompilerOutput, AMissingSemicolonGoesAfterTheCodeOfTheLineBefore) {
    const struct {
        const char* what;
        const char* source;
        // The place where the semicolon belongs, counted from 1. "    x = 1" has 9 characters, so
        // the semicolon goes in column 10; "    x = f(1)" has 12, so it goes in column 13. Neither
        // the blank before the comment nor the comment itself counts.
        int line, column;
    } cases[] = {
        {"a comment ends the line", "void f() {\n    x = 1 // the last\n    lblX.Caption = \"\";\n}\n", 2, 10},
        {"lines of comments between",
         "void f() {\n    x = 1\n    // one\n    /* two\n       three */\n\n    lblX.Caption = \"\";\n}\n", 2, 10},
        {"a block comment after the code", "    x = f(1) /* why */\n    lblX.Left = 0;\n", 1, 13},
    };
    for (const auto& c : cases) {
        const QString source = QString::fromUtf8(c.source);
        // GCC points at lblX, the next line's first token.
        const QStringList lines = source.split(u'\n');
        int at = 0;
        while (at < lines.size() && !lines[at].startsWith(QStringLiteral("    lblX"))) ++at;
        ASSERT_LT(at, lines.size()) << c.what;
        // A minimal diagnostic in the shape of GCC's JSON. Its lines count from 1, hence at + 1,
        // and column 5 is the first one after the four blanks of the indent. The real place can
        // only come from the source text that is passed along with it.
        const QByteArray json = "[{\"kind\": \"error\", \"message\": \"expected ';' before 'lblX'\", \"locations\": "
                                "[{\"caret\": {\"file\": \"p.cpp\", \"line\": " + QByteArray::number(at + 1) +
                                ", \"byte-column\": 5, \"column\": 5}}]}]\n";
        const QList<Diagnostic> found = studio::parseCompilerOutput(json, QStringLiteral("p.cpp"), source);
        ASSERT_EQ(found.size(), 1) << c.what;
        EXPECT_EQ(found[0].line, c.line) << c.what;
        EXPECT_EQ(found[0].column, c.column) << c.what;
    }
}

TEST(CompilerOutput, LinkerLinesAreDiagnosticsWithoutALine) {
    const QList<Diagnostic> all =
        studio::parseCompilerOutput(readFile(kSourceDir + QStringLiteral("/tests/studio/link.txt")), QString(), QString());
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].kind, Kind::Error);
    EXPECT_EQ(all[0].line, 0);
    EXPECT_TRUE(all[0].message.contains(QStringLiteral("undefined reference to 'forms::CreateMainForm()'")));
    EXPECT_TRUE(all[0].explanation.contains(QStringLiteral("FORMS_MAIN_FORM")));
    EXPECT_EQ(all[1].message, QStringLiteral("collect2: error: ld returned 1 exit status"));
    EXPECT_TRUE(all[1].explanation.isEmpty());
}

// ---- which message gets which explanation ----

TEST(Explanations, EachMistakeIsExplainedByItsOwnMessageAndNothingElseIs) {
    // The words that tell one hint from another.
    enum Which {
        None, Semicolon, Brace, ExtraBrace, Paren, ExtraParen, Undeclared, NoMember, NotMember, NoType, TextForNumber,
        NumberForText, Join, Compare, Condition, Chinese, NoMainForm, Undefined, Unused, Arguments, Value
    };
    // A mark must occur in its own explanation and in no other one. That is why the two brace
    // marks keep their first words: the shorter 右花括号 would be found in the text for a missing
    // brace as well as in the one for an extra brace.
    const QMap<Which, QString> marks = {
        {Semicolon, "少了分号"}, {Brace, "少了右花括号"}, {ExtraBrace, "多了一个右花括号"}, {Paren, "少了右圆括号"},
        {ExtraParen, "多了一个右圆括号"}, {Undeclared, "这个名字没有定义"}, {NoMember, "属性或方法"},
        {NotMember, "这里面没有"}, {NoType, "类型名"}, {TextForNumber, "要的是数字"}, {NumberForText, "要的是文字"},
        {Join, "+ 连起来"}, {Compare, "不能直接比较"}, {Condition, "比较要用 =="}, {Chinese, "中文标点"},
        {NoMainForm, "FORMS_MAIN_FORM"}, {Undefined, "链接时找不到"}, {Unused, "没有用到"}, {Arguments, "参数太"}, {Value, "少了一个值"}};
    // What counts is what GCC says it expected, not which tokens the message holds: "expected ')'
    // before ';' token" is about the parenthesis. For conversions the pair of types and its
    // direction decide. A text given to a float property is TextForNumber, a number given to a
    // string property is NumberForText, and a Picture on either side gets no explanation, since
    // neither hint would fit.
    const std::pair<const char*, Which> cases[] = {
        {"expected ';' before 'lblX'", Semicolon},
        {"expected ';' before '}' token", Semicolon},
        {"expected ';' at end of member declaration", Semicolon},
        {"expected ';' after class definition", Semicolon},
        {"expected ',' or ';' before 'int'", Semicolon},
        {"expected ‘;’ before ‘lblX’", Semicolon},  // a UTF-8 locale's quotes
        {"expected ';' before '\\U0000ff1b'", Chinese},  // a Chinese semicolon, as GCC writes it
        {"expected ')' before ';' token", Paren},
        {"expected primary-expression before ';' token", Value},
        {"expected '}' at end of input", Brace},
        {"expected '}' before 'else'", Brace},
        {"expected declaration before '}' token", ExtraBrace},
        {"'lbX' was not declared in this scope; did you mean 'lblX'?", Undeclared},
        {"'Foo' was not declared in this scope", Undeclared},
        {"'class forms::Label' has no member named 'Captoin'; did you mean 'Caption'?", NoMember},
        {"'Sqrtt' is not a member of 'forms'", NotMember},
        {"'Lable' does not name a type; did you mean 'Label'?", NoType},
        {"invalid conversion from 'const char*' to 'int'", TextForNumber},
        {"invalid conversion from 'const char*' to 'int16_t' {aka 'short int'}", TextForNumber},
        {"invalid conversion from 'int' to 'const char*'", NumberForText},
        {"cannot convert 'std::string' {aka 'std::__cxx11::basic_string<char>'} to 'float' in initialization", TextForNumber},
        {"cannot convert 'const char*' to 'double' in assignment", TextForNumber},
        {"cannot convert 'forms::Picture' to 'float' in initialization", None},
        {"cannot convert 'double' to 'std::string'", NumberForText},
        {"conversion from 'int' to non-scalar type 'std::string' {aka 'std::__cxx11::basic_string<char>'} requested", NumberForText},
        {"no match for 'operator=' (operand types are 'forms::Property<float, forms::detail::Prop::Left>' and 'const char [4]')",
         TextForNumber},
        {"no match for 'operator=' (operand types are 'forms::Property<float, forms::detail::Prop::Width>' and "
         "'std::string' {aka 'std::__cxx11::basic_string<char>'})",
         TextForNumber},
        {"no match for 'operator=' (operand types are 'forms::Property<short int, forms::detail::Prop::Interval>' and "
         "'const char [5]')",
         TextForNumber},
        {"no match for 'operator=' (operand types are 'forms::Property<float, forms::detail::Name<5>{\"Left\"}>' and "
         "'forms::Property<std::__cxx11::basic_string<char>, forms::detail::Name<8>{\"Caption\"}>')",
         TextForNumber},
        {"no match for 'operator=' (operand types are 'forms::Property<std::__cxx11::basic_string<char>, "
         "forms::detail::Name<8>{\"Caption\"}>' and 'float')",
         NumberForText},
        {"no match for 'operator=' (operand types are 'forms::Property<std::__cxx11::basic_string<char>, "
         "forms::detail::Prop::Caption>' and 'forms::Picture')",
         None},
        {"no match for 'operator=' (operand types are 'forms::Property<float, forms::detail::Prop::Left>' and 'forms::Picture')",
         None},
        {"no match for 'operator+' (operand types are 'const char [2]' and 'forms::Property<float, forms::detail::Name<5>{\"Left\"}>')",
         Join},
        {"invalid operands of types 'const char [5]' and 'const double' to binary 'operator+'", Join},
        {"no match for 'operator==' (operand types are 'forms::Property<std::__cxx11::basic_string<char>, "
         "forms::detail::Name<8>{\"Caption\"}>' and 'int')",
         Compare},
        {"suggest parentheses around assignment used as truth value", Condition},
        {"too few arguments to function 'int forms::ShowMessage(const std::string&, int, const std::string&)'", Arguments},
        {"unused variable 'n'", Unused},
        {"comparison of integer expressions of different signedness: 'int' and 'unsigned int'", None},
        {"/usr/bin/ld: main.cpp:4: error: undefined reference to 'forms::CreateMainForm()'", NoMainForm},
        {"main.cpp:(.text+0x5): undefined reference to `Draw()'", Undefined},
        // mold, the learner's linker where it is installed, says it its own way.
        {"mold: error: undefined symbol: forms::CreateMainForm()", NoMainForm},
        {"mold: error: undefined symbol: Draw()", Undefined},
        {"collect2: error: ld returned 1 exit status", None},
    };
    for (const auto& [message, which] : cases) {
        const QString got = studio::explanationFor(QString::fromUtf8(message));
        // marks has no entry for None, so these messages are settled here, before the lookup of
        // marks[which]. For them the right answer is no explanation at all.
        if (which == None) {
            EXPECT_TRUE(got.isEmpty()) << message << " -> " << got.toStdString();
            continue;
        }
        EXPECT_TRUE(got.contains(marks[which])) << message << " -> " << got.toStdString();
        // Tries the marks of the other kinds too, so a rule that is too broad, or two hints joined
        // in one text, fails here even when the right hint is among them. A new explanation must
        // avoid the words of the existing marks.
        for (auto other = marks.begin(); other != marks.end(); ++other) {
            if (other.key() != which) {
                EXPECT_FALSE(got.contains(other.value())) << message << " also explained as " << other.value().toStdString();
            }
        }
    }
}

// ---- handlers never connected ----

TEST(UnconnectedHandlers, AHandlerNoHandleNamesIsTheStudiosWarningAtItsLine) {
    struct Case {
        const char* what;
        QString source;
        QList<QPair<QString, int>> expected;  // name, line
    };
    const QString head = QStringLiteral("class Form1 : public Form {\npublic:\n");
    // A connection counts only in real code: the same words in a comment or a string leave the
    // handler unconnected. In the same way a handler that is itself commented out is not reported.
    // draw and Update have no object_event form, so they are taken for ordinary methods.
    const Case cases[] = {
        {"connected", head + "    Form1() : Form(k) { Handle(cmdGo.Click, &Form1::cmdGo_Click); }\n    void cmdGo_Click() {}\n};\n", {}},
        {"never connected", head + "    Form1() : Form(k) {}\n    void cmdGo_Click() {}\n};\n", {{"cmdGo_Click", 4}}},
        {"one of two",
         head + "    Form1() : Form(k) {\n        Handle(Load, &Form1::Form_Load);\n    }\n    void Form_Load() {}\n"
                "    void Timer1_Timer() {\n    }\n};\n",
         {{"Timer1_Timer", 7}}},
        {"across lines", head + "    Form1() : Form(k) { Handle(Number.Click,\n        &Form1::Number_Click); }\n"
                                "    void Number_Click(std::int16_t i) {}\n};\n", {}},
        {"only in a comment", head + "    // Handle(cmdGo.Click, &Form1::cmdGo_Click);\n    void cmdGo_Click() {}\n};\n",
         {{"cmdGo_Click", 4}}},
        {"only in a string", head + "    const char* s = \"Handle(x, &Form1::cmdGo_Click);\";\n    void cmdGo_Click() {}\n};\n",
         {{"cmdGo_Click", 4}}},
        {"a commented-out handler", head + "    /* void cmdGo_Click() {} */\n};\n", {}},
        {"not a handler's name", head + "    void draw() {}\n    void Update() {}\n};\n", {}},
    };
    for (const Case& c : cases) {
        const QList<Diagnostic> found = studio::unconnectedHandlers(c.source, QStringLiteral("p.cpp"));
        // Has to be an assertion, since the loop reads expected[i] for each diagnostic found and
        // would run past the end of the list if there were one too many.
        ASSERT_EQ(found.size(), c.expected.size()) << c.what;
        for (qsizetype i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].kind, Kind::Warning) << c.what;
            EXPECT_TRUE(found[i].fromStudio) << c.what;
            EXPECT_EQ(found[i].file, QStringLiteral("p.cpp")) << c.what;
            EXPECT_TRUE(found[i].message.contains(c.expected[i].first)) << c.what;
            EXPECT_EQ(found[i].line, c.expected[i].second) << c.what;
            // The column is checked by reading the source at that place, so the table needs no
            // column numbers. In "    void cmdGo_Click() {}" nine characters stand before the
            // name; it starts at column 10, and mid(9) must give the name back.
            const QString line = c.source.split(u'\n')[found[i].line - 1];
            EXPECT_EQ(line.mid(found[i].column - 1, c.expected[i].first.size()), c.expected[i].first) << c.what;
            EXPECT_FALSE(found[i].explanation.isEmpty()) << c.what;
        }
    }
}

TEST(UnconnectedHandlers, EveryProgramConnectsEveryHandler) {
    int checked = 0;
    // The programs, and the examples in a folder of their own.
    for (const QString& under : {QStringLiteral("/programs"), QStringLiteral("/programs/examples")}) {
        // The first pass also enters the examples folder itself, but takes just the .cpp files
        // that lie directly in a folder. A program in a subfolder of examples is therefore counted
        // once, in the second pass.
        for (const QString& folder : QDir(kSourceDir + under).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QDir dir(kSourceDir + under + u'/' + folder);
            for (const QString& file : dir.entryList({QStringLiteral("*.cpp")})) {
                const QString source = QString::fromUtf8(readFile(dir.filePath(file)));
                for (const Diagnostic& d : studio::unconnectedHandlers(source, file))
                    ADD_FAILURE() << file.toStdString() << ":" << d.line << ": " << d.message.toStdString();
                ++checked;
            }
        }
    }
    // Without this count a wrong path or an empty listing would pass, having checked nothing. It
    // also ties the folders to the catalogue: a program added to one and not the other fails here.
    EXPECT_EQ(checked, static_cast<int>(studio::catalogue.size()));
}

// ---- real builds ----

Toolchain buildTreeToolchain() { return Toolchain::load(QStringLiteral(FORMS_TOOLCHAIN_FILE)); }

// Runs the builder until it reports.
BuildResult buildAndWait(ProgramBuilder& builder, const QString& source, const QString& out) {
    BuildResult result;
    bool reported = false;
    QEventLoop loop;
    // Set before build() so that the report cannot be missed. The result is copied out because r
    // is a reference passed to the callback, while the caller needs a result of its own after the
    // loop has ended.
    builder.onFinished = [&](const BuildResult& r) {
        result = r;
        reported = true;
        loop.quit();
    };
    // This relies on the report coming from the event loop after build() has returned. A quit()
    // called before exec() has no effect, so a report made inside build() would leave the loop
    // waiting for the timer.
    builder.build(source, out);
    // Bounds the wait to five minutes. When the timer ends the loop, reported is still false, so
    // the check below fails and the caller gets a default BuildResult. With loop as its context
    // the timer does nothing once the loop is destroyed.
    QTimer::singleShot(300'000, &loop, &QEventLoop::quit);
    loop.exec();
    // The callback refers to locals of this function, and the builder outlives the call. Left in
    // place, a later report would write to variables that no longer exist.
    builder.onFinished = nullptr;
    EXPECT_TRUE(reported) << "the build did not report";
    return result;
}

// Starts the program the way the studio does, headless, saving its window.
int runWithSnapshot(const BuildResult& r, const QString& png) {
    // Gives the program's exit code, or -1 when it did not start or did not end within a minute,
    // or -2 when it crashed; callers expect 0. Nothing here closes the window, so the program has
    // to end by itself once FORMS_SNAPSHOT is set.
    QProcess p;
    QProcessEnvironment env = r.environment();
    env.insert(QStringLiteral("FORMS_SNAPSHOT"), png);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QDir::rootPath());  // the pictures come from FORMS_PICTURES, not the working folder
    p.start(r.executable, {});
    if (!p.waitForFinished(60'000)) {
        p.kill();
        // Waits for the killed process to be gone, so that the QProcess is not destroyed while its
        // program is still running.
        p.waitForFinished();
        return -1;
    }
    if (p.exitStatus() != QProcess::NormalExit) return -2;
    if (p.exitCode() != 0) std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
    return p.exitCode();
}

// A copy of a program's folder, the learner's own.
QString copyProgram(const QString& folder, const QTemporaryDir& into) {
    const QDir from(kSourceDir + QStringLiteral("/programs/") + folder);
    const QString to = into.filePath(folder);
    QDir().mkpath(to);
    // Copies the files directly in the folder, without subfolders. QFile::copy does not overwrite,
    // so a second copy into the same temporary folder would keep the files already there, with
    // whatever a test changed in them.
    for (const QString& f : from.entryList(QDir::Files)) QFile::copy(from.filePath(f), to + u'/' + f);
    return to;
}

// GoogleTest makes a new fixture object for each test, and with it a new temporary folder. A build
// cached by one test is therefore never found by another, and the folder is removed with the
// fixture.
class RealBuild : public ::testing::Test {
protected:
    // A failed assertion in SetUp keeps the test's body from running, so a broken toolchain is
    // reported with its own reason instead of as a row of failed builds.
    void SetUp() override {
        toolchain = buildTreeToolchain();
        ASSERT_TRUE(toolchain.usable()) << toolchain.error.toStdString();
        ASSERT_TRUE(temp.isValid());
    }
    Toolchain toolchain;
    QTemporaryDir temp;
};

TEST_F(RealBuild, HelloBuildsRunsAndComesFromTheCacheWhenUnchanged) {
    const QString folder = copyProgram(QStringLiteral("welcome"), temp);
    const QString source = folder + QStringLiteral("/welcome.cpp");
    const QString out = temp.filePath(QStringLiteral("out"));
    ProgramBuilder builder(toolchain);
    const BuildResult first = buildAndWait(builder, source, out);
    ASSERT_EQ(first.outcome, Outcome::Built) << first.compilerOutput.toStdString();
    EXPECT_FALSE(first.hasErrors());
    EXPECT_EQ(first.executable, QDir(out).absoluteFilePath(QStringLiteral("welcome")));
    EXPECT_TRUE(QFileInfo(first.executable).isExecutable());
    // The parser depends on this flag: without it GCC writes its messages as plain text rather
    // than as JSON.
    EXPECT_TRUE(first.command.contains(QStringLiteral("-fdiagnostics-format=json")));
    // The precompiled header was taken: -Winvalid-pch says nothing.
    EXPECT_TRUE(withMessage(first.diagnostics, QStringLiteral(".gch")).isEmpty()) << first.compilerOutput.toStdString();
    // No half-made file may stay behind once a build has ended. Hidden files are listed as well,
    // because a name that starts with a dot would otherwise be passed over.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());

    const QString png = temp.filePath(QStringLiteral("hello.png"));
    EXPECT_EQ(runWithSnapshot(first, png), 0);
    EXPECT_EQ(QImage(png).size(), QSize(312, 213));

    // Same source, same output folder, nothing changed: the builder must answer from the cache.
    // The cached result has to carry the messages of the first build too, or warnings would vanish
    // from the second start on.
    const BuildResult second = buildAndWait(builder, source, out);
    EXPECT_EQ(second.outcome, Outcome::Cached);
    EXPECT_EQ(second.executable, first.executable);
    EXPECT_EQ(second.compilerOutput, first.compilerOutput);
    EXPECT_EQ(second.diagnostics, first.diagnostics);

    // A one-character change is built again.
    QByteArray text = readFile(source);
    // Both words take six bytes in UTF-8, so the file keeps its length and a cache that compared
    // sizes alone would miss the change. If the word were not in the source, nothing would change
    // and the expectation of a new build would fail.
    text.replace("退出", "再见");
    writeFile(source, text);
    EXPECT_EQ(buildAndWait(builder, source, out).outcome, Outcome::Built);
}

TEST_F(RealBuild, ACacheEntryThatIsNoLongerWhatWasBuiltIsBuiltAgain) {
    const QString folder = copyProgram(QStringLiteral("welcome"), temp);
    const QString source = folder + QStringLiteral("/welcome.cpp");
    // A warning, so that the build has a log to keep.
    QByteArray text = readFile(source);
    // Adds a variable that nothing uses, which compiles but draws a warning. The assertion on
    // "unused" below makes sure that it did, since the log cases need a log with something in it
    // to damage.
    text.replace("EndProgram(); }", "int unused = 0; EndProgram(); }");
    writeFile(source, text);
    const QString out = temp.filePath(QStringLiteral("out"));
    ProgramBuilder builder(toolchain);
    const BuildResult first = buildAndWait(builder, source, out);
    ASSERT_EQ(first.outcome, Outcome::Built) << first.compilerOutput.toStdString();
    ASSERT_TRUE(first.compilerOutput.contains(QStringLiteral("unused"))) << first.compilerOutput.toStdString();
    // Kept as the measure for the cases below: they cut the file at half of this size, change the
    // byte in its middle and compare the size of the rebuilt file. readFile gives empty bytes on
    // failure, hence the check of the size before any of this is used.
    const QByteArray built = readFile(first.executable);
    ASSERT_GT(built.size(), 1000);
    const auto log = [](const QString& exe) { return exe + QStringLiteral(".log"); };
    // Cuts the key entry down to its first lines and ends it with a line end, as if writing had
    // stopped between two lines. With 2, an entry of "a", "b" and "c" becomes "a" and "b".
    const auto keyLines = [](const QString& exe, int lines) {
        const QByteArray entry = readFile(exe + QStringLiteral(".key"));
        writeFile(exe + QStringLiteral(".key"), entry.split('\n').mid(0, lines).join('\n') + '\n');
    };
    const struct {
        const char* what;
        std::function<void(const QString&)> damage;
    } cases[] = {
        {"cut short", [&](const QString& exe) { QFile(exe).resize(built.size() / 2); }},
        {"emptied", [&](const QString& exe) { QFile(exe).resize(0); }},
        {"one byte changed", [&](const QString& exe) {
             // ReadWrite opens the file without truncating it, so the length stays as it was and
             // only a look at the content can tell the difference.
             QFile f(exe);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(built.size() / 2);
             // XOR with a value other than 0 always gives a different byte, so the damage is real
             // whatever stood there.
             f.write(QByteArray(1, char(built[built.size() / 2] ^ 0x5a)));
         }},
        {"removed", [&](const QString& exe) { QFile::remove(exe); }},
        {"its key entry of an older form", [&](const QString& exe) {
             const QByteArray entry = readFile(exe + QStringLiteral(".key"));
             writeFile(exe + QStringLiteral(".key"), entry.left(entry.indexOf('\n')));
         }},
        // The entry is written without waiting for the disk: a crash can cut any of it.
        {"its key entry without the log's stamp", [&](const QString& exe) { keyLines(exe, 2); }},
        {"its log cut short", [&](const QString& exe) { QFile(log(exe)).resize(QFileInfo(log(exe)).size() / 2); }},
        {"its log removed", [&](const QString& exe) { QFile::remove(log(exe)); }},
    };
    // Each round starts by asking for a cached result. This shows that the rebuild of the round
    // before made the entry whole again, and that the new build after the damage is due to this
    // damage alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(buildAndWait(builder, source, out).outcome, Outcome::Cached);
        c.damage(first.executable);
        const BuildResult again = buildAndWait(builder, source, out);
        ASSERT_EQ(again.outcome, Outcome::Built) << again.compilerOutput.toStdString();
        EXPECT_EQ(readFile(again.executable).size(), built.size());
        // The rebuild has to bring back the same warning, also in the rounds where the log was cut
        // or removed and could not be the source of it.
        EXPECT_EQ(again.compilerOutput, first.compilerOutput);
        EXPECT_EQ(runWithSnapshot(again, temp.filePath(QStringLiteral("hello.png"))), 0);
    }
    // An executable whose mode lost its x bit is no program to start either.
    QFile::setPermissions(first.executable, QFile::ReadOwner | QFile::WriteOwner);
    // The bytes and the key entry are untouched here, only the mode differs. The second build
    // shows that the replacement is executable again and is accepted from the cache.
    EXPECT_EQ(buildAndWait(builder, source, out).outcome, Outcome::Built);
    EXPECT_EQ(buildAndWait(builder, source, out).outcome, Outcome::Cached);
}

TEST_F(RealBuild, ADeletedSemicolonIsAnErrorAtItsLineAndLeavesNoExecutable) {
    const QString folder = copyProgram(QStringLiteral("welcome"), temp);
    const QString source = folder + QStringLiteral("/welcome.cpp");
    QByteArray text = readFile(source);
    const QByteArray statement = "EndProgram();";
    const qsizetype at = text.indexOf(statement);
    ASSERT_GE(at, 0);
    const int line = static_cast<int>(text.left(at).count('\n')) + 1;
    // Removes just the last character of the statement. "EndProgram();" has 13 characters, so that
    // is the one at at + 12.
    text.remove(at + statement.size() - 1, 1);
    writeFile(source, text);
    const QString out = temp.filePath(QStringLiteral("out"));
    ProgramBuilder builder(toolchain);
    const BuildResult r = buildAndWait(builder, source, out);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.executable.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/welcome")));
    // A failed build leaves the output folder without files, hidden ones included. Anything kept
    // there could be taken for a finished program, or for its cache entry, at the next start.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList());
    const QList<Diagnostic> missing = withMessage(r.diagnostics, QStringLiteral("expected ';'"));
    ASSERT_EQ(missing.size(), 1) << r.compilerOutput.toStdString();
    EXPECT_EQ(missing[0].line, line);
    // The builder reports the absolute path of the source, unlike the parser tests above, which
    // get back the short name they passed in.
    EXPECT_EQ(missing[0].file, QFileInfo(source).absoluteFilePath());
    EXPECT_FALSE(missing[0].explanation.isEmpty());
    EXPECT_FALSE(r.compilerOutput.isEmpty());
}

TEST_F(RealBuild, TheLiveCompilerGivesEachMistakeItsExplanation) {
    // One mistake a program, each a copy of Hello with one line changed.
    struct Case {
        const char* what;
        QByteArray from, to;
        QString explanation;
    };
    // The first three put one wrong statement in place of EndProgram();. The last one replaces the
    // line that names the main form with the start of a function, so that the source ends inside
    // an open brace. The messages come from the installed compiler, so wording that the
    // explanations no longer recognise is noticed here.
    const Case cases[] = {
        {"a text for a number", "EndProgram();", "Command1.Left = \"abc\";", "要的是数字"},
        {"a misspelt control", "EndProgram();", "Labell.Caption = \"x\";", "这个名字没有定义"},
        {"a misspelt property", "EndProgram();", "Command1.Captoin = \"x\";", "属性或方法"},
        {"a missing brace", "FORMS_MAIN_FORM(Form1)", "void Extra() {", "右花括号"},
    };
    const QString out = temp.filePath(QStringLiteral("out"));
    ProgramBuilder builder(toolchain);
    for (const Case& c : cases) {
        // A folder for each case, named after it, keeps the changed sources apart although the
        // files have the same name. They share one output folder, which is no trouble because no
        // case is meant to leave a program there.
        const QString folder = temp.filePath(QString::fromUtf8(c.what));
        QDir().mkpath(folder);
        const QString source = folder + QStringLiteral("/welcome.cpp");
        QByteArray text = readFile(kSourceDir + QStringLiteral("/programs/welcome/welcome.cpp"));
        text.replace(c.from, c.to);
        writeFile(source, text);
        const BuildResult r = buildAndWait(builder, source, out);
        EXPECT_EQ(r.outcome, Outcome::Failed) << c.what;
        // One mistake can bring further errors with it. Only errors that have a line and the
        // expected explanation are counted, and exactly one must remain: the hint must not be
        // missing, nor be repeated on the errors that follow.
        const auto explained = std::count_if(r.diagnostics.begin(), r.diagnostics.end(), [&](const Diagnostic& d) {
            return d.kind == Kind::Error && d.line > 0 && d.explanation.contains(c.explanation);
        });
        EXPECT_EQ(explained, 1) << c.what << "\n" << r.compilerOutput.toStdString();
    }
}

TEST_F(RealBuild, AHandlerNeverConnectedIsReportedBesideASuccessfulBuild) {
    const QString folder = copyProgram(QStringLiteral("welcome"), temp);
    const QString source = folder + QStringLiteral("/welcome.cpp");
    QByteArray text = readFile(source);
    // Keeps the connected handler and adds a second one without a Handle call. A method that
    // nobody calls is valid C++, so the build succeeds and the warning has to come from the
    // studio's own check of the source.
    text.replace("void Command1_Click() { EndProgram(); }", "void Command1_Click() { EndProgram(); }\n    void Label1_Click() {}");
    writeFile(source, text);
    ProgramBuilder builder(toolchain);
    const BuildResult r = buildAndWait(builder, source, temp.filePath(QStringLiteral("out")));
    EXPECT_EQ(r.outcome, Outcome::Built);
    const QList<Diagnostic> found = withMessage(r.diagnostics, QStringLiteral("Label1_Click"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].fromStudio);
    EXPECT_EQ(found[0].line, static_cast<int>(text.left(text.indexOf("void Label1_Click")).count('\n')) + 1);
}

TEST_F(RealBuild, AProgramFindsThePicturesBesideItsSource) {
    for (const char* name : {"butterfly", "screen_demo"}) {
        const QString folder = copyProgram(QString::fromUtf8(name), temp);
        const QString source = folder + u'/' + QString::fromUtf8(name) + QStringLiteral(".cpp");
        ProgramBuilder builder(toolchain);
        const BuildResult r = buildAndWait(builder, source, temp.filePath(QStringLiteral("out")));
        ASSERT_EQ(r.outcome, Outcome::Built) << name << r.compilerOutput.toStdString();
        EXPECT_EQ(r.pictureFolder, folder);
        // Starts from an empty environment, so FORMS_PICTURES can only come from the result and
        // not from a variable set where the tests run.
        EXPECT_EQ(r.environment(QProcessEnvironment()).value(QStringLiteral("FORMS_PICTURES")), folder);
        const QString png = temp.filePath(QString::fromUtf8(name) + QStringLiteral(".png"));
        EXPECT_EQ(runWithSnapshot(r, png), 0) << name;
        EXPECT_FALSE(QImage(png).isNull()) << name;
        // A changed picture is a changed program: the cache does not hold.
        const QString picture = QDir(folder).entryList({QStringLiteral("*.bmp"), QStringLiteral("*.ico")}).first();
        QFile f(folder + u'/' + picture);
        ASSERT_TRUE(f.open(QIODevice::Append));
        // The length is given because the text is a single zero byte, which would count as empty
        // if it were taken as a C string.
        f.write("\0", 1);
        // Closed before the build so that the added byte is in the file when the builder looks at
        // the pictures. The source itself has not changed, so the picture alone must cause the new
        // build.
        f.close();
        EXPECT_EQ(buildAndWait(builder, source, temp.filePath(QStringLiteral("out"))).outcome, Outcome::Built) << name;
    }
}

TEST_F(RealBuild, ACancelledBuildLeavesNothingAStartWouldTake) {
    const QString folder = copyProgram(QStringLiteral("welcome"), temp);
    const QString source = folder + QStringLiteral("/welcome.cpp");
    const QString out = temp.filePath(QStringLiteral("out"));
    ProgramBuilder builder(toolchain);
    // A successful build first, then a changed source whose build is cancelled
    // while the compiler waits on a header that is a pipe nobody writes to.
    ASSERT_EQ(buildAndWait(builder, source, out).outcome, Outcome::Built);
    QByteArray text = readFile(source);
    text.replace("退出", "再见");
    const QString stall = folder + QStringLiteral("/stall.h");
    ASSERT_EQ(::mkfifo(QFile::encodeName(stall).constData(), 0600), 0);
    // The pipe is included on the first line, so the compiler stops there before it gets to the
    // rest. The text below already has the changed word, which makes this a different source from
    // the one built above.
    writeFile(source, "#include \"stall.h\"\n" + text);
    QList<BuildResult> reports;
    // buildAndWait would return only after the report, but this test has to act while the build is
    // running. The reports go into a list so that a second one for the same build would be
    // noticed.
    builder.onFinished = [&](const BuildResult& r) { reports.append(r); };
    builder.build(source, out);
    ASSERT_TRUE(builder.running());
    // The compiler has reached the header when the pipe has a reader; the
    // end held open here keeps it waiting.
    int writer = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // With O_NONBLOCK, opening a pipe for writing fails as long as nobody has it open for
        // reading. A successful open therefore proves that the compiler has reached the header.
        // Without the flag this call would block the test, and its event loop with it.
        writer = ::open(QFile::encodeName(stall).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
    }, 60'000));
    EXPECT_TRUE(builder.running());
    // Must come before the writer is closed. Closing the last writing end gives the compiler an
    // end of file, so it would take the header as empty and go on, and the build might finish
    // before it is cancelled.
    builder.cancel();
    ::close(writer);
    EXPECT_FALSE(builder.running());
    QCoreApplication::processEvents();
    // Exactly one report for a cancelled build: a caller waiting for onFinished is not left
    // hanging, and the end of the killed compiler is not reported a second time.
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].outcome, Outcome::Cancelled);
    EXPECT_TRUE(reports[0].executable.isEmpty());
    // The compiler's helpers are gone with it: nothing appears later.
    QTest::qWait(1500);
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());
    // The changed source is not the old executable's: it is built, not taken from the cache.
    writeFile(source, text);
    // The source no longer includes the pipe, so this build can finish. buildAndWait puts its own
    // callback in place of the one that fills reports.
    EXPECT_EQ(buildAndWait(builder, source, out).outcome, Outcome::Built);
}

// What a tool prints about a file, or "" when it fails.
QString toolSays(const QString& tool, const QStringList& args) {
    // A tool that is not installed gives the same empty text as one that fails. A test that looks
    // for something absent must first make sure that there was any output.
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(60'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The form table's rows are built, copied and destroyed by the runtime's
// library: none of that code is compiled again into a learner's program.
TEST_F(RealBuild, AProgramHoldsNoneOfTheFormTablesRowCode) {
    for (const QString& folder : {QStringLiteral("welcome"), QStringLiteral("screen_demo")}) {
        SCOPED_TRACE(folder.toStdString());
        const QString source = copyProgram(folder, temp) + u'/' + folder + QStringLiteral(".cpp");
        ProgramBuilder builder(toolchain);
        const BuildResult r = buildAndWait(builder, source, temp.filePath(QStringLiteral("out")));
        ASSERT_EQ(r.outcome, Outcome::Built) << r.compilerOutput.toStdString();
        // -C turns the mangled symbols back into C++ names, and without it the search below for
        // std::variant<forms::row:: would find nothing whatever the program held.
        const QString symbols = toolSays(QStringLiteral("nm"), {QStringLiteral("-C"), r.executable});
        // Shows that nm ran and that the program's own symbols are in its output. Otherwise an
        // empty answer would let the loop below pass without having looked at anything.
        ASSERT_TRUE(symbols.contains(QStringLiteral("forms::CreateMainForm"))) << symbols.toStdString();
        for (const QString& line : symbols.split(u'\n'))
            EXPECT_FALSE(line.contains(QStringLiteral("std::variant<forms::row::"))) << line.toStdString();
    }
}

TEST_F(RealBuild, AProgramIsLinkedByTheLinkerTheToolchainNames) {
    const QString source = copyProgram(QStringLiteral("welcome"), temp) + QStringLiteral("/welcome.cpp");
    ProgramBuilder builder(toolchain);
    const BuildResult r = buildAndWait(builder, source, temp.filePath(QStringLiteral("out")));
    ASSERT_EQ(r.outcome, Outcome::Built) << r.compilerOutput.toStdString();
    // Taken from the loaded toolchain and not from the system, so both outcomes are tested: with
    // the flag the signature must be there, and without it it must not. The check at the end adds
    // that an installed mold must have been chosen.
    const bool mold = toolchain.linkFlags.contains(QStringLiteral("-fuse-ld=mold"));
    // mold signs what it links in the comment section; the others do not.
    EXPECT_EQ(toolSays(QStringLiteral("readelf"), {QStringLiteral("-p"), QStringLiteral(".comment"), r.executable})
                  .contains(QStringLiteral("mold")),
              mold);
    if (!QStandardPaths::findExecutable(QStringLiteral("ld.mold")).isEmpty()) {
        EXPECT_TRUE(mold) << "mold is here but not used";
    }
}

TEST(Toolchain, RelativeFoldersAreRelativeToTheFileAndAMissingFileSaysSo) {
    QTemporaryDir temp;
    QDir(temp.path()).mkpath(QStringLiteral("bin"));
    // The two blanks between -O1 and -pipe are there on purpose: the list must come out as three
    // flags, with no empty one that would reach the compiler as an argument of its own.
    writeFile(temp.filePath(QStringLiteral("bin/forms-toolchain.conf")),
              "# a comment\ncompiler=/usr/bin/c++\ninclude=../include\npch=../lib/pch\nlib=../lib\n"
              "flags=-std=c++20 -O1  -pipe\nlink_flags=\n");
    const Toolchain t = Toolchain::load(temp.filePath(QStringLiteral("bin/forms-toolchain.conf")));
    // "../include" is taken from the folder of the file, bin, which gives include directly under
    // the temporary folder. cleanPath makes the expected path free of "..", and the loaded one has
    // to be in that form as well.
    EXPECT_EQ(t.includeDir, QDir::cleanPath(temp.filePath(QStringLiteral("include"))));
    EXPECT_EQ(t.pchDir, QDir::cleanPath(temp.filePath(QStringLiteral("lib/pch"))));
    EXPECT_EQ(t.flags, QStringList({"-std=c++20", "-O1", "-pipe"}));
    EXPECT_FALSE(t.usable());  // no headers there
    EXPECT_FALSE(Toolchain::load(temp.filePath(QStringLiteral("none.conf"))).usable());
    // An unusable toolchain fails the build with its reason, after build() returned.
    ProgramBuilder builder(Toolchain::load(temp.filePath(QStringLiteral("none.conf"))));
    const BuildResult r = buildAndWait(builder, temp.filePath(QStringLiteral("p.cpp")), temp.path());
    EXPECT_EQ(r.outcome, Outcome::Failed);
    ASSERT_EQ(r.diagnostics.size(), 1);
    EXPECT_TRUE(r.diagnostics[0].fromStudio);
}

TEST(Toolchain, ALinkerTheSystemLacksGivesWayToGoldOrTheDefault) {
    QTemporaryDir temp;
    const bool gold = !QStandardPaths::findExecutable(QStringLiteral("ld.gold")).isEmpty();
    // The expected value depends on the machine: gold takes the place of a missing linker where it
    // is installed, and otherwise the flag is dropped, which leaves the choice to the compiler.
    const QStringList withGold = gold ? QStringList{QStringLiteral("-fuse-ld=gold")} : QStringList{};
    struct Case {
        QByteArray linkFlags;
        QStringList loaded;
    };
    // Only the linker flag is replaced, in its place, and other flags stay. "-fuse-ld=nosuch -pie"
    // loads as -fuse-ld=gold and -pie where gold is installed, and as -pie alone where it is not.
    // A linker that is present, bfd here, is kept as it was written, and an empty setting gives an
    // empty list.
    for (const Case& c : {Case{"-fuse-ld=nosuch -pie", withGold + QStringList{QStringLiteral("-pie")}},
                          Case{"-fuse-ld=gold", withGold}, Case{"-fuse-ld=bfd", {QStringLiteral("-fuse-ld=bfd")}},
                          Case{"", {}}}) {
        SCOPED_TRACE(c.linkFlags.toStdString());
        // The same file is written over and loaded afresh in each round. Its folders all point to
        // the temporary folder, which holds no headers, so only linkFlags is looked at and not
        // whether the toolchain is usable.
        writeFile(temp.filePath(QStringLiteral("forms-toolchain.conf")),
                  "compiler=/usr/bin/c++\ninclude=.\npch=.\nlib=.\nflags=-O1\nlink_flags=" + c.linkFlags + "\n");
        EXPECT_EQ(Toolchain::load(temp.filePath(QStringLiteral("forms-toolchain.conf"))).linkFlags, c.loaded);
    }
}

}  // namespace

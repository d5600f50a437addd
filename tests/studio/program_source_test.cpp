// The one lexer of a learner's source: what is code, what is a comment or a
// literal, which brackets pair, where handlers and form tables are; and the
// highlighter, which runs it a block at a time, agreeing with it on a whole text.
#include "editor/highlighter.h"
#include "editor/program_source.h"
#include "programs/catalogue.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <vector>

using studio::ProgramSource;

namespace {

// A character a letter: c in a comment, s in a literal, . elsewhere; line ends kept.
QString kinds(const ProgramSource& p) {
    // Starting from all dots means a character that no comment or literal token claims is left as
    // code without a further case.
    QString out(p.text().size(), u'.');
    for (qsizetype i = 0; i < p.text().size(); ++i) {
        // A line end inside a block comment or raw string keeps its newline, so an expected string
        // breaks where its source breaks. Skipping here also leaves line ends out of the isCode
        // check below.
        if (p.text()[i] == u'\n') {
            out[i] = u'\n';
            continue;
        }
        // Null is allowed for: a character may belong to no token, and it then stays a dot.
        const studio::Token* t = p.tokenAt(int(i));
        if (t && t->isComment())
            out[i] = u'c';
        else if (t && t->isLiteral())
            out[i] = u's';
        // The lexer answers the same question in two ways. A character must be code exactly when
        // its token makes it neither comment nor literal, so every text passed through here also
        // checks isCode against tokenAt.
        EXPECT_EQ(p.isCode(int(i)), out[i] == u'.') << "at " << i;
    }
    return out;
}

// An unreadable file gives an empty string rather than a failure here. Callers must therefore
// assert that they found something before they loop over it, or a missing file would pass
// unnoticed.
QString sourceOf(const studio::CatalogueEntry& e) {
    QFile f(QString::fromUtf8(e.source));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

// Each expected string has one letter for each UTF-16 unit of its text. In the first case a, =,
// and two spaces give four dots, the literal with both its quotes gives five s, and the semicolon,
// space and b give three dots. Prefixes, raw delimiters and a carrying backslash count as part of
// their token.
TEST(ProgramSource, TellsCodeFromCommentsAndLiterals) {
    const struct {
        const char* what;
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {"// inside a string", uR"~(a = "//x"; b)~", u"....sssss..."},
        {"/* inside a string", uR"~(s = "/*"; t)~", u"....ssss..."},
        {"an escaped quote", uR"~(s = "a\"b"; // c)~", u"....ssssss..cccc"},
        {"an escaped backslash before the quote", uR"~(s = "\\"; t)~", u"....ssss..."},
        {"a quote in a character, an apostrophe in a string", uR"~(c = '"'; d = "'";)~", u"....sss......sss."},
        {"a brace in a comment", u"{ // }\n}", u"..cccc\n."},
        {"a raw string holding quotes and //", uR"~(r = R"(a "b" // c)"; d)~", u"....sssssssssssssss..."},
        {"a raw string with a delimiter, over two lines", u"x = R\"end(one )\" two\n)end\" y",
         u"....ssssssssssssssss\nsssss.."},
        {"prefixed literals", uR"~(u8"a//b" L'x' y)~", u"ssssssss.ssss.."},
        {"digit separators are no character", uR"~(n = 1'000; c = 'x';)~", u"...............sss."},
        {"a division is no comment", u"a/b/*c*/d", u"...ccccc."},
        {"a quote in a comment opens nothing", u"// it's\nx = 'y';", u"ccccccc\n....sss."},
        {"a block comment over lines", u"/* a\nb */ c", u"cccc\ncccc.."},
        {"a backslash carries a line comment on", u"// a \\\nb\nc", u"cccccc\nc\n."},
        {"a backslash carries a string on", u"\"a\\\nb\" c", u"sss\nss.."},
        {"a directive's string and comment", u"#include \"a.h\" // x\nint b;", u".........sssss.cccc\n......"},
        {"a string left open ends with its line", u"s = \"abc\nd;", u"....ssss\n.."},
        {"a comment left open at the end", u"a /* b\nc", u"..cccc\nc"},
        {"a character left open at the end", u"c = '", u"....s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ProgramSource p{QString::fromUtf16(c.text)};
        EXPECT_EQ(kinds(p), QString::fromUtf16(c.expected));
    }
}

// Each text is a single token from its first character to its last. In the raw string opened with
// the delimiter x, a bare parenthesis and quote do not close it; the x must stand between them.
TEST(ProgramSource, SaysWhatIsLeftOpen) {
    const struct {
        const char16_t* text;
        studio::Token::Kind kind;
        bool closed;
    } cases[] = {
        {u"\"abc\"", studio::Token::String, true},
        {u"\"abc", studio::Token::String, false},
        {u"'a", studio::Token::Char, false},
        {u"/* a\n b", studio::Token::BlockComment, false},
        {u"/* a\n b */", studio::Token::BlockComment, true},
        {u"R\"x(a\n)\"", studio::Token::RawString, false},
        {u"R\"x(a\n)x\"", studio::Token::RawString, true},
    };
    for (const auto& c : cases) {
        const ProgramSource p{QString::fromUtf16(c.text)};
        SCOPED_TRACE(p.text().toStdString());
        // An assertion rather than an expectation, because the lines below index the first token.
        ASSERT_EQ(p.tokens().size(), 1u) << "a token over lines is one token";
        EXPECT_EQ(p.tokens()[0].kind, c.kind);
        EXPECT_EQ(p.tokens()[0].closed, c.closed);
        // The length takes in the delimiters and line ends, and for an unclosed token it reaches
        // the end of the text.
        EXPECT_EQ(p.tokens()[0].length, p.text().size());
    }
}

// Offsets count from 0. In the first case the parenthesis at 1 pairs with 18, past the ones at 6
// and 11, which sit in a string and a character. Kinds are matched apart, so crossed brackets
// still pair: 0 with 4 and 2 with 6. A closer takes the nearest open bracket of its kind, and a
// character that is no bracket answers -1.
TEST(ProgramSource, PairsBracketsOfEachKindOutsideCommentsAndLiterals) {
    const struct {
        const char16_t* text;
        std::vector<std::pair<int, int>> partners; // offset, its partner or -1
    } cases[] = {
        {uR"~(f(a, "(", ')', [b]))~", {{1, 18}, {18, 1}, {15, 17}, {6, -1}, {11, -1}}},
        {u"( [ ) ]", {{0, 4}, {2, 6}}},
        {u"{ { }", {{0, -1}, {2, 4}}},
        {u"{ // }\n}", {{0, 7}, {5, -1}}},
        {uR"~(( R"(})" ))~", {{0, 9}, {5, -1}}},
        {u"{ n = 1'000; }", {{0, 13}}},
        {u"x", {{0, -1}}},
    };
    for (const auto& c : cases) {
        const ProgramSource p{QString::fromUtf16(c.text)};
        SCOPED_TRACE(p.text().toStdString());
        for (const auto& [at, partner] : c.partners)
            EXPECT_EQ(p.partner(at), partner) << "at " << at;
    }
}

// Lines count from 0 and both ends are included. A declaration spans its own line, and a body left
// open runs to the last line of the text. The refused names show the shape required: void on the
// same line as the name, one underscore, and an event part that starts with a capital.
TEST(ProgramSource, FindsEachHandlerToTheBraceThatClosesItsBody) {
    struct Span {
        const char* name;
        int first, last;
    };
    const struct {
        const char* what;
        const char16_t* text;
        std::vector<Span> expected;
    } cases[] = {
        {"a body holding a lambda",
         u"void Form_Load() {\n    auto f = [&] {\n        g();\n    };\n    f();\n}\nvoid Timer1_Timer() {}\n",
         {{"Form_Load", 0, 5}, {"Timer1_Timer", 6, 6}}},
        {"braces in a string, a comment and a character",
         u"void cmdGo_Click() {\n    s = \"}\";\n    // }\n    c = '}';\n}\n", {{"cmdGo_Click", 0, 4}}},
        {"commented out, or text in a raw string",
         u"/* void A_Click() {} */\n// void B_Click() {}\nauto s = R\"(\nvoid D_Click() {\n)\";\n", {}},
        {"a declaration, and a body on the next line",
         u"void E_Click();\nvoid F_Click()\n{\n}\n", {{"E_Click", 0, 0}, {"F_Click", 1, 3}}},
        {"parameters over two lines",
         u"void Pic_MouseDown(int b,\n                   int s) {\n    if (b) { x(); }\n}\n", {{"Pic_MouseDown", 0, 3}}},
        {"names that are no handler's",
         u"void Pause() {}\nvoid mnu_File_Click() {}\nvoid cmd_click() {}\nint X_Y() {}\nvoid\nI_Click() {}\n", {}},
        {"after a comment on its line", u"/* first */ void G_Click() { }\n", {{"G_Click", 0, 0}}},
        {"a body left open at the end", u"void H_Click() {\n    if (x) {", {{"H_Click", 0, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<studio::HandlerSpan> found = studio::findHandlers(QString::fromUtf16(c.text));
        // Stops here on a wrong count, since the loop indexes both lists together; handlers are
        // expected in the order of the text.
        ASSERT_EQ(found.size(), qsizetype(c.expected.size()));
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(found[i].name, QString::fromUtf8(c.expected[i].name));
            EXPECT_EQ(found[i].firstLine, c.expected[i].first) << c.expected[i].name;
            EXPECT_EQ(found[i].lastLine, c.expected[i].last) << c.expected[i].name;
        }
    }
}

// In the house style a handler's body closes at the indentation it opened
// with, or on its own line: every built-in program's handlers end there.
TEST(ProgramSource, EveryBuiltInHandlerEndsAtItsClosingBrace) {
    for (const studio::CatalogueEntry& e : studio::catalogue) {
        SCOPED_TRACE(e.executable);
        const QString source = sourceOf(e);
        const QStringList lines = source.split(u'\n');
        const QList<studio::HandlerSpan> spans = studio::findHandlers(source);
        // Without this, an unreadable source or one where no handler was found would skip the loop
        // and pass.
        ASSERT_FALSE(spans.isEmpty());
        for (const studio::HandlerSpan& s : spans) {
            SCOPED_TRACE(s.name.toStdString());
            const QString first = lines[s.firstLine];
            const QString last = lines[s.lastLine];
            EXPECT_TRUE(first.contains(QStringLiteral("void ") + s.name + u'('));
            // The indentation is whatever stands before the v of void. For a handler indented by
            // four spaces the last line must be exactly four spaces and a brace, with nothing
            // after it.
            const QString indent = first.left(first.indexOf(u'v'));
            if (s.firstLine == s.lastLine)
                EXPECT_TRUE(first.trimmed().endsWith(u'}'));
            else
                EXPECT_EQ(last, indent + u'}');
            // A line equal to the closing brace before the last one would mean the span ran past
            // its own body, perhaps into the next handler.
            for (int l = s.firstLine + 1; l < s.lastLine; ++l)
                EXPECT_FALSE(lines[l] == indent + u'}') << "the body closes before line " << l + 1;
        }
    }
}

TEST(ProgramSource, FindsTheFormTableOfEveryBuiltInProgram) {
    static const QRegularExpression declared(QStringLiteral(R"(const FormTable (\w+) = \{)"));
    static const QRegularExpression row(QStringLiteral(R"(\brow::\w+\{)")); // a row written out, not a type
    for (const studio::CatalogueEntry& e : studio::catalogue) {
        SCOPED_TRACE(e.executable);
        const ProgramSource p(sourceOf(e));
        const QRegularExpressionMatch m = declared.match(p.text());
        ASSERT_TRUE(m.hasMatch());
        ASSERT_EQ(p.formTables().size(), 1);
        const studio::FormTableSpan& t = p.formTables()[0];
        EXPECT_EQ(t.name, m.captured(1));
        // The match ends just past the opening brace, so one less is the brace itself, where the
        // span starts.
        EXPECT_EQ(t.start, m.capturedEnd() - 1);
        // The end is one past the closing brace, so the two characters from end - 1 are that brace
        // and the semicolon after it.
        EXPECT_EQ(p.text().mid(t.end - 1, 2), QStringLiteral("};"));
        // Every row written out lies within it.
        for (auto it = row.globalMatch(p.text()); it.hasNext();) {
            const int at = int(it.next().capturedStart());
            // The pattern knows nothing of comments or strings, so a row mentioned in one is
            // passed over here.
            if (p.isCode(at)) {
                EXPECT_TRUE(at > t.start && at < t.end) << "a row at " << p.lineOf(at) + 1;
            }
        }
    }
    // The table in the comment must not be counted, and the second is found though it has neither
    // const nor an equals sign.
    const ProgramSource none(QStringLiteral("// const FormTable kForm1 = {};\nFormTable kOpen{\n    row::Form{},\n"));
    ASSERT_EQ(none.formTables().size(), 1);
    EXPECT_EQ(none.formTables()[0].name, QStringLiteral("kOpen"));
    EXPECT_EQ(none.formTables()[0].end, none.text().size()) << "left open, it runs to the end";
}

TEST(ProgramSource, KnowsWhichLinesHoldCode) {
    const QString text = QStringLiteral(
        "int a;\n"            // 0
        "// c\n"              // 1
        "\n"                  // 2
        "/* x\n"              // 3
        " y */ b(); // z\n"   // 4
        "#include <x>\n"      // 5
        "#define Y \\\n"      // 6
        "   2\n"              // 7
        "}\n"                 // 8
        "s = R\"(\n"          // 9
        "q)\"; /* w\n"        // 10
        "*/");                // 11
    const ProgramSource p(text);
    const bool expected[] = {true, false, false, false, true, false, false, false, true, true, true, false};
    ASSERT_EQ(p.lineCount(), int(std::size(expected)));
    for (int l = 0; l < p.lineCount(); ++l)
        EXPECT_EQ(p.lineHasCode(l), expected[l]) << "line " << l;
    // Where a line's code ends, before its comment.
    EXPECT_EQ(p.codeEnd(4) - p.lineStart(4), int(QStringLiteral(" y */ b();").size()));
    // The raw string's tail counts towards the code: the letter, parenthesis, quote and semicolon
    // make 4, and the space before the comment is left out.
    EXPECT_EQ(p.codeEnd(10) - p.lineStart(10), int(QStringLiteral("q)\";").size()));
    EXPECT_EQ(p.lineOf(p.lineStart(10) + 2), 10);
}

// Blanks replace characters one for one and line ends stay, so an offset or line found in the
// result holds in the source too. Quotes and prefixes remain, while a raw string's parentheses are
// blanked with its contents. The Handle case shows the use: a search of the result finds the real
// call and not the one quoted in the string.
TEST(ProgramSource, CodeOnlyBlanksCommentsAndTheInsidesOfLiterals) {
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {uR"~(a "x//y" b // c)~", uR"~(a "    " b     )~"},
        {u"/* d */ e 'q'", u"        e ' '"},
        {u"f(/* a\n b */ 1)", u"f(    \n      1)"},
        {uR"~(Handle(x, &F::G); s = "Handle(y, &F::H);";)~", uR"~(Handle(x, &F::G); s = "                 ";)~"},
        {u"R\"(a\nb)\" u8\"c", u"R\"  \n  \" u8\" "},
    };
    for (const auto& c : cases) {
        const ProgramSource p{QString::fromUtf16(c.text)};
        EXPECT_EQ(p.codeOnly(), QString::fromUtf16(c.expected));
    }
}

// The highlighter lexes a block at a time from the state the block before
// ended in; an edit that opens or closes a comment re-colours what follows.
TEST(SourceHighlighter, ColoursBlockByBlockAsTheWholeTextLexes) {
    QTextDocument doc;
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    // Attached before the text goes in. No event loop runs in this test, so the colours must be in
    // place as soon as setPlainText and each later edit return.
    new studio::SourceHighlighter(&doc);
    doc.setPlainText(QStringLiteral("int a = 1; // for this\n"
                                    "x = R\"d(one )\"\n"
                                    "void A_Click() {\n"
                                    ")d\";\n"
                                    "/* b\n"
                                    " c */ int d;\n"
                                    "#define E \\\n"
                                    "    \"e\"\n"));
    const QColor comment(0x3f, 0x7f, 0x3f), string(0xa3, 0x15, 0x15);
    // What the highlighter shows a character as, in the letters of kinds().
    auto shown = [&] {
        QString out;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
            QString line(b.text().size(), u'.');
            for (const QTextLayout::FormatRange& r : b.layout()->formats()) {
                const QColor fg = r.format.foreground().color();
                // Formats in other colours, or with just a weight or a background, leave the dots
                // alone, so keywords and handler names still read as code.
                if (r.format.hasProperty(QTextFormat::ForegroundBrush) && (fg == comment || fg == string))
                    for (int i = r.start; i < r.start + r.length; ++i)
                        line[i] = fg == comment ? u'c' : u's';
            }
            out += line + u'\n';
        }
        // Each block added a line end, but the text has one fewer line end than blocks: its final
        // newline makes an empty last block.
        out.chop(1);
        return out;
    };
    // Lexes the document afresh at each call, so it follows the edits below.
    auto expected = [&] { return kinds(ProgramSource(doc.toPlainText())); };
    const QString before = shown();
    EXPECT_EQ(before, expected());
    // Inside the raw string the handler's line is text: no band, no name.
    const QTextBlock inRaw = doc.findBlockByNumber(2);
    for (const QTextLayout::FormatRange& r : inRaw.layout()->formats())
        EXPECT_FALSE(r.format.hasProperty(QTextFormat::BackgroundBrush));
    // Words in a comment are no keywords.
    for (const QTextLayout::FormatRange& r : doc.begin().layout()->formats())
        if (r.start >= 11) {
            // In the first line the comment starts at offset 11, and its words for and this are
            // C++ keywords.
            EXPECT_NE(r.format.fontWeight(), QFont::Bold);
        }

    // A new cursor stands at the start of the document. The opened comment swallows the raw
    // string's opening and runs to the first closing mark, on the sixth line, so blocks whose own
    // text did not change must be coloured again.
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("/*"));
    EXPECT_EQ(shown(), expected());
    // Fixed letters as well as the lexer's answer, so that a mistake shared by both would show:
    // the first line's 22 characters and the two inserted make 24.
    EXPECT_TRUE(shown().startsWith(QStringLiteral("cccccccccccccccccccccccc\ncccc"))) << shown().toStdString();
    c.deletePreviousChar();
    c.deletePreviousChar();
    EXPECT_EQ(shown(), before);
    // The raw string's end removed: it runs on to the end.
    QTextCursor end(doc.findBlockByNumber(3));
    // Selects the parenthesis, the d and the quote, leaving the semicolon. No later line holds
    // that sequence, so nothing else can close the string.
    end.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 3);
    end.removeSelectedText();
    EXPECT_EQ(shown(), expected());
    // The first two lines are left out because they hold a comment and the code before the raw
    // string. From there on each character must be a literal's, even the former comment and
    // directive.
    const QString after = shown().section(u'\n', 2); // from the handler's line on
    EXPECT_FALSE(after.contains(u'.') || after.contains(u'c')) << shown().toStdString();
}

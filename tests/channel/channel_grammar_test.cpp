// The channel's grammar as the studio reads it: every record and command
// read back as it was written, free texts cut to fit a line, and the lines
// that are not records refused.
#include <forms/channel.h>

#include "session/report.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace {

namespace channel = forms::channel;
using studio::Report;
using studio::ValueType;

// Built with an explicit length because the constant is read through data() and size(), so no
// terminating zero is relied on. The tests append tab-separated fields to this copy to form whole
// greeting lines.
const QByteArray kGreeting(channel::kGreeting.data(), qsizetype(channel::kGreeting.size()));

// Three tables go through studio::parseReport: lines whose fields are compared, property lines
// whose value and pixels are compared, and lines that must be refused. The lines carry no line
// end, as the parser expects them.
TEST(InspectorReports, TheNewLinesParseStrictly) {
    // An index of -1 stands for an empty index field, a control outside an array:
    // "F\tForm1\t\tForm" has nothing between its second and third tab.
    struct Good {
        const char* line;
        Report::Kind kind;
        const char* control;
        int index;
        const char* detail; // the kind, the property or the state
    };
    const Good good[] = {
        {"F\tForm1\t\tForm", Report::Control, "Form1", -1, "Form"},
        {"F\tNumber\t32767\tCommandButton", Report::Control, "Number", 32767, "CommandButton"},
        {"F\tmnuExit\t\tMenu", Report::Control, "mnuExit", -1, "Menu"},
        {"L\tNumber\t3\tCommandButton", Report::Loaded, "Number", 3, "CommandButton"},
        {"U\tNumber\t3", Report::Unloaded, "Number", 3, ""},
        {"P\tLabel1\t\tCaption\tText\t你好 world\t", Report::Property, "Label1", -1, "Caption"},
        {"S\tpaused", Report::State, "", -1, "paused"},
        {"S\trunning", Report::State, "", -1, "running"},
    };
    // The detail column is held against a different field of the report depending on the kind. For
    // an Unloaded row it is left empty and not compared, since that line ends at the index.
    for (const Good& g : good) {
        SCOPED_TRACE(g.line);
        const auto r = studio::parseReport(g.line);
        // This must be an ASSERT: the lines below dereference r, which is undefined on an empty
        // optional.
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->kind, g.kind);
        EXPECT_EQ(r->control, QString::fromUtf8(g.control));
        EXPECT_EQ(r->index, g.index);
        const QString detail = QString::fromUtf8(g.detail);
        if (g.kind == Report::Control || g.kind == Report::Loaded) {
            EXPECT_EQ(r->controlKind, detail);
        } else if (g.kind == Report::Property) {
            EXPECT_EQ(r->property, detail);
        } else if (g.kind == Report::State) {
            // One comparison serves both states: "paused" expects true, and "running" makes the
            // right side false.
            EXPECT_EQ(r->paused, detail == QLatin1String("paused"));
        }
    }

    // When pixels is empty, the line ends in an empty last field and the report must say hasPixels
    // is false.
    struct Value {
        const char* line;
        ValueType type;
        const char* text;
        std::optional<int> pixels;
    };
    // The pixel fields agree with 15 twips to a pixel: 1200 / 15 = 80, 4800 / 15 = 320, and -37.5
    // / 15 = -2.5 stands as -3. Values are kept as the text that was sent, so "0,25" and "1E+20"
    // come back unchanged. In the last row the literal is split before "b" because b is a
    // hexadecimal digit and would otherwise be read as part of the \xAE escape.
    const Value values[] = {
        {"P\tpic\t\tLeft\tPosition\t1200\t80", ValueType::Position, "1200", 80},
        {"P\tpic\t\tLeft\tPosition\t-37.5\t-3", ValueType::Position, "-37.5", -3},
        {"P\tForm1\t\tWidth\tTwips\t4800\t320", ValueType::Twips, "4800", 320},
        {"P\tpic\t\tScaleWidth\tNumber\t1E+20\t", ValueType::Number, "1E+20", std::nullopt},
        {"P\tpic\t\tScaleWidth\tNumber\t0,25\t", ValueType::Number, "0,25", std::nullopt},
        {"P\tpic\t\tVisible\tBoolean\tTrue\t", ValueType::Boolean, "True", std::nullopt},
        {"P\tpic\t\tBackColor\tColour\t0x00FF8000\t", ValueType::Colour, "0x00FF8000", std::nullopt},
        {"P\timg\t2\tPicture\tPicture\tbutterfly0.bmp\t", ValueType::Picture, "butterfly0.bmp", std::nullopt},
        {"P\timg\t2\tPicture\tPicture\t\t", ValueType::Picture, "", std::nullopt},
        {"P\tlbl\t\tCaption\tText\ta\xE2\x80\xAE" "b\t", ValueType::Text, "a<U+202E>b", std::nullopt},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(v.line);
        const auto r = studio::parseReport(v.line);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->type, v.type);
        EXPECT_EQ(r->value, QString::fromUtf8(v.text));
        // Presence is compared apart from the number, so a missing pixel field cannot pass for a
        // pixel of 0.
        EXPECT_EQ(r->hasPixels, v.pixels.has_value());
        if (v.pixels) {
            EXPECT_EQ(r->pixels, *v.pixels);
        }
    }

    // Most rows are a small step away from a line accepted above. Of those without a note,
    // 2147483648 is one more than a 32-bit int holds, "-0" and "080" are spellings of a number
    // that are not taken, "1." lacks a digit after its point, and "S\tpaused\t" has one field too
    // many.
    const char* bad[] = {
        "F\tForm1\t\tWindow",                          // not a kind
        "F\tForm1\t0\tForm",                           // the form in an array
        "F\tForm 1\t\tForm",                           // not a name
        "F\tNumber\t32768\tCommandButton",             // index out of range
        "F\tNumber\t01\tCommandButton",                // a leading zero
        "F\tNumber\t\tCommandButton\textra",           // a field over
        "F\tNumber\t",                                 // a field short
        "L\tNumber\t\tCommandButton",                  // loaded outside an array
        "L\tForm1\t1\tForm",                           // a form loaded
        "U\tNumber\t",                                 // unloaded outside an array
        "U\tNumber\t1\tCommandButton",                 // a field over
        "P\tpic\t\tLeft\tPosition\t1200\t",            // a position without its pixels
        "P\tpic\t\tLeft\tPosition\t1200\t-0",
        "P\tpic\t\tLeft\tPosition\t1E+20\t2147483648",   // more pixels than there are
        "P\tpic\t\tLeft\tPosition\t1E+20\t12345678901",
        "P\tpic\t\tLeft\tPosition\t1200\t080",
        "P\tpic\t\tLeft\tPosition\ttwelve\t80",        // not a number
        "P\tpic\t\tLeft\tPosition\t1.\t80",
        "P\tpic\t\tLeft\tNumber\t12\t1",               // pixels for a number
        "P\tpic\t\tLeft\tSize\t12\t",                  // not a type
        "P\tpic\t\tVisible\tBoolean\ttrue\t",          // not True or False
        "P\tpic\t\tVisible\tBoolean\t-1\t",
        "P\tpic\t\tBackColor\tColour\tFF8000\t",       // not 0x00BBGGRR
        "P\tpic\t\tBackColor\tColour\t0x00ff8000\t",
        "P\tpic\t\tBackColor\tColour\t0x0FF8000\t",
        "P\timg\t\tPicture\tPicture\t../secret.bmp\t", // not a bare file name
        "P\timg\t\tPicture\tPicture\t..\t",
        "P\tpic\t\tLeft Top\tNumber\t1\t",             // a property not a name
        "P\tpic\t\tLeft\tNumber\t1",                   // a field short
        "S\tstopped",                                  // not a state
        "S\tpaused\t",
        "S",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(studio::parseReport(line).has_value());
    }
}

TEST(Reports, NumbersAndTextsTakeOnlyTheirGrammar) {
    // A copy is needed because replace() changes the array in place. It swaps the decimal digits
    // of the version wherever they occur, so the greeting must spell its version that way;
    // otherwise the copy would equal kGreeting and the last expectation of this test would fail.
    QByteArray olderGreeting = kGreeting;
    olderGreeting.replace(QByteArray::number(channel::kVersion), QByteArray::number(channel::kVersion - 1));
    // An empty ms means the whole line must be refused. The edges are twelve digits before the
    // point and three after it: 999999999999.999 passes, while 1000000000000 and 12.3456 do not.
    const struct {
        const char* field;
        std::optional<double> ms;
    } times[] = {
        {"0", 0.0}, {"12", 12.0}, {"12.5", 12.5}, {"12.345", 12.345}, {"999999999999.999", 999999999999.999},
        {"12.3456", std::nullopt}, {"1e3", std::nullopt}, {"+1", std::nullopt}, {"1.", std::nullopt},
        {".5", std::nullopt}, {"0x10", std::nullopt}, {"1000000000000", std::nullopt}, {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    for (const auto& t : times) {
        SCOPED_TRACE(t.field);
        // The other fields stay fixed and valid, with an empty index between the control and the
        // event, so a refusal can come from the time alone.
        const auto r = studio::parseReport(QByteArray("E\t") + t.field + "\tCommand1\t\tClick\tCommand1_Click\t5");
        ASSERT_EQ(r.has_value(), t.ms.has_value());
        // The ASSERT above has made both optionals agree, so t.ms holds a value whenever r does.
        if (r) {
            EXPECT_DOUBLE_EQ(r->ms, *t.ms);
        }
    }
    // What a program says is shown as it is, but nothing in it can reverse
    // or hide the row: direction and control characters become visible.
    const auto error = studio::parseReport(QByteArray("X\t1\tCommand1_Click\tab\u202Ecd\u2066e\x07") + "f");
    ASSERT_TRUE(error.has_value());
    // A character made visible is written as its code point in at least four hexadecimal digits,
    // so byte 7 becomes <U+0007>. The "f" is joined on as a literal of its own because \x07f would
    // be read as one escape.
    EXPECT_EQ(error->message, QStringLiteral("ab<U+202E>cd<U+2066>e<U+0007>f"));
    const auto greeting = studio::parseReport(kGreeting + "\t77\tHe\u200Fllo");
    ASSERT_TRUE(greeting.has_value());
    EXPECT_EQ(greeting->message, QStringLiteral("He<U+200F>llo"));
    EXPECT_EQ(greeting->pid, 77);
    // Apart from the version the line has the same shape as the greeting accepted just above, so
    // the refusal rests on the version.
    EXPECT_FALSE(studio::parseReport(olderGreeting + "\t77\tHello").has_value()) << "an older greeting";
}

// The line without its end, as the reader is given it.
std::string_view withoutEnd(const std::string& line) {
    // The last byte is dropped whatever it is, and an empty line stays empty. The view points into
    // the caller's string, which must outlive it; a temporary passed here would leave it dangling
    // once the full expression ends.
    return std::string_view(line).substr(0, line.empty() ? 0 : line.size() - 1);
}

// Each record is written by channel::Line, read by channel::Parse and compared, and the same bytes
// are then offered to the studio's parser, so the two readers are held to one writer.
TEST(Channel, EachRecordReadsBackAsItWasWritten) {
    using channel::Record;
    // An empty read means the record comes back unchanged. Where it is set, the writer has
    // adjusted something: a negative or NaN time and a negative last count become 0, and tab,
    // newline and carriage return each become a space. The pixels 666666667 are 10000000000 / 15
    // rounded. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an int
    // before it is negated.
    const struct {
        const char* what;
        Record written;
        std::optional<Record> read; // when it reads back otherwise
    } cases[] = {
        {"greeting", channel::Greeting{77, "Hello"}, {}},
        {"greeting of a Chinese name", channel::Greeting{2147483647, "计算器"}, {}},
        {"a handler starts", channel::Begin{0, "Form", channel::kNoIndex, "Load", "Form_Load"}, {}},
        {"in an array", channel::Begin{12.5, "cmdKey", channel::kMaxIndex, "Click", "cmdKey_Click"}, {}},
        {"it returned", channel::End{0.25, "Timer1", channel::kNoIndex, "Timer", "Timer1_Timer", 0}, {}},
        {"a long handler", channel::End{999999999999.0, "a", 0, "b", "a_b", 999999999999999}, {}},
        {"time before the start", channel::Begin{-3, "a", 1, "b", "a_b"},
         channel::Begin{0, "a", 1, "b", "a_b"}},
        {"no time at all", channel::End{std::nan(""), "a", 1, "b", "a_b", -5},
         channel::End{0, "a", 1, "b", "a_b", 0}},
        {"an error", channel::Error{1.5, "cmdFail_Click", "除数为零"}, {}},
        {"an error of several lines", channel::Error{2, "cmdFail_Click", "no\tsuch\nthing\r"},
         channel::Error{2, "cmdFail_Click", "no such thing "}},
        {"an error without words", channel::Error{2, "cmdFail_Click", ""}, {}},
        {"the form", channel::Control{"Form1", channel::kNoIndex, "Form"}, {}},
        {"an element", channel::Control{"Number", 9, "CommandButton"}, {}},
        {"loaded", channel::Loaded{"Number", 10, "CommandButton"}, {}},
        {"unloaded", channel::Unloaded{"Number", 0}, {}},
        {"a place", channel::Property{"pic", channel::kNoIndex, "Left", ValueType::Position, "-37.5", -3}, {}},
        {"a place far outside the window", channel::Property{"pic", 1, "Left", ValueType::Position, "10000000000", 666666667}, {}},
        {"the farthest pixel to the left", channel::Property{"pic", 1, "Left", ValueType::Position, "-1E+20", -2147483647 - 1}, {}},
        {"a size in twips", channel::Property{"Form1", channel::kNoIndex, "Width", ValueType::Twips, "4800", 320}, {}},
        {"a number", channel::Property{"tmr", 2, "Interval", ValueType::Number, "1E+20", std::nullopt}, {}},
        {"a Boolean", channel::Property{"tmr", 2, "Enabled", ValueType::Boolean, "False", std::nullopt}, {}},
        {"a colour", channel::Property{"shp", 0, "FillColor", ValueType::Colour, "0x00FF8000", std::nullopt}, {}},
        {"a text", channel::Property{"lbl", channel::kNoIndex, "Caption", ValueType::Text, "你好\tworld", std::nullopt},
         channel::Property{"lbl", channel::kNoIndex, "Caption", ValueType::Text, "你好 world", std::nullopt}},
        {"no picture", channel::Property{"img", channel::kNoIndex, "Picture", ValueType::Picture, "", std::nullopt}, {}},
        {"held", channel::State{true}, {}},
        {"running", channel::State{false}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = channel::Line(c.written);
        // back() is undefined on an empty string, so the test has to stop here first.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\n');
        // The first newline must also be the last byte; one inside the record would split it in
        // two for a reader that goes line by line.
        EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
        // The limit counts the record without its line end, hence the - 1.
        EXPECT_LE(line.size() - 1, channel::kMaxReportBytes);
        const std::optional<Record> read = channel::Parse(withoutEnd(line));
        ASSERT_TRUE(read.has_value()) << line;
        // The variant's comparison covers the kind of record as well as its fields.
        EXPECT_TRUE(*read == c.read.value_or(c.written)) << line;
        // The studio takes every one of them.
        EXPECT_TRUE(studio::parseReport(QByteArray::fromStdString(std::string(withoutEnd(line)))).has_value()) << line;
    }
}

// The free text read back from a line the writer had to cut.
std::string_view cutText(const channel::Record& r) {
    // get_if gives null for the alternatives the record does not hold, so the checks fall through
    // to the one that matches. The view returned refers to the record's text, so the record has to
    // stay alive while it is used.
    if (const auto* g = std::get_if<channel::Greeting>(&r))
        return g->program;
    if (const auto* x = std::get_if<channel::Error>(&r))
        return x->message;
    if (const auto* p = std::get_if<channel::Property>(&r))
        return p->value;
    // The other kinds have no free text here. An empty view would fail the caller's check for the
    // ellipsis instead of passing unnoticed.
    return {};
}

TEST(Channel, AFreeTextTooLongForALineIsCutAtACharacterAndSaysSo) {
    std::string chinese;
    // This gives 143 letters of one byte and 857 characters of three, 2714 bytes in all. The text
    // must stay longer than kMaxReportBytes, or nothing is cut and the check for the ellipsis
    // fails.
    for (int i = 0; i < 1000; ++i)
        chinese += i % 7 == 0 ? "a" : "错"; // one byte and three, so that a cut may fall inside a character
    const std::string latin(5000, 'x');
    const std::string_view ellipsis = "\u2026";
    const struct {
        const char* what;
        channel::Record record;
        std::string_view text;
    } cases[] = {
        {"an error's message", channel::Error{1.5, "cmdFail_Click", chinese}, chinese},
        {"a caption", channel::Property{"lbl", 7, "Caption", ValueType::Text, chinese, std::nullopt}, chinese},
        {"a long caption of one-byte letters", channel::Property{"lbl", 7, "Caption", ValueType::Text, latin, std::nullopt},
         latin},
        {"a program's name", channel::Greeting{77, latin}, latin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = channel::Line(c.record);
        EXPECT_LE(line.size() - 1, channel::kMaxReportBytes);
        // Stepping back to a character's start leaves at most two bytes unused with three-byte
        // characters and three with four-byte ones. A larger gap would mean text was dropped that
        // had room.
        EXPECT_GE(line.size() - 1, channel::kMaxReportBytes - 3) << "as much as fits";
        const auto read = channel::Parse(withoutEnd(line));
        ASSERT_TRUE(read.has_value());
        const std::string_view text = cutText(*read);
        // The next line subtracts the ellipsis's length, which would wrap around for a shorter
        // text, so this must stop the test.
        ASSERT_TRUE(text.ends_with(ellipsis)) << "a cut text says it was cut";
        const std::string_view kept = text.substr(0, text.size() - ellipsis.size());
        EXPECT_TRUE(c.text.starts_with(kept));
        // The byte looked at is the first one dropped. UTF-8 continuation bytes have the form
        // 10xxxxxx, so masking with 0xC0 gives 0x80 for them: 错 is E9 94 99, where E9 gives 0xC0
        // and may start the dropped part, while 94 gives 0x80 and would mean a split character.
        EXPECT_NE(static_cast<unsigned char>(c.text[kept.size()]) & 0xC0, 0x80) << "cut at a character's start";
        const auto report = studio::parseReport(QByteArray::fromStdString(std::string(withoutEnd(line))));
        ASSERT_TRUE(report.has_value());
        // Qt decodes broken UTF-8 to the replacement character, so half a character left by the
        // cut would show up here. Both fields are checked because the cut text lands in one or the
        // other, depending on the record.
        EXPECT_FALSE(report->message.contains(QChar::ReplacementCharacter));
        EXPECT_FALSE(report->value.contains(QChar::ReplacementCharacter));
    }
    // Names too long for the channel leave no room; the line is not a record either way.
    const std::string name(200, 'n');
    // The name is used for both the control and the property, which takes 400 bytes before the
    // text begins.
    const std::string line = channel::Line(channel::Property{name, 0, name, ValueType::Text, latin, std::nullopt});
    EXPECT_FALSE(channel::Parse(withoutEnd(line)).has_value());
}

TEST(Channel, CommandsReadBackAsWrittenAndTheStudioWritesThemSo) {
    using channel::Command;
    using channel::Verb;
    // The index field follows a named control even when it is empty, so "inspect\tForm1\t" ends in
    // a tab, while an empty name with no index is written as the bare verb.
    const struct {
        Command command;
        const char* line;
    } cases[] = {
        {{Verb::Pause, {}, channel::kNoIndex}, "pause"},
        {{Verb::Step, {}, channel::kNoIndex}, "step"},
        {{Verb::Continue, {}, channel::kNoIndex}, "continue"},
        {{Verb::Close, {}, channel::kNoIndex}, "close"},
        {{Verb::Inspect, {}, channel::kNoIndex}, "inspect"},
        {{Verb::Inspect, "Form1", channel::kNoIndex}, "inspect\tForm1\t"},
        {{Verb::Inspect, "Number", channel::kMaxIndex}, "inspect\tNumber\t32767"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string line = channel::Line(c.command);
        EXPECT_EQ(line, std::string(c.line) + "\n");
        // Unlike the report limit above, this one is checked with the line end counted.
        EXPECT_LE(line.size(), channel::kMaxCommandBytes);
        // An empty optional does not equal a command, so a refused line fails here without a
        // separate check.
        EXPECT_EQ(channel::ParseCommand(withoutEnd(line)), c.command);
    }
    // The studio's functions return the command without a newline, whereas channel::Line adds one.
    EXPECT_EQ(studio::commandLine(Verb::Pause), QByteArray("pause"));
    EXPECT_EQ(studio::commandLine(Verb::Inspect), QByteArray("inspect"));
    EXPECT_EQ(studio::inspectLine(QStringLiteral("Number"), 2), QByteArray("inspect\tNumber\t2"));
    // The studio's -1 for a control outside an array becomes an empty index field, not the digits
    // -1, which the program refuses.
    EXPECT_EQ(studio::inspectLine(QStringLiteral("Form1"), -1), QByteArray("inspect\tForm1\t"));
    EXPECT_EQ(studio::inspectLine(QString(), -1), QByteArray("inspect"));

    // The program's reading: leading zeros in an index are taken, an empty
    // name inspects nothing; everything else is not a command.
    EXPECT_EQ(channel::ParseCommand("inspect\tcmdKey\t007"), (Command{Verb::Inspect, "cmdKey", 7}));
    // This is the same command as the bare "inspect" in the table above.
    EXPECT_EQ(channel::ParseCommand("inspect\t\t"), (Command{Verb::Inspect, "", channel::kNoIndex}));
    // The a's alone fill the limit, so the verb and tabs take the line past it. The string is
    // named because the table below keeps its c_str(), which is valid only while the string lives
    // unchanged.
    const std::string tooLong = "inspect\t" + std::string(channel::kMaxCommandBytes, 'a') + "\t";
    // Verbs must match in case and stand alone, apart from inspect, which takes exactly a name and
    // an index. "inspect\tpicBall" lacks the index field that may be empty but not absent, and
    // 32768 is one past the largest index accepted above.
    const char* bad[] = {
        "", "PAUSE", "pause now", "pause\t", "step\t1", "inspect\tpicBall", "inspect\tpicBall\t-1",
        "inspect\tpicBall\t99999", "inspect\tpicBall\t32768", "inspect\tpic Ball\t", "inspect\tpic\x01\t",
        "inspect\tpicBall\t\t", "inspect\ta\tb\tc", "pause\r", "close\t", "CLOSE", "close now", tooLong.c_str(),
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(channel::ParseCommand(line).has_value());
    }
}

} // namespace

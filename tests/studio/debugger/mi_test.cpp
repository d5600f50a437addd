// GDB's machine interface read strictly: what GDB writes is taken, anything
// else is refused whole, however it is cut, grown or garbled.
#include "debugger/mi.h"

#include <gtest/gtest.h>

#include <random>

using namespace studio::mi;

namespace {

QByteArray str(const Value* v) { return v && v->isText() ? v->bytes() : QByteArray("<none>"); }

// One line that must parse, with what is checked of it. A null field on a record that isn't a
// stream leaves expected unread, so such a row checks just that the line is taken, with its kind,
// token and class.
struct Accepted {
    const char* line;
    RecordKind kind;
    std::optional<std::uint64_t> token;
    const char* klass;
    // A field and the text it must hold, or the stream's text.
    const char* field;
    // A QByteArray rather than a C string, because one row expects a NUL byte as its first
    // character and needs its length given.
    QByteArray expected;
};

TEST(MiParse, TakesWhatGdbWrites) {
    const Accepted cases[] = {
        {"^done", RecordKind::Result, {}, "done", nullptr, {}},
        {"12^done,value=\"42\"", RecordKind::Result, 12, "done", "value", "42"},
        {"^running", RecordKind::Result, {}, "running", nullptr, {}},
        {"^connected", RecordKind::Result, {}, "connected", nullptr, {}},
        {"7^exit", RecordKind::Result, 7, "exit", nullptr, {}},
        {"3^error,msg=\"No symbol \\\"x\\\" in current context.\"", RecordKind::Result, 3, "error", "msg",
         "No symbol \"x\" in current context."},
        {"*stopped,reason=\"breakpoint-hit\",frame={func=\"main\",args=[],line=\"5\"},thread-id=\"1\"",
         RecordKind::Exec, {}, "stopped", "reason", "breakpoint-hit"},
        {"*running,thread-id=\"all\"", RecordKind::Exec, {}, "running", "thread-id", "all"},
        {"=thread-group-started,id=\"i1\",pid=\"4242\"", RecordKind::Notify, {}, "thread-group-started", "pid", "4242"},
        {"=library-loaded,id=\"/lib/libc.so.6\",ranges=[{from=\"0x1\",to=\"0x2\"}]", RecordKind::Notify, {},
         "library-loaded", "id", "/lib/libc.so.6"},
        {"=breakpoint-modified,bkpt={number=\"1\",times=\"1\"}", RecordKind::Notify, {}, "breakpoint-modified", nullptr, {}},
        {"+download,section=\".text\"", RecordKind::Status, {}, "download", "section", ".text"},
        {"~\"Hello\\n\"", RecordKind::Console, {}, "", nullptr, "Hello\n"},
        {"@\"program says\"", RecordKind::Target, {}, "", nullptr, "program says"},
        {"&\"warning: x\\n\"", RecordKind::Log, {}, "", nullptr, "warning: x\n"},
        // Every escape GDB writes, the octal bytes of UTF-8 among them,
        // and UTF-8 sent raw beside them.
        {"~\"\\t\\\"\\\\\\e\\a\\b\\f\\r\\v\"", RecordKind::Console, {}, "", nullptr, "\t\"\\\033\a\b\f\r\v"},
        {"~\"\\350\\256\\241\\347\\256\\227\"", RecordKind::Console, {}, "", nullptr, "计算"},
        {"~\"\\350\\256\\241算\"", RecordKind::Console, {}, "", nullptr, "计算"},
        {"~\"\\0\\01\\177\"", RecordKind::Console, {}, "", nullptr, QByteArray("\0\1\x7f", 3)},
        {"~\"\"", RecordKind::Console, {}, "", nullptr, ""},
        {"(gdb) ", RecordKind::Prompt, {}, "", nullptr, {}},
        {"(gdb)", RecordKind::Prompt, {}, "", nullptr, {}},
        {"^done,stack=[frame={level=\"0\"},frame={level=\"1\"}]", RecordKind::Result, {}, "done", nullptr, {}},
        {"^done,names=[\"a\",\"b\"],empty=[],none={}", RecordKind::Result, {}, "done", nullptr, {}},
        {"^done,nested=[[\"a\"],[\"b\",{c=\"d\"}]]", RecordKind::Result, {}, "done", nullptr, {}},
        {"^done,a-b_c9=\"x\"", RecordKind::Result, {}, "done", "a-b_c9", "x"},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(c.line);
        // Starts at a value other than None, so the check below proves that a successful parse
        // clears the fault and doesn't merely leave it alone.
        Fault fault = Fault::Malformed;
        const std::optional<Record> r = parse(c.line, &fault);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(fault, Fault::None);
        EXPECT_EQ(r->kind, c.kind);
        EXPECT_EQ(r->token, c.token);
        EXPECT_EQ(r->klass, QByteArray(c.klass));
        if (c.field) {
            EXPECT_EQ(str(r->results.get(c.field)), c.expected);
        } else if (c.kind == RecordKind::Console || c.kind == RecordKind::Target || c.kind == RecordKind::Log) {
            EXPECT_EQ(r->text, c.expected);
        }
    }
}

TEST(MiParse, KeepsTheShapeOfValues) {
    const auto r = parse("^done,stack=[frame={level=\"0\",func=\"f\"},frame={level=\"1\"}],names=[\"a\",\"b\"],t={}");
    ASSERT_TRUE(r);
    const Value* stack = r->results.get("stack");
    ASSERT_TRUE(stack && stack->isList());
    // Both elements are named "frame": the list must keep repeated names, in order, rather than
    // fold them into one. fields() gives the name with the value, entries() the values alone.
    ASSERT_EQ(stack->entries().size(), 2u);
    EXPECT_EQ(stack->fields()[0].first, "frame");
    EXPECT_EQ(stack->entries()[0]->string("func"), QStringLiteral("f"));
    EXPECT_EQ(stack->entries()[1]->integer("level"), 1);
    const Value* names = r->results.get("names");
    ASSERT_TRUE(names && names->isList());
    // A list of bare values is read through items(), where there are no names to pair them with.
    ASSERT_EQ(names->items().size(), 2u);
    EXPECT_EQ(names->items()[1].string(), QStringLiteral("b"));
    EXPECT_TRUE(r->results.get("t")->isTuple());
    EXPECT_EQ(r->results.get("missing"), nullptr);
    // Numbers only when a field is exactly one.
    const auto n = parse("^done,a=\"12\",b=\"-3\",c=\"1x\",d=\"\",e=\"99999999999999999999\"");
    // A trailing letter, an empty text and a number too large for 64 bits each give no value at
    // all, not a partial, zero or clamped one.
    ASSERT_TRUE(n);
    EXPECT_EQ(n->results.integer("a"), 12);
    EXPECT_EQ(n->results.integer("b"), -3);
    EXPECT_EQ(n->results.integer("c"), std::nullopt);
    EXPECT_EQ(n->results.integer("d"), std::nullopt);
    EXPECT_EQ(n->results.integer("e"), std::nullopt);
}

TEST(MiParse, RefusesWhatIsNotExactlyARecord) {
    // Truncated marks a line that more bytes could still complete, such as "12" or an open quote.
    // Malformed marks one that no continuation could mend: an unknown result class, a token on a
    // stream record, a list mixing named and bare values, the escape \400 (256, more than a byte
    // holds), or a token beyond 64 bits.
    const std::pair<QByteArray, Fault> cases[] = {
        {"", Fault::Truncated},
        {"^done,", Fault::Truncated},
        {"^done,value=\"4", Fault::Truncated},
        {"^done,a={b=\"1\"", Fault::Truncated},
        {"^done,a=[\"1\",", Fault::Truncated},
        {"*stopped,reason=", Fault::Truncated},
        {"~\"abc", Fault::Truncated},
        {"~\"abc\\", Fault::Truncated},
        {"12", Fault::Truncated},
        {"^donee", Fault::Malformed},
        {"^ok", Fault::Malformed},
        {"^done value=\"1\"", Fault::Malformed},
        {"^done, value=\"1\"", Fault::Malformed},
        {"~\"abc\"x", Fault::Malformed},
        {"~abc", Fault::Malformed},
        {"12~\"x\"", Fault::Malformed},
        {"^done,a=[b=\"1\",\"c\"]", Fault::Malformed},
        {"^done,a=[\"c\",b=\"1\"]", Fault::Malformed},
        {"^done,=\"1\"", Fault::Malformed},
        {"^done,a=b", Fault::Malformed},
        {"^done,a=\"\\q\"", Fault::Malformed},
        {"^done,a=\"\\x41\"", Fault::Malformed},
        {"^done,a=\"\\400\"", Fault::Malformed},
        {QByteArray("^done,a=\"x\x01y\""), Fault::Malformed},
        {QByteArray("~\"tab\tinside\""), Fault::Malformed},
        {"^done,a={\"x\"}", Fault::Malformed},
        {"^done}", Fault::Malformed},
        {"hello", Fault::Malformed},
        {"Breakpoint 1 at 0x1234: file a.cpp, line 5.", Fault::Malformed},
        {"(gdb) x", Fault::Malformed},
        {"99999999999999999999^done", Fault::Malformed},
        {"^done,a=\"1\"\r", Fault::Malformed},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line.toStdString());
        // Starts at None, which no row expects, so a refusal that forgets to give its reason fails
        // here.
        Fault fault = Fault::None;
        EXPECT_FALSE(parse(line, &fault).has_value());
        EXPECT_EQ(fault, expected);
    }
}

TEST(MiParse, RefusesRecordsTooDeepOrTooLong) {
    // Wraps one text in depth tuples: nested(2) is ^done,a={b={b="x"}}. The braces are balanced,
    // so depth is the one thing that can get the line refused.
    const auto nested = [](int depth) {
        QByteArray line = "^done,a=";
        for (int i = 0; i < depth; ++i)
            line += "{b=";
        line += "\"x\"";
        for (int i = 0; i < depth; ++i)
            line += "}";
        return line;
    };
    Fault fault = Fault::None;
    // One level either side of kMaxDepth is tested; what happens at exactly kMaxDepth is not
    // pinned here.
    EXPECT_TRUE(parse(nested(kMaxDepth - 1), &fault).has_value());
    EXPECT_FALSE(parse(nested(kMaxDepth + 1), &fault).has_value());
    EXPECT_EQ(fault, Fault::TooDeep);
    // Lists count as deep as tuples; a deep one is refused without a deep stack.
    EXPECT_FALSE(parse("^done,a=" + QByteArray(100000, '['), &fault).has_value());
    // These brackets are never closed either, so the depth has to be judged on the way in: a
    // parser that ran to the end of the line first would report Truncated.
    EXPECT_EQ(fault, Fault::TooDeep);

    // The tilde and two quotes take 3 bytes, so the whole line is exactly kMaxRecordBytes long and
    // the limit is inclusive. The refused line below has as many bytes of text alone, which puts
    // it 3 over.
    const QByteArray justFits = "~\"" + QByteArray(kMaxRecordBytes - 3, 'x') + "\"";
    EXPECT_TRUE(parse(justFits).has_value());
    EXPECT_FALSE(parse("~\"" + QByteArray(kMaxRecordBytes, 'x') + "\"", &fault).has_value());
    EXPECT_EQ(fault, Fault::TooLong);
}

TEST(MiLines, CutsLinesAndDropsOverlongOnesAsTheyCome) {
    LineSplitter s(16);
    // The second line arrives in two pieces: ~"a is held back here and joined to the rest by the
    // next feed.
    std::vector<QByteArray> got = s.feed("^done\n~\"a");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "^done");
    got = s.feed("b\"\r\n(gdb) \n");
    ASSERT_EQ(got.size(), 2u);
    // The carriage return before the line feed is gone. It has to be, since parse refuses a record
    // that ends in one. The space after the prompt is kept.
    EXPECT_EQ(got[0], "~\"ab\"");
    EXPECT_EQ(got[1], "(gdb) ");
    // A line over the limit is dropped while it arrives, not held to its end.
    got = s.feed(QByteArray(10, 'x'));
    got = s.feed(QByteArray(100, 'y'));
    EXPECT_TRUE(got.empty());
    // 110 bytes have come in by now, yet no more than the limit and one byte may be held. This is
    // what bounds memory when a line never ends.
    EXPECT_LE(s.pending(), 17);
    // The line feed ends the dropped line, and reading resumes with the very next byte. The line
    // came in three feeds but counts once as overlong.
    got = s.feed(QByteArray(1000, 'z') + "\n^done\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], "^done");
    EXPECT_EQ(s.overlong(), 1);
    // Exactly the limit is a line.
    got = s.feed(QByteArray(16, 'k') + "\n");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(s.overlong(), 1);
}

// ---- random records: what is written is read back; what is cut or garbled is refused ----

class Generator {
public:
    // The seed alone decides what is drawn, so a failing seed can be run again. That holds for one
    // build: the standard library chooses how distributions map the numbers, and the compiler the
    // order in which arguments are evaluated.
    explicit Generator(std::uint32_t seed) : rng_(seed) {}

    // Gives 0 to n - 1; n must be at least 1, or the distribution's range is invalid.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    // Up to 11 pieces, possibly none. Many are the syntax's own characters or control bytes, so a
    // text reads back right only if write escapes it and parse doesn't mistake its content for
    // structure.
    QByteArray bytes() {
        static const char* pieces[] = {"a", "Z", "0", "-", " ", "\"", "\\", "\n", "\t", "\r", "\x01", "\x7f",
                                       "计", "算", "器", "\xe2\x80\x94", "{", "}", "[", "]", ",", "=", "(gdb)"};
        QByteArray out;
        const int n = below(12);
        for (int i = 0; i < n; ++i)
            out += pieces[below(int(std::size(pieces)))];
        return out;
    }
    // One to eight characters, never none, because a result without a name is refused. The - 1
    // keeps the alphabet's closing NUL from being drawn.
    QByteArray name() {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
        QByteArray out;
        const int n = 1 + below(8);
        for (int i = 0; i < n; ++i)
            out += alphabet[below(int(sizeof alphabet) - 1)];
        return out;
    }
    // Below depth 4 only texts are made, which ends the recursion: record() starts at depth 1, so
    // at most four containers nest. Named and bare values go into separate kinds of list, since a
    // mixed one would not parse.
    Value value(int depth) {
        const int pick = depth > 4 ? 0 : below(4);
        if (pick == 0)
            return Value::text(bytes());
        std::vector<Value::Field> fields;
        std::vector<Value> items;
        // Zero is possible, so empty tuples and both sorts of empty list occur. The round trip
        // expects each to compare equal to what is read back.
        const int n = below(4);
        if (pick == 1 || pick == 2) {
            for (int i = 0; i < n; ++i)
                fields.emplace_back(name(), value(depth + 1));
            return pick == 1 ? Value::tuple(std::move(fields)) : Value::listOfFields(std::move(fields));
        }
        for (int i = 0; i < n; ++i)
            items.push_back(value(depth + 1));
        return Value::list(std::move(items));
    }
    // A record, and the lengths at which a prefix of it is a record too:
    // after its class and after each whole result of its own.
    Record record(std::vector<qsizetype>* boundaries) {
        Record r;
        // Console and Log stand for the streams and return early with no boundaries, so every cut
        // of them must be refused. They also get no token, which parse would reject.
        static const RecordKind kinds[] = {RecordKind::Result, RecordKind::Exec, RecordKind::Notify,
                                           RecordKind::Status, RecordKind::Console, RecordKind::Log};
        r.kind = kinds[below(int(std::size(kinds)))];
        if (r.kind == RecordKind::Console || r.kind == RecordKind::Log) {
            r.text = bytes();
            return r;  // a stream record has no shorter self
        }
        if (below(2))
            r.token = std::uint64_t(below(100000));
        static const char* results[] = {"done", "running", "connected", "error", "exit"};
        r.klass = r.kind == RecordKind::Result ? QByteArray(results[below(5)]) : name();
        std::vector<Value::Field> fields;
        // Written without results, the record ends with its class, so the class's start is found
        // by counting back. For 12^done that is 7 - 4 = 3.
        QByteArray written = write(Record{r.kind, r.token, r.klass, Value::tuple({}), {}});
        // An async record's class may be cut anywhere and still be a class.
        const qsizetype classStart = written.size() - r.klass.size();
        // A result's class counts only when whole, so 12^done gives the single boundary 7. For =ab
        // the loop starts at one letter and gives 2 and 3.
        for (qsizetype k = r.kind == RecordKind::Result ? r.klass.size() : 1; k <= r.klass.size(); ++k)
            boundaries->push_back(classStart + k);
        const int n = below(5);
        for (int i = 0; i < n; ++i) {
            fields.emplace_back(name(), value(1));
            // Must match what write() produces byte for byte, or the boundaries after it would
            // point to the wrong places. Only results at the top level add one; a cut inside a
            // nested value leaves something open.
            written += ',' + fields.back().first + '=' + writeValue(fields.back().second);
            boundaries->push_back(written.size());
        }
        r.results = Value::tuple(std::move(fields));
        return r;
    }

private:
    // Shared by all the methods, and every draw advances it. Adding or reordering a draw therefore
    // changes the records that all seeds produce.
    std::mt19937 rng_;
};

TEST(MiFuzz, WrittenRecordsReadBackAndCutOnesAreRefused) {
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(seed);
        Generator g(seed);
        std::vector<qsizetype> boundaries;
        const Record r = g.record(&boundaries);
        const QByteArray line = write(r);
        const std::optional<Record> back = parse(line);
        ASSERT_TRUE(back.has_value()) << line.toStdString();
        EXPECT_EQ(*back, r);
        // Tries every proper prefix, the empty one included, and those ending inside a token, an
        // escape or a UTF-8 character. It must parse exactly when record() listed its length.
        for (qsizetype cut = 0; cut < line.size(); ++cut) {
            const bool whole = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
            EXPECT_EQ(parse(line.left(cut)).has_value(), whole) << "cut at " << cut << ": " << line.toStdString();
        }
    }
}

TEST(MiFuzz, GarbageNeverCrashesAndWhatPassesIsARecord) {
    // A fixed seed, so each run tries the same lines.
    std::mt19937 rng(20240617);
    static const char alphabet[] = "^*=+~@&{}[],=\"\\abc019-_ ()gdb\n\t\x01\xe8\xae\xa1";
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        QByteArray line;
        const int n = std::uniform_int_distribution<int>(0, 40)(rng);
        // The distribution includes its upper end, so - 2 stops at the last character before the
        // NUL. Single bytes are drawn, which splits the UTF-8 character at the end of the alphabet
        // into loose parts.
        for (int j = 0; j < n; ++j)
            line += alphabet[std::uniform_int_distribution<int>(0, int(sizeof alphabet) - 2)(rng)];
        const std::optional<Record> r = parse(line);
        if (!r)
            continue;
        ++accepted;
        // Anything taken is a record in every respect: written back, it reads the same.
        const std::optional<Record> again = parse(write(*r));
        ASSERT_TRUE(again.has_value()) << line.toStdString();
        EXPECT_EQ(*again, *r);
    }
    // Reported, not checked: it shows how many lines got as far as the round trip, which tests
    // nothing if the number is near zero.
    RecordProperty("accepted", accepted);
}

TEST(MiFuzz, MutatedRecordsNeverCrashAndStayConsistent) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        Generator g(seed);
        std::vector<qsizetype> boundaries;
        QByteArray line = write(g.record(&boundaries));
        std::mt19937 rng(seed);
        // The check for an empty line protects the draw of a position below, whose upper end would
        // otherwise be -1.
        for (int m = 0; m < 20 && !line.isEmpty(); ++m) {
            // Each round starts again from the intact line, so a mutation is one changed, removed
            // or inserted byte and they don't pile up.
            QByteArray mutated = line;
            const int at = std::uniform_int_distribution<int>(0, int(mutated.size()) - 1)(rng);
            switch (m % 3) {
            case 0: mutated[at] = char(std::uniform_int_distribution<int>(0, 255)(rng)); break;
            case 1: mutated.remove(at, 1); break;
            case 2: mutated.insert(at, "{[\"\\,="[m % 6]); break;
            }
            const std::optional<Record> r = parse(mutated);
            // Either outcome is allowed, because a changed byte inside a text or name can leave a
            // good record. Only what is taken has to survive being written and read again.
            if (r) {
                const std::optional<Record> again = parse(write(*r));
                ASSERT_TRUE(again.has_value());
                EXPECT_EQ(*again, *r);
            }
        }
    }
}

}  // namespace

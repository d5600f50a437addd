// Every record the runtime writes, read by the studio's parser. A form with a
// control of every kind and an array of each is watched by a listener of the
// test's own; each step of a table makes the program write records, and every
// line it wrote must read in the studio as the records the step expects,
// field by field.
#include <forms/channel.h>
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "controls/control.h"
#include "form_impl.h"
#include "kind.h"
#include "listener.h"
#include "runtime.h"
#include "session/report.h"

// Names and values readable in a failure.
void PrintTo(const QString& s, std::ostream* out) { *out << '"' << s.toStdString() << '"'; }

using namespace forms;
using forms::detail::PropertyDecl;
using forms::detail::PropertyType;
using forms::testing::Driver;
using studio::Report;

namespace {

// A form of buttons for the handlers, then a loose control and an array
// element of every kind the runtime has, named after their kind: a kind
// added to the runtime is in here at once.
const FormTable kFixed = {
    row::Form{.Name = "Form1", .Caption = "通道", .ClientWidth = 7200, .ClientHeight = 4800},
    row::CommandButton{.Name = "cmdGo", .Caption = "Go", .Left = 120, .Top = 120, .Width = 1200, .Height = 450},
    row::CommandButton{.Name = "cmdKey", .Index = 3, .Caption = "3", .Left = 120, .Top = 720, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "cmdFail", .Caption = "Fail", .Left = 120, .Top = 1320, .Width = 1200, .Height = 450},
};

struct Placed {
    std::string name;
    std::int16_t index;
    std::string kind;
};

template <class R>
void addRows(FormTable& table, std::vector<Placed>& placed, std::size_t alternative) {
    const std::string kind(detail::KindOfRow(alternative).name);
    R lone{}, element{};
    lone.Name = "one" + kind;
    element.Name = "many" + kind;
    element.Index = 0;
    // A row that would stand under another (a menu item) stands alone.
    if constexpr (requires { lone.Level; }) {
        lone.Level = 0;
        element.Level = 0;
    }
    table.push_back(lone);
    table.push_back(element);
    placed.push_back({lone.Name, kNoIndex, kind});
    placed.push_back({element.Name, 0, kind});
}

template <std::size_t... I>
void addEveryKind(FormTable& table, std::vector<Placed>& placed, std::index_sequence<I...>) {
    // The form's own row is the first; every other is a control's.
    (addRows<std::variant_alternative_t<I + 1, Row>>(table, placed, I + 1), ...);
}

struct Table {
    FormTable rows = kFixed;
    std::vector<Placed> placed;  // in the order of the rows
    Table() {
        for (std::size_t i = 1; i < kFixed.size(); ++i) {
            const auto* button = std::get_if<row::CommandButton>(&kFixed[i]);
            placed.push_back({button->Name, button->Index, std::string(detail::KindOfRow(kFixed[i].index()).name)});
        }
        addEveryKind(rows, placed, std::make_index_sequence<std::variant_size_v<Row> - 1>());
    }
};

class Probe : public Form {
public:
    explicit Probe(const FormTable& table) : Form(table) {
        Handle(Load, &Probe::Form_Load);
        Handle(cmdGo.Click, &Probe::cmdGo_Click);
        Handle(cmdKey.Click, &Probe::cmdKey_Click);
        Handle(cmdFail.Click, &Probe::cmdFail_Click);
    }

private:
    CommandButton& cmdGo = Get<CommandButton>("cmdGo");
    ControlArray<CommandButton>& cmdKey = Array<CommandButton>("cmdKey");
    CommandButton& cmdFail = Get<CommandButton>("cmdFail");

    void Form_Load() {}
    void cmdGo_Click() {}
    void cmdKey_Click(std::int16_t) {}
    void cmdFail_Click() { throw std::runtime_error("没有\t这个\n东西"); }
};

// ---------------------------------------------------------------- what a step expects

Report greeting(qint64 pid, const char* program) {
    Report r;
    r.kind = Report::Greeting;
    r.pid = pid;
    r.message = QString::fromUtf8(program);
    return r;
}

Report handler(Report::Kind kind, const std::string& control, int index, const char* event) {
    Report r;
    r.kind = kind;
    r.control = QString::fromStdString(control);
    r.index = index;
    r.event = QString::fromUtf8(event);
    r.handler = r.control + u'_' + r.event;
    return r;
}

Report error(const char* handlerName, const char* message) {
    Report r;
    r.kind = Report::Error;
    r.handler = QString::fromUtf8(handlerName);
    r.message = QString::fromUtf8(message);
    return r;
}

Report control(Report::Kind kind, const std::string& name, int index, const std::string& kind_) {
    Report r;
    r.kind = kind;
    r.control = QString::fromStdString(name);
    r.index = index;
    r.controlKind = QString::fromStdString(kind_);
    return r;
}

Report state(bool paused) {
    Report r;
    r.kind = Report::State;
    r.paused = paused;
    return r;
}

// What the studio must read, and a text that the channel had to cut to fit
// a line: then only its start is the property's value.
struct Expected {
    Report report;
    bool cut = false;
};

// Every property of a control (or the form, by its name), as the driver
// reads it and with the pixels a place or size lands on.
std::vector<Expected> properties(const Driver& d, const std::string& name, std::int16_t index) {
    const detail::FormImpl& form = d.form().Impl();
    const detail::Core* core = name == form.name() ? static_cast<const detail::Core*>(&form) : form.find(name, index);
    std::vector<Expected> out;
    if (!core) {
        ADD_FAILURE() << name << "(" << index << ") is not on the form";
        return out;
    }
    const auto declared = core->Properties();
    const auto read = d.Properties(name, index);
    for (std::size_t i = 0; i < declared.size() && i < read.size(); ++i) {
        Report r;
        r.kind = Report::Property;
        r.control = QString::fromStdString(name);
        r.index = index;
        r.property = QString::fromStdString(read[i].name);
        r.type = *channel::ValueTypeNamed(detail::PropertyTypeName(declared[i]));
        r.value = studio::visibleText(QString::fromStdString(read[i].text));
        const auto pixels = detail::ShowProperty(*core, declared[i]).pixels;
        r.hasPixels = pixels.has_value();
        r.pixels = pixels.value_or(0);
        // A text a line long cannot fit in one with its names.
        const bool cut = read[i].text.size() >= channel::kMaxReportBytes;
        out.push_back({r, cut});
    }
    EXPECT_EQ(read.size(), declared.size());
    return out;
}

void expectRead(const Report& got, const Expected& expected) {
    const Report& want = expected.report;
    EXPECT_EQ(got.kind, want.kind);
    EXPECT_EQ(got.control, want.control);
    EXPECT_EQ(got.index, want.index);
    EXPECT_EQ(got.event, want.event);
    EXPECT_EQ(got.handler, want.handler);
    EXPECT_EQ(got.message, want.message);
    EXPECT_EQ(got.pid, want.pid);
    EXPECT_EQ(got.controlKind, want.controlKind);
    EXPECT_EQ(got.property, want.property);
    EXPECT_EQ(got.type, want.type);
    if (expected.cut) {
        const QString ellipsis(QChar(0x2026));
        EXPECT_TRUE(got.value.endsWith(ellipsis)) << "a value cut to fit says so";
        EXPECT_TRUE(want.value.startsWith(got.value.chopped(1)));
    } else {
        EXPECT_EQ(got.value, want.value);
    }
    EXPECT_EQ(got.hasPixels, want.hasPixels);
    EXPECT_EQ(got.pixels, want.pixels);
    EXPECT_EQ(got.paused, want.paused);
    EXPECT_GE(got.ms, 0);
    EXPECT_GE(got.micros, 0);
}

// ---------------------------------------------------------------- the steps

struct Watched {
    Listener listener{QStringLiteral("channel")};
    Driver d;
    Table table;
    qsizetype consumed = 0;  // the lines checked so far
    double lastBegan = 0;
    std::set<Report::Kind> seen;

    QList<QByteArray> lines() const {
        QList<QByteArray> all = listener.received.split('\n');
        all.removeLast();  // after the last line end: a line not yet ended
        return all;
    }
    void send(const channel::Command& c) {
        const std::string line = channel::Line(c);
        ASSERT_TRUE(listener.send(QByteArray::fromStdString(line)));
    }
    void inspect(const std::string& name, std::int16_t index) {
        send({channel::Verb::Inspect, name, index});
    }

    // The lines written since the last check, once there are as many as
    // expected, each read by the studio as expected.
    void expectNext(const std::vector<Expected>& expected) {
        const qsizetype until = consumed + qsizetype(expected.size());
        ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() >= until; }, 20000))
            << "only " << lines().size() - consumed << " of " << expected.size() << " records came";
        const QList<QByteArray> all = lines();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const QByteArray& line = all[consumed + qsizetype(i)];
            SCOPED_TRACE(line.left(120).toStdString());
            EXPECT_LE(size_t(line.size()), channel::kMaxReportBytes);
            const std::optional<Report> got = studio::parseReport(line);
            ASSERT_TRUE(got.has_value()) << "the studio refuses a line the runtime wrote";
            expectRead(*got, expected[i]);
            if (got->kind == Report::Begin) {
                EXPECT_GE(got->ms, lastBegan) << "handlers start in the order they are reported";
                lastBegan = got->ms;
            }
            seen.insert(got->kind);
        }
        consumed = until;
    }
};

struct Step {
    const char* what;
    std::function<std::vector<Expected>(Watched&)> run;  // acts, and says what it brings
};

std::vector<Expected> all(std::initializer_list<Report> reports) {
    std::vector<Expected> out;
    for (const Report& r : reports) out.push_back({r, false});
    return out;
}

const Step kSteps[] = {
    {"the watch begins: the greeting, the form described, Form_Load",
     [](Watched& w) {
         std::vector<Expected> out = all({greeting(QCoreApplication::applicationPid(), "test"),
                                          control(Report::Control, "Form1", -1, "Form")});
         for (const Placed& p : w.table.placed) out.push_back({control(Report::Control, p.name, p.index, p.kind)});
         for (const Report& r : {handler(Report::Begin, "Form", -1, "Load"), handler(Report::Event, "Form", -1, "Load")})
             out.push_back({r});
         w.d.Open(std::make_unique<Probe>(w.table.rows));
         return out;
     }},
    {"a click",
     [](Watched& w) {
         EXPECT_TRUE(w.d.Click("cmdGo"));
         return all({handler(Report::Begin, "cmdGo", -1, "Click"), handler(Report::Event, "cmdGo", -1, "Click")});
     }},
    {"a click on an array's element",
     [](Watched& w) {
         EXPECT_TRUE(w.d.Click("cmdKey", 3));
         return all({handler(Report::Begin, "cmdKey", 3, "Click"), handler(Report::Event, "cmdKey", 3, "Click")});
     }},
    {"an error inside its handler",
     [](Watched& w) {
         EXPECT_TRUE(w.d.Click("cmdFail"));
         return all({handler(Report::Begin, "cmdFail", -1, "Click"), error("cmdFail_Click", "没有 这个 东西"),
                     handler(Report::Event, "cmdFail", -1, "Click")});
     }},
    {"an element of every kind that can be loaded, loaded and unloaded",
     [](Watched& w) {
         std::vector<Expected> out;
         for (const Placed& p : w.table.placed) {
             if (p.index != 0 || !p.name.starts_with("many")) continue;
             auto& array = w.d.form().Impl().array(p.name, [](Control&) { return true; }, typeid(Control));
             try {
                 array.Load(1);
             } catch (const std::exception&) {
                 continue;  // a kind whose elements are not copied: nothing written
             }
             array.Unload(1);
             out.push_back({control(Report::Loaded, p.name, 1, p.kind)});
             Report gone;
             gone.kind = Report::Unloaded;
             gone.control = QString::fromStdString(p.name);
             gone.index = 1;
             out.push_back({gone});
         }
         EXPECT_FALSE(out.empty()) << "some kind can be loaded";
         return out;
     }},
    {"the form inspected, its caption longer than a line",
     [](Watched& w) {
         std::string caption;
         for (int i = 0; i < 600; ++i) caption += "长";
         w.d.WriteProperty("Form1", kNoIndex, "Caption", caption);
         w.inspect("Form1", kNoIndex);
         return properties(w.d, "Form1", kNoIndex);
     }},
    {"the inspected form's change",
     [](Watched& w) {
         w.d.WriteProperty("Form1", kNoIndex, "Caption", std::string("通道"));
         std::vector<Expected> out;
         for (Expected& e : properties(w.d, "Form1", kNoIndex))
             if (e.report.property == QLatin1String("Caption")) out.push_back(e);
         return out;
     }},
    {"every control inspected",
     [](Watched& w) {
         // One after another, each once its lines have come, as a learner
         // chooses them: faster, the newest would replace the ones waiting.
         for (const Placed& p : w.table.placed) {
             w.inspect(p.name, p.index);
             w.expectNext(properties(w.d, p.name, p.index));
             if (::testing::Test::HasFatalFailure()) break;
         }
         return std::vector<Expected>();
     }},
    {"every kind placed far outside the form, left and right",
     [](Watched& w) {
         for (const Placed& p : w.table.placed) {
             if (!p.name.starts_with("one") && !p.name.starts_with("many")) continue;
             const detail::FormImpl& form = w.d.form().Impl();
             const detail::ControlCore* core = form.find(p.name, p.index);
             for (const PropertyDecl& decl : core->Properties()) {
                 if (decl.type != PropertyType::Position) continue;
                 // Its first place only: a line's ends are two of them.
                 w.d.WriteProperty(p.name, p.index, decl.name, p.index == kNoIndex ? 1e10 : -1e10);
                 break;
             }
             w.inspect(p.name, p.index);
             w.expectNext(properties(w.d, p.name, p.index));
             if (::testing::Test::HasFatalFailure()) break;
         }
         return std::vector<Expected>();
     }},
    {"held and let go",
     [](Watched& w) {
         w.send({channel::Verb::Pause, {}, kNoIndex});
         w.send({channel::Verb::Continue, {}, kNoIndex});
         return all({state(true), state(false)});
     }},
};

TEST(ChannelFromTheRuntime, EveryRecordItWritesReadsInTheStudioFieldByField) {
    Watched w;
    ASSERT_TRUE(w.d.Watch(w.listener.name()));
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        w.expectNext(step.run(w));
        if (::testing::Test::HasFatalFailure()) return;
    }
    const std::set<Report::Kind> every = {Report::Greeting, Report::Begin,    Report::Event,
                                          Report::Error,    Report::Control,  Report::Loaded,
                                          Report::Unloaded, Report::Property, Report::State};
    EXPECT_EQ(w.seen, every) << "every record the channel has";
    w.d.Unwatch();
}

}  // namespace

// What the studio's debugger session costs beside bare GDB driven over its
// machine interface in the same run, with the same settings and printers:
// a step over a line to the stop; a step to the stop with the frames, the
// variables and the form's members read; and the members of a form with 50
// of them. Prints figures, asserts nothing.
//
//     debugger_bench [rounds]      # 20 unless given; medians
#include "build/program_build.h"
#include "debugger/gdb_session.h"
#include "debugger/mi.h"
#include "debugger/program_terminal.h"
#include "bare_gdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

using namespace studio;
using studio::bench::BareGdb;

namespace {

// Takes its own copy, so sorting leaves the caller's figures in the order they were measured. With
// an even count the upper of the two middle values is returned: 20 figures give v[10], the
// eleventh smallest. An empty list gives 0, which the table's ratio guards against.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Waits in the event loop as the studio would, asleep until something comes.
bool waitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    // WaitForMoreEvents blocks until some event arrives. This timer makes one arrive about every
    // 100 ms, so that done() and the deadline are looked at again even when nothing else happens.
    QTimer wake;
    wake.start(100);
    while (!done()) {
        // done() is tested before the clock, so a condition that already holds succeeds without
        // waiting. A false return means that the time ran out.
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Finds a source line by the comment at its end, so that breakpoints follow the code when it is
// edited. The result counts from 1, as GDB counts lines, and 0 means that the file did not open or
// no line carries the mark. With the mark "load", a line ending in "// @load" matches, spaces
// after it ignored; the first match wins.
int markedLine(const QString& file, const QString& mark) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().endsWith(QStringLiteral("// @") + mark))
            return i + 1;
    return 0;
}

// Both sides take their environment from here, so that the program runs under the same conditions.
// The offscreen platform needs no display. Leak detection is off because LeakSanitizer does not
// work in a process that is being traced. FORMS_MONITOR is removed so that a value inherited from
// the caller does not reach the program.
QProcessEnvironment programEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.remove(QStringLiteral("FORMS_MONITOR"));
    return env;
}

// The reads a stop shows, as the session asks for them: the stack, the
// frame's variables, the form's members.
void bareReads(BareGdb& gdb) {
    // Frames 0 to 63, so at most 64 of them. Each call waits for its answer before the next is
    // sent.
    gdb.call("-stack-list-frames --thread 1 0 63");
    gdb.call("-forms-variables --thread 1 --frame 0");
    gdb.call("-forms-members --thread 1 --frame 0");
}

// The same through a variable object each, as GDB's own interface offers it.
void bareObjectReads(BareGdb& gdb) {
    gdb.call("-stack-list-frames --thread 1 0 63");
    // Only the names are asked for here; each value then comes with the variable object made for
    // it below. "this" is passed over in the loop because the object is read once, as *this.
    const mi::Record vars = gdb.call("-stack-list-variables --thread 1 --frame 0 --no-values");
    std::vector<QByteArray> objects;
    if (const mi::Value* list = vars.results.get("variables"))
        for (const mi::Value* v : list->entries())
            if (v->string("name") != u"this") {
                // The "-" lets GDB choose the object's name, which is kept because the deletion at
                // the end needs it.
                const mi::Record r = gdb.call("-var-create --thread 1 --frame 0 - * " + mi::quote(v->string("name").toUtf8()));
                objects.push_back(r.results.string("name").toUtf8());
            }
    const mi::Record self = gdb.call("-var-create --thread 1 --frame 0 - * \"*this\"");
    const QByteArray object = self.results.string("name").toUtf8();
    objects.push_back(object);
    // For a C++ class GDB lists the access groups, such as public and private, as children without
    // a type. The loop below opens those once more to reach the members themselves.
    const mi::Record children = gdb.call("-var-list-children --all-values " + mi::quote(object) + " 0 200");
    if (const mi::Value* list = children.results.get("children"))
        for (const mi::Value* c : list->entries())
            if (!c->get("type"))
                gdb.call("-var-list-children --all-values " + mi::quote(c->string("name").toUtf8()) + " 0 200");
    // Variable objects live in GDB until they are deleted. Left alone they would pile up round
    // after round and later rounds would run against a fuller GDB. Deleting *this takes its
    // children with it.
    for (const QByteArray& o : objects)
        gdb.call("-var-delete " + mi::quote(o));
}

GdbSession::Options sessionOptions(const QString& program, const QString& source) {
    GdbSession::Options o;
    o.program = program;
    o.ownSources = {source};
    o.printers = GdbSession::defaultPrinters();
    o.environment = programEnvironment();
    return o;
}

// Waits for one stop of the session and returns it.
std::optional<DebugStop> stopOf(GdbSession& s, QList<DebugStop>& stops, qsizetype seen) {
    // seen is the number of stops the caller counted before it sent its command, so a stop that
    // arrives before this wait begins still counts. The end of the session also ends the wait, and
    // the size is checked again because that end need not have brought a stop. Nothing is returned
    // then or after the timeout.
    if (!waitFor([&] { return stops.size() > seen || s.state() == GdbSession::State::Ended; }) || stops.size() <= seen)
        return std::nullopt;
    return stops.last();
}

// The session's reads of a stop, all answered.
void sessionReads(GdbSession& s) {
    // All three reads are asked for before the wait, where bareReads waits for each answer in
    // turn. Every callback lowers the same counter, so the order of the answers does not matter.
    int left = 3;
    s.frames([&](QList<DebugFrame>) { --left; });
    s.variables(0, [&](QList<DebugVariable>) { --left; });
    s.members(0, [&](QList<DebugVariable>) { --left; });
    waitFor([&] { return left == 0; });
}

// Each step adds one figure in milliseconds to both lists, taken from the same running timer, so
// shown includes stop. In rounds without reads the two are nearly equal.
struct Steps {
    std::vector<double> stop;   // to the stop
    std::vector<double> shown;  // to the stop and everything read
};

// The session with the probe stopped at cmdGo_Click's start, click after click.
class SessionSide {
public:
    // The breakpoint is set before the program runs, so it is in place for the first click. The
    // wait ends when the program prints a line that is exactly "ready"; a click sent earlier could
    // come before the form is open.
    SessionSide(const QString& probe, const QString& source) {
        s_.onStopped = [this](const DebugStop& st) { stops_.append(st); };
        s_.start(sessionOptions(probe, source));
        s_.terminal()->onLines = [this](const QStringList& l, qint64) { output_ += l; };
        s_.setBreakpoint(source, markedLine(source, QStringLiteral("go-first")));
        s_.run();
        waitFor([&] { return output_.contains(QStringLiteral("ready")); });
    }
    ~SessionSide() { s_.stop(); }
    // Steps over four lines of the handler.
    bool round(Steps& out, bool reads) {
        // Counted before the click is written, so that the breakpoint's stop is the one waited
        // for. This first stop is not timed; only the four steps after it are.
        const qsizetype seen = stops_.size();
        s_.writeInput("click cmdGo\n");
        if (!stopOf(s_, stops_, seen))
            return false;
        for (int line = 0; line < 4; ++line) {
            QElapsedTimer t;
            t.start();
            // The count is taken again for each step, so the stop of the step before cannot be
            // mistaken for this one.
            const qsizetype before = stops_.size();
            s_.stepOver();
            if (!stopOf(s_, stops_, before))
                return false;
            out.stop.push_back(t.nsecsElapsed() / 1e6);
            if (reads)
                sessionReads(s_);
            out.shown.push_back(t.nsecsElapsed() / 1e6);
        }
        // Lets the handler finish, so that the program can take the click of the next round.
        s_.continueRunning();
        return true;
    }

private:
    GdbSession s_;
    QList<DebugStop> stops_;
    QStringList output_;
};

// The same probe, breakpoint, clicks and steps as SessionSide, sent straight to GDB. Commands
// block on GDB's output, while the program's own output is waited for in the event loop.
class BareSide {
public:
    BareSide(const QString& probe, const QString& source) : gdb_(probe, GdbSession::defaultPrinters(), programEnvironment()) {
        gdb_.terminal().onLines = [this](const QStringList& l, qint64) { output_ += l; };
        gdb_.call("-break-insert --source " + mi::quote(source.toUtf8()) + " --line " +
                  QByteArray::number(markedLine(source, QStringLiteral("go-first"))));
        // call returns at GDB's answer that the program is running, not at a stop. There is no
        // stop to wait for yet, as the breakpoint is reached only after a click.
        gdb_.call("-exec-run");
        waitFor([&] { return output_.contains(QStringLiteral("ready")); });
    }
    bool round(Steps& out, bool reads, bool objects = false) {
        gdb_.terminal().write("click cmdGo\n");
        gdb_.waitStopped();
        for (int line = 0; line < 4; ++line) {
            QElapsedTimer t;
            t.start();
            gdb_.run("-exec-next --thread 1 --frame 0");
            out.stop.push_back(t.nsecsElapsed() / 1e6);
            // objects chooses how the reads are made and has no effect unless reads is set.
            if (reads && objects)
                bareObjectReads(gdb_);
            else if (reads)
                bareReads(gdb_);
            out.shown.push_back(t.nsecsElapsed() / 1e6);
        }
        // Sent with call rather than run: after this the program stops only at the next click, so
        // waiting for a stop here would block.
        gdb_.call("-exec-continue");
        return true;
    }

private:
    BareGdb gdb_;
    QStringList output_;
};

// From the start to the probe's form open (it says "ready"), under the
// session and started alone, alternated.
std::pair<std::vector<double>, std::vector<double>> startTimes(const QString& probe, const QString& source, int rounds) {
    std::vector<double> under, alone;
    for (int i = 0; i < rounds; ++i) {
        {
            // The clock starts before the session is made, so the figure includes starting GDB and
            // loading the program. It is read before stop(), which keeps the shutdown out.
            QElapsedTimer t;
            t.start();
            GdbSession s;
            QStringList output;
            s.start(sessionOptions(probe, source));
            s.terminal()->onLines = [&](const QStringList& l, qint64) { output += l; };
            s.run();
            waitFor([&] { return output.contains(QStringLiteral("ready")); });
            under.push_back(t.nsecsElapsed() / 1e6);
            s.stop();
        }
        {
            QElapsedTimer t;
            t.start();
            QProcess p;
            p.setProcessEnvironment(programEnvironment());
            p.start(probe, {});
            QByteArray out;
            // Ends at "ready", or when the program exits or stays silent for 60 seconds. The
            // output is gathered in one buffer because the word may arrive in pieces.
            while (!out.contains("ready") && p.waitForReadyRead(60000))
                out += p.readAllStandardOutput();
            alone.push_back(t.nsecsElapsed() / 1e6);
            p.kill();
            p.waitForFinished();
        }
    }
    return {under, alone};
}

// A learner's form with 50 members of the kinds programs hold.
QByteArray fiftyMembers() {
    QByteArray members, load;
    const char* kinds[] = {"bool", "std::int16_t", "double", "Value", "std::string", "Mode"};
    const char* values[] = {"true", "7", "2.5", "\"七\"", "\"计算器\"", "Mode::ON"};
    // kinds and values are parallel and must keep the same length and order, which the 6 in i % 6
    // has to match. Member3 becomes a Value holding "七", and Member49 an std::int16_t of 7, since
    // 49 % 6 is 1.
    for (int i = 0; i < 50; ++i) {
        members += QByteArray("    ") + kinds[i % 6] + " Member" + QByteArray::number(i) + " = " + values[i % 6] + ";\n";
    }
    // The text must stay a whole program that compiles. The "// @load" mark in Form_Load is what
    // markedLine looks for later; that handler runs as the form loads, so its breakpoint is
    // reached without a click.
    return "#include <forms/forms.h>\n#include <cstdint>\n#include <string>\nusing namespace forms;\nnamespace {\n"
           "const FormTable kFifty = {row::Form{.Name = \"Fifty\", .Caption = \"五十\", .ClientWidth = 2400, .ClientHeight = 1200},\n"
           "    row::Label{.Name = \"Label1\", .Caption = \"x\", .Left = 120, .Top = 120, .Width = 2000, .Height = 375}};\n"
           "enum class Mode { OFF, ON };\n"
           "class Fifty : public Form {\npublic:\n    Fifty() : Form(kFifty) { Handle(Load, &Fifty::Form_Load); }\n"
           "private:\n    Label& Label1 = Get<Label>(\"Label1\");\n" +
           members +
           "    void Form_Load() {\n        Label1.Caption = \"y\";  // @load\n    }\n};\n}\nFORMS_MAIN_FORM(Fifty)\n";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, so there is always at least one
    // round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const QString here = QCoreApplication::applicationDirPath();
    const QString probe = QStringLiteral(DEBUG_PROBE);
    const QString probeSource = QStringLiteral(DEBUG_PROBE_SOURCE);
    if (GdbSession::defaultPrinters().isEmpty()) {
        std::fprintf(stderr, "debugger_bench: no printers beside %s\n", qPrintable(here));
        return 1;
    }

    // Both at once, round by round, so that a noisy machine shifts both alike;
    // steps alone first, then steps with their reads.
    Steps ours, bare, oursAlone, bareAlone, bareObjects;
    {
        // The two debuggers, each with its own copy of the program, live side by side only in this
        // block. Its end shuts both down before the start times are measured.
        SessionSide session(probe, probeSource);
        BareSide plain(probe, probeSource);
        for (int i = 0; i < rounds; ++i) {
            session.round(oursAlone, false);
            plain.round(bareAlone, false);
        }
        for (int i = 0; i < rounds; ++i) {
            session.round(ours, true);
            plain.round(bare, true);
            // bare GDB runs a second round here, so its two ways of reading are timed on the same
            // handler and under the same load as the session.
            plain.round(bareObjects, true, true);
        }
    }

    // Starting takes far longer than a step, so fewer rounds are used: 20 rounds give 5 starts of
    // each kind, and 8 give 3, the least allowed.
    const auto [startUnder, startAlone] = startTimes(probe, probeSource, std::max(3, rounds / 4));

    // The form of 50 members, built by the studio's debug build.
    const Toolchain toolchain = Toolchain::load(here + QStringLiteral("/forms-toolchain.conf"));
    // Holds the source and the built program, and is deleted with its contents when main returns,
    // so it has to outlive the debuggers below.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("fifty.cpp"));
    {
        // The block closes the file, which writes out what QFile still buffers before the builder
        // reads it.
        QFile f(source);
        f.open(QIODevice::WriteOnly);
        f.write(fiftyMembers());
    }
    ProgramBuilder builder(toolchain.forDebugging());
    // Stays empty until the builder reports. If no report comes in time, the branch for a failed
    // build is taken, the member lists stay empty and their rows print zeros.
    std::optional<BuildResult> built;
    builder.onFinished = [&](const BuildResult& r) { built = r; };
    builder.build(source, dir.filePath(QStringLiteral("out")));
    waitFor([&] { return built.has_value(); });
    std::vector<double> membersOurs, membersBare, membersObjects;
    int shownMembers = 0;
    if (built && built->ready()) {
        const int load = markedLine(source, QStringLiteral("load"));
        GdbSession s;
        QList<DebugStop> stops;
        s.onStopped = [&](const DebugStop& st) { stops.append(st); };
        GdbSession::Options o = sessionOptions(built->executable, source);
        o.environment = built->environment(programEnvironment());
        s.start(o);
        s.setBreakpoint(source, load);
        s.run();
        // The program stays at this one stop while the members are read again and again, so the
        // figures hold no stepping.
        if (stopOf(s, stops, 0)) {
            for (int i = 0; i < rounds; ++i) {
                QElapsedTimer t;
                t.start();
                bool done = false;
                s.members(0, [&](QList<DebugVariable> m) {
                    shownMembers = int(m.size());
                    done = true;
                });
                waitFor([&] { return done; });
                membersOurs.push_back(t.nsecsElapsed() / 1e6);
            }
        }
        s.stop();
        BareGdb gdb(built->executable, GdbSession::defaultPrinters(), programEnvironment());
        gdb.call("-break-insert --source " + mi::quote(source.toUtf8()) + " --line " + QByteArray::number(load));
        gdb.call("-exec-run");
        // The answer to -exec-run comes before the stop, so the stop is still to be read. run with
        // an empty command sends only a token and then waits for that stop. The constructor used
        // tokens 1 to 8 and the two calls above 9 and 10, so the line sent is "11".
        gdb.run("");
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer t;
            t.start();
            gdb.call("-forms-members --thread 1 --frame 0");
            membersBare.push_back(t.nsecsElapsed() / 1e6);
            // The second figure covers the whole life of the variable object: making it, listing
            // its children, opening the access groups and deleting it.
            t.restart();
            const mi::Record self = gdb.call("-var-create --thread 1 --frame 0 - * \"*this\"");
            const QByteArray object = self.results.string("name").toUtf8();
            const mi::Record children = gdb.call("-var-list-children --all-values " + mi::quote(object) + " 0 200");
            if (const mi::Value* list = children.results.get("children"))
                for (const mi::Value* c : list->entries())
                    if (!c->get("type"))
                        gdb.call("-var-list-children --all-values " + mi::quote(c->string("name").toUtf8()) + " 0 200");
            gdb.call("-var-delete " + mi::quote(object));
            membersObjects.push_back(t.nsecsElapsed() / 1e6);
        }
    } else {
        std::fprintf(stderr, "debugger_bench: the form of 50 members did not build\n");
    }

    // The ratio is the first figure over the second, so above 1 the session took longer: 3.00 ms
    // beside 2.00 ms prints 1.50. With nothing on the second side it prints 0.00 instead of
    // dividing by zero.
    const auto row = [](const char* what, double a, double b) {
        std::printf("%s | %.2f ms | %.2f ms | %.2f\n", what, a, b, b > 0 ? a / b : 0.0);
    };
    std::printf("figure | session | bare GDB | ratio\n");
    row("a step over a line, to the stop", median(oursAlone.stop), median(bareAlone.stop));
    row("a step over a line, to the stop with its frames, variables and members read", median(ours.shown),
        median(bare.shown));
    // Sets a complete stop in the session, reads included, against bare GDB's step with no reads
    // counted.
    row("the same, beside bare GDB's -exec-next alone", median(ours.shown), median(bare.stop));
    row("the same, beside bare GDB reading through a variable object each", median(ours.shown), median(bareObjects.shown));
    row("the members of a form with 50 members", median(membersOurs), median(membersBare));
    row("the same, beside bare GDB reading through a variable object each", median(membersOurs), median(membersObjects));
    row("from the start to the program's form open, under the session beside the program alone", median(startUnder),
        median(startAlone));
    // With 20 rounds of four steps this says 80 steps; fewer mean that a round of the session
    // ended early.
    std::printf("(%zu steps each side; %d members shown)\n", ours.stop.size(), shownMembers);
    return 0;
}

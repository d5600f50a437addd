// The debugger's build of a learner's program: without optimisation, with
// debug information and the precompiled header made with those flags, kept
// apart from F5's build; and that program under the real GDB from its first
// handler on: a breakpoint in Form_Load, its output in order, the start of
// the next handler, a crash in a timer's handler stopping at its line.
#include "build/program_build.h"
#include "debugger/gdb_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace studio;

namespace {

// In milliseconds. An upper limit for real compiler and GDB runs; a wait ends as soon as its
// condition holds.
constexpr int kWait = 90000;

// The builder and the debugger session report through callbacks that run from Qt's event loop, so
// waiting has to keep processing events; a plain sleep would hold them back. The condition is
// tested first, so one that already holds returns at once. A timeout only returns false, and the
// caller must turn that into a failure.
bool waitFor(const std::function<bool()>& done, int ms = kWait) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Finds the line by its closing marker, such as "// @load", so the expectations survive edits to
// the source. Lines count from 1 as in GDB: a match at index 11 returns 12. Without a match the
// case fails and gets 0, which is no line.
int markedLine(const QString& file, const char* mark) {
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].trimmed().endsWith(QStringLiteral("// @") + QString::fromLatin1(mark)))
            return i + 1;
    ADD_FAILURE() << "no line marked " << mark;
    return 0;
}

// Makes an asynchronous build look synchronous. The callback writes to a local by reference, so it
// is set before the build starts and the wait comes before the return. On a timeout the case is
// marked as failed and the caller gets a default result.
BuildResult buildWith(const Toolchain& toolchain, const QString& source, const QString& out) {
    ProgramBuilder builder(toolchain);
    std::optional<BuildResult> result;
    builder.onFinished = [&](const BuildResult& r) { result = r; };
    builder.build(source, out);
    EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
    return result.value_or(BuildResult{});
}

// The learner's folder with Ticker in it, built both ways once for all the cases.
class DebugBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        // A name outside ASCII, so the compiler, the cache and GDB all have to cope with such a
        // path.
        source_ = folder_->filePath(QStringLiteral("滴答.cpp"));
        QFile::copy(QStringLiteral(TICKER_SOURCE), source_);
        QFile(source_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        toolchain_ = new Toolchain(Toolchain::load(QStringLiteral(FORMS_TOOLCHAIN_FILE)));
        out_ = folder_->filePath(QStringLiteral("builds"));
        f5_ = new BuildResult(buildWith(*toolchain_, source_, out_));
        // Built into a folder inside F5's output folder, the same layout that the default folders
        // are checked for below.
        debug_ = new BuildResult(buildWith(toolchain_->forDebugging(), source_, out_ + QStringLiteral("/debug")));
    }
    // The folder goes last, since deleting a QTemporaryDir also removes the source and both builds
    // from the disk.
    static void TearDownTestSuite() {
        delete f5_;
        delete debug_;
        delete toolchain_;
        delete folder_;
    }

    // Shared by all the cases of the suite, so a case must leave them as they are and change only
    // copies. The pointers are filled in SetUpTestSuite, because the builds need a running suite
    // to report failures to.
    static inline QTemporaryDir* folder_ = nullptr;
    static inline QString source_;
    static inline QString out_;
    static inline Toolchain* toolchain_ = nullptr;
    static inline BuildResult* f5_ = nullptr;
    static inline BuildResult* debug_ = nullptr;
};

TEST_F(DebugBuild, IsUnoptimisedWithItsOwnHeaderAndKeptApartFromF5s) {
    ASSERT_TRUE(toolchain_->usable()) << toolchain_->error.toStdString();
    ASSERT_TRUE(f5_->ready()) << f5_->compilerOutput.toStdString();
    ASSERT_TRUE(debug_->ready()) << debug_->compilerOutput.toStdString();
    // Built and not Cached, as the temporary folder starts out empty.
    EXPECT_EQ(debug_->outcome, BuildResult::Outcome::Built);
    // No word from the compiler: the precompiled header was taken.
    EXPECT_TRUE(debug_->diagnostics.isEmpty()) << debug_->compilerOutput.toStdString();

    const Toolchain debugging = toolchain_->forDebugging();
    EXPECT_TRUE(debug_->command.contains(QStringLiteral("-O0")));
    EXPECT_TRUE(debug_->command.contains(QStringLiteral("-g")));
    EXPECT_FALSE(debug_->command.contains(QStringLiteral("-O1")));
    EXPECT_TRUE(debug_->command.contains(QStringLiteral("-I") + debugging.pchDir));
    // GCC looks for a .gch file next to the name it includes, and takes it only if it was made
    // with compatible flags. That is why the debugging flags need a header folder of their own.
    EXPECT_TRUE(QFileInfo::exists(debugging.pchDir + QStringLiteral("/forms/forms.h.gch")));
    EXPECT_NE(debugging.pchDir, toolchain_->pchDir);
    EXPECT_NE(debugging.fingerprint(), toolchain_->fingerprint());
    // F5's build is as it was.
    EXPECT_TRUE(f5_->command.contains(QStringLiteral("-O1")));
    EXPECT_FALSE(f5_->command.contains(QStringLiteral("-g")));
    EXPECT_TRUE(f5_->command.contains(QStringLiteral("-I") + toolchain_->pchDir));

    // Apart: each its own executable, and building one again leaves the other as it was.
    EXPECT_NE(f5_->executable, debug_->executable);
    // Read before both builds are repeated and compared afterwards: an unchanged time shows that
    // F5's executable was not written again.
    const QDateTime f5Made = QFileInfo(f5_->executable).lastModified();
    const BuildResult again = buildWith(debugging, source_, out_ + QStringLiteral("/debug"));
    EXPECT_EQ(again.outcome, BuildResult::Outcome::Cached);
    const BuildResult f5Again = buildWith(*toolchain_, source_, out_);
    EXPECT_EQ(f5Again.outcome, BuildResult::Outcome::Cached);
    EXPECT_EQ(QFileInfo(f5_->executable).lastModified(), f5Made);
    EXPECT_EQ(ProgramBuilder::defaultDebugOutputDir(source_), ProgramBuilder::defaultOutputDir(source_) + QStringLiteral("/debug"));
}

TEST_F(DebugBuild, AToolchainFileFromBeforeTheDebuggerStillBuildsUnoptimised) {
    // Works on a copy, as the other cases still need the shared toolchain. Clearing both debugging
    // fields leaves forDebugging() to derive the flags from the ordinary ones, with -O1 replaced.
    Toolchain old = *toolchain_;
    old.debugFlags.clear();
    old.debugPchDir.clear();
    const Toolchain debugging = old.forDebugging();
    EXPECT_TRUE(debugging.flags.contains(QStringLiteral("-O0")));
    EXPECT_TRUE(debugging.flags.contains(QStringLiteral("-g")));
    EXPECT_FALSE(debugging.flags.contains(QStringLiteral("-O1")));
    // No header folder at all, instead of F5's, whose header was made with other flags.
    EXPECT_TRUE(debugging.pchDir.isEmpty());
}

// One debugged run of the program. The callbacks collect stops, ends and output lines, and the
// cases read them through nextStop() or directly. A case changes options before start(), sets its
// breakpoints after it, and then calls session.run().
class Ticker {
public:
    Ticker(const BuildResult& built, const QString& source) {
        options.gdb = QStringLiteral(FORMS_GDB);
        options.program = built.executable;
        options.workingDirectory = built.pictureFolder;
        options.ownSources = {source};
        options.printers = GdbSession::defaultPrinters();
        options.environment = built.environment();
        // Qt's offscreen platform opens no window, so the program runs without a display.
        options.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The leak check does not work in a process under a debugger, so it is switched off for
        // sanitized builds.
        options.environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        // In a sanitized build a store through a null pointer is the crash it is, not a sanitizer's end.
        options.environment.insert(QStringLiteral("UBSAN_OPTIONS"), QStringLiteral("halt_on_error=0"));
        options.environment.remove(QStringLiteral("FORMS_MONITOR"));
        session.onStopped = [this](const DebugStop& s) { stops.append(s); };
        session.onEnded = [this](const DebugEnd& e) { ends.append(e); };
    }
    // Stops the session while the lists still exist, as its callbacks write to them through this.
    ~Ticker() { session.stop(); }
    void start() {
        // A failed ASSERT leaves only this function, not the case that called it. The output
        // callback below is attached before the cases call run(), so the program's first lines are
        // collected too.
        ASSERT_TRUE(session.start(options));
        session.terminal()->onLines = [this](const QStringList& l, qint64) { output += l; };
    }
    // Waits for a stop not yet handed out, or for the end of the program so that an early exit
    // fails at once and not after the full wait. With one stop seen, it returns when the list
    // reaches two. A stop that arrived earlier is returned without waiting. If several came in,
    // the last is returned and the ones before it are skipped.
    DebugStop nextStop() {
        const qsizetype seen = seen_;
        EXPECT_TRUE(waitFor([&] { return stops.size() > seen || !ends.isEmpty(); }));
        // Looks at the stops before the ends, so a stop is still returned when the program has
        // ended as well.
        if (stops.size() <= seen) {
            ADD_FAILURE() << "no stop: " << (ends.isEmpty() ? "" : ends.first().text("ticker").toStdString());
            return {};
        }
        seen_ = stops.size();
        return stops.last();
    }

    GdbSession::Options options;
    GdbSession session;
    QList<DebugStop> stops;
    QList<DebugEnd> ends;
    QStringList output;

private:
    qsizetype seen_ = 0;
};

TEST_F(DebugBuild, UnderGdbItStopsInFormLoadThenAtTheNextHandlerWithItsOutputInOrder) {
    ASSERT_TRUE(debug_->ready());
    Ticker t(*debug_, source_);
    t.start();
    const int load = markedLine(source_, "load");
    // Filled by callbacks, so they are read only after the first stop, when the events that set
    // them have been processed.
    std::optional<DebugBreakpoint> first, blank;
    t.session.setBreakpoint(source_, load, [&](std::optional<DebugBreakpoint> b, const QString&) { first = b; });
    // The blank line after it has no code: its breakpoint goes to the next line that has.
    t.session.setBreakpoint(source_, load + 1, [&](std::optional<DebugBreakpoint> b, const QString&) { blank = b; });
    ASSERT_TRUE(t.session.run());
    DebugStop stop = t.nextStop();
    ASSERT_TRUE(first && blank);
    EXPECT_EQ(first->line, load);
    // The breakpoint reports where it landed, not where it was asked for: with the marked line at
    // 12, one set on 13 lands on 14.
    EXPECT_EQ(blank->line, load + 2);
    EXPECT_EQ(stop.reason, DebugStop::Reason::Breakpoint);
    EXPECT_EQ(stop.frame.shortFunction(), QStringLiteral("Form_Load"));
    EXPECT_EQ(stop.frame.line, load);
    EXPECT_TRUE(stop.frame.own);
    ASSERT_TRUE(t.session.continueRunning());
    stop = t.nextStop();
    EXPECT_EQ(stop.frame.line, load + 2);
    // Output so far, from both streams, in the order it was written.
    t.session.stopAtNextHandler(true);
    // The request was made while the program stands at a breakpoint; the next case makes it while
    // the program runs.
    ASSERT_TRUE(t.session.continueRunning());
    stop = t.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::HandlerStart);
    EXPECT_EQ(stop.frame.shortFunction(), QStringLiteral("Timer1_Timer"));
    EXPECT_EQ(stop.frame.line, markedLine(source_, "tick"));
    // Hands over lines still held back, so that the comparison sees all that was written before
    // the stop.
    t.session.terminal()->flush();
    // Takes three entries from the first expected line on. Output before it is ignored, but
    // nothing may stand between the three.
    EXPECT_EQ(t.output.mid(t.output.indexOf(QStringLiteral("一")), 3),
              (QStringList{QStringLiteral("一"), QStringLiteral("two"), QStringLiteral("三")}));
}

TEST_F(DebugBuild, AskedWhileItRunsItStopsAtTheNextHandler) {
    ASSERT_TRUE(debug_->ready());
    Ticker t(*debug_, source_);
    t.start();
    ASSERT_TRUE(t.session.run());
    // The last of the three lines shows that the program is up and running before the request is
    // made.
    ASSERT_TRUE(waitFor([&] { return t.output.contains(QStringLiteral("三")); }));
    ASSERT_EQ(t.session.state(), GdbSession::State::Running);
    t.session.stopAtNextHandler(true);
    const DebugStop stop = t.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::HandlerStart);
    EXPECT_EQ(stop.frame.shortFunction(), QStringLiteral("Timer1_Timer"));
    EXPECT_EQ(stop.frame.line, markedLine(source_, "tick"));
    // Once: on from here, the ticks run on.
    EXPECT_FALSE(t.session.stoppingAtNextHandler());
    ASSERT_TRUE(t.session.continueRunning());
    // Events are processed for 300 ms after this count, so a further stop would be delivered and
    // noticed. Sleeping would hide it.
    const qsizetype stops = t.stops.size();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(t.stops.size(), stops);
}

TEST_F(DebugBuild, ACrashInATimersHandlerStopsAtItsLine) {
    ASSERT_TRUE(debug_->ready());
    Ticker t(*debug_, source_);
    // Set before start(), which is given the options. They belong to this Ticker alone, so the
    // other cases run without the crash.
    t.options.environment.insert(QStringLiteral("TICKER_CRASH"), QStringLiteral("1"));
    t.start();
    ASSERT_TRUE(t.session.run());
    const DebugStop stop = t.nextStop();
    EXPECT_EQ(stop.reason, DebugStop::Reason::Signal);
    EXPECT_EQ(stop.signalNumber, SIGSEGV);
    EXPECT_TRUE(stop.frame.own);
    EXPECT_EQ(stop.frame.line, markedLine(source_, "crash"));
    EXPECT_EQ(stop.frame.shortFunction(), QStringLiteral("Timer1_Timer"));
    std::optional<QList<DebugVariable>> members;
    // The answer comes later through the callback, hence the wait before the list is read.
    t.session.members(stop.frame.level, [&](QList<DebugVariable> m) { members = m; });
    ASSERT_TRUE(waitFor([&] { return members.has_value(); }));
    // Without this flag a list that lacks Ticks would pass, as the check inside the loop would
    // never run.
    bool sawTicks = false;
    for (const DebugVariable& m : *members)
        if (m.name == u"Ticks") {
            sawTicks = true;
            EXPECT_EQ(m.value, QStringLiteral("3"));
        }
    EXPECT_TRUE(sawTicks);
}

}  // namespace

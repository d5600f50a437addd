/*
 * Runs a debugger on a process id, turns its text output into a list of frames, and picks from
 * such a list the place to show. StackReader::read launches the child and keeps the callback; the
 * child's exit, a failed start and the time limit each lead to finish, which clears the reader's
 * state before calling back. On exit the output goes through parseBacktrace, which takes all its
 * frame lines or none. The answers come by signals and a timer, so a running event loop is needed.
 */
#include "session/stack_reader.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

namespace studio {

namespace {

// More than this is no backtrace of ours.
constexpr qsizetype kMaxOutputBytes = 1 << 20;
// Both the count asked of the debugger and the parser's cap, so a full answer, frames 0 to 63,
// still passes.
constexpr int kMaxFrames = 64;

// The index of the '(' that opens the group closed by the last character, or -1.
qsizetype openingOf(const QString& s) {
    if (!s.endsWith(u')'))
        return -1;
    int depth = 0;
    // Backwards, so nested groups balance: in "f(int (*)(char))" the depth returns to 0 only at
    // index 1, the '(' after f.
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (s[i] == u')')
            ++depth;
        else if (s[i] == u'(' && --depth == 0)
            return i;
    }
    return -1;
}

std::optional<StackFrame> frameOf(const QString& line) {
    // "#1  0x401136 in f (a=...) at m.cpp:12" gives 1 and "f (a=...) at m.cpp:12". The digit
    // limits here and in the next pattern keep toInt from overflowing.
    static const QRegularExpression head(QStringLiteral(R"(^#(\d{1,4}) +(?:0x[0-9a-fA-F]{1,16} in )?(.+)$)"));
    static const QRegularExpression at(QStringLiteral(R"( at (\S(?:.*\S)?):(\d{1,7})$)"));
    static const QRegularExpression from(QStringLiteral(R"( from (\S.*)$)"));
    const QRegularExpressionMatch m = head.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    StackFrame f;
    f.number = m.captured(1).toInt();
    QString rest = m.captured(2);
    if (rest == QLatin1String("<signal handler called>")) {
        f.function = rest;
        return f;
    }
    if (const QRegularExpressionMatch a = at.match(rest); a.hasMatch()) {
        f.file = a.captured(1);
        f.line = a.captured(2).toInt();
        if (f.line <= 0)
            return std::nullopt;
        rest.truncate(a.capturedStart());
    } else if (const QRegularExpressionMatch l = from.match(rest); l.hasMatch()) {
        rest.truncate(l.capturedStart());
    }
    // "name (arguments)": the arguments are the last group, after a blank.
    const qsizetype open = openingOf(rest);
    // At least one character and the blank must precede the '(': "f (x)" opens at 2 and leaves
    // "f". This also catches the -1 of an unbalanced group.
    if (open < 2 || rest[open - 1] != u' ')
        return std::nullopt;
    f.function = rest.left(open - 1);
    if (f.function.trimmed().isEmpty())
        return std::nullopt;
    return f;
}

} // namespace

std::optional<QList<StackFrame>> parseBacktrace(const QString& output) {
    if (output.size() > kMaxOutputBytes)
        return std::nullopt;
    QList<StackFrame> frames;
    for (const QString& line : output.split(u'\n')) {
        if (!line.startsWith(u'#'))
            continue;
        const std::optional<StackFrame> f = frameOf(line);
        // Numbered from 0, one after another: anything else is not a backtrace.
        if (!f || f->number != frames.size() || frames.size() >= kMaxFrames)
            return std::nullopt;
        frames.append(*f);
    }
    // Output with no frame line at all, such as only an error message, counts as a failure, not as
    // an empty stack.
    if (frames.isEmpty())
        return std::nullopt;
    return frames;
}

QString shortFunctionName(const QString& function) {
    QString name = function.trimmed();
    for (const QLatin1String qualifier : {QLatin1String(" const"), QLatin1String(" volatile")})
        if (name.endsWith(qualifier))
            name.chop(qualifier.size());
    // Parameters, as a frame without line information names them.
    if (const qsizetype open = openingOf(name); open > 0)
        name.truncate(open);
    // A "::" inside <> or () does not cut: "Outer<a::b>::run" is cut at 13, leaving "run". A stray
    // closer is ignored, so depth stays at 0 or above.
    int depth = 0;
    qsizetype cut = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c == u'<' || c == u'(')
            ++depth;
        else if ((c == u'>' || c == u')') && depth > 0)
            --depth;
        else if (depth == 0 && c == u':' && i + 1 < name.size() && name[i + 1] == u':')
            cut = i + 2;
    }
    return name.mid(cut);
}

std::optional<StackPlace> placeIn(const QList<StackFrame>& frames, const QString& handler, const QString& sourceName) {
    // The program's own code, innermost: a procedure the handler called, or the handler.
    for (const StackFrame& f : frames)
        if (f.line > 0 && !sourceName.isEmpty() && QFileInfo(f.file).fileName() == sourceName)
            return StackPlace{shortFunctionName(f.function), f.line};
    // Reached when no frame with a line lies in sourceName, or sourceName is empty.
    for (const StackFrame& f : frames)
        if (f.line > 0 && shortFunctionName(f.function) == handler)
            return StackPlace{handler, f.line};
    return std::nullopt;
}

StackReader::StackReader(QObject* parent) : QObject(parent) {}

StackReader::~StackReader() {
    if (process_) {
        // First, because waitForFinished can emit finished, which would run the callback during
        // destruction. A pending callback is dropped uncalled.
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(1000);
        delete process_;
    }
}

void StackReader::read(qint64 pid,
                       std::function<void(const std::optional<QList<StackFrame>>& frames, const QString& why)> done) {
    // A second request is answered at once, inside this call; the running one keeps its callback.
    if (process_) {
        done(std::nullopt, QStringLiteral("调试器还在读另一个程序"));
        return;
    }
    done_ = std::move(done);
    process_ = new QProcess(this);
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // With no input to read, the debugger cannot sit waiting for an answer.
    process_->setStandardInputFile(QProcess::nullDevice());
    // No start-up files, nothing fetched from the network, one plain frame a
    // line; the shared libraries' symbols left unread (the learner's frames
    // are in the program itself), which makes it several times quicker.
    process_->setArguments({QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-nx"),
                            QStringLiteral("-iex"), QStringLiteral("set auto-load off"), QStringLiteral("-iex"),
                            QStringLiteral("set auto-solib-add off"), QStringLiteral("-iex"),
                            QStringLiteral("set debuginfod enabled off"), QStringLiteral("-ex"), QStringLiteral("set width 0"),
                            QStringLiteral("-ex"), QStringLiteral("set height 0"), QStringLiteral("-ex"),
                            QStringLiteral("set print frame-arguments none"), QStringLiteral("-ex"),
                            QStringLiteral("thread apply 1 bt %1").arg(kMaxFrames)});
    process_->setProgram(debugger_);
    // Each handler compares this copy with process_, so a late signal or timeout of an ended run
    // cannot finish a newer one. The timer is the process's child and goes with it.
    QProcess* process = process_;
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [this, process] {
        if (process != process_)
            return;
        process->kill();
        finish(std::nullopt, QStringLiteral("调试器 %1 秒内没有读完，已经结束了它").arg(timeoutMs_ / 1000));
    });
    // A failed start emits no finished signal, so it ends here; after a crash finished still
    // comes.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError e) {
        if (process != process_ || e != QProcess::FailedToStart)
            return;
        finish(std::nullopt, QStringLiteral("没有找到调试器 %1").arg(debugger_));
    });
    connect(process, &QProcess::finished, this, [this, process] {
        if (process != process_)
            return;
        // One byte over the limit, so that overlong ASCII output is refused by its size instead of
        // being parsed as cut.
        const QByteArray bytes = process->read(kMaxOutputBytes + 1);
        const std::optional<QList<StackFrame>> frames = parseBacktrace(QString::fromUtf8(bytes));
        finish(frames, frames ? QString() : QStringLiteral("调试器没有读出它的调用栈"));
    });
    limit->start(timeoutMs_);
    // Last, so that a failure reported from inside start already finds its handler.
    process->start();
}

void StackReader::finish(const std::optional<QList<StackFrame>>& frames, const QString& why) {
    // Emptied before the callback runs, so that it may call read again at once.
    QProcess* process = std::exchange(process_, nullptr);
    if (process) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning)
            process->kill();
        // Reaped once it has gone; never waited for here.
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        // One that has already ended will not emit finished again, so it is scheduled for deletion
        // directly.
        if (process->state() == QProcess::NotRunning)
            process->deleteLater();
    }
    if (auto done = std::exchange(done_, nullptr))
        done(frames, why);
}

} // namespace studio

/*
 * Words a program's end from its exit code or signal number, and answers questions about processes
 * from /proc. The three queries share statFields, whose list begins at the state: index 0 is the
 * state, 1 the parent, 2 the process group. Nothing is kept between calls, and a process that has
 * gone gives an empty list, which they turn into false, -1 or no member.
 */
#include "session/process_status.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstring>

namespace studio {

QString signalText(int signal) {
    static const struct {
        int number;
        const char* words;
    } known[] = {
        {SIGSEGV, "段错误"},     {SIGKILL, "被终止"},   {SIGFPE, "浮点运算错误"}, {SIGABRT, "程序中止"},
        {SIGBUS, "总线错误"},    {SIGILL, "非法指令"},  {SIGTERM, "被要求结束"},  {SIGINT, "被中断"},
        {SIGHUP, "终端挂断"},    {SIGQUIT, "被要求退出"}, {SIGPIPE, "管道断开"},   {SIGTRAP, "断点陷阱"},
        {SIGALRM, "定时器到时"}, {SIGXCPU, "超出 CPU 时间"}, {SIGXFSZ, "超出文件大小"}, {SIGSYS, "错误的系统调用"},
        {SIGSTOP, "暂停"},       {SIGTSTP, "暂停"},     {SIGUSR1, "用户信号 1"},  {SIGUSR2, "用户信号 2"},
    };
    // Null for a number without an abbreviation, such as a real-time signal; the name then stays
    // empty and the last return gives the number alone.
    const char* abbrev = sigabbrev_np(signal);
    const QString name = abbrev ? QStringLiteral("SIG%1").arg(QString::fromLatin1(abbrev)) : QString();
    for (const auto& k : known)
        if (k.number == signal)
            return QStringLiteral("%1 (%2，信号 %3)").arg(QString::fromUtf8(k.words), name, QString::number(signal));
    return name.isEmpty() ? QStringLiteral("信号 %1").arg(signal) : QStringLiteral("%1 (信号 %2)").arg(name, QString::number(signal));
}

QString endText(const QString& program, int code, bool bySignal) {
    if (bySignal)
        return QStringLiteral("%1 异常结束：%2").arg(program, signalText(code));
    return QStringLiteral("%1 已结束，退出状态 %2").arg(program, QString::number(code));
}

namespace {

// The fields of /proc/<pid>/stat after the name: state, ppid, ... The name
// may hold blanks and parentheses, so they start after the last ')'.
QList<QByteArray> statFields(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = stat.read(1024);
    const qsizetype close = text.lastIndexOf(')');
    // In "42 (a) b) S 7 42" the last ')' ends the name, and the 2 skips it and the blank, leaving
    // S, 7, 42.
    return close < 0 ? QList<QByteArray>() : text.mid(close + 2).split(' ');
}

} // namespace

bool isStopped(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    // t is a stop under a tracer, so a process held by a debugger counts too.
    return !fields.isEmpty() && (fields[0] == "T" || fields[0] == "t");
}

qint64 parentOf(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    return fields.size() > 1 ? fields[1].toLongLong() : -1;
}

QList<qint64> groupMembers(qint64 group) {
    QList<qint64> members;
    // Kernel threads carry group 0, so a zero would match them.
    if (group <= 0)
        return members;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        // A process may end between the listing and this read; its empty list then leaves it out.
        const QList<QByteArray> fields = statFields(pid);
        // A zombie has ended; only its parent's wait is left.
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != "Z" && fields[0] != "X")
            members.append(pid);
    }
    return members;
}

} // namespace studio

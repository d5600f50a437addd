/*
 * Puts into words how a process ended, and tells from /proc whether it is stopped now. endText()
 * hands a signal's number to signalText(); isStopped() stands apart and keeps no state.
 */
#include "process_status.h"

#include <QFile>

#include <csignal>
#include <cstring>

namespace launcher {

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
    // Gives the name without its prefix, such as SEGV, or null for a number it does not know. A
    // signal missing from the table then shows as its SIG name and number, or as the number alone.
    const char* abbrev = sigabbrev_np(signal);
    const QString name = abbrev ? QStringLiteral("SIG%1").arg(QString::fromLatin1(abbrev)) : QString();
    for (const auto& k : known)
        if (k.number == signal)
            return QStringLiteral("%1 (%2，信号 %3)").arg(QString::fromUtf8(k.words), name).arg(signal);
    return name.isEmpty() ? QStringLiteral("信号 %1").arg(signal) : QStringLiteral("%1 (信号 %2)").arg(name).arg(signal);
}

// code is a signal number when bySignal is set, otherwise the exit status.
QString endText(const QString& program, int code, bool bySignal) {
    if (bySignal)
        return QStringLiteral("%1 异常结束：%2").arg(program, signalText(code));
    return QStringLiteral("%1 已结束，退出状态 %2").arg(program).arg(code);
}

// A process that is already gone has no stat file and counts as not stopped.
bool isStopped(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.read(1024);
    // pid (name) state ...: the name may hold blanks and parentheses.
    const qsizetype close = text.lastIndexOf(')');
    // The state stands two places after the last parenthesis: in "42 (a) b) T 1" that is the T. A
    // lower-case t is a stop by a tracer.
    return close >= 0 && close + 2 < text.size() && (text[close + 2] == 'T' || text[close + 2] == 't');
}

} // namespace launcher

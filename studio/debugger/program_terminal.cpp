/*
 * Gives the debugged program a pseudo-terminal and turns the bytes read from its master side into
 * lines. readSome() gathers bytes in partial_ and cuts them at line ends, addLine() appends each
 * line to kept_, and deliver() hands the newest undelivered_ of them to onLines when batch_ fires.
 * Two single-shot timers pace this: batch_ groups lines, and partialTimer_ releases a line that
 * has no end yet. Nothing is locked, so the owner calls in from the thread whose event loop runs
 * the timers and the notifier.
 */
#include "debugger/program_terminal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace studio {

namespace {

// Where a cut may fall without splitting a UTF-8 character.
qsizetype characterBoundary(const QByteArray& bytes, qsizetype at) {
    // Reads bytes[at], so at must be below the size. It steps back over continuation bytes
    // (10xxxxxx) to the byte that starts the character: with a three-byte character at 4095 to
    // 4097 and a limit of 4096, the cut is 4095. Bytes that are not UTF-8 stop the search after
    // four steps.
    qsizetype cut = at;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80 && at - cut < 4)
        --cut;
    return cut > 0 ? cut : at;
}

}  // namespace

ProgramTerminal::ProgramTerminal(QObject* parent) : ProgramTerminal(Limits{}, parent) {}

ProgramTerminal::ProgramTerminal(Limits limits, QObject* parent) : QObject(parent) {
    setLimits(limits);
    batch_.setSingleShot(true);
    connect(&batch_, &QTimer::timeout, this, [this] { deliver(); });
    partialTimer_.setSingleShot(true);
    connect(&partialTimer_, &QTimer::timeout, this, [this] {
        if (!partial_.isEmpty())
            addLine(std::exchange(partial_, {}));
    });
}

ProgramTerminal::~ProgramTerminal() { close(); }

void ProgramTerminal::setLimits(Limits limits) {
    limits_ = limits;
    // The floors keep the loops sound: kept_ can hold at least one line, and with 16 bytes or more
    // a cut always lands above zero, so the cutting loop in readSome() always shortens partial_.
    limits_.lines = std::max(1, limits_.lines);
    limits_.lineBytes = std::max(16, limits_.lineBytes);
    batch_.setInterval(std::max(0, limits_.batchMs));
    partialTimer_.setInterval(std::max(0, limits_.partialMs));
}

bool ProgramTerminal::open() {
    close();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error_ = QStringLiteral("不能为程序打开终端：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    }
    char name[128] = {};
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = QStringLiteral("不能为程序打开终端：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    }
    // The device can be opened only after grantpt() and unlockpt(). Raw mode is set through this
    // descriptor before device_ is published, so the program finds it in force.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) {
        error_ = QStringLiteral("不能为程序打开终端：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        close();
        return false;
    }
    // Bytes pass as they are: no echo of what is typed, no signal from a
    // byte, line ends unchanged.
    termios mode{};
    if (::tcgetattr(slave_, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(slave_, TCSANOW, &mode);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    device_ = QString::fromLocal8Bit(name);
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSome(); });
    return true;
}

void ProgramTerminal::close() {
    // The notifier goes before the descriptor it watches. The -1 values make a second close() do
    // nothing, and kept_ is left alone, so lines() still answers afterwards.
    delete notifier_;
    notifier_ = nullptr;
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

bool ProgramTerminal::write(const QByteArray& bytes) {
    if (master_ < 0)
        return false;
    qsizetype done = 0;
    // The master is non-blocking, so a write may take only part. After false, some leading bytes
    // may already have gone in.
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;  // full: the program does not read
        done += n;
    }
    return true;
}

void ProgramTerminal::readSome() {
    if (master_ < 0)
        return;
    // A bounded amount at a time, so that a flood leaves the caller's loop answering.
    char buffer[65536];
    // At most 16 reads of 64 KiB, 1 MiB a call; the notifier fires again for what is left.
    for (int round = 0; round < 16; ++round) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // EAGAIN only means nothing more for now. On another error the descriptor would stay
            // ready and wake the loop without end.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && notifier_)
                notifier_->setEnabled(false);  // the terminal is gone
            break;
        }
        qsizetype at = 0;
        while (at < n) {
            const char* nl = static_cast<const char*>(std::memchr(buffer + at, '\n', size_t(n - at)));
            const qsizetype end = nl ? nl - buffer : n;
            partial_.append(buffer + at, end - at);
            // With a limit of 4096, an ASCII line of 10000 bytes gives two pieces of 4096 and
            // leaves 1808 waiting for the line end.
            while (partial_.size() > limits_.lineBytes) {
                const qsizetype cut = characterBoundary(partial_, limits_.lineBytes);
                addLine(partial_.left(cut));
                partial_.remove(0, cut);
            }
            if (!nl)
                break;
            // Checked on partial_ and not on the buffer, since the carriage return may have come
            // in an earlier read than its newline.
            if (partial_.endsWith('\r'))
                partial_.chop(1);
            addLine(std::exchange(partial_, {}));
            at = end + 1;
        }
    }
    // A line without its end is given after a while with nothing more.
    if (partial_.isEmpty())
        partialTimer_.stop();
    else
        partialTimer_.start();
}

void ProgramTerminal::addLine(QByteArray line) {
    ++total_;
    kept_.push_back(QString::fromUtf8(line));
    ++undelivered_;
    if (qsizetype(kept_.size()) > limits_.lines) {
        // The oldest line counts as dropped only if nobody was given it, which is so when every
        // kept line is undelivered. With a limit of 3 and 3 undelivered, a fourth makes both
        // counts 4: one is dropped and undelivered_ returns to 3.
        if (undelivered_ == qsizetype(kept_.size())) {
            ++dropped_;
            ++pendingDropped_;
            --undelivered_;
        }
        kept_.pop_front();
    }
    // A running timer is not restarted, or a steady stream would put delivery off for ever.
    if (!batch_.isActive())
        batch_.start();
}

void ProgramTerminal::deliver() {
    if (!onLines || (undelivered_ == 0 && pendingDropped_ == 0))
        return;
    QStringList lines;
    lines.reserve(undelivered_);
    for (auto it = kept_.end() - undelivered_; it != kept_.end(); ++it)
        lines.append(*it);
    // Both counts are reset before the call, so a callback that leads back here does not get the
    // same lines twice.
    const qint64 dropped = std::exchange(pendingDropped_, 0);
    undelivered_ = 0;
    onLines(lines, dropped);
}

void ProgramTerminal::flush() {
    // Reading comes first because it can fill partial_ and start both timers, which are then
    // stopped as their work is done here.
    readSome();
    if (!partial_.isEmpty())
        addLine(std::exchange(partial_, {}));
    partialTimer_.stop();
    batch_.stop();
    deliver();
}

QStringList ProgramTerminal::lines() const {
    QStringList out;
    out.reserve(qsizetype(kept_.size()));
    for (const QString& l : kept_)
        out.append(l);
    return out;
}

}  // namespace studio

#include "session/monitor_server.h"
#include "base/product.h"

#include "session/process_status.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace studio {

namespace {

// A program's connection is read this much at a time, so that one busy
// program cannot starve the window or the others.
constexpr qint64 kReadBudget = 64 * 1024;
// A child connects a moment before the studio has noted its pid.
constexpr qint64 kHoldForMs = 2000;
// What an ended program can still have in its socket is bounded by the socket;
// this only guards against a descendant that keeps writing.
constexpr qint64 kDrainAtMost = 16 * 1024 * 1024;

bool usableFolder(const QByteArray& path) {
    struct stat st{};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

// The folder, made if missing, when it is a directory only this user can enter.
bool privateFolder(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return usableFolder(p);
}

sockaddr_un addressOf(const QByteArray& path, bool* fits) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    *fits = path.size() < qsizetype(sizeof address.sun_path);
    if (*fits)
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

} // namespace

QString MonitorServer::runtimeFolder() {
    // The session's own runtime folder, when it is one; else a private one
    // under the temporary folder, or under /tmp when that is unusable.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && usableFolder(runtime)) {
        const QString folder = QFile::decodeName(runtime) + u'/' + applicationName();
        if (privateFolder(folder))
            return folder;
    }
    const QString name = QStringLiteral("%1-%2").arg(applicationName(), QString::number(::getuid()));
    QStringList bases;
    const QByteArray tmp = qgetenv("TMPDIR");
    if (tmp.startsWith('/'))
        bases.append(QFile::decodeName(tmp));
    bases.append(QStringLiteral("/tmp"));
    for (const QString& base : bases) {
        const QString folder = base + u'/' + name;
        if (QFileInfo(base).isDir() && privateFolder(folder))
            return folder;
    }
    return QString();
}

void MonitorServer::removeStaleSockets(const QString& folder) {
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("monitor-*.sock")}, QDir::System | QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const QByteArray path = QFile::encodeName(QDir(folder).filePath(name));
        bool fits = false;
        const sockaddr_un address = addressOf(path, &fits);
        if (!fits)
            continue;
        // Nobody answers on a socket whose studio is gone.
        const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (probe < 0)
            return;
        const bool answered = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                              errno == EAGAIN;
        ::close(probe);
        if (!answered)
            ::unlink(path.constData());
    }
}

MonitorServer::MonitorServer(QObject* parent, const QString& folder) : QObject(parent) {
    retry_.setSingleShot(true);
    retry_.setInterval(100);
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (listenNotifier_)
            listenNotifier_->setEnabled(true);
        acceptAll();
    });
    held_.setInterval(250);
    connect(&held_, &QTimer::timeout, this, &MonitorServer::checkHeld);
    listenIn(folder.isEmpty() ? runtimeFolder() : folder);
}

void MonitorServer::listenIn(const QString& folder) {
    if (folder.isEmpty()) {
        error_ = QStringLiteral("找不到只属于本用户的运行文件夹");
        return;
    }
    removeStaleSockets(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("monitor-%1.sock").arg(QCoreApplication::applicationPid()));
    const QByteArray encoded = QFile::encodeName(path);
    bool fits = false;
    const sockaddr_un address = addressOf(encoded, &fits);
    if (!fits) {
        error_ = QStringLiteral("套接字路径太长：%1").arg(path);
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    ::unlink(encoded.constData()); // one of ours from a process with the same pid, long gone
    const mode_t mask = ::umask(077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::umask(mask);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        error_ = QStringLiteral("无法在 %1 监听：%2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        if (bound)
            ::unlink(encoded.constData());
        return;
    }
    listenFd_ = fd;
    path_ = path;
    listenNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(listenNotifier_, &QSocketNotifier::activated, this, &MonitorServer::acceptAll);
}

MonitorServer::~MonitorServer() {
    // Nothing is read on the way out: the window is closing.
    for (const auto& c : std::as_const(connections_)) {
        delete c->notifier;
        ::close(c->fd);
    }
    connections_.clear();
    if (listenFd_ >= 0) {
        delete listenNotifier_;
        ::close(listenFd_);
        ::unlink(QFile::encodeName(path_).constData());
    }
}

void MonitorServer::expect(qint64 pid, const QString& program, quint64 run) {
    // Compared as the greeting arrives: one field, made visible as a report's texts are.
    QString name = program;
    name.replace(u'\n', u' ').replace(u'\r', u' ');
    expected_.insert(pid, {visibleText(name), run});
    checkHeld();
}

int MonitorServer::greeted() const {
    return int(std::count_if(connections_.cbegin(), connections_.cend(),
                             [](const std::shared_ptr<Connection>& c) { return c->greeted; }));
}

int MonitorServer::countOf(quint64 run, qint64 pid, quint64 except) const {
    int n = 0;
    for (const auto& c : connections_)
        if (c->id != except && (run ? c->run == run : (c->run == 0 && c->pid == pid)))
            ++n;
    return n;
}

void MonitorServer::settle(quint64 run) {
    for (const quint64 id : connections_.keys()) {
        const auto it = connections_.constFind(id);
        if (it == connections_.cend() || (*it)->run != run || (*it)->held)
            continue;
        const std::shared_ptr<Connection> keep = *it;
        if (!readFrom(*keep, kReadBudget))
            close(id);
    }
}

void MonitorServer::refuse(quint64 run, Refusal why) {
    ++refused_;
    if (run && onRefused)
        onRefused(run, why);
}

void MonitorServer::acceptAll() {
    // A few at a time, so that a flood of connections cannot hold the window.
    for (int i = 0; i < 256 && listenFd_ >= 0; ++i) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            take(fd);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            // Out of descriptors: the connections wait in the queue, and the
            // server tries again in a moment instead of spinning or closing.
            listenNotifier_->setEnabled(false);
            retry_.start();
        }
        return;
    }
}

void MonitorServer::take(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
    const bool ours = known && expected_.contains(peer.pid);
    const bool child = known && !ours && parentOf(peer.pid) == QCoreApplication::applicationPid();
    if (!ours && !child) {
        ::close(fd);
        ++refused_;
        return;
    }
    const Expected expected = expected_.value(peer.pid);
    const quint64 run = expected.run;
    // A program's own few first, so that one opening hundreds leaves room for the others.
    if (run && countOf(run, peer.pid) >= kMaxPerProgram)
        settle(run);
    if (countOf(run, peer.pid) >= kMaxPerProgram || connections_.size() >= kMaxConnections) {
        ::close(fd);
        refuse(run, Refusal::TooMany);
        return;
    }
    auto c = std::make_shared<Connection>();
    c->fd = fd;
    c->id = nextId_++;
    c->pid = peer.pid;
    c->held = !ours;
    c->run = run;
    c->program = expected.program;
    c->heldSince = QDateTime::currentMSecsSinceEpoch();
    c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    c->notifier->setEnabled(ours);
    const quint64 id = c->id;
    connect(c->notifier, &QSocketNotifier::activated, this, [this, id] {
        const auto it = connections_.constFind(id);
        if (it == connections_.cend())
            return;
        const std::shared_ptr<Connection> keep = *it;
        if (!readFrom(*keep, kReadBudget))
            close(id);
    });
    connections_.insert(id, c);
    if (c->held && !held_.isActive())
        held_.start();
}

void MonitorServer::checkHeld() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    bool anyHeld = false;
    for (const quint64 id : connections_.keys()) {
        const auto it = connections_.constFind(id);
        if (it == connections_.cend() || !(*it)->held)
            continue;
        Connection& c = **it;
        if (const auto expected = expected_.constFind(c.pid); expected != expected_.cend()) {
            const quint64 run = expected->run;
            if (countOf(run, c.pid, c.id) >= kMaxPerProgram) {
                release(c);
                connections_.remove(id);
                refuse(run, Refusal::TooMany);
                continue;
            }
            c.held = false;
            c.run = run;
            c.program = expected->program;
            c.notifier->setEnabled(true);
        } else if (now - c.heldSince > kHoldForMs) {
            ++refused_;
            release(c);
            connections_.remove(id);
        } else {
            anyHeld = true;
        }
    }
    if (!anyHeld)
        held_.stop();
}

bool MonitorServer::readFrom(Connection& c, qint64 budget) {
    char chunk[16 * 1024];
    const quint64 id = c.id;
    while (budget > 0) {
        const ssize_t n = ::read(c.fd, chunk, sizeof chunk);
        if (n == 0)
            return false;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        budget -= n;
        qsizetype start = 0;
        while (start < n) {
            const char* end = static_cast<const char*>(std::memchr(chunk + start, '\n', size_t(n - start)));
            if (!end) {
                if (!c.skipping) {
                    c.pending.append(chunk + start, n - start);
                    if (c.pending.size() > kMaxReportBytes) {
                        // Not a report, however it ends: drop it without keeping it.
                        c.pending.clear();
                        c.skipping = true;
                        if (onBadLine)
                            onBadLine();
                    }
                }
                break;
            }
            const qsizetype at = end - chunk;
            if (c.skipping) {
                c.skipping = false;
            } else {
                c.pending.append(chunk + start, at - start);
                const QByteArray line = std::move(c.pending);
                c.pending = QByteArray();
                if (!takeLine(c, line))
                    return false;
                if (!connections_.contains(id))
                    return true; // closed while its report was shown
            }
            start = at + 1;
        }
    }
    return true;
}

bool MonitorServer::takeLine(Connection& c, const QByteArray& line) {
    const std::optional<Report> r = parseReport(line);
    if (!c.greeted) {
        // The greeting comes first, with the pid the kernel gave and the name
        // of the program started there, or nothing is taken.
        if (!r || r->kind != Report::Greeting || r->pid != c.pid || r->message != c.program) {
            refuse(c.run, Refusal::NotItsName);
            return false;
        }
        c.greeted = true;
    } else if (!r || r->kind == Report::Greeting) {
        if (onBadLine)
            onBadLine();
        return true;
    }
    if (onReport)
        onReport(c.id, c.run, *r);
    return true;
}

bool MonitorServer::send(quint64 connection, const QByteArray& line) {
    const auto it = connections_.constFind(connection);
    if (it == connections_.cend() || !(*it)->greeted || line.size() + 1 > kMaxCommandBytes || line.contains('\n'))
        return false;
    Connection& c = **it;
    // Writes what it can; false when the socket would block or has failed.
    const auto put = [&c](const QByteArray& bytes, qsizetype& sent) {
        while (sent < bytes.size()) {
            const ssize_t n = ::send(c.fd, bytes.constData() + sent, size_t(bytes.size() - sent),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    };
    // A command cut short goes on first, so that the next one is not glued to its half.
    if (!c.unsent.isEmpty()) {
        qsizetype sent = 0;
        const bool whole = put(c.unsent, sent);
        c.unsent.remove(0, sent);
        if (!whole)
            return false;
    }
    const QByteArray bytes = line + '\n';
    qsizetype sent = 0;
    if (put(bytes, sent))
        return true;
    if (sent > 0)
        c.unsent = bytes.mid(sent);
    return false;
}

void MonitorServer::release(Connection& c) {
    delete c.notifier;
    c.notifier = nullptr;
    ::close(c.fd);
}

void MonitorServer::close(quint64 id) {
    const auto it = connections_.find(id);
    if (it == connections_.end())
        return;
    const std::shared_ptr<Connection> c = *it;
    connections_.erase(it);
    const bool wasTrusted = c->greeted;
    release(*c);
    if (wasTrusted && onClosed)
        onClosed(id);
}

void MonitorServer::drain(qint64 pid) {
    acceptAll();
    expected_.remove(pid);
    for (const quint64 id : connections_.keys()) {
        const auto it = connections_.constFind(id);
        if (it == connections_.cend() || (*it)->pid != pid)
            continue;
        const std::shared_ptr<Connection> c = *it;
        // The process has gone: all it wrote is there, and no more comes.
        // A connection held a moment ago is its own and is read too.
        readFrom(*c, kDrainAtMost);
        close(id);
    }
}

} // namespace studio

#include "monitor.h"

#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A plain local socket: the toolkit's network module would cost every
// program its load time and memory, watched or not.
namespace forms::detail {

namespace {
// Reports are gathered and sent in small batches: a 1 ms timer would cost a
// system call per tick otherwise. The launcher still sees them within this.
constexpr int kSendAfterMs = 20;
constexpr std::size_t kSendAtBytes = 16 * 1024;
constexpr std::size_t kHoldAtMostBytes = 4 * 1024 * 1024;

// Tabs and line ends would break a report into fields or lines.
std::string OneField(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}
}  // namespace

std::unique_ptr<Monitor> Monitor::Connect(const std::string& program) {
    const char* name = std::getenv("FORMS_MONITOR");
    if (!name || !*name) return nullptr;
    return ConnectTo(name, program);
}

std::unique_ptr<Monitor> Monitor::ConnectTo(const std::string& name, const std::string& program) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.empty() || name.size() >= sizeof address.sun_path) return nullptr;
    std::memcpy(address.sun_path, name.data(), name.size());
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return nullptr;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return nullptr;  // nobody listens: the program runs on, unwatched
    }
    // A launcher that stops reading must never hold the program up.
    ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
    std::unique_ptr<Monitor> m(new Monitor(s));
    m->append("forms-monitor 1\t" + std::to_string(::getpid()) + "\t" + OneField(program) + "\n");
    return m;
}

Monitor::Monitor(int socket) : socket_(socket), sendSoon_(new QTimer) {
    sendSoon_->setSingleShot(true);
    sendSoon_->setInterval(kSendAfterMs);
    QObject::connect(sendSoon_.get(), &QTimer::timeout, [this] {
        if (sendSome() && !buffer_.empty()) sendSoon_->start();  // the rest when the socket takes it
    });
}

Monitor::~Monitor() {
    if (socket_ >= 0) ::close(socket_);
}

bool Monitor::sendSome() {
    while (socket_ >= 0 && !buffer_.empty()) {
        const ssize_t sent = ::send(socket_, buffer_.data(), buffer_.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            buffer_.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A launcher far behind loses reports rather than the program its memory.
            if (buffer_.size() > kHoldAtMostBytes) buffer_.clear();
            return true;
        } else {
            ::close(socket_);  // the launcher went away
            socket_ = -1;
            buffer_.clear();
        }
    }
    return socket_ >= 0;
}

double Monitor::msSinceStart(Clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(t - start_).count();
}

void Monitor::append(const std::string& line) {
    if (socket_ < 0) return;  // the launcher went away
    buffer_ += line;
    if (buffer_.size() >= kSendAtBytes) sendSome();
    if (!buffer_.empty() && !sendSoon_->isActive()) sendSoon_->start();
}

void Monitor::Event(const std::string& handler, int index, Clock::time_point began, Clock::time_point ended) {
    const std::size_t cut = handler.rfind('_');
    const std::string control = cut == std::string::npos ? handler : handler.substr(0, cut);
    const std::string event = cut == std::string::npos ? std::string() : handler.substr(cut + 1);
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%.3f", msSinceStart(began));
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(ended - began).count();
    std::string line;
    line.reserve(64 + handler.size() * 2);
    line += "E\t";
    line += numbers;
    line += '\t';
    line += control;
    line += '\t';
    if (index >= 0) line += std::to_string(index);
    line += '\t';
    line += event;
    line += '\t';
    line += handler;
    line += '\t';
    line += std::to_string(micros);
    line += '\n';
    append(line);
}

void Monitor::Error(const std::string& handler, const std::string& what) {
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", msSinceStart(Clock::now()));
    append(std::string("X\t") + ms + "\t" + OneField(handler) + "\t" + OneField(what) + "\n");
    // An error box comes next and holds the program: show the error first.
    Flush();
}

void Monitor::Flush() {
    sendSoon_->stop();
    // Waits at most a second in all for the launcher to take the rest.
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (sendSome() && !buffer_.empty() && Clock::now() < until) {
        pollfd ready{socket_, POLLOUT, 0};
        ::poll(&ready, 1, 50);
    }
    buffer_.clear();
}

}  // namespace forms::detail

#include "monitor.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "runtime.h"

// A plain local socket: the toolkit's network module would cost every
// program its load time and memory, watched or not.
namespace forms::detail {

namespace {
// Reports are gathered and sent in small batches: a 1 ms timer would cost a
// system call per tick otherwise. The launcher still sees them within this.
constexpr auto kSendEvery = std::chrono::milliseconds(20);
// A launcher far behind loses reports rather than the program its memory.
constexpr std::size_t kHoldAtMostBytes = 4 * 1024 * 1024;
// A command line, its line end included, is never longer.
constexpr std::size_t kCommandAtMostBytes = 256;
std::atomic<std::uint64_t> monitorsMade{0};

// Tabs and line ends would break a report into fields or lines.
std::string OneField(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

// The monitor a crash reports through, and what ran before our handler.
std::atomic<Monitor*> crashMonitor{nullptr};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[std::size(kCrashSignals)];
bool crashHandlersHeld = false;
// A stack overflow, the commonest crash of all, leaves no stack to report on.
alignas(16) char crashStack[64 * 1024];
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
    // Non-blocking from the start: a listener whose queue is full answers
    // EAGAIN at once instead of holding the program before its window.
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0) return nullptr;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return nullptr;  // nobody listens, or not now: the program runs on, unwatched
    }
    std::unique_ptr<Monitor> m(new Monitor(s));
    m->append("forms-monitor 2\t" + std::to_string(::getpid()) + "\t" + OneField(program) + "\n");
    return m;
}

Monitor::Monitor(int socket) : socket_(socket), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), id_(++monitorsMade) {
    thread_ = std::thread([this] { send(); });
    holdCrashHandlers();
}

Monitor::~Monitor() {
    Monitor* self = this;
    crashMonitor.compare_exchange_strong(self, nullptr);
    Flush();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
    thread_.join();
    ::close(socket_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Monitor::wake() {
    const std::uint64_t one = 1;
    if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

void Monitor::holdCrashHandlers() {
    crashMonitor = this;
    if (crashHandlersHeld) return;
    crashHandlersHeld = true;
    stack_t existing{};
    if (::sigaltstack(nullptr, &existing) == 0 && (existing.ss_flags & SS_DISABLE)) {
        stack_t own{};
        own.ss_sp = crashStack;
        own.ss_size = sizeof crashStack;
        ::sigaltstack(&own, nullptr);
    }
    struct sigaction action{};
    action.sa_handler = &Monitor::OnCrash;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) ::sigaction(kCrashSignals[i], &action, &previous[i]);
}

// The program dies: let the sending thread get out what is buffered (the
// handler that was running has been reported as started), then die as the
// program would have, through whatever handled the signal before.
void Monitor::OnCrash(int signal) {
    const int saved = errno;
    if (Monitor* m = crashMonitor.load()) {
        for (int i = 0; i < 50 && m->unsent_.load() > 0 && !m->gone_.load(); ++i) {
            timespec pause{0, 5'000'000};
            ::nanosleep(&pause, nullptr);
        }
    }
    for (std::size_t i = 0; i < std::size(kCrashSignals); ++i)
        if (kCrashSignals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
    errno = saved;
    ::raise(signal);
}

void Monitor::send() {
    auto due = Clock::now() + kSendEvery;
    bool toldGone = false;
    for (;;) {
        // Commands are read as they come; reports leave every kSendEvery.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
        pollfd ready[2] = {{wakeFd_, POLLIN, 0}, {socket_, POLLIN, 0}};
        const bool listening = !gone_;
        ::poll(ready, listening ? 2 : 1, left < 0 ? 0 : static_cast<int>(left));
        if (ready[0].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(wakeFd_, &count, sizeof count);
        }
        if (listening && (ready[1].revents & (POLLIN | POLLHUP | POLLERR)) && !receive()) gone_ = true;
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        if (gone_ && !toldGone) {
            toldGone = true;
            buffer_.clear();
            sending_.clear();
            unsent_ = 0;
            flushing_ = false;
            lock.unlock();
            PostCommand(id_, {Command::Gone, {}, -1});
            continue;
        }
        if (gone_ || (!flushing_ && Clock::now() < due)) continue;
        due = Clock::now() + kSendEvery;
        if (sending_.empty()) sending_.swap(buffer_);
        lock.unlock();
        const bool ok = sendPending();
        lock.lock();
        unsent_ = buffer_.size() + sending_.size();
        if (!ok) {
            gone_ = true;
            buffer_.clear();
            unsent_ = 0;
        }
        if (gone_ || sending_.empty()) flushing_ = false;
    }
}

bool Monitor::receive() {
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0) return false;  // the studio closed its end
        if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        std::string_view rest(chunk, static_cast<std::size_t>(n));
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view part = rest.substr(0, end);
            if (!skipping_) {
                inbox_.append(part);
                // Too long to be a command, however it ends: skipped to its end.
                if (inbox_.size() + 1 > kCommandAtMostBytes) {
                    inbox_.clear();
                    skipping_ = true;
                }
            }
            if (end == std::string_view::npos) break;
            if (!skipping_) take(inbox_);
            inbox_.clear();
            skipping_ = false;
            rest.remove_prefix(end + 1);
        }
        if (static_cast<std::size_t>(n) < sizeof chunk) return true;
    }
}

// Fields split at tabs: "inspect <name> <index>", "pause", "step", "continue".
void Monitor::take(std::string_view line) const {
    std::string_view fields[4];
    std::size_t count = 0;
    for (std::size_t at = 0;; ++count) {
        if (count == std::size(fields)) return;
        const std::size_t tab = line.find('\t', at);
        fields[count] = line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
        if (tab == std::string_view::npos) {
            ++count;
            break;
        }
        at = tab + 1;
    }
    const std::string_view verb = fields[0];
    if (count == 1 && verb == "pause") return PostCommand(id_, {Command::Pause, {}, -1});
    if (count == 1 && verb == "step") return PostCommand(id_, {Command::Step, {}, -1});
    if (count == 1 && verb == "continue") return PostCommand(id_, {Command::Continue, {}, -1});
    if (verb != "inspect") return;
    if (count == 1) return PostCommand(id_, {Command::Inspect, {}, -1});
    if (count != 3) return;
    const std::string_view name = fields[1], index = fields[2];
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == ' ') return;
    int value = -1;
    if (!index.empty()) {
        if (index.size() > 5) return;
        value = 0;
        for (char c : index) {
            if (c < '0' || c > '9') return;
            value = value * 10 + (c - '0');
        }
        if (value > 32767) return;
    }
    PostCommand(id_, {Command::Inspect, std::string(name), static_cast<std::int16_t>(value)});
}

bool Monitor::sendPending() {
    std::size_t sent = 0;
    while (sent < sending_.size() && !gone_) {
        const ssize_t n = ::send(socket_, sending_.data() + sent, sending_.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The rest when the socket takes it; a line is never cut, since
            // the rest goes before anything newer.
            pollfd ready{socket_, POLLOUT, 0};
            if (::poll(&ready, 1, 20) <= 0) break;
        } else {
            sending_.clear();
            return false;  // the launcher went away
        }
    }
    sending_.erase(0, sent);
    return true;
}

double Monitor::msSinceStart(Clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(t - start_).count();
}

void Monitor::append(const std::string& line) {
    if (gone_) return;
    std::lock_guard lock(mutex_);
    // Whole lines only: a line either goes into the buffer or is dropped.
    if (buffer_.size() + line.size() > kHoldAtMostBytes) {
        ++dropped_;
        return;
    }
    buffer_ += line;
    unsent_ += line.size();
}

std::string Monitor::eventLine(char kind, const std::string& handler, int index, Clock::time_point began) const {
    const std::size_t cut = handler.rfind('_');
    const std::string_view name(handler);
    const std::string_view control = cut == std::string::npos ? name : name.substr(0, cut);
    const std::string_view event = cut == std::string::npos ? std::string_view() : name.substr(cut + 1);
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", msSinceStart(began));
    std::string line;
    line.reserve(48 + handler.size() * 2);
    line += kind;
    line += '\t';
    line += ms;
    line += '\t';
    line += control;
    line += '\t';
    if (index >= 0) line += std::to_string(index);
    line += '\t';
    line += event;
    line += '\t';
    line += handler;
    return line;
}

void Monitor::Begin(const std::string& handler, int index, Clock::time_point began) {
    if (gone_) return;
    append(eventLine('B', handler, index, began) + '\n');
}

void Monitor::End(const std::string& handler, int index, Clock::time_point began, Clock::duration ran) {
    if (gone_) return;
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(ran).count();
    append(eventLine('E', handler, index, began) + '\t' + std::to_string(micros < 0 ? 0 : micros) + '\n');
}

void Monitor::Error(const std::string& handler, const std::string& what) {
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f", msSinceStart(Clock::now()));
    append(std::string("X\t") + ms + "\t" + OneField(handler) + "\t" + OneField(what) + "\n");
}

void Monitor::Fields(std::initializer_list<std::string_view> fields) {
    if (gone_) return;
    std::string line;
    bool first = true;
    for (std::string_view f : fields) {
        if (!first) line += '\t';
        first = false;
        const std::size_t at = line.size();
        line += f;
        for (std::size_t i = at; i < line.size(); ++i)
            if (line[i] == '\t' || line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    }
    line += '\n';
    append(line);
}

void Monitor::Flush() {
    {
        std::lock_guard lock(mutex_);
        flushing_ = true;
    }
    wake();
    // A second at most in all for the launcher to take the rest.
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (unsent_.load() > 0 && !gone_.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace forms::detail

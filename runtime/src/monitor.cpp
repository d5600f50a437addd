#include "monitor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

#include "runtime.h"

// A plain local socket: the toolkit's network module would cost every
// program its load time and memory, watched or not.
namespace forms::detail {

namespace {
using channel::kControlsWaiting;
using channel::kHoldAtMostBytes;
using channel::kInspectsAtOnce;
using channel::kInspectsPerSecond;
using channel::kReadAtMostBytes;
using channel::kSendEvery;
using channel::kStepsAtMost;
std::atomic<std::uint64_t> monitorsMade{0};

// The monitor a crash or an exit reports through, and what ran before our handler.
std::atomic<Monitor*> reportingMonitor{nullptr};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous[std::size(kCrashSignals)];
bool crashHandlersHeld = false;
// A stack overflow, the commonest crash of all, leaves no stack to report on.
alignas(16) char crashStack[64 * 1024];

int StepsAdded(int held, int more, std::atomic<long long>& dropped) {
    const long long sum = static_cast<long long>(held) + more;
    if (sum <= kStepsAtMost) return static_cast<int>(sum);
    dropped += sum - kStepsAtMost;
    return kStepsAtMost;
}

// What a run of pause, step and continue does to the program, in at most
// three commands. After the last continue the program runs, so only a pause
// after it and the steps after that pause count; with no continue, the
// steps before the first pause count only if the program is held already,
// and a pause after the first does nothing. The program's last state line
// is the same either way.
void Fold(std::vector<Command>& waiting, std::atomic<long long>& dropped) {
    std::vector<Command> folded;
    std::size_t from = 0;
    for (std::size_t i = waiting.size(); i-- > 0;) {
        if (waiting[i].kind == Command::Continue) {
            folded.push_back(waiting[i]);
            from = i + 1;
            break;
        }
    }
    const bool resumed = !folded.empty();
    bool paused = false;
    int before = 0, after = 0;
    for (std::size_t i = from; i < waiting.size(); ++i) {
        if (waiting[i].kind == Command::Pause) paused = true;
        if (waiting[i].kind == Command::Step) {
            int& steps = paused ? after : before;
            steps = StepsAdded(steps, waiting[i].times, dropped);
        }
    }
    if (!resumed && before > 0) folded.push_back({Command::Step, {}, -1, before});
    if (paused) folded.push_back({Command::Pause, {}, -1});
    if (paused && after > 0) folded.push_back({Command::Step, {}, -1, after});
    waiting = std::move(folded);
}

void Queue(std::vector<Command>& waiting, Command c, std::atomic<long long>& dropped) {
    const auto joined = [&] {
        if (c.kind != Command::Step || waiting.empty() || waiting.back().kind != Command::Step) return false;
        waiting.back().times = StepsAdded(waiting.back().times, c.times, dropped);
        return true;
    };
    if (joined()) return;
    if (waiting.size() >= kControlsWaiting) {
        Fold(waiting, dropped);
        if (joined()) return;
    }
    waiting.push_back(std::move(c));
}
}  // namespace

std::unique_ptr<Monitor> Monitor::Connect(const std::string& program) {
    const char* name = std::getenv(channel::kSocketVariable);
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
    m->append(channel::Line(channel::Greeting{::getpid(), program}));
    return m;
}

Monitor::Monitor(int socket)
    : socket_(socket),
      wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      id_(++monitorsMade),
      inspectsAllowed_(kInspectsAtOnce),
      allowedAt_(Clock::now()) {
    thread_ = std::thread([this] { send(); });
    holdCrashHandlers();
}

Monitor::~Monitor() {
    Monitor* self = this;
    reportingMonitor.compare_exchange_strong(self, nullptr);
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
    reportingMonitor = this;
    if (crashHandlersHeld) return;
    crashHandlersHeld = true;
    std::atexit(&Monitor::OnExit);
    std::at_quick_exit(&Monitor::OnExit);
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

// exit() or quick_exit() inside a handler: the handler's start is still
// buffered, and it is what tells the studio which handler ended the program.
void Monitor::OnExit() {
    if (Monitor* m = reportingMonitor.load()) m->Flush();
}

// The program dies: let the sending thread get out what is buffered (the
// handler that was running has been reported as started), then die as the
// program would have, through whatever handled the signal before.
void Monitor::OnCrash(int signal) {
    const int saved = errno;
    if (Monitor* m = reportingMonitor.load()) {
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
    ::pthread_setname_np(::pthread_self(), "forms-monitor");
    auto due = Clock::now() + kSendEvery;
    for (;;) {
        // Commands are read as they come; reports leave every kSendEvery; an
        // inspect over the rate goes when the rate allows it.
        auto wait = std::chrono::duration<double>(due - Clock::now());
        if (overRate_)
            wait = std::min(wait, std::chrono::duration<double>((1 - inspectsAllowed_) / kInspectsPerSecond));
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
        pollfd ready[2] = {{wakeFd_, POLLIN, 0}, {socket_, POLLIN, 0}};
        ::poll(ready, 2, left < 0 ? 0 : static_cast<int>(left));
        if (ready[0].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(wakeFd_, &count, sizeof count);
        }
        const bool listening = !(ready[1].revents & (POLLIN | POLLHUP | POLLERR)) || receive();
        letInspectThrough(Clock::now());
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        if (!listening) {
            gone_ = true;
            lock.unlock();
            return leave();
        }
        if (!flushing_ && Clock::now() < due) continue;
        due = Clock::now() + kSendEvery;
        if (sending_.empty()) sending_.swap(buffer_);
        lock.unlock();
        const bool ok = sendPending();
        lock.lock();
        unsent_ = buffer_.size() + sending_.size();
        if (!ok) {
            gone_ = true;
            lock.unlock();
            return leave();
        }
        if (sending_.empty()) flushing_ = false;
    }
}

// Nothing more is sent or read: the thread ends, and the program runs on
// at no cost, as if started alone.
void Monitor::leave() {
    {
        std::lock_guard lock(mutex_);
        buffer_.clear();
        sending_.clear();
        unsent_ = 0;
        flushing_ = false;
    }
    hand({Command::Gone, {}, -1});
}

bool Monitor::receive() {
    char chunk[64 * 1024];
    for (std::size_t taken = 0; taken < kReadAtMostBytes;) {
        const ssize_t n = ::recv(socket_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0) return false;  // the studio closed its end
        if (n < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
        taken += static_cast<std::size_t>(n);
        std::string_view rest(chunk, static_cast<std::size_t>(n));
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view part = rest.substr(0, end);
            if (!skipping_) {
                inbox_.append(part);
                // Too long to be a command, however it ends: skipped to its end.
                if (inbox_.size() + 1 > channel::kMaxCommandBytes) {
                    inbox_.clear();
                    skipping_ = true;
                }
            }
            if (end == std::string_view::npos) break;
            if (!skipping_) take(inbox_);
            linesRead_.fetch_add(1, std::memory_order_release);
            inbox_.clear();
            skipping_ = false;
            rest.remove_prefix(end + 1);
        }
        if (static_cast<std::size_t>(n) < sizeof chunk) return true;
    }
    return true;  // the rest on the next turn
}

void Monitor::take(std::string_view line) {
    const std::optional<channel::Command> c = channel::ParseCommand(line);
    if (!c) return;
    switch (c->verb) {
        case channel::Verb::Pause: return hand({Command::Pause, {}, -1});
        case channel::Verb::Step: return hand({Command::Step, {}, -1});
        case channel::Verb::Continue: return hand({Command::Continue, {}, -1});
        case channel::Verb::Close: return hand({Command::Close, {}, -1});
        case channel::Verb::Inspect:
            return hand({Command::Inspect, std::string(c->name), static_cast<std::int16_t>(c->index)});
    }
}

void Monitor::hand(Command c) {
    if (c.kind == Command::Inspect) {
        // Only the newest inspect matters: the one it replaces is dropped.
        if (overRate_) ++commandsDropped_;
        overRate_ = std::move(c);
        return letInspectThrough(Clock::now());
    }
    bool post = false;
    {
        std::lock_guard lock(commandsMutex_);
        if (c.kind == Command::Gone)
            goneWaiting_ = true;
        else if (c.kind == Command::Close)
            closeWaiting_ = true;  // however many come, the program ends once
        else
            Queue(controls_, std::move(c), commandsDropped_);
        post = !std::exchange(takePosted_, true);
    }
    if (post) PostCommands(id_);
}

void Monitor::letInspectThrough(Clock::time_point now) {
    const double seconds = std::chrono::duration<double>(now - allowedAt_).count();
    inspectsAllowed_ = std::min(kInspectsAtOnce, inspectsAllowed_ + seconds * kInspectsPerSecond);
    allowedAt_ = now;
    if (!overRate_ || inspectsAllowed_ < 1) return;
    inspectsAllowed_ -= 1;
    bool post = false;
    {
        std::lock_guard lock(commandsMutex_);
        if (inspect_) ++commandsDropped_;  // the program's thread had not taken it yet
        inspect_ = std::move(overRate_);
        post = !std::exchange(takePosted_, true);
    }
    overRate_.reset();
    if (post) PostCommands(id_);
}

std::vector<Command> Monitor::TakeCommands() {
    std::lock_guard lock(commandsMutex_);
    std::vector<Command> taken = std::move(controls_);
    controls_.clear();
    if (inspect_) taken.push_back(std::move(*inspect_));
    inspect_.reset();
    if (std::exchange(closeWaiting_, false)) taken.push_back({Command::Close, {}, -1});
    if (std::exchange(goneWaiting_, false)) taken.push_back({Command::Gone, {}, -1});
    takePosted_ = false;
    return taken;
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
            return false;  // the studio went away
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
    if (gone_) return;  // the thread has ended meanwhile: nothing would send it
    // Whole lines only: a line either goes into the buffer or is dropped.
    if (buffer_.size() + line.size() > kHoldAtMostBytes) {
        ++dropped_;
        return;
    }
    buffer_ += line;
    unsent_ += line.size();
}

// The handler's control and event, from its name: cmdGo_Click, Form_Load.
channel::Begin Monitor::handlerRecord(const std::string& handler, int index, Clock::time_point began) const {
    const std::size_t cut = handler.rfind('_');
    const std::string_view name(handler);
    const std::string_view control = cut == std::string::npos ? name : name.substr(0, cut);
    const std::string_view event = cut == std::string::npos ? std::string_view() : name.substr(cut + 1);
    return {msSinceStart(began), control, index, event, name};
}

void Monitor::Begin(const std::string& handler, int index, Clock::time_point began) {
    if (gone_) return;
    append(channel::Line(handlerRecord(handler, index, began)));
}

void Monitor::End(const std::string& handler, int index, Clock::time_point began, Clock::duration ran) {
    if (gone_) return;
    const channel::Begin b = handlerRecord(handler, index, began);
    const long long micros = std::chrono::duration_cast<std::chrono::microseconds>(ran).count();
    append(channel::Line(channel::End{b.ms, b.control, b.index, b.event, b.handler, micros}));
}

void Monitor::Error(const std::string& handler, const std::string& what) {
    append(channel::Line(channel::Error{msSinceStart(Clock::now()), handler, what}));
}

void Monitor::Flush() {
    {
        std::lock_guard lock(mutex_);
        flushing_ = true;
    }
    wake();
    // A second at most in all for the studio to take the rest.
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (unsent_.load() > 0 && !gone_.load() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace forms::detail

// Reports of the events a program raises, for a studio that watches it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <forms/channel.h>

#include "runtime.h"

namespace forms::detail {

// The program's end of the channel to a studio that watches it: the records
// it writes and the commands it reads are those of forms/channel.h.
//
// The lines are sent by a thread of their own, so that a handler that runs
// for seconds, loops or crashes has still been reported as started; the
// program's own thread only adds lines to a buffer and never waits.
//
// The same thread reads the studio's commands and hands them to the
// program's thread; anything else it reads is dropped. A close is obeyed
// after the other commands that came with it. What waits there is
// bounded whatever the studio sends: pause, step and continue are never
// dropped (beyond a number waiting they are folded into the few that do the
// same; steps waiting at once count at most some sixteen million), and an
// inspect is let through at a bounded rate, the newest one waiting for its
// turn and any older one dropped and counted. When the studio goes, the
// program is told as if by a command, the thread ends, and the program runs
// on as if started alone.
//
// A program that ends through exit() or quick_exit() inside a handler still
// gets that handler's B line out: what is buffered is flushed on the way out.
class Monitor {
public:
    // The monitor named by the channel's variable (FORMS_MONITOR), or none when the variable is unset
    // or nobody listens there.
    static std::unique_ptr<Monitor> Connect(const std::string& program);
    // The monitor listening under name, or none. Never waits: a listener whose
    // queue is full counts as none.
    static std::unique_ptr<Monitor> ConnectTo(const std::string& name, const std::string& program);
    ~Monitor();

    using Clock = std::chrono::steady_clock;
    void Begin(const std::string& handler, int index, Clock::time_point began);
    void End(const std::string& handler, int index, Clock::time_point began, Clock::duration ran);
    void Error(const std::string& handler, const std::string& what);
    // One record of the channel's (F, L, U, P, S).
    template <class Record>
    void Write(const Record& record) {
        if (!gone_) append(channel::Line(record));
    }
    // Waits briefly (a second at most) for what is buffered to leave.
    void Flush();
    // Tells this monitor's commands from those of one gone before it.
    std::uint64_t Id() const { return id_; }

    // Lines dropped whole because the studio took nothing for too long.
    long long Dropped() const { return dropped_; }
    // Commands dropped: inspects over the rate that a newer one replaced.
    long long CommandsDropped() const { return commandsDropped_; }
    // Command lines read whole and handed on (or dropped) so far: once it
    // counts all that was sent, the program's thread takes them in one go.
    long long LinesRead() const { return linesRead_.load(std::memory_order_acquire); }

    // The commands handed over since the last call, in the order they are
    // obeyed (the program's thread).
    std::vector<Command> TakeCommands();

private:
    explicit Monitor(int socket);
    void append(const std::string& line);
    void send();           // the sending thread
    bool sendPending();    // writes what the socket takes now; false once it failed
    bool receive();        // reads what the studio sent; false once it closed or failed
    void take(std::string_view line);  // one whole command line, without its end
    void hand(Command c);  // to the program's thread, or to wait for the rate
    void letInspectThrough(Clock::time_point now);
    void leave();          // the studio has gone: the program is told, the thread ends
    void wake();
    double msSinceStart(Clock::time_point t) const;
    channel::Begin handlerRecord(const std::string& handler, int index, Clock::time_point began) const;
    static void OnCrash(int signal);
    static void OnExit();
    void holdCrashHandlers();

    int socket_ = -1;
    int wakeFd_ = -1;     // wakes the thread from its poll: a flush or the end
    std::uint64_t id_ = 0;
    std::string inbox_;    // the start of a command line not yet ended (thread only)
    bool skipping_ = false;  // inside a line too long to be a command (thread only)
    std::mutex mutex_;
    std::string buffer_;   // lines not yet taken by the thread
    std::string sending_;  // taken, partly sent: the rest of it goes first
    std::atomic<std::size_t> unsent_{0};
    std::atomic<bool> gone_{false};  // the studio went away
    bool stopping_ = false;
    bool flushing_ = false;
    long long dropped_ = 0;
    // Commands not yet taken by the program's thread.
    std::mutex commandsMutex_;
    std::vector<Command> controls_;  // pause, step, continue, in order
    std::optional<Command> inspect_;
    bool goneWaiting_ = false;
    bool closeWaiting_ = false;
    bool takePosted_ = false;  // the program's thread has been told and has not yet taken them
    std::atomic<long long> commandsDropped_{0};
    std::atomic<long long> linesRead_{0};
    // An inspect over the rate, and what the rate allows now (thread only).
    std::optional<Command> overRate_;
    double inspectsAllowed_;
    Clock::time_point allowedAt_;
    Clock::time_point start_ = Clock::now();
    std::thread thread_;
};

}  // namespace forms::detail

// Reports of the events a program raises, for a launcher that watches it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace forms::detail {

// One line per report, UTF-8, fields separated by tabs:
//   forms-monitor 2 <tab> pid <tab> program            first line, once
//   B <tab> ms <tab> control <tab> index <tab> event <tab> handler        a handler starts
//   E <tab> ms <tab> control <tab> index <tab> event <tab> handler <tab> µs  it returned
//   X <tab> ms <tab> handler <tab> message            an error the runtime reported
// ms is the time since the program started (three decimals) at which the
// handler started; index is empty outside a control array; µs is how long the
// handler ran, less the time its message boxes stood open. A handler that
// starts inside another one's is nested in it: its B and E come between the
// other's.
//
// The lines are sent by a thread of their own, so that a handler that runs
// for seconds, loops or crashes has still been reported as started; the
// program's own thread only adds lines to a buffer and never waits.
//
// The same thread reads the studio's commands (pause, step, continue,
// inspect: lines of at most 256 bytes) and hands each to the program's
// thread; anything else it reads is dropped. When the studio goes, the
// program is told as if by a command, and runs on as if started alone.
class Monitor {
public:
    // The monitor named by FORMS_MONITOR, or none when the variable is unset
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
    // One line of these fields, each made one field (tabs and line ends become blanks).
    void Fields(std::initializer_list<std::string_view> fields);
    // Waits briefly (a second at most) for what is buffered to leave.
    void Flush();
    // Tells this monitor's commands from those of one gone before it.
    std::uint64_t Id() const { return id_; }

    // Lines dropped whole because the launcher took nothing for too long.
    long long Dropped() const { return dropped_; }

private:
    explicit Monitor(int socket);
    void append(const std::string& line);
    void send();           // the sending thread
    bool sendPending();    // writes what the socket takes now; false once it failed
    bool receive();        // reads what the studio sent; false once it closed or failed
    void take(std::string_view line) const;  // one whole command line
    void wake();
    double msSinceStart(Clock::time_point t) const;
    std::string eventLine(char kind, const std::string& handler, int index, Clock::time_point began) const;
    static void OnCrash(int signal);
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
    std::atomic<bool> gone_{false};  // the launcher went away
    bool stopping_ = false;
    bool flushing_ = false;
    long long dropped_ = 0;
    Clock::time_point start_ = Clock::now();
    std::thread thread_;
};

}  // namespace forms::detail

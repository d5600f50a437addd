// Reports of the events a program raises, for a launcher that watches it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

class QTimer;

namespace forms::detail {

// One line per report, UTF-8, fields separated by tabs:
//   forms-monitor 1 <tab> pid <tab> program            first line, once
//   E <tab> ms <tab> control <tab> index <tab> event <tab> handler <tab> µs
//   X <tab> ms <tab> handler <tab> message            an error the runtime reported
// ms is the time since the program started (three decimals); index is empty
// outside a control array; µs is how long the handler ran.
class Monitor {
public:
    // The monitor named by FORMS_MONITOR, or none when the variable is unset
    // or nobody listens there.
    static std::unique_ptr<Monitor> Connect(const std::string& program);
    // The monitor listening under name, or none.
    static std::unique_ptr<Monitor> ConnectTo(const std::string& name, const std::string& program);
    ~Monitor();

    using Clock = std::chrono::steady_clock;
    void Event(const std::string& handler, int index, Clock::time_point began, Clock::time_point ended);
    void Error(const std::string& handler, const std::string& what);
    // Sends what is buffered and waits briefly for it to leave.
    void Flush();

private:
    explicit Monitor(int socket);
    void append(const std::string& line);
    // Writes what the socket takes now; false once the launcher has gone.
    bool sendSome();
    double msSinceStart(Clock::time_point t) const;

    int socket_ = -1;
    std::unique_ptr<QTimer> sendSoon_;
    std::string buffer_;
    Clock::time_point start_ = Clock::now();
};

}  // namespace forms::detail

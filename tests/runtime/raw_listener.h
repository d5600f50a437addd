// A studio's end of the monitor channel at its barest, for a program in
// this process or another: a thread takes one connection and keeps every
// byte the program sends; commands go out from whichever thread sends them,
// and nothing here needs the test's event loop to run.
#pragma once

#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

class RawListener {
public:
    RawListener() {
        path_ = dir_.filePath(QStringLiteral("monitor.sock")).toStdString();
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        server_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(server_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(server_, 4) != 0) {
            ::close(server_);
            server_ = -1;
            return;
        }
        thread_ = std::thread([this] { run(); });
    }
    ~RawListener() { close(); }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;

    const std::string& path() const { return path_; }
    bool connected() const { return peer_ >= 0; }
    // The program closed its end (it ended, say): all it sent is in received().
    bool closedByProgram() const { return closed_; }
    std::string received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // How often text occurs in what the program sent.
    int count(std::string_view text) const {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (std::size_t at = 0; (at = received_.find(text, at)) != std::string::npos; at += text.size()) ++n;
        return n;
    }
    // The last state line the program sent: "paused", "running" or "".
    std::string lastState() const {
        std::lock_guard lock(mutex_);
        const std::size_t paused = received_.rfind("\nS\tpaused\n"), running = received_.rfind("\nS\trunning\n");
        if (paused == std::string::npos && running == std::string::npos) return {};
        if (running == std::string::npos) return "paused";
        if (paused == std::string::npos) return "running";
        return paused > running ? "paused" : "running";
    }

    // Sends bytes whole, waiting for the program to take them; false when it
    // took nothing for ms or has gone.
    bool send(std::string_view bytes, int ms = 10000) {
        const int peer = peer_;
        if (peer < 0) return false;
        while (!bytes.empty()) {
            const ssize_t n = ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd ready{peer, POLLOUT, 0};
                if (::poll(&ready, 1, ms) <= 0) return false;
            } else if (!(n < 0 && errno == EINTR)) {
                return false;
            }
        }
        return true;
    }
    // The studio goes: the connection and the listening socket close.
    void close() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (peer_ >= 0) ::close(peer_);
        if (server_ >= 0) ::close(server_);
        peer_ = server_ = -1;
    }

private:
    void run() {
        pollfd listening{server_, POLLIN, 0};
        while (!stop_ && ::poll(&listening, 1, 20) <= 0) {}
        if (stop_) return;
        const int peer = ::accept4(server_, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0) return;
        peer_ = peer;
        char chunk[65536];
        pollfd ready{peer, POLLIN, 0};
        while (!stop_) {
            if (::poll(&ready, 1, 20) <= 0) continue;
            const ssize_t n = ::recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                closed_ = true;
                return;
            }
            std::lock_guard lock(mutex_);
            received_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    QTemporaryDir dir_;
    std::string path_;
    int server_ = -1;
    std::atomic<int> peer_{-1};
    std::atomic<bool> stop_{false};
    std::atomic<bool> closed_{false};
    mutable std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

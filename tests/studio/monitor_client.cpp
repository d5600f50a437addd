// A stand-in for a program that reports to the studio's monitor, for the
// studio's tests: it does what its arguments say, in order, then ends.
//
//   monitor_client [greet NAME] [reports N] [folds N] [begin HANDLER] [flood N]
//                  [sleep MS] [signal NAME] [exit CODE]
//
//   greet NAME     connects to FORMS_MONITOR and sends the greeting (with its pid)
//   raw TEXT       sends TEXT and a line end as it stands
//   lines TEXT     sends TEXT and a line end, with \t and \n in it made tabs and line ends
//   record FILE    from now on writes each line the studio sends to FILE, as it comes
//   await TEXT     waits (ten seconds at most) until the studio has sent the line TEXT (\t a tab)
//   reports N      N events that each make a row of their own (two seconds apart)
//   folds N        N ticks a millisecond apart, which fold into one row
//   begin HANDLER  a handler starts (and does not return)
//   flood N        opens N more connections, each greeted, and keeps them
//   sleep MS       waits
//   signal NAME    SEGV, FPE, KILL, STOP: sent to itself
//   exit CODE      ends with that status
#include <forms/channel.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

int Connect() {
    const char* name = std::getenv(forms::channel::kSocketVariable);
    if (!name || !*name) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return -1;
    if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

void Send(int s, const std::string& text) {
    std::size_t sent = 0;
    while (s >= 0 && sent < text.size()) {
        const ssize_t n = ::send(s, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

std::string Greeting(const std::string& name) {
    return forms::channel::Line(forms::channel::Greeting{::getpid(), name});
}

int SignalNamed(const std::string& name) {
    if (name == "SEGV") return SIGSEGV;
    if (name == "FPE") return SIGFPE;
    if (name == "KILL") return SIGKILL;
    if (name == "STOP") return SIGSTOP;
    return SIGTERM;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'n')) {
            out += text[++i] == 't' ? '\t' : '\n';
            continue;
        }
        out += text[i];
    }
    return out;
}

// What the studio sent, read by a thread of its own so that the script goes on meanwhile.
struct Received {
    std::mutex lock;
    std::condition_variable more;
    std::vector<std::string> lines;
    FILE* file = nullptr;

    void Read(int s) {
        std::string pending;
        char chunk[4096];
        for (;;) {
            const ssize_t n = ::read(s, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            pending.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const std::string line = pending.substr(0, end);
                std::lock_guard<std::mutex> hold(lock);
                lines.push_back(line);
                if (file) {
                    std::fprintf(file, "%s\n", line.c_str());
                    std::fflush(file);
                }
                more.notify_all();
            }
        }
    }
    bool Await(const std::string& line) {
        std::unique_lock<std::mutex> hold(lock);
        return more.wait_for(hold, std::chrono::seconds(10), [&] {
            for (const std::string& l : lines)
                if (l == line) return true;
            return false;
        });
    }
};

// Kept for good (and reachable, so never a leak): the reader may still be at
// it as the process ends.
Received& Receiver() {
    static Received* received = new Received;
    return *received;
}

}  // namespace

int main(int argc, char** argv) {
    int s = -1;
    std::string name = "stand-in";
    std::vector<int> flood;
    double ms = 1;
    std::thread reader;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string what = argv[i];
        const std::string arg = argv[i + 1];
        if (what == "greet") {
            name = arg;
            s = Connect();
            Send(s, Greeting(name));
        } else if (what == "raw") {
            Send(s, arg + "\n");
        } else if (what == "lines") {
            Send(s, Unescaped(arg) + "\n");
        } else if (what == "record") {
            Received& received = Receiver();
            if (!received.file) received.file = std::fopen(arg.c_str(), "w");
            if (s >= 0 && !reader.joinable()) {
                reader = std::thread([&received, s] { received.Read(s); });
                reader.detach();
            }
        } else if (what == "await") {
            Receiver().Await(Unescaped(arg));
        } else if (what == "reports" || what == "folds") {
            const int n = std::atoi(arg.c_str());
            std::string batch;
            for (int k = 0; k < n; ++k) {
                ms += what == "reports" ? 2000 : 1;
                char line[128];
                std::snprintf(line, sizeof line, "E\t%.3f\tCommand1\t\tClick\tCommand1_Click\t5\n", ms);
                batch += line;
            }
            Send(s, batch);
        } else if (what == "begin") {
            const std::string control = arg.substr(0, arg.rfind('_'));
            const std::string event = arg.substr(arg.rfind('_') + 1);
            ms += 2000;
            char line[256];
            std::snprintf(line, sizeof line, "B\t%.3f\t%s\t\t%s\t%s\n", ms, control.c_str(), event.c_str(), arg.c_str());
            Send(s, line);
        } else if (what == "flood") {
            for (int k = std::atoi(arg.c_str()); k > 0; --k) {
                const int extra = Connect();
                if (extra < 0) continue;
                Send(extra, Greeting(name));
                flood.push_back(extra);
            }
        } else if (what == "sleep") {
            ::usleep(static_cast<useconds_t>(std::atoi(arg.c_str())) * 1000);
        } else if (what == "signal") {
            ::raise(SignalNamed(arg));
        } else if (what == "exit") {
            return std::atoi(arg.c_str());
        }
    }
    return 0;
}

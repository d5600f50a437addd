// A stand-in for GDB that speaks its machine interface from a script, for
// the session's tests: it answers what it is told to, however wrong.
//
// Started as GDB is (the session's own arguments are ignored), with
// --script FILE among them. Each line of the script is a rule:
//
//   <command prefix> TAB <reply> [TAB <reply>]...
//
// The first rule whose prefix starts the command (after its token) answers
// it, once; a prefix starting with '*' answers every time. $T in a reply is
// the command's token. A command no rule answers gets "<token>^done". A
// reply is written as a line, except these:
//
//   !silent            no answer, now or ever (a GDB that stops answering)
//   !exit N            ends at once with status N (a GDB that dies)
//   !flood N LINE      LINE, N times
//   !huge N            a console record N bytes long
//   !child             starts a child that sleeps and names it as the program
//   !pid N             names process N as the program
//   !sleep MS          waits, then goes on with the next reply
//   !partial TEXT      TEXT without its line end, then nothing more
//
// With --log FILE it writes there its arguments, its folder and every
// command it reads, for a test to see how it was started and driven.
//
// Lines starting with '#' are comments; "!start" as a prefix gives what is
// written before the first command.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Rule {
    std::string prefix;
    bool always = false;
    bool used = false;
    std::vector<std::string> replies;
};

std::vector<Rule> rules;
std::vector<pid_t> children;

void out(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}

std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string::size_type at = 0;
    while (true) {
        const auto next = s.find(by, at);
        parts.push_back(s.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos)
            return parts;
        at = next + 1;
    }
}

std::string withToken(std::string reply, const std::string& token) {
    for (auto at = reply.find("$T"); at != std::string::npos; at = reply.find("$T", at + token.size()))
        reply.replace(at, 2, token);
    return reply;
}

// False when the stand-in is to say nothing more.
bool play(const std::vector<std::string>& replies, const std::string& token) {
    for (const std::string& r : replies) {
        if (r == "!silent") {
            std::fflush(stdout);
            return false;
        }
        if (r.rfind("!exit", 0) == 0) {
            std::fflush(stdout);
            std::_Exit(std::atoi(r.c_str() + 5));
        }
        if (r.rfind("!flood ", 0) == 0) {
            const auto space = r.find(' ', 7);
            const long n = std::atol(r.c_str() + 7);
            const std::string line = withToken(r.substr(space + 1), token);
            for (long i = 0; i < n; ++i)
                out(line);
            continue;
        }
        if (r.rfind("!huge ", 0) == 0) {
            const long n = std::atol(r.c_str() + 6);
            out("~\"" + std::string(size_t(n), 'x') + "\"");
            continue;
        }
        if (r == "!child") {
            const pid_t pid = fork();
            if (pid == 0) {
                ::setpgid(0, 0);
                for (;;)
                    ::pause();
            }
            children.push_back(pid);
            out("=thread-group-started,id=\"i1\",pid=\"" + std::to_string(pid) + "\"");
            continue;
        }
        if (r.rfind("!pid ", 0) == 0) {
            out("=thread-group-started,id=\"i1\",pid=\"" + r.substr(5) + "\"");
            continue;
        }
        if (r.rfind("!partial ", 0) == 0) {
            std::fputs(withToken(r.substr(9), token).c_str(), stdout);
            std::fflush(stdout);
            return false;
        }
        if (r.rfind("!sleep ", 0) == 0) {
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(r.c_str() + 7)));
            continue;
        }
        out(withToken(r, token));
    }
    out("(gdb) ");
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string script;
    std::FILE* log = nullptr;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--script")
            script = argv[i + 1];
        if (std::string(argv[i]) == "--log")
            log = std::fopen(argv[i + 1], "w");
    }
    if (log) {
        for (int i = 1; i < argc; ++i)
            std::fprintf(log, "arg %s\n", argv[i]);
        char here[4096] = {};
        std::fprintf(log, "cwd %s\n", getcwd(here, sizeof here) ? here : "?");
        std::fflush(log);
    }
    std::ifstream in(script);
    if (!in) {
        std::fprintf(stderr, "gdb stand-in: no script %s\n", script.c_str());
        return 2;
    }
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> parts = split(line, '\t');
        Rule rule;
        rule.prefix = parts[0];
        if (!rule.prefix.empty() && rule.prefix[0] == '*') {
            rule.always = true;
            rule.prefix.erase(0, 1);
        }
        rule.replies.assign(parts.begin() + 1, parts.end());
        rules.push_back(rule);
    }

    for (Rule& r : rules)
        if (r.prefix == "!start") {
            r.used = true;
            if (!play(r.replies, ""))
                for (;;)
                    ::pause();
        }
    out("=thread-group-added,id=\"i1\"");
    out("(gdb) ");
    std::fflush(stdout);

    bool answering = true;
    for (std::string line; std::getline(std::cin, line);) {
        if (!answering)
            continue;  // it reads on, as a hung GDB would, and says nothing
        std::string::size_type digits = 0;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
            ++digits;
        const std::string token = line.substr(0, digits);
        const std::string command = line.substr(digits);
        if (log) {
            std::fprintf(log, "cmd %s\n", command.c_str());
            std::fflush(log);
        }
        Rule* match = nullptr;
        for (Rule& r : rules)
            if ((!r.used || r.always) && r.prefix != "!start" && command.rfind(r.prefix, 0) == 0) {
                match = &r;
                break;
            }
        if (!match) {
            out(token + "^done");
            out("(gdb) ");
            std::fflush(stdout);
            continue;
        }
        match->used = true;
        answering = play(match->replies, token);
    }
    for (pid_t c : children)
        ::kill(c, SIGKILL);
    return 0;
}

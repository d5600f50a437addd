#include "monitor.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTimer>
#include <cstdio>

namespace forms::detail {

namespace {
// Reports are gathered and sent in small batches: a 1 ms timer would cost a
// system call per tick otherwise. The launcher still sees them within this.
constexpr int kSendAfterMs = 20;
constexpr std::size_t kSendAtBytes = 16 * 1024;

// Tabs and line ends would break a report into fields or lines.
std::string OneField(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}
}  // namespace

std::unique_ptr<Monitor> Monitor::Connect(const std::string& program) {
    const QByteArray name = qgetenv("FORMS_MONITOR");
    if (name.isEmpty()) return nullptr;
    return ConnectTo(name.toStdString(), program);
}

std::unique_ptr<Monitor> Monitor::ConnectTo(const std::string& name, const std::string& program) {
    auto* socket = new QLocalSocket;
    socket->connectToServer(QString::fromLocal8Bit(name.c_str()), QIODevice::WriteOnly);
    if (!socket->waitForConnected(1000)) {
        delete socket;
        return nullptr;  // nobody listens: the program runs on, unwatched
    }
    std::unique_ptr<Monitor> m(new Monitor(socket));
    m->append("forms-monitor 1\t" + std::to_string(QCoreApplication::applicationPid()) + "\t" +
              OneField(program) + "\n");
    return m;
}

Monitor::Monitor(QLocalSocket* socket) : socket_(socket), sendSoon_(new QTimer) {
    sendSoon_->setSingleShot(true);
    sendSoon_->setInterval(kSendAfterMs);
    QObject::connect(sendSoon_.get(), &QTimer::timeout, [this] {
        if (buffer_.empty()) return;
        socket_->write(buffer_.data(), static_cast<qint64>(buffer_.size()));
        buffer_.clear();
    });
}

Monitor::~Monitor() = default;

double Monitor::msSinceStart(Clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(t - start_).count();
}

void Monitor::append(const std::string& line) {
    if (socket_->state() != QLocalSocket::ConnectedState) return;  // the launcher went away
    buffer_ += line;
    if (buffer_.size() >= kSendAtBytes)
        sendSoon_->setInterval(0);
    else
        sendSoon_->setInterval(kSendAfterMs);
    if (!sendSoon_->isActive() || buffer_.size() >= kSendAtBytes) sendSoon_->start();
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
    if (!buffer_.empty() && socket_->state() == QLocalSocket::ConnectedState)
        socket_->write(buffer_.data(), static_cast<qint64>(buffer_.size()));
    buffer_.clear();
    if (socket_->state() == QLocalSocket::ConnectedState && socket_->bytesToWrite() > 0)
        socket_->waitForBytesWritten(1000);
}

}  // namespace forms::detail

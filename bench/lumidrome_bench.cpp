// Lumidrome's tick rate: the coloured points and the circles run on the real
// 1 ms timer for a few seconds, each beside a bare toolkit timer of 1 ms doing
// the same drawing in the same event loop, and once more with every tick
// reported to the studio's event monitor, which runs in a second process
// (this program, started with --listen); the bounce also runs watched by a
// bare listener, first only taking the reports, then inspecting the ball.
// Prints rows "figure | runtime |
// bare toolkit | ratio" (the traced rows compare with the untraced run);
// asserts nothing. Run under the offscreen platform or a real X server
// (DISPLAY set, QT_QPA_PLATFORM=xcb).
#include <QApplication>
#include <QProcess>
#include <QSocketNotifier>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <forms/forms.h>
#include <forms/testing.h>
#include <atomic>
#include <functional>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "monitor/event_monitor.h"
#include "programs/learner_store.h"
#include "session/session.h"

using namespace forms;

namespace {

constexpr int kMilliseconds = 3000;
constexpr int kWidth = 498, kHeight = 257;  // the client area in pixels

// The program's ticks, counted by the random numbers they drew: each step
// draws a fixed count, and the generator replays from a saved state.
long TicksDrawn(std::uint64_t before, int numbersPerTick) {
    const std::uint64_t after = RandomState();
    SetRandomState(before);
    long numbers = 0;
    while (RandomState() != after) {
        RandomUnit();
        ++numbers;
    }
    return numbers / numbersPerTick;
}

double ProgramRate(testing::Driver& d, const char* item, int numbersPerTick, int ms = kMilliseconds) {
    d.ChooseMenu(item);
    d.Click("cmdStartStop");
    const std::uint64_t before = RandomState();
    d.UseRealTimers(true);
    d.Wait(ms);
    d.UseRealTimers(false);
    const long ticks = TicksDrawn(before, numbersPerTick);
    d.Click("cmdStartStop");
    return ticks * 1000.0 / ms;
}

// The bare toolkit: a precise 1 ms timer drawing into an image and
// repainting the part it changed at once, as the program's surface does.
double BareRate(testing::Driver& d, const std::function<QRect(QImage&)>& draw, int ms = kMilliseconds) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    class Shown : public QWidget {
    public:
        explicit Shown(const QImage& i) : image_(i) { setAttribute(Qt::WA_OpaquePaintEvent); }
        void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, image_); }

    private:
        const QImage& image_;
    } shown(image);
    shown.resize(kWidth, kHeight);
    shown.show();
    long ticks = 0;
    QTimer t;
    t.setTimerType(Qt::PreciseTimer);
    QObject::connect(&t, &QTimer::timeout, [&] {
        ++ticks;
        shown.repaint(draw(image));
    });
    t.start(1);
    d.Wait(ms);  // the same event loop as the program's
    t.stop();
    return ticks * 1000.0 / ms;
}

QColor RandomColor() {
    const int r = ToInteger(RandomUnit() * 255), g = ToInteger(RandomUnit() * 255), b = ToInteger(RandomUnit() * 255);
    return QColor(r, g, b);
}

QRect BarePoint(QImage& image) {
    const QColor c = RandomColor();
    const QRect dot(int(RandomUnit() * kWidth) - 2, int(RandomUnit() * kHeight) - 2, 5, 5);
    QPainter(&image).fillRect(dot, c);
    return dot;
}

QRect BareCircle(QImage& image) {
    const QColor c = RandomColor();
    const double r = RandomUnit() * (kHeight / 2.0 * 0.9 + 1);
    QPainter p(&image);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.setPen(QPen(c, 1, Qt::DashLine));
    const QPointF centre(kWidth / 2.0, kHeight / 2.0);
    p.drawEllipse(centre, r, r);
    return QRectF(centre.x() - r - 2, centre.y() - r - 2, 2 * r + 4, 2 * r + 4).toAlignedRect();
}

// The studio's monitor, alone in this process: prints the name it listens
// under, then, when told "quit" on standard input, how many events it showed.
int Listen() {
    const studio::LearnerStore store;
    studio::Session session(store);
    studio::EventMonitor monitor(&session);
    monitor.resize(440, 600);
    monitor.show();
    // The bench that started this listener is the program it watches.
    session.expectProcess(::getppid(), QStringLiteral("test"));
    std::printf("%s\n", qPrintable(session.serverName()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[64];
        if (::read(STDIN_FILENO, buf, sizeof buf) <= 0 || buf[0] == 'q') {
            std::printf("%lld\n", static_cast<long long>(monitor.model()->taken()));
            std::fflush(stdout);
            QCoreApplication::quit();
        }
    });
    return QApplication::exec();
}

// A monitor in a process of its own, as the studio is.
class Listener {
public:
    Listener() {
        process_.setProgram(QCoreApplication::applicationFilePath());
        process_.setArguments({QStringLiteral("--listen")});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        if (process_.waitForStarted(10000) && process_.waitForReadyRead(10000))
            name_ = process_.readLine().trimmed().toStdString();
    }
    const std::string& name() const { return name_; }
    // Ends the listener; how many events it showed.
    long Shown() {
        process_.write("quit\n");
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
        return process_.readAll().trimmed().toLong();
    }

private:
    QProcess process_;
    std::string name_;
};

void Compare(testing::Driver& d, const char* name, const char* item, int numbersPerTick,
             const std::function<QRect(QImage&)>& bare) {
    const double program = ProgramRate(d, item, numbersPerTick);
    const double toolkit = BareRate(d, bare);
    std::printf("1 ms ticks, %s | %.0f ticks/s | %.0f ticks/s | %.2f\n", name, program, toolkit, program / toolkit);
    std::fflush(stdout);

    Listener listener;
    if (listener.name().empty() || !d.Watch(listener.name())) {
        std::printf("1 ms ticks, %s, traced against untraced | no listener | %.0f ticks/s | -\n", name, program);
        return;
    }
    const double traced = ProgramRate(d, item, numbersPerTick);
    d.Unwatch();
    const long shown = listener.Shown();
    std::printf("1 ms ticks, %s, traced against untraced | %.0f ticks/s | %.0f ticks/s | %.2f\n", name, traced,
                program, traced / program);
    std::printf("%s traced: the monitor took in %ld reports\n", name, shown);
    std::fflush(stdout);
}

// Counts the ticks of 1 ms timers as the event loop delivers them, whoever
// handles them: the same count with and without a monitor.
class TickCounter : public QObject {
public:
    long ticks = 0;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Timer)
            if (auto* t = qobject_cast<QTimer*>(watched); t && t->interval() == 1) ++ticks;
        return false;
    }
};

// The studio's end at its barest, on a thread of this process: it takes
// every line, and once the program has greeted it may ask for the ball's
// properties.
class BareListener {
public:
    explicit BareListener(bool inspect) {
        path_ = "/tmp/forms-lumidrome-bench-" + std::to_string(::getpid());
        ::unlink(path_.c_str());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path_.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 1) != 0) return;
        thread_ = std::thread([this, inspect] {
            pollfd p{fd_, POLLIN, 0};
            while (!stop_ && ::poll(&p, 1, 20) == 0) {}
            if (stop_) return;
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            if (inspect) (void)!::write(c, "inspect\tpicBall\t\n", 17);
            char buf[65536];
            pollfd q{c, POLLIN, 0};
            while (!stop_) {
                if (::poll(&q, 1, 20) <= 0) continue;
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0) break;
                for (ssize_t i = 0; i < n; ++i) {
                    if (atLineStart_ && buf[i] == 'P') ++properties;
                    atLineStart_ = buf[i] == '\n';
                }
            }
            ::close(c);
        });
    }
    ~BareListener() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
        ::unlink(path_.c_str());
    }
    const std::string& name() const { return path_; }
    std::atomic<long> properties{0};

private:
    std::string path_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    bool atLineStart_ = true;
    std::thread thread_;
};

// The ball bouncing for kMilliseconds: its ticks per second.
double BounceRate(testing::Driver& d) {
    TickCounter counter;
    qApp->installEventFilter(&counter);
    d.Click("cmdStartStop");
    d.UseRealTimers(true);
    d.Wait(kMilliseconds);
    d.UseRealTimers(false);
    d.Click("cmdStartStop");
    qApp->removeEventFilter(&counter);
    return counter.ticks * 1000.0 / kMilliseconds;
}

void CompareBounce(testing::Driver& d) {
    d.ChooseMenu("mnuCtlMoveDemo");
    const double untraced = BounceRate(d);
    for (const bool inspect : {false, true}) {
        const char* row = inspect ? "the ball inspected" : "traced";
        BareListener listener(inspect);
        if (!d.Watch(listener.name())) {
            std::printf("1 ms ticks, the bounce, %s against untraced | no listener | %.0f ticks/s | -\n", row, untraced);
            continue;
        }
        const double rate = BounceRate(d);
        d.Unwatch();
        std::printf("1 ms ticks, the bounce, %s against untraced | %.0f ticks/s | %.0f ticks/s | %.2f\n", row, rate,
                    untraced, rate / untraced);
        if (inspect) std::printf("the bounce inspected: %ld property lines\n", listener.properties.load());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "--listen") return Listen();
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, false);
    std::printf("platform: %s, %d s a side\n", qPrintable(QApplication::platformName()), kMilliseconds / 1000);
    std::printf("figure | runtime | bare toolkit | ratio\n");
    testing::Driver d;
    d.Open(CreateMainForm());
    // Unmeasured: the first half second of drawing on a side is slower (caches warming up).
    ProgramRate(d, "mnuPSetDemo", 5, 500);
    BareRate(d, BarePoint, 500);
    // Per tick the points draw red, green, blue, x and y; the circles red,
    // green, blue and the radius.
    Compare(d, "a point", "mnuPSetDemo", 5, BarePoint);
    Compare(d, "a circle", "mnuCircleDemo", 4, BareCircle);
    CompareBounce(d);
    return 0;
}

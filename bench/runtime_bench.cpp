// Figures for the runtime's hot paths, each beside the bare toolkit doing the
// same work. Prints; asserts nothing. Run under the offscreen platform or a
// real X server (DISPLAY set, QT_QPA_PLATFORM=xcb) to compare.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <forms/forms.h>
#include <forms/testing.h>

using namespace forms;

namespace {

const FormTable kTable = {
    row::Form{.Name = "Form1", .Caption = "bench", .ClientWidth = 7470, .ClientHeight = 3855, .StartUpPosition = 3},
    row::PictureBox{.Name = "Picture1", .Left = 0, .Top = 2040, .Width = 3780, .Height = 1335, .BorderStyle = 0},
    row::TimerControl{.Name = "Timer1", .Interval = 1, .Enabled = false},
};

class BenchForm : public Form {
public:
    BenchForm() : Form(kTable) { Handle(Timer1.Timer, &BenchForm::Timer1_Timer); }
    PictureBox& Picture1 = Get<PictureBox>("Picture1");
    TimerControl& Timer1 = Get<TimerControl>("Timer1");
    long ticks = 0;

private:
    void Timer1_Timer() {
        ++ticks;
        PSet({RandomUnit() * ScaleWidth, RandomUnit() * ScaleHeight}, ColorFromRgb(200, 100, 50));
    }
};

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void writeWithoutMove(BenchForm& f) {
    constexpr int n = 5'000'000;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) f.Picture1.Left = static_cast<float>(i % 7);  // all within pixel 0
    std::printf("Left write, same pixel:        %8.1f ns\n", seconds(t0) / n * 1e9);
}

void visibleMoves(BenchForm& f) {
    constexpr int n = 600;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= n; ++i) f.Picture1.Left = static_cast<float>(i * 15);
    const double runtime = seconds(t0) / n;

    // The bare toolkit: a child widget moved and its old and new places repainted now.
    QWidget window;
    window.resize(498, 257);
    QWidget child(&window);
    child.setGeometry(0, 136, 252, 89);
    child.setAutoFillBackground(true);
    window.show();
    QApplication::processEvents();
    t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= n; ++i) {
        const QRect old = child.geometry();
        child.move(i % 250, 136);
        window.repaint(old.united(child.geometry()));
    }
    const double bare = seconds(t0) / n;
    std::printf("visible move:                  %8.1f us (bare toolkit %.1f us, ratio %.2f)\n", runtime * 1e6,
                bare * 1e6, runtime / bare);
}

void timerRate(testing::Driver& d, BenchForm& f) {
    constexpr int ms = 2000;
    d.UseRealTimers(true);
    f.Timer1.Enabled = true;
    d.Wait(ms);
    f.Timer1.Enabled = false;
    const double runtime = f.ticks * 1000.0 / ms;

    // The bare toolkit: a 1 ms precise timer drawing a point into an image and repainting it.
    QWidget w;
    w.resize(498, 257);
    w.show();
    QImage image(498, 257, QImage::Format_RGB32);
    long ticks = 0;
    QTimer t;
    t.setTimerType(Qt::PreciseTimer);
    QObject::connect(&t, &QTimer::timeout, [&] {
        ++ticks;
        QPainter p(&image);
        const int x = static_cast<int>(RandomUnit() * 498), y = static_cast<int>(RandomUnit() * 257);
        p.fillRect(x, y, 1, 1, QColor(50, 100, 200));
        p.end();
        w.repaint(x, y, 1, 1);
    });
    t.start(1);
    d.Wait(ms);  // the same event loop as the program's
    t.stop();
    const double bare = ticks * 1000.0 / ms;
    std::printf("1 ms timer with a point a tick: %7.0f ticks/s (bare toolkit %.0f, ratio %.2f)\n", runtime, bare,
                runtime / bare);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("platform: %s\n", qPrintable(QApplication::platformName()));
    testing::Driver d;
    auto& f = static_cast<BenchForm&>(d.Open(std::make_unique<BenchForm>()));
    writeWithoutMove(f);
    visibleMoves(f);
    timerRate(d, f);
    return 0;
}

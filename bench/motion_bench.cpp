// Figures for the counted-loop animations of car, Drivette and 气球: the time
// of each motion, the cost of a position write that keeps the pixel, a visible
// move beside the bare toolkit doing the same, and Drivette's slow drive beside
// its fast one. Prints; asserts nothing. Offscreen by default; set DISPLAY and
// QT_QPA_PLATFORM=xcb to measure on a real X server.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <forms/forms.h>
#include <forms/testing.h>

// Each program's form, compiled in a namespace of its own (see car_drive.cmake).
namespace car_drive { std::unique_ptr<forms::Form> CreateMainForm(); }
namespace short_track_car { std::unique_ptr<forms::Form> CreateMainForm(); }
namespace balloon { std::unique_ptr<forms::Form> CreateMainForm(); }

using namespace forms;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double timeClick(testing::Driver& d, const char* button) {
    const auto t0 = Clock::now();
    d.Click(button);
    return secondsSince(t0);
}

void motions(const char* program, testing::Driver& d, std::initializer_list<const char*> buttons) {
    for (const char* b : buttons) std::printf("%-9s %-9s %10.1f ms\n", program, b, timeClick(d, b) * 1e3);
}

// Steps of 0.01 twip, as the slow loops make them, all within pixel 1
// (twips 7.5 to 22.5, halves up); the box's size is whole pixels, so its far
// edge keeps its pixel too.
// The best of a few rounds, each figure per write: the machine is shared.
constexpr int kRounds = 7;

template <class P>
double sameWrite(P& position) {
    constexpr int n = 1'000'000;
    double best = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i) position = static_cast<float>(8 + (i % 1400) * 0.01);
        best = std::min(best, secondsSince(t0) / n);
    }
    return best;
}

// What a picture box is to the toolkit: a child widget that shows one
// prepared image, the picture over the box's colour.
class PictureWidget : public QWidget {
public:
    PictureWidget(QWidget* parent, QSize size, const QImage& picture)
        : QWidget(parent), image_(size, QImage::Format_RGB32) {
        image_.fill(QColor(240, 240, 240));
        QPainter(&image_).drawImage(0, 0, picture);
    }

protected:
    void paintEvent(QPaintEvent* e) override { QPainter(this).drawImage(e->rect(), image_, e->rect()); }

private:
    QImage image_;
};

// Rounds of the two taking turns, so that both see the same load. The bare
// window, like a form, shows an image of its client area under the box.
void visibleMove(PictureBox& box) {
    constexpr int n = 600;  // a one-pixel step each
    PictureWidget window(nullptr, QSize(832, 241), QImage());
    window.resize(832, 241);
    PictureWidget child(&window, QSize(252, 89), QImage(":/pictures/car.gif"));
    window.show();
    QApplication::processEvents();

    double runtime = 1e9, bare = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        box.Left = 0;
        auto t0 = Clock::now();
        for (int i = 1; i <= n; ++i) box.Left = static_cast<float>(i * 15);
        runtime = std::min(runtime, secondsSince(t0) / n);

        child.setGeometry(0, 136, 252, 89);
        QApplication::processEvents();
        t0 = Clock::now();
        for (int i = 1; i <= n; ++i) {
            const QRect old = child.geometry();
            child.move(i, 136);
            window.repaint(old.united(child.geometry()));
        }
        bare = std::min(bare, secondsSince(t0) / n);
    }
    std::printf("visible move (car):      %8.2f us   bare toolkit %.2f us, ratio %.2f\n", runtime * 1e6, bare * 1e6,
                runtime / bare);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("platform: %s\n\n", qPrintable(QApplication::platformName()));

    std::printf("motions:\n");
    {
        testing::Driver d;
        d.Open(car_drive::CreateMainForm());
        motions("car", d, {"cmdMove", "cmdBack", "cmdSlow"});
        PictureBox& box = d.Get<PictureBox>("Picture1");
        std::printf("\nLeft write, same pixel:  %8.1f ns\n", sameWrite(box.Left) * 1e9);
        visibleMove(box);
    }
    std::printf("\n");
    {
        testing::Driver d;
        d.Open(short_track_car::CreateMainForm());
        const double fast = timeClick(d, "cmdMove");
        const double slow = timeClick(d, "cmdSlow");
        const double back = timeClick(d, "cmdBack");
        std::printf("%-9s %-9s %10.1f ms\n", "Drivette", "cmdMove", fast * 1e3);
        std::printf("%-9s %-9s %10.1f ms   %.0f times the fast drive; %llu empty passes, %.2f ns each\n", "Drivette",
                    "cmdSlow", slow * 1e3, slow / fast, static_cast<unsigned long long>(d.DelayPasses()),
                    (slow - fast) / static_cast<double>(d.DelayPasses()) * 1e9);
        std::printf("%-9s %-9s %10.1f ms\n", "Drivette", "cmdBack", back * 1e3);
    }
    std::printf("\n");
    {
        testing::Driver d;
        d.Open(balloon::CreateMainForm());
        motions("气球   ", d, {"cmdOk", "cmdReset"});
        std::printf("\nTop write, same pixel:   %8.1f ns\n", sameWrite(d.Get<PictureBox>("picBall").Top) * 1e9);
    }
    return 0;
}

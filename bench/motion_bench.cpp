// Figures for the counted-loop animations of car, Drivette and 气球, each
// beside the bare toolkit doing the same work in the same process: every
// motion replayed on a plain child widget (the same writes, a move and a
// repaint of the old and new place whenever the pixel changes), started like
// the program's by a click on a push button of the same place, caption and
// font; a position write that keeps the pixel beside the same write's pixel
// worked out and the toolkit asked to move there; and a visible one-pixel
// move. Prints rows "figure | runtime | bare toolkit | ratio"; asserts
// nothing. Offscreen by default; set DISPLAY and QT_QPA_PLATFORM=xcb to
// measure on a real X server.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// The best of a few rounds: the machine is shared.
constexpr int kRounds = 5;

void row(const char* figure, double runtime, double bare, const char* unit) {
    std::printf("%s | %.2f %s | %.2f %s | %.2f\n", figure, runtime, unit, bare, unit, runtime / bare);
    std::fflush(stdout);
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

// The nearest pixel of a position in twips, halves up, as the runtime places a box.
int pixelOf(double twips) {
    const double q = twips / 15 + 0.5;
    const int i = static_cast<int>(q);
    return i - (q < i ? 1 : 0);
}

// A form's client area and its picture box as bare widgets: the window, like
// a form, shows an image of its client area under the box.
class BareStage {
public:
    BareStage(QSize client, QRect box, const char* picture, bool vertical)
        : window_(nullptr, client, QImage()), child_(&window_, box.size(), QImage(picture)), vertical_(vertical),
          box_(box) {
        window_.resize(client);
        button_.hide();
        child_.setGeometry(box);
        window_.show();
        QApplication::processEvents();
    }
    // One write of the moving position, in twips.
    void put(double twips) {
        const QRect old = child_.geometry();
        stay(twips);
        if (child_.geometry() != old) window_.repaint(old.united(child_.geometry()));
    }
    // A write that keeps the pixel: the toolkit asked to move the child where
    // it is, which it finds out itself.
    void stay(double twips) {
        const int p = pixelOf(twips);
        child_.move(vertical_ ? QPoint(box_.x(), p) : QPoint(p, box_.y()));
    }
    // A button like the program's named one, under the child as in the
    // program's form, its clicks running `motion`.
    QPushButton& button(const char* name, std::function<void()> motion) {
        const auto* shown = programWidget<QPushButton>(name);
        button_.setGeometry(shown->geometry());
        button_.setText(shown->text());
        button_.setFont(shown->font());
        button_.show();
        QObject::disconnect(&button_, &QPushButton::clicked, nullptr, nullptr);
        QObject::connect(&button_, &QPushButton::clicked, std::move(motion));
        return button_;
    }

private:
    template <class W>
    static const W* programWidget(const char* name) {
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "Form1" && w->isVisible())
                if (const W* found = w->findChild<W*>(name)) return found;
        std::fprintf(stderr, "motion_bench: the program shows no %s\n", name);
        std::exit(1);
    }

    PictureWidget window_;
    QPushButton button_{&window_};
    PictureWidget child_;
    bool vertical_;
    QRect box_;
};

// A counted loop of writes from `from` to `to` by `step`, each after an
// empty delay loop of `delay` passes, as the programs write them. The delay is
// the program's work, not the toolkit's: both sides run the same counter.
struct Motion {
    const char* figure;
    const char* button;
    double first, from, to, step;
    bool fractional;  // the loop counts in a double and writes a float
    std::int32_t delay = 0;
};

void bareMotion(BareStage& stage, const Motion& m) {
    stage.put(m.first);
    const bool up = m.step > 0;
    if (m.fractional) {
        for (double i = m.from; up ? i <= m.to : i >= m.to; i += m.step) stage.put(static_cast<float>(i));
        return;
    }
    const auto to = static_cast<std::int16_t>(m.to), step = static_cast<std::int16_t>(m.step);
    for (auto i = static_cast<std::int16_t>(m.from); up ? i <= to : i >= to; i = static_cast<std::int16_t>(i + step)) {
        for (DelayCounter<std::int32_t> j = 1; j <= m.delay; ++j) {}  // the program's own delay
        stage.put(i);
    }
}

// Rounds of the two taking turns, so that both see the same load. Each side
// is a click and the events after it, as the test driver gives the program's.
void motions(testing::Driver& d, BareStage& stage, std::initializer_list<Motion> list) {
    for (const Motion& m : list) {
        const int rounds = m.delay ? 1 : kRounds;
        QPushButton& button = stage.button(m.button, [&stage, &m] { bareMotion(stage, m); });
        double runtime = 1e9, bare = 1e9;
        for (int r = 0; r < rounds; ++r) {
            auto t0 = Clock::now();
            d.Click(m.button);
            runtime = std::min(runtime, secondsSince(t0));
            t0 = Clock::now();
            QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
            QApplication::sendPostedEvents();
            QApplication::processEvents();
            bare = std::min(bare, secondsSince(t0));
        }
        row(m.figure, runtime * 1e3, bare * 1e3, "ms");
    }
}

// Steps of 0.01 twip, as the slow loops make them, all within pixel 1
// (twips 7.5 to 22.5, halves up); the box's size is whole pixels, so its far
// edge keeps its pixel too. The toolkit side takes the same values, works
// out their pixel and asks to move the child there, where it already is.
template <class P>
void sameWrite(const char* figure, P& position, BareStage& stage) {
    constexpr int n = 1'000'000;
    position = 8;
    stage.put(8);
    double runtime = 1e9, bare = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (int i = 0; i < n; ++i) position = static_cast<float>(8 + (i % 1400) * 0.01);
        runtime = std::min(runtime, secondsSince(t0) / n);
        t0 = Clock::now();
        for (int i = 0; i < n; ++i) stage.stay(static_cast<float>(8 + (i % 1400) * 0.01));
        bare = std::min(bare, secondsSince(t0) / n);
    }
    row(figure, runtime * 1e9, bare * 1e9, "ns");
}

// One-pixel steps of the car, each shown at once.
void visibleMove(PictureBox& box, BareStage& stage) {
    constexpr int n = 600;
    double runtime = 1e9, bare = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        box.Left = 0;
        auto t0 = Clock::now();
        for (int i = 1; i <= n; ++i) box.Left = static_cast<float>(i * 15);
        runtime = std::min(runtime, secondsSince(t0) / n);
        stage.put(0);
        t0 = Clock::now();
        for (int i = 1; i <= n; ++i) stage.put(i * 15);
        bare = std::min(bare, secondsSince(t0) / n);
    }
    row("visible move, car", runtime * 1e6, bare * 1e6, "us");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf("platform: %s\n", qPrintable(QApplication::platformName()));
    std::printf("figure | runtime | bare toolkit | ratio\n");
    {
        testing::Driver d;
        d.Open(car_drive::CreateMainForm());
        BareStage stage({832, 241}, {0, 136, 252, 89}, ":/pictures/car.gif", false);
        motions(d, stage,
                {{"car, cmdMove", "cmdMove", 1, 1, 9000, 1, false},
                 {"car, cmdBack", "cmdBack", 9000, 9000, 1, -1, false},
                 {"car, cmdSlow", "cmdSlow", 1, 1, 9000, 0.01, true}});
        PictureBox& box = d.Get<PictureBox>("Picture1");
        sameWrite("Left write, same pixel", box.Left, stage);
        visibleMove(box, stage);
    }
    {
        // Drivette drives car's larger picture, clipped by its smaller box (see car_drive.cmake).
        testing::Driver d;
        d.Open(short_track_car::CreateMainForm());
        BareStage stage({449, 178}, {8, 136, 73, 33}, ":/pictures/car.gif", false);
        motions(d, stage,
                {{"Drivette, cmdMove", "cmdMove", 0, 1, 6000, 1, false},
                 {"Drivette, cmdSlow", "cmdSlow", 0, 1, 6000, 1, false, 100000}});
    }
    {
        testing::Driver d;
        d.Open(balloon::CreateMainForm());
        BareStage stage({260, 475}, {8, 304, 161, 169}, ":/pictures/balloon.gif", true);
        motions(d, stage, {{"气球, cmdOk", "cmdOk", 5000, 5000, 0, -0.01, true}});
        sameWrite("Top write, same pixel", d.Get<PictureBox>("picBall").Top, stage);
    }
    return 0;
}

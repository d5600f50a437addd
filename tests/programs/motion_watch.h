// For the tests of the programs that move a picture box in a loop inside a
// click handler: where the box stood at each repaint, and input that arrives
// while the handler runs.
#pragma once

#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace motion {

inline QWidget* WidgetNamed(const std::string& name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QString::fromStdString(name)) return w;
    throw std::logic_error("no widget " + name);
}

// A click as the window system queues it: it is handled when the event loop
// next gets control.
inline void QueueClick(const std::string& button) {
    QWidget* w = WidgetNamed(button);
    const QPointF at = QRectF(w->rect()).center();
    const QPointF global = w->mapToGlobal(at);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}

// The title bar's close box, queued the same way.
inline void QueueClose() {
    QWidget* window = QApplication::topLevelWidgets().value(0);
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) window = w;
    QTimer::singleShot(0, window, [window] { window->close(); });
}

// Records the box's pixel position each time it is painted, from the first
// place other than where it stood, consecutive repeats left out: a box seen
// travelling gives its whole path. (A click that takes the focus from the box
// repaints it where it stands.)
class PaintWatch : public QObject {
public:
    PaintWatch(const std::string& box, bool vertical)
        : box_(WidgetNamed(box)), vertical_(vertical), start_(position()) {
        box_->installEventFilter(this);
    }
    ~PaintWatch() override { box_->removeEventFilter(this); }

    std::vector<int> path;
    // Runs once, at the next paint: the handler is running then.
    std::function<void()> atNextPaint;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == box_ && e->type() == QEvent::Paint) {
            const int at = position();
            if (path.empty() ? at != start_ : path.back() != at) path.push_back(at);
            if (atNextPaint) std::exchange(atNextPaint, nullptr)();
        }
        return false;
    }

private:
    int position() const { return vertical_ ? box_->y() : box_->x(); }
    QWidget* box_;
    bool vertical_;
    int start_;
};

// Every pixel from `from` to `to`, both included, in that direction.
inline std::vector<int> Steps(int from, int to) {
    std::vector<int> v;
    for (int i = from;; i += from <= to ? 1 : -1) {
        v.push_back(i);
        if (i == to) break;
    }
    return v;
}

inline std::vector<int> Then(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A control where the form opens.
struct Place {
    const char* name;
    const char* caption;  // "" for the picture box
    forms::testing::PixelRect pixels;
};

// Input queued while a click's loop moves the box, and what the program has
// done once it was handled.
struct Meanwhile {
    const char* name;
    std::function<void()> queue;  // given at the box's first repaint
    bool ended;
    std::uint64_t writes;  // of the moving property
    double last;
    std::vector<int> path;
};

// Opens the form, clicks `button` with c's input queued during its loop, lets
// that input run and checks the box's `property` ("Left" or "Top") writes.
inline void ExpectMeanwhile(const Meanwhile& c, const char* button, const char* box, const char* property) {
    SCOPED_TRACE(c.name);
    forms::testing::Driver d;
    d.Open(forms::CreateMainForm());
    PaintWatch watch(box, std::string(property) == "Top");
    watch.atNextPaint = c.queue;
    d.Click(button);
    d.ProcessEvents();
    EXPECT_EQ(d.Ended(), c.ended);
    EXPECT_EQ(d.WriteCount(box, forms::kNoIndex, property), c.writes);
    EXPECT_EQ(d.LastNumberWritten(box, forms::kNoIndex, property), c.last);
    EXPECT_EQ(watch.path, c.path);
}

}  // namespace motion

// The event rules and the drawing of a form, worked through the test driver.
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace forms;
using forms::testing::Driver;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Colours keep red in the low byte and blue in the high one, so 0x0000FF is red and 0xFF0000 is
// blue. XOR works on the whole number: kWhite ^ kGreen is 0xFF00FF, which is kMagenta.
constexpr Color kWhite = 0xFFFFFF;
constexpr Color kBlack = 0x000000;
constexpr Color kRed = 0x0000FF;
constexpr Color kGreen = 0x00FF00;
constexpr Color kBlue = 0xFF0000;
constexpr Color kMagenta = 0xFF00FF;
constexpr Color kCyan = 0xFFFF00;
// Tables and drawing calls use twips while the driver's pixel calls use pixels. A client of 4800
// by 3600 twips is therefore 320 by 240 pixels.
constexpr float kTw = 15;  // twips a pixel

// ---------------------------------------------------------------- helpers

void BusyWait(std::chrono::milliseconds span) {
    // Spins without entering the event loop, so input, timers and paints that fall due meanwhile
    // have to wait. A wait that processed events would defeat the tests built on this.
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
    }
}

// Runs the event loop until `done` or a generous deadline; true when done.
bool SpinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
    const auto deadline = Clock::now() + limit;
    // The condition is tested before any event is processed, so one that already holds returns
    // true without running the loop. The deadline is looked at between passes, so a handler that
    // blocks can overrun it.
    while (!done()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Looks through the application's widgets, hidden ones included, by object name, and gives null
// when none matches. Callers use the control's own name, or "Probe.client" for the area the form
// draws on.
QWidget* WidgetNamed(const QString& name) {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == name) return w;
    return nullptr;
}

// A press and a release, queued as the window system would deliver them.
void PostClick(QWidget* w, QPoint at) {
    // The event carries both the position within the widget and the one on the screen, so the
    // second is mapped from the first here.
    const QPointF local(at), global(w->mapToGlobal(at));
    // postEvent takes ownership of the heap event and returns at once. Nothing is delivered until
    // the event loop runs again, which lets a handler queue input behind itself.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                   Qt::LeftButton, Qt::NoModifier));
    // The last button argument is the state after the event: the left button is down after the
    // press and no button is down after the release.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                   Qt::NoButton, Qt::NoModifier));
}
void PostClick(QWidget* w) { PostClick(w, w->rect().center()); }

// Calls back on every paint of one widget, before the widget paints.
class PaintSpy : public QObject {
public:
    // The filter sees an event before the widget does, so the callback runs ahead of the painting
    // and can read the widget's position at that moment.
    explicit PaintSpy(QWidget* w, std::function<void()> onPaint) : w_(w), onPaint_(std::move(onPaint)) {
        w->installEventFilter(this);
    }
    // The QPointer turns null if the widget is destroyed first, so the spy may outlive the widget
    // it watches.
    ~PaintSpy() override {
        if (w_) w_->removeEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) onPaint_();
        // Returning false lets the event go on to the widget. Returning true would swallow the
        // paint and change what the test observes.
        return false;
    }

private:
    QPointer<QWidget> w_;
    std::function<void()> onPaint_;
};

// A user who is slow to answer a message box: holds back the first key
// given to it and gives it again after `delay`.
class SlowAnswer : public QObject {
public:
    // The filter sits on the application because the message box does not exist yet when this
    // object is made. It therefore sees the events of other objects too and has to pick out the
    // box itself.
    explicit SlowAnswer(int delayMs) : delay_(delayMs) { qApp->installEventFilter(this); }
    ~SlowAnswer() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        // Once one key has been held, everything passes. Without that test the key sent later by
        // the timer would be caught as well and the box would never be answered.
        if (held_ || e->type() != QEvent::KeyPress || !qobject_cast<QMessageBox*>(o)) return false;
        held_ = true;
        auto* box = static_cast<QWidget*>(o);
        // The box is the timer's context object, so the call is dropped if the box is destroyed
        // before the delay is over.
        QTimer::singleShot(delay_, box, [box] { QTest::keyClick(box, Qt::Key_Return); });
        // True stops the key here, so the box stays open until the timer sends Return.
        return true;
    }

private:
    int delay_;
    bool held_ = false;
};

// Runs the body outside any handler to learn the text of its error. It returns an empty string
// when nothing is thrown, so callers must check for that before they search for the text.
// Something thrown that is not a std::exception passes through.
std::string WhatItThrows(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// ---------------------------------------------------------------- a form with a hook on every event

// 320 x 240 pixels of white drawing on the left, controls on the right.
const FormTable kProbe = {
    row::Form{.Name = "Probe", .Caption = "Probe", .ClientWidth = 4800, .ClientHeight = 3600, .BackColor = kWhite},
    row::CommandButton{.Name = "Command1", .Caption = "One", .Left = 3600, .Top = 2850, .Width = 1050, .Height = 450},
    row::CommandButton{.Name = "Command2", .Caption = "Two", .Left = 3600, .Top = 2250, .Width = 1050, .Height = 450},
    row::Label{.Name = "Label1", .Caption = "Label", .Left = 3600, .Top = 150, .Width = 1050, .Height = 300},
    row::CheckBox{.Name = "Check1", .Caption = "Check", .Left = 3600, .Top = 1650, .Width = 1050, .Height = 450},
    row::PictureBox{.Name = "Picture1", .Left = 3600, .Top = 600, .Width = 450, .Height = 450, .BackColor = kRed,
                    .BorderStyle = 0},
    row::TimerControl{.Name = "Timer1", .Interval = 1, .Enabled = false},
};

class Probe : public Form {
public:
    // The base class builds the controls from the table before the reference members are set, and
    // those are set before this body runs. That is why the body can already use Command1 and the
    // others. A different table must still hold the control names fetched below.
    explicit Probe(const FormTable& table = kProbe) : Form(table) {
        Handle(Load, &Probe::Form_Load);
        Handle(Resize, &Probe::Form_Resize);
        Handle(Unload, &Probe::Form_Unload);
        Handle(Click, &Probe::Form_Click);
        Handle(Command1.Click, &Probe::Command1_Click);
        Handle(Command2.Click, &Probe::Command2_Click);
        Handle(Check1.Click, &Probe::Check1_Click);
        Handle(Timer1.Timer, &Probe::Timer1_Timer);
    }

    // Hooks are looked up when the event comes, not when it is connected, so a test may set or
    // replace one after the form is open. onLoad is the exception in practice: it has to be set
    // before the form opens.
    std::function<void()> onLoad, onResize, onUnload, onClick, onCommand1, onCommand2, onCheck1, onTimer1;

    CommandButton& Command1 = Get<CommandButton>("Command1");
    CommandButton& Command2 = Get<CommandButton>("Command2");
    forms::Label& Label1 = Get<forms::Label>("Label1");
    CheckBox& Check1 = Get<CheckBox>("Check1");
    PictureBox& Picture1 = Get<PictureBox>("Picture1");
    TimerControl& Timer1 = Get<TimerControl>("Timer1");

private:
    // An unset hook is skipped, since calling an empty std::function throws and would show up as
    // an error of the handler.
    static void run(const std::function<void()>& f) {
        if (f) f();
    }
    // The handlers have real names rather than being lambdas because the error tests look for
    // names such as Command1_Click in the reports.
    void Form_Load() { run(onLoad); }
    void Form_Resize() { run(onResize); }
    void Form_Unload() { run(onUnload); }
    void Form_Click() { run(onClick); }
    void Command1_Click() { run(onCommand1); }
    void Command2_Click() { run(onCommand2); }
    void Check1_Click() { run(onCheck1); }
    void Timer1_Timer() { run(onTimer1); }
};

// Opens a probe whose hooks `setup` sets before Load runs.
Probe& OpenProbe(Driver& d, const std::function<void(Probe&)>& setup = {}) {
    // The form is built first, then given its hooks, then opened, because Load runs during Open.
    // The driver takes ownership, so the returned reference must not be used after the driver is
    // gone.
    auto form = std::make_unique<Probe>();
    if (setup) setup(*form);
    // The cast back is valid because the object handed to Open is the Probe made above.
    return static_cast<Probe&>(d.Open(std::move(form)));
}

// ================================================================ start and resize

TEST(EventsStart, LoadRunsBeforeTheWindowShowsThenOneResize) {
    Driver d;
    std::vector<std::string> log;
    // Notes whether the window was visible at the moment of the event. A widget that cannot be
    // found counts as hidden, so the helper also works if Load comes before the window exists.
    auto seen = [&](const char* event) {
        QWidget* w = WidgetNamed("Probe");
        log.push_back(std::string(event) + (w && w->isVisible() ? " shown" : " hidden"));
    };
    OpenProbe(d, [&](Probe& f) {
        f.onLoad = [&] { seen("Load"); };
        f.onResize = [&] { seen("Resize"); };
    });
    // Leaves time for a second Resize to arrive. The exact comparison of the log would then fail.
    d.Wait(50);
    EXPECT_EQ(log, (std::vector<std::string>{"Load hidden", "Resize shown"}));
    EXPECT_TRUE(d.WindowVisible());
}

TEST(EventsStart, EachChangeOfSizeOrStateRaisesResizeOnce) {
    Driver d;
    int resizes = 0;
    std::vector<int> states;
    Probe& f = OpenProbe(d, [&](Probe& p) {
        p.onResize = [&] {
            ++resizes;
            states.push_back(p.WindowState);
        };
    });
    // Opening the form has already raised one Resize, so the steps below compare against a count
    // taken just before each of them.
    ASSERT_EQ(resizes, 1);
    struct Step {
        const char* what;
        std::function<void()> act;
        int state;  // WindowState as Resize reads it
    };
    // The order matters: each step must leave a size or state different from the one before, or
    // there would be no change to report. The client goes from 320 by 240 to 400 by 300, then to
    // 200 by 150, and so on.
    const Step steps[] = {
        {"larger client", [&] { d.ResizeClient(400, 300); }, 0},
        {"smaller client", [&] { d.ResizeClient(200, 150); }, 0},
        {"maximised", [&] { d.SetWindowState(2); }, 2},
        {"restored from maximised", [&] { d.SetWindowState(0); }, 0},
        {"minimised", [&] { d.SetWindowState(1); }, 1},
        {"restored from minimised", [&] { d.SetWindowState(0); }, 0},
        {"state set by the program", [&] { f.WindowState = 2; d.ProcessEvents(); }, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // Taken afresh for each step, so an extra event in one step does not make the following
        // ones fail as well.
        const int before = resizes;
        s.act();
        d.Wait(50);  // a second, late Resize would come in here
        EXPECT_EQ(resizes, before + 1);
        if (!states.empty()) {
            EXPECT_EQ(states.back(), s.state);
        }
    }
    // The last step leaves the window maximised. It goes back to normal, and the events of that
    // change are let through, before the size and the count are read.
    d.SetWindowState(0);
    d.Wait(20);
    const int before = resizes;
    const forms::testing::PixelRect now = d.ClientRect();
    d.ResizeClient(now.width, now.height);  // no change, no event
    d.Wait(50);
    EXPECT_EQ(resizes, before);
}

TEST(EventsStart, MaximisingWithoutANewSizeStillRaisesResizeOnce) {
    Driver d;
    int resizes = 0;
    OpenProbe(d, [&](Probe& p) { p.onResize = [&] { ++resizes; }; });
    // Maximises once just to learn the maximised size. The window is then restored and given that
    // same size, so that the second maximising changes the state alone.
    d.SetWindowState(2);
    const forms::testing::PixelRect maximised = d.ClientRect();
    d.SetWindowState(0);
    d.ResizeClient(maximised.width, maximised.height);
    d.Wait(150);
    // Makes sure the normal window really took the maximised width, without which the rest would
    // test an ordinary resize.
    ASSERT_EQ(d.ClientRect().width, maximised.width);
    const int before = resizes;
    d.SetWindowState(2);  // the state changes, the size has nothing to change to
    // Waits for the first Resize however late it comes. The fixed wait after it is there to catch
    // a second one.
    EXPECT_TRUE(SpinUntil([&] { return resizes > before; }));
    d.Wait(150);
    EXPECT_EQ(resizes, before + 1);
    EXPECT_EQ(d.ClientRect().width, maximised.width);
}

// ================================================================ clicks

TEST(EventsClick, TheClientAreaClicksTheFormAButtonDoesNot) {
    Driver d;
    std::vector<std::string> log;
    OpenProbe(d, [&](Probe& f) {
        f.onClick = [&] { log.push_back("Form"); };
        f.onCommand1 = [&] { log.push_back("Command1"); };
    });
    // Both form clicks land on bare client area: the controls begin at 3600 twips, which is pixel
    // 240, and the clicks are at 20 and 200.
    d.ClickForm(20, 20);
    EXPECT_TRUE(d.Click("Command1"));
    d.ClickForm(200, 200);
    EXPECT_EQ(log, (std::vector<std::string>{"Form", "Command1", "Form"}));
}

// ================================================================ timers

class TimerForm : public Form {
public:
    // Builds a form holding just the timer row it is given, so each test picks its own interval
    // and enabled state. The row must be named "Timer1", since the member below fetches it by that
    // name.
    explicit TimerForm(const row::TimerControl& timer)
        : Form(FormTable{row::Form{.Name = "Timed", .Caption = "Timed"}, timer}) {
        Handle(Timer1.Timer, &TimerForm::Timer1_Timer);
    }
    std::function<void()> onTick;
    TimerControl& Timer1 = Get<TimerControl>("Timer1");

private:
    void Timer1_Timer() {
        if (onTick) onTick();
    }
};

TEST(EventsTimer, ATickDueDuringAHandlerComesOnceAfterItNotABurst) {
    Driver d;
    auto form = std::make_unique<TimerForm>(row::TimerControl{.Name = "Timer1", .Interval = 1});
    int ticks = 0;
    bool inside = false, overlapped = false;
    form->onTick = [&] {
        // The flag is still set here only if a tick arrives while an earlier one has not returned,
        // which is how re-entry is detected.
        if (inside) overlapped = true;
        inside = true;
        // Only the first tick blocks. With an interval of 1 ms, about 200 more fall due while it
        // runs.
        if (++ticks == 1) BusyWait(200ms);
        inside = false;
    };
    d.Open(std::move(form));
    d.UseRealTimers(true);
    ASSERT_TRUE(SpinUntil([&] { return ticks >= 1; }));
    // Guards the next check: a second tick arriving already here would make the count after the
    // single pass meaningless.
    ASSERT_EQ(ticks, 1);
    // Two hundred ticks fell due during the busy one: the next pass of the
    // loop gives one of them, not all.
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 2);
    // From then on no more than the interval allows.
    const int after = ticks;
    // Five milliseconds at an interval of 1 ms allow about five ticks. The limit of 7 below leaves
    // a little room for timing at both ends, yet a burst of saved-up ticks would go far beyond it.
    const auto windowEnd = Clock::now() + 5ms;
    while (Clock::now() < windowEnd) QCoreApplication::processEvents();
    EXPECT_LE(ticks - after, 7);
    EXPECT_FALSE(overlapped);
}

TEST(EventsTimer, AStoppedTimerNeverTicksUntilStarted) {
    struct Case {
        const char* what;
        row::TimerControl timer;
        // Each case is started by changing the one property that held the timer back, so both
        // routes to a running timer are covered.
        std::function<void(TimerControl&)> start;
    };
    const Case cases[] = {
        {"Enabled False", {.Name = "Timer1", .Interval = 5, .Enabled = false}, [](TimerControl& t) { t.Enabled = true; }},
        {"Interval 0", {.Name = "Timer1", .Interval = 0, .Enabled = true}, [](TimerControl& t) { t.Interval = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Driver d;
        auto form = std::make_unique<TimerForm>(c.timer);
        int ticks = 0;
        form->onTick = [&] { ++ticks; };
        auto& f = static_cast<TimerForm&>(d.Open(std::move(form)));
        // Real timers are on from here, so the silence that follows comes from the timer's own
        // properties and not from the driver.
        d.UseRealTimers(true);
        d.Wait(60);
        EXPECT_EQ(ticks, 0);
        c.start(f.Timer1);
        EXPECT_TRUE(SpinUntil([&] { return ticks >= 3; }));
        f.Timer1.Enabled = false;
        // Lets anything already queued come through before the count is taken, so the wait after
        // it measures just the stopped timer.
        d.ProcessEvents();
        const int stopped = ticks;
        d.Wait(40);
        EXPECT_EQ(ticks, stopped);
    }
}

TEST(EventsTimer, WithoutRealTimersOnlyTheDriverTicks) {
    Driver d;
    auto form = std::make_unique<TimerForm>(row::TimerControl{.Name = "Timer1", .Interval = 1});
    int ticks = 0;
    form->onTick = [&] { ++ticks; };
    d.Open(std::move(form));
    // The timer is enabled with an interval of 1 ms, so 40 ms would be plenty for ticks if the
    // driver let real time drive it. Tests that do not ask for real timers can rely on this.
    d.Wait(40);
    EXPECT_EQ(ticks, 0);
    d.Tick("Timer1", 3);
    EXPECT_EQ(ticks, 3);
}

// ================================================================ one thread, one handler at a time

TEST(EventsOneThread, InputGivenDuringABusyHandlerIsHandledAfterItInOrder) {
    Driver d;
    std::vector<std::string> log;
    std::vector<std::thread::id> threads;
    Probe& f = OpenProbe(d, [&](Probe& p) {
        p.onCommand1 = [&] {
            threads.push_back(std::this_thread::get_id());
            log.push_back("Command1 begins");
            // Both clicks are merely queued here. They are sent to two different widgets so that
            // the log shows their order is kept across widgets.
            PostClick(WidgetNamed("Command2"));
            PostClick(WidgetNamed("Probe.client"), QPoint(20, 20));
            // A zero timer is due at once but still needs the event loop, so it too has to wait
            // until the handler has returned.
            QTimer::singleShot(0, [&] { log.push_back("queued call"); });
            BusyWait(100ms);
            log.push_back("Command1 ends");
        };
        p.onCommand2 = [&] {
            threads.push_back(std::this_thread::get_id());
            log.push_back("Command2");
        };
        p.onClick = [&] {
            threads.push_back(std::this_thread::get_id());
            log.push_back("Form");
        };
        p.onTimer1 = [&] {
            threads.push_back(std::this_thread::get_id());
            log.push_back("tick");
        };
    });
    d.UseRealTimers(true);
    f.Timer1.Enabled = true;  // due again and again while Command1 is busy
    ASSERT_TRUE(d.Click("Command1"));
    d.Wait(20);
    f.Timer1.Enabled = false;
    // Nothing, not even a tick, comes between the start and the end of the busy handler.
    const auto begins = std::find(log.begin(), log.end(), "Command1 begins");
    // The two assertions keep the iterator valid before it is read one past the beginning.
    ASSERT_NE(begins, log.end());
    ASSERT_NE(begins + 1, log.end());
    EXPECT_EQ(*(begins + 1), "Command1 ends");
    EXPECT_NE(std::find(begins, log.end(), "tick"), log.end());  // the ticks due meanwhile come afterwards
    // Where the ticks fall among the other entries depends on timing, so they are removed before
    // the exact order is compared.
    std::erase(log, std::string("tick"));
    EXPECT_EQ(log, (std::vector<std::string>{"Command1 begins", "Command1 ends", "Command2", "Form", "queued call"}));
    for (std::thread::id t : threads) EXPECT_EQ(t, std::this_thread::get_id());
}

// ================================================================ what shows during a handler

TEST(EventsRepaint, AMovedPictureBoxShowsAtOnceALabelWhenTheHandlerReturns) {
    Driver d;
    Probe& f = OpenProbe(d);
    QWidget* picture = WidgetNamed("Picture1");
    QWidget* label = WidgetNamed("Label1");
    ASSERT_TRUE(picture && label);
    bool inHandler = false;
    std::vector<int> pictureSeenAt;  // its left edge at each paint inside the handler
    int labelPaintsInHandler = 0, labelPaintsChanged = 0;
    // Records the left edge in pixels at each paint inside the handler, which proves that the box
    // was painted at each place and not just at the last one.
    PaintSpy pictureSpy(picture, [&] {
        if (inHandler) pictureSeenAt.push_back(picture->x());
    });
    PaintSpy labelSpy(label, [&] {
        if (inHandler) ++labelPaintsInHandler;
        if (f.Label1.Caption == "changed") ++labelPaintsChanged;
    });
    std::vector<Color> shownThere;
    f.onCommand1 = [&] {
        inHandler = true;
        f.Label1.Caption = "changed";
        for (int i = 0; i < 4; ++i) {
            // The left edge goes through pixels 10, 60, 110 and 160. The box is 30 pixels square,
            // so the point read back, 15 further right and at y = 165, is its centre.
            f.Picture1.Left = (10 + 50 * i) * kTw;
            f.Picture1.Top = 150 * kTw;
            // The pixel is read before the next move, because the following pass of the loop takes
            // the box away from this place.
            shownThere.push_back(d.ScreenPixel(10 + 50 * i + 15, 165));
        }
        inHandler = false;
    };
    ASSERT_TRUE(d.Click("Command1"));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NE(std::find(pictureSeenAt.begin(), pictureSeenAt.end(), 10 + 50 * i), pictureSeenAt.end());
        EXPECT_EQ(shownThere[static_cast<std::size_t>(i)], kRed);
    }
    // The changed caption must not be painted until the handler has returned, unlike the picture
    // box. The loop is then run and at least one paint with the new text is expected.
    EXPECT_EQ(labelPaintsInHandler, 0);
    d.Wait(20);
    EXPECT_GE(labelPaintsChanged, 1);
    // The last left edge is 160, so its centre is at 175. The first place was centred at 25 and
    // must show the white form again.
    EXPECT_EQ(d.ScreenPixel(175, 165), kRed);
    EXPECT_EQ(d.ScreenPixel(25, 165), kWhite);  // the old places are cleared
}

// ================================================================ the end of the program

TEST(EventsEnd, EndProgramStopsTheHandlerAndEverythingAfterIt) {
    Driver d;
    std::vector<std::string> log;
    bool ended = false;
    Probe& f = OpenProbe(d, [&](Probe& p) {
        p.onCommand1 = [&] {
            log.push_back("Command1");
            // Queued before the end so that there is a click waiting that must never reach
            // Command2.
            PostClick(WidgetNamed("Command2"));
            // Ticks before this point are legitimate and are not logged. Set just before the end,
            // the flag makes any later tick show up.
            ended = true;
            // The call does not come back to the handler, so the line after it must not run. The
            // log also shows that no Unload is raised this way.
            EndProgram();
            log.push_back("after EndProgram");
        };
        p.onCommand2 = [&] { log.push_back("Command2"); };
        p.onTimer1 = [&] {
            if (ended) log.push_back("tick");
        };
        p.onUnload = [&] { log.push_back("Unload"); };
    });
    d.UseRealTimers(true);
    f.Timer1.Enabled = true;
    ASSERT_TRUE(d.Click("Command1"));
    d.Wait(30);
    EXPECT_EQ(log, (std::vector<std::string>{"Command1"}));
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
    // Even a tick asked for directly from the driver must do nothing once the program has ended.
    d.Tick("Timer1");
    EXPECT_EQ(log.size(), 1u);
}

TEST(EventsEnd, EndProgramInANestedHandlerStopsTheOuterOneToo) {
    Driver d;
    std::vector<std::string> log;
    OpenProbe(d, [&](Probe& p) {
        p.onCommand1 = [&] {
            log.push_back("Command1");
            // The assignment raises the click inside itself, so Check1's handler runs while this
            // one is still on the stack. Ending the program there must leave both handlers, and
            // the next line is never reached.
            p.Check1.Value = 1;  // raises Check1_Click here
            log.push_back("after Value");
        };
        p.onCheck1 = [&] {
            log.push_back("Check1");
            EndProgram();
        };
    });
    ASSERT_TRUE(d.Click("Command1"));
    EXPECT_EQ(log, (std::vector<std::string>{"Command1", "Check1"}));
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
}

TEST(EventsEnd, EndProgramInLoadNeverShowsTheWindow) {
    Driver d;
    int resizes = 0;
    OpenProbe(d, [&](Probe& p) {
        // The program ends before the window would be shown, so neither a visible window nor the
        // usual first Resize may follow.
        p.onLoad = [] { EndProgram(); };
        p.onResize = [&] { ++resizes; };
    });
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
    EXPECT_EQ(resizes, 0);
}

TEST(EventsEnd, ClosingTheWindowRaisesUnloadOnceThenEnds) {
    Driver d;
    int unloads = 0;
    bool visibleInUnload = false;
    OpenProbe(d, [&](Probe& p) {
        p.onUnload = [&] {
            ++unloads;
            // The window must still be on the screen while Unload runs; it goes away afterwards.
            visibleInUnload = WidgetNamed("Probe")->isVisible();
        };
    });
    d.CloseWindow();
    EXPECT_EQ(unloads, 1);
    EXPECT_TRUE(visibleInUnload);
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
    // Closing again after the end must not raise a second Unload.
    d.CloseWindow();
    EXPECT_EQ(unloads, 1);
}

TEST(EventsEnd, UnloadFromAHandlerEndsAfterTheRestOfIt) {
    Driver d;
    std::vector<std::string> log;
    OpenProbe(d, [&](Probe& p) {
        p.onCommand1 = [&] {
            log.push_back("Command1");
            PostClick(WidgetNamed("Command2"));
            // Unload raises its event at once and then returns, so the rest of the handler still
            // runs, in contrast to EndProgram. The click queued above is dropped all the same,
            // because the program ends once the handler is done.
            forms::Unload(p);
            log.push_back("after Unload");
        };
        p.onCommand2 = [&] { log.push_back("Command2"); };
        p.onUnload = [&] { log.push_back("Unload"); };
    });
    ASSERT_TRUE(d.Click("Command1"));
    d.Wait(20);
    EXPECT_EQ(log, (std::vector<std::string>{"Command1", "Unload", "after Unload"}));
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
}

// ================================================================ errors

TEST(EventsErrors, AnErrorIsReportedUnderItsHandlerAndTheWindowGoesOn) {
    struct Case {
        const char* what;
        std::function<void()> fails;
    };
    const Case cases[] = {
        {"ToInteger out of range", [] { (void)ToInteger(40000); }},
        {"TextToNumber of no number", [] { (void)TextToNumber(std::string("abc")); }},
        {"LeftText of a negative count", [] { (void)LeftText("x", -1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected text is taken from the function itself, so the test does not depend on the
        // wording of the messages.
        const std::string why = WhatItThrows(c.fails);
        // Searching for an empty string always succeeds, so without this check the searches for
        // the text below would prove nothing.
        ASSERT_FALSE(why.empty());
        Driver d;
        // Lets the same handler fail on the first click and succeed on the second, which shows
        // that the form is still usable after an error.
        bool failing = true;
        int runs = 0;
        OpenProbe(d, [&](Probe& p) {
            p.onCommand1 = [&] {
                ++runs;
                if (failing) c.fails();
            };
        });
        ::testing::internal::CaptureStderr();
        // One failure is expected in three places: on standard error, in the driver's list of
        // errors and in a message box. Each must hold both the handler's name and the text of the
        // error.
        ASSERT_TRUE(d.Click("Command1"));
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("Command1_Click"), std::string::npos) << err;
        EXPECT_NE(err.find(why), std::string::npos) << err;
        ASSERT_EQ(d.Errors().size(), 1u);
        EXPECT_NE(d.Errors()[0].find("Command1_Click"), std::string::npos);
        EXPECT_NE(d.Errors()[0].find(why), std::string::npos);
        ASSERT_EQ(d.Messages().size(), 1u);
        EXPECT_EQ(d.Messages()[0].icon, "critical");
        EXPECT_NE(d.Messages()[0].text.find("Command1_Click"), std::string::npos);
        EXPECT_NE(d.Messages()[0].text.find(why), std::string::npos);

        failing = false;
        EXPECT_TRUE(d.Click("Command1"));
        // The second run did happen and added no error, so the earlier failure did not disconnect
        // the handler.
        EXPECT_EQ(runs, 2);
        EXPECT_EQ(d.Errors().size(), 1u);
        EXPECT_FALSE(d.Ended());
        EXPECT_TRUE(d.WindowVisible());
    }
}

TEST(EventsErrors, EachEventReportsItsOwnHandlerName) {
    struct Case {
        const char* handler;
        std::function<void(Probe&)> hook;
        std::function<void(Driver&)> raise;
    };
    // Shared by the three cases, so that the handler's name is the only thing that differs in
    // their reports.
    const auto fail = [] { (void)ToInteger(1e9); };
    const Case cases[] = {
        {"Form_Click", [&](Probe& p) { p.onClick = fail; }, [](Driver& d) { d.ClickForm(20, 20); }},
        {"Timer1_Timer", [&](Probe& p) { p.onTimer1 = fail; },
         [](Driver& d) {
             // kProbe starts its timer disabled, so it is enabled before the driver is asked for a
             // tick.
             static_cast<Probe&>(d.form()).Timer1.Enabled = true;
             d.Tick("Timer1");
         }},
        {"Command2_Click", [&](Probe& p) { p.onCommand2 = fail; }, [](Driver& d) { d.Click("Command2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handler);
        Driver d;
        OpenProbe(d, c.hook);
        ::testing::internal::CaptureStderr();
        c.raise(d);
        (void)::testing::internal::GetCapturedStderr();
        ASSERT_EQ(d.Errors().size(), 1u);
        EXPECT_NE(d.Errors()[0].find(c.handler), std::string::npos) << d.Errors()[0];
    }
}

TEST(EventsErrors, AnErrorInANestedHandlerIsReportedOnce) {
    Driver d;
    OpenProbe(d, [&](Probe& p) {
        // The inner handler fails while the outer one is running. A report from both levels would
        // give two errors, so the count of one, under Check1_Click, is the point of the test.
        p.onCommand1 = [&p] { p.Check1.Value = 1; };
        p.onCheck1 = [] { (void)TextToNumber(std::string("abc")); };
    });
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(d.Click("Command1"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(d.Errors().size(), 1u) << err;
    EXPECT_NE(d.Errors()[0].find("Check1_Click"), std::string::npos);
    EXPECT_EQ(d.Messages().size(), 1u);
    EXPECT_TRUE(d.WindowVisible());
}

// ================================================================ message boxes

TEST(EventsMessage, AWarningBoxWithOkIsAnsweredAndTheHandlerGoesOn) {
    Driver d;
    struct Seen {
        bool modal = false;
        // The defaults differ from what is expected below, so if the box is never found the test
        // fails instead of passing on untouched values.
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    } seen;
    int answer = 0;
    std::vector<std::string> log;
    OpenProbe(d, [&](Probe& p) {
        p.onCommand1 = [&] {
            // Has to be set up before ShowMessage, which does not return until the box is
            // answered. The zero timer then fires in the event loop that runs while the box is
            // open and looks at it from there.
            QTimer::singleShot(0, [&] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    seen.modal = box->isModal();
                    seen.buttons = box->standardButtons();
                    seen.icon = box->icon();
                }
            });
            answer = ShowMessage("Careful now", 48, "A title");
            log.push_back("after the box");
        };
    });
    ASSERT_TRUE(d.Click("Command1"));
    EXPECT_TRUE(seen.modal);
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    ASSERT_EQ(d.Messages().size(), 1u);
    EXPECT_EQ(d.Messages()[0].text, "Careful now");
    EXPECT_EQ(d.Messages()[0].title, "A title");
    EXPECT_EQ(d.Messages()[0].icon, "warning");
    // An answer of 1 is what the handler gets when the box with its single Ok button has been
    // confirmed.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"after the box"}));
    // No modal box may be left behind, as it would block the input of whatever comes next.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(EventsMessage, TicksDueWhileTheBoxIsUpAreDropped) {
    Driver d;
    bool boxUp = false;
    int ticksInBox = 0, ticksAfter = 0;
    Probe& f = OpenProbe(d, [&](Probe& p) {
        p.onCommand1 = [&] {
            // Keeps the box open for about 60 ms, during which the 1 ms timer would be due many
            // times. The filter is removed when the handler returns.
            SlowAnswer slow(60);
            boxUp = true;
            ShowMessage("Wait", 48, "Timer");
            boxUp = false;
        };
        p.onTimer1 = [&] {
            // Two signs are used because the flag is set a little before the box exists, while the
            // modal widget shows that it is really up.
            if (boxUp || QApplication::activeModalWidget())
                ++ticksInBox;
            else
                ++ticksAfter;
        };
    });
    d.UseRealTimers(true);
    f.Timer1.Enabled = true;
    // Shows that the timer is running before the box comes, since otherwise an absence of ticks in
    // the box would mean nothing.
    ASSERT_TRUE(SpinUntil([&] { return ticksAfter > 0; }));
    ASSERT_TRUE(d.Click("Command1"));
    ASSERT_EQ(d.Messages().size(), 1u);
    const int before = ticksAfter;
    // The ticks dropped in the box do not come afterwards either: one pass, one tick at most.
    QCoreApplication::processEvents();
    EXPECT_LE(ticksAfter - before, 1);
    // Ticking has to resume after the box, so being dropped must not stop the timer itself.
    EXPECT_TRUE(SpinUntil([&] { return ticksAfter > before + 1; }));
    EXPECT_EQ(ticksInBox, 0);
}

// ================================================================ drawing on the form

class EventsDrawing : public ::testing::Test {
protected:
    // Opens a fresh probe for each test. The driver owns the form, and the plain pointer is valid
    // for as long as the fixture is.
    void SetUp() override { f = &OpenProbe(d); }
    Point At(double x, double y) const { return {x * kTw, y * kTw}; }  // pixels to twips
    // Reads the drawing alone, without the controls that lie over it. Tests that care about what
    // the user sees call ScreenPixel instead.
    Color Px(int x, int y) const { return d.SurfacePixel(x, y); }
    // The pixels of a row of the drawing from x0 to x1 inclusive.
    std::vector<Color> Row(int y, int x0, int x1) const {
        // Both ends are included, so Row(60, 5, 95) gives 91 pixels.
        std::vector<Color> row;
        for (int x = x0; x <= x1; ++x) row.push_back(Px(x, y));
        return row;
    }

    Driver d;
    Probe* f = nullptr;
};

TEST_F(EventsDrawing, ClsClearsToTheBackColourAndHomesTheCurrentPoint) {
    f->Line(At(10, 10), At(100, 100), kBlack, BF);
    // Moves the current point away from the origin, so that finding it at zero afterwards is the
    // work of Cls.
    f->CurrentX = 700;
    f->CurrentY = 900;
    f->Cls();
    EXPECT_EQ(Px(50, 50), kWhite);
    EXPECT_EQ(d.ScreenPixel(50, 50), kWhite);
    EXPECT_EQ(static_cast<float>(f->CurrentX), 0);
    EXPECT_EQ(static_cast<float>(f->CurrentY), 0);
}

TEST_F(EventsDrawing, PSetWithAWidePenIsASquareDot) {
    f->DrawWidth = 5;
    f->PSet(At(100, 100), kRed);
    // A width of 5 centred on 100 covers 98 to 102. The 9 by 9 area checks the corners, which a
    // round dot would leave white, and a margin of two pixels around it.
    for (int y = 96; y <= 104; ++y)
        for (int x = 96; x <= 104; ++x) {
            const bool inside = x >= 98 && x <= 102 && y >= 98 && y <= 102;
            EXPECT_EQ(Px(x, y), inside ? kRed : kWhite) << x << "," << y;
        }
    EXPECT_EQ(static_cast<float>(f->CurrentX), 100 * kTw);
}

TEST_F(EventsDrawing, LineWithStepDrawsBoxesAndFilledBoxes) {
    // Step is relative to the first point: (10, 10) plus (20, 10) gives an opposite corner at (30,
    // 20).
    f->Line(At(10, 10), Step(20 * kTw, 10 * kTw), kRed, BF);
    f->Line(At(60, 10), Step(20 * kTw, 10 * kTw), kBlue, B);
    f->Line(At(10, 50), Step(40 * kTw, 0), kBlack);
    struct Spot {
        int x, y;
        Color expected;
    };
    // The filled box is checked inside and outside, the outlined one on its four sides and in its
    // white middle. The line must include its end pixel at 50 and be over by 52.
    const Spot spots[] = {
        {10, 10, kRed},  {29, 19, kRed},   {20, 15, kRed},   {9, 15, kWhite},   {32, 15, kWhite}, {20, 22, kWhite},
        {60, 10, kBlue}, {80, 20, kBlue},  {60, 15, kBlue},  {80, 15, kBlue},   {70, 10, kBlue},  {70, 20, kBlue},
        {70, 15, kWhite}, {62, 12, kWhite}, {10, 50, kBlack}, {30, 50, kBlack}, {50, 50, kBlack}, {30, 51, kWhite},
        {52, 50, kWhite},
    };
    for (const Spot& p : spots) EXPECT_EQ(Px(p.x, p.y), p.expected) << p.x << "," << p.y;
    // The current point is where the last figure ended.
    EXPECT_EQ(static_cast<float>(f->CurrentX), 50 * kTw);
    EXPECT_EQ(static_cast<float>(f->CurrentY), 50 * kTw);
}

TEST_F(EventsDrawing, LineToGoesOnFromTheLastEndPoint) {
    f->Line(At(10, 100), At(50, 100), kBlack);
    // There is no starting point here: the line begins at (50, 100), where the last one ended, and
    // leaves the current point at its own end for the next call.
    f->LineTo(At(50, 140), kRed);
    f->LineTo(At(10, 140), kBlue);
    EXPECT_EQ(Px(30, 100), kBlack);
    EXPECT_EQ(Px(50, 120), kRed);
    EXPECT_EQ(Px(30, 140), kBlue);
    EXPECT_EQ(Px(30, 120), kWhite);
    EXPECT_EQ(static_cast<float>(f->CurrentX), 10 * kTw);
    EXPECT_EQ(static_cast<float>(f->CurrentY), 140 * kTw);
}

TEST_F(EventsDrawing, CircleIsAnOutline) {
    f->Circle(At(100, 120), 50 * kTw, kBlue);
    // The four outermost points of the circle, 50 pixels from the centre at (100, 120). The points
    // in the second list lie at the centre, inside and outside, and must stay white.
    for (auto [x, y] : {std::pair{150, 120}, {50, 120}, {100, 70}, {100, 170}}) EXPECT_EQ(Px(x, y), kBlue) << x << "," << y;
    for (auto [x, y] : {std::pair{100, 120}, {130, 120}, {100, 100}, {160, 120}, {100, 180}})
        EXPECT_EQ(Px(x, y), kWhite) << x << "," << y;
}

TEST_F(EventsDrawing, PrintWritesAtTheCurrentPointThenGoesDownALineWithoutScrolling) {
    // Counts the pixels that are not white, with the upper bounds excluded, so that neighbouring
    // strips share no row or column.
    auto ink = [&](int y0, int y1, int x0, int x1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += Px(x, y) != kWhite;
        return n;
    };
    f->CurrentX = 20 * kTw;
    f->CurrentY = 30 * kTw;
    f->Print("Hello");
    // The height of a line depends on the font, so it is measured from how far Print moved the
    // current point down.
    const float line = static_cast<float>(f->CurrentY) - 30 * kTw;
    ASSERT_GT(line, 0);
    // Cuts the height to whole pixels for use as strip bounds, while the twips value is kept for
    // comparing positions.
    const int h = static_cast<int>(line / kTw);
    EXPECT_EQ(static_cast<float>(f->CurrentX), 0);  // the next line starts at the left edge
    EXPECT_GT(ink(30, 30 + h, 20, 120), 0);
    EXPECT_EQ(ink(0, 30, 0, 200), 0);
    EXPECT_EQ(ink(30, 30 + h, 0, 20), 0);
    EXPECT_EQ(ink(30 + h, 240, 0, 200), 0);

    // Printing nothing still moves down one line and leaves no ink, so "World" lands on the third
    // line and the second stays empty.
    f->Print();
    EXPECT_EQ(static_cast<float>(f->CurrentY), 30 * kTw + 2 * line);
    EXPECT_EQ(ink(30 + h, 240, 0, 200), 0);
    f->Print("World");
    EXPECT_GT(ink(30 + 2 * h, 30 + 3 * h, 0, 100), 0);
    EXPECT_EQ(ink(30 + h, 30 + 2 * h, 0, 200), 0);

    // Past the bottom: nothing moves up.
    std::vector<std::vector<Color>> first;
    for (int y = 30; y < 30 + h; ++y) first.push_back(Row(y, 0, 120));
    // Enough lines to pass the bottom whatever the font: with a height of 13 it would be 240 / 13
    // + 3 = 21 lines, or 273 pixels. The first line is then compared with the copy taken before,
    // which a scroll would have changed.
    for (int i = 0; i < 240 / h + 3; ++i) f->Print("More text");
    for (int y = 30; y < 30 + h; ++y) EXPECT_EQ(Row(y, 0, 120), first[static_cast<std::size_t>(y - 30)]) << y;
    EXPECT_GT(static_cast<float>(f->CurrentY), 240 * kTw);
}

TEST_F(EventsDrawing, XorModeTakesAPointDrawnTwiceAway) {
    f->DrawMode = 7;
    f->DrawWidth = 3;
    f->PSet(At(40, 40), kGreen);
    EXPECT_EQ(Px(40, 40), kMagenta);  // white XOR green
    // The same point drawn again brings white back, since 0xFF00FF ^ 0x00FF00 is 0xFFFFFF. The
    // neighbour at (41, 41) belongs to the dot of width 3 and must come back too.
    f->PSet(At(40, 40), kGreen);
    EXPECT_EQ(Px(40, 40), kWhite);
    EXPECT_EQ(Px(41, 41), kWhite);
    f->Line(At(10, 60), At(90, 60), kRed);
    f->Line(At(10, 60), At(90, 60), kRed);
    EXPECT_EQ(Row(60, 5, 95), std::vector<Color>(91, kWhite));
}

TEST_F(EventsDrawing, DrawStyleOneDashes) {
    f->DrawStyle = 1;
    f->Line(At(10, 60), At(100, 60), kBlack);
    int on = 0, off = 0, gaps = 0;
    // Starts as black so that a white pixel right at the beginning would count as a gap.
    Color last = kBlack;
    for (int x = 10; x <= 100; ++x) {
        const Color c = Px(x, 60);
        ASSERT_TRUE(c == kBlack || c == kWhite) << x;
        (c == kBlack ? on : off)++;
        // Counts a gap where black turns to white, so a gap several pixels wide counts once.
        if (c == kWhite && last == kBlack) ++gaps;
        last = c;
    }
    EXPECT_GT(on, off);  // dashes longer than the gaps between them
    EXPECT_GE(gaps, 10);
    // The rows just above and below must stay white, as the dashed line is one pixel thick.
    EXPECT_EQ(Row(59, 10, 100), std::vector<Color>(91, kWhite));
    EXPECT_EQ(Row(61, 10, 100), std::vector<Color>(91, kWhite));
}

TEST_F(EventsDrawing, AUserScaleWithYUpFillsColumnsFromTheBottom) {
    constexpr int n = 7, W = 320, H = 240;
    f->ScaleLeft = 1;
    f->ScaleTop = 10;
    f->ScaleWidth = n;
    f->ScaleHeight = -10;
    // A negative height turns the axis round: y is 10 at the top edge and 0 at the bottom, so
    // larger values lie higher up.
    f->Cls();
    // Cls puts the current point at the top left corner in the units of the scale, which is (1,
    // 10) here and not (0, 0).
    EXPECT_EQ(static_cast<float>(f->CurrentX), 1);
    EXPECT_EQ(static_cast<float>(f->CurrentY), 10);
    const Color colours[2] = {kRed, kBlue};
    // Column i spans i to i + 1 and is i units high. Neighbours have different colours, so a
    // column that is a pixel too wide or too narrow is seen at its edge.
    for (int i = 1; i <= n; ++i) f->Line(Point{double(i), 0}, Point{double(i + 1), double(i)}, colours[i % 2], BF);
    // Rounds the ideal edge to a pixel: 320 / 7 is 45.7, so the first column covers 0 to 45 and
    // the second, whose far edge is at 91.4, covers 46 to 90.
    auto edge = [&](int k) { return static_cast<int>(std::lround(double(k) * W / n)); };
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        const int left = edge(i - 1), right = edge(i) - 1;
        // For column 1 this is 240 * 9 / 10 = 216 and for column 7 it is 72. The row above it must
        // still be white.
        const int top = static_cast<int>(std::lround(H * (10.0 - i) / 10));
        const Color c = colours[i % 2];
        for (int x : {left, (left + right) / 2, right}) {
            EXPECT_EQ(Px(x, H - 1), c) << x;
            EXPECT_EQ(Px(x, top), c) << x;
            EXPECT_EQ(Px(x, top - 1), kWhite) << x;
        }
    }
    // Back to twips.
    f->Scale();
    EXPECT_EQ(static_cast<float>(f->ScaleWidth), W * kTw);
    EXPECT_EQ(static_cast<float>(f->ScaleHeight), H * kTw);
    EXPECT_EQ(static_cast<float>(f->ScaleTop), 0);
    // 150 twips are 10 pixels, which confirms that drawing follows the restored scale as well as
    // the properties.
    f->PSet({150, 150}, kBlack);
    EXPECT_EQ(Px(10, 10), kBlack);
}

TEST_F(EventsDrawing, SettingBackColorRepaintsTheClientAtOnce) {
    f->Line(At(10, 10), At(60, 60), kBlack, BF);
    std::vector<Color> shown;
    f->onCommand1 = [&] {
        f->BackColor = kCyan;
        // Read before the handler returns. The point (30, 30) was in the black box, so cyan there
        // on both the screen and the drawing shows that the new colour also erased the figures.
        shown = {d.ScreenPixel(30, 30), d.ScreenPixel(200, 200), d.SurfacePixel(30, 30)};
    };
    ASSERT_TRUE(d.Click("Command1"));
    EXPECT_EQ(shown, (std::vector<Color>{kCyan, kCyan, kCyan}));
    EXPECT_EQ(static_cast<Color>(f->BackColor), kCyan);
}

TEST_F(EventsDrawing, DrawingShowsAtOnceInsideAHandler) {
    std::vector<Color> shown;
    f->onCommand1 = [&] {
        f->DrawWidth = 3;
        f->PSet(At(40, 40), kRed);
        // Each figure is read from the screen right after it is drawn, while the handler still
        // runs, so waiting until the end to repaint would fail here.
        shown.push_back(d.ScreenPixel(40, 40));
        f->Line(At(60, 40), At(90, 70), kBlue, BF);
        shown.push_back(d.ScreenPixel(75, 55));
        f->Circle(At(150, 100), 30 * kTw, kBlack);
        // The rightmost point of the circle: 150 plus a radius of 30.
        shown.push_back(d.ScreenPixel(180, 100));
        BusyWait(20ms);
    };
    ASSERT_TRUE(d.Click("Command1"));
    EXPECT_EQ(shown, (std::vector<Color>{kRed, kBlue, kBlack}));
}

TEST_F(EventsDrawing, DrawingSurvivesResizingMinimisingAndHiding) {
    f->Line(At(20, 20), At(40, 40), kRed, BF);
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    // The steps run one after another on the same window, and nothing is drawn again between them,
    // so the square has to survive the whole series.
    const Step steps[] = {
        {"grown", [&] { d.ResizeClient(400, 300); }},
        {"shrunk", [&] { d.ResizeClient(300, 200); }},
        {"minimised and restored",
         [&] {
             d.SetWindowState(1);
             d.SetWindowState(0);
         }},
        {"maximised and restored",
         [&] {
             d.SetWindowState(2);
             d.SetWindowState(0);
         }},
        {"hidden and shown",
         [&] {
             // Hides and shows the window itself, without going through the driver.
             QWidget* w = WidgetNamed("Probe");
             w->hide();
             d.ProcessEvents();
             w->show();
             (void)QTest::qWaitForWindowExposed(w);
             d.ProcessEvents();
         }},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        d.Wait(20);
        EXPECT_EQ(d.SurfacePixel(30, 30), kRed);
        EXPECT_EQ(d.ScreenPixel(30, 30), kRed);
        // One pixel to the left of the square, which starts at 20, so a drawing that was shifted
        // or stretched would be noticed.
        EXPECT_EQ(d.ScreenPixel(19, 30), kWhite);
    }
    // The client was last 300 by 200, so the point (390, 290) lies in area gained by this growth.
    d.ResizeClient(400, 300);
    d.Wait(20);
    EXPECT_EQ(d.ScreenPixel(390, 290), kWhite);  // new area in the back colour
}

// ================================================================ graphical controls between the drawing and the windows

const FormTable kLayers = {
    row::Form{.Name = "Layers", .Caption = "Layers", .ClientWidth = 4800, .ClientHeight = 3600, .BackColor = kWhite},
    // 20..120 pixels: opaque blue.
    row::ShapeControl{.Name = "Shape1", .Left = 300, .Top = 300, .Width = 1500, .Height = 1500, .BackColor = kBlue,
                      .BackStyle = 1},
    // 150..250 pixels: solid green, XOR onto what is under it.
    row::ShapeControl{.Name = "Shape2", .Left = 2250, .Top = 300, .Width = 1500, .Height = 1500, .FillColor = kGreen,
                      .FillStyle = 0, .DrawMode = 7},
    // A thick blue line at y = 150.
    row::Line{.Name = "Line1", .X1 = 300, .Y1 = 2250, .X2 = 3750, .Y2 = 2250, .BorderColor = kBlue, .BorderWidth = 3},
    // A 16 x 16 cyan picture at (20, 180).
    row::Image{.Name = "Image1", .Left = 300, .Top = 2700, .Picture = "events_square.ppm"},
    // A windowed control over part of Shape1: 80..140 pixels.
    row::PictureBox{.Name = "Picture1", .Left = 1200, .Top = 1200, .Width = 900, .Height = 900, .BackColor = kMagenta,
                    .BorderStyle = 0},
};

class Layers : public Form {
public:
    Layers() : Form(kLayers) {}
};

TEST(EventsGraphics, GraphicalControlsShowOverTheDrawingAndUnderWindowedControls) {
    Driver d;
    Form& f = d.Open(std::make_unique<Layers>());
    // Covers the whole client in red after the controls are in place, so a control that had merely
    // been painted into the drawing would disappear.
    f.Line(Point{0, 0}, Point{4800, 3600}, kRed, BF);  // drawn after them, still under them
    d.ProcessEvents();
    struct Spot {
        const char* what;
        int x, y;
        Color expected;
    };
    // The point (100, 100) is inside both the blue shape and the picture box, and the picture box
    // wins. In the XOR shape, red and green combine to 0x00FFFF.
    const Spot spots[] = {
        {"opaque shape", 50, 50, kBlue},
        {"windowed control over the shape", 100, 100, kMagenta},
        {"windowed control off the shape", 130, 130, kMagenta},
        {"XOR shape", 200, 50, kRed ^ kGreen},
        {"line control", 60, 150, kBlue},
        {"image", 28, 188, kCyan},
        {"the drawing alone", 300, 220, kRed},
        {"shape border", 20, 50, kBlack},
    };
    for (const Spot& p : spots) EXPECT_EQ(d.ScreenPixel(p.x, p.y), p.expected) << p.what;
    // The drawing under them is the drawing.
    EXPECT_EQ(d.SurfacePixel(50, 50), kRed);
    // The screen is blue at this point because of the line control, while the drawing beneath is
    // still red: controls leave no trace in it.
    EXPECT_EQ(d.SurfacePixel(60, 150), kRed);
}

TEST(EventsGraphics, AMovedShapeLeavesTheDrawingAsItWas) {
    Driver d;
    Form& f = d.Open(std::make_unique<Layers>());
    f.Line(Point{0, 0}, Point{4800, 3600}, kRed, BF);
    auto& shape = f.Get<ShapeControl>("Shape2");
    // The new place is pixel (150, 180), so the visible part of the shape covers the point (200,
    // 230) checked below.
    shape.Move(2250, 2700);
    d.ProcessEvents();
    // The old place must be plain red again. An XOR written into the drawing itself would have
    // stayed behind.
    EXPECT_EQ(d.ScreenPixel(200, 50), kRed);
    EXPECT_EQ(d.ScreenPixel(200, 230), kRed ^ kGreen);
}

// A handler that spends time in empty counted loops.
class DelayForm : public Form {
public:
    // The table holds just a form and a button, as the test needs nothing more than a click to
    // start the loops.
    DelayForm()
        : Form({row::Form{.Name = "Form1"}, row::CommandButton{.Name = "Command1"}}) {
        Handle(Command1.Click, &DelayForm::Command1_Click);
    }
    CommandButton& Command1 = Get<CommandButton>("Command1");
    std::int32_t lastValue = 0;

private:
    void Command1_Click() {
        // The counter is 32 bits wide because 100000 does not fit in 16. The loop body is empty,
        // so the driver counts the passes.
        for (DelayCounter<std::int32_t> j = 1; j <= 100000; ++j) {}
        for (DelayCounter<std::int16_t> k = 10; k <= 9; ++k) {}  // no pass at all
        // Declared outside the loop so that its value can be read afterwards. After 250 passes it
        // is 251, the first value that fails the condition.
        DelayCounter<std::int32_t> j = 1;
        for (; j <= 250; ++j) {}
        lastValue = j;
    }
};

TEST(EventsDelay, EmptyCountedLoopsRunEveryPassAndTheDriverCountsThem) {
    Driver d;
    auto& f = static_cast<DelayForm&>(d.Open(std::make_unique<DelayForm>()));
    EXPECT_EQ(d.DelayPasses(), 0u);
    d.Click("Command1");
    // The loop from 10 to 9 adds nothing, so the total is 100250.
    EXPECT_EQ(d.DelayPasses(), 100'000u + 250u);
    EXPECT_EQ(f.lastValue, 251);
    d.Click("Command1");
    // The count carries on from one click to the next, giving 200500, until ClearWrites sets it
    // back to zero.
    EXPECT_EQ(d.DelayPasses(), 2 * (100'000u + 250u));
    d.ClearWrites();
    EXPECT_EQ(d.DelayPasses(), 0u);
}

}  // namespace

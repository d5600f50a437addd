// The studio's commands: the form described, a control's properties
// inspected, and the program held between two events, stepped and let go.
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "listener.h"

using namespace forms;
using forms::testing::Driver;

namespace {

// The order of the rows matters: the first test expects the ten descriptions in just this order.
// The cmdKey elements 0 and 3 leave a gap in the array, and Timer1 starts disabled, so nothing
// ticks until a test enables it.
const FormTable kStage = {
    row::Form{.Name = "Form1", .Caption = "Stage", .ClientWidth = 4800, .ClientHeight = 3600},
    row::CommandButton{.Name = "cmdGo", .Caption = "Go", .Left = 120, .Top = 120, .Width = 1200, .Height = 450},
    row::CommandButton{.Name = "cmdKey", .Index = 0, .Caption = "0", .Left = 120, .Top = 720, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "cmdKey", .Index = 3, .Caption = "3", .Left = 840, .Top = 720, .Width = 600, .Height = 450},
    row::CommandButton{.Name = "cmdSlow", .Caption = "Slow", .Left = 1560, .Top = 120, .Width = 1200, .Height = 450},
    row::CheckBox{.Name = "chkMark", .Caption = "Mark", .Left = 120, .Top = 1320, .Width = 1200, .Height = 450},
    row::PictureBox{.Name = "picBall", .Left = 1800, .Top = 1320, .Width = 487, .Height = 480},
    row::TimerControl{.Name = "Timer1", .Interval = 1, .Enabled = false},
    row::Menu{.Name = "mnuFile", .Caption = "File", .Level = 0},
    row::Menu{.Name = "mnuGo", .Caption = "Go", .Level = 1},
};

// A form whose handlers leave a trace: clicks add a word to log, in the order they run, and timer
// events are counted in ticks. The tests compare these with what the hold should have let through.
class Stage : public Form {
public:
    // The control references further down are set by their member initialisers, after Form(kStage)
    // has run and before this body, so they can already be used here.
    Stage() : Form(kStage) {
        Handle(cmdGo.Click, &Stage::cmdGo_Click);
        Handle(cmdKey.Click, &Stage::cmdKey_Click);
        Handle(cmdSlow.Click, &Stage::cmdSlow_Click);
        Handle(chkMark.Click, &Stage::chkMark_Click);
        Handle(Timer1.Timer, &Stage::Timer1_Timer);
        Handle(mnuGo.Click, &Stage::mnuGo_Click);
        Handle(Unload, &Stage::Form_Unload);
    }
    std::vector<std::string> log;
    int ticks = 0;
    bool unloaded = false;

    CommandButton& cmdGo = Get<CommandButton>("cmdGo");
    ControlArray<CommandButton>& cmdKey = Array<CommandButton>("cmdKey");
    CommandButton& cmdSlow = Get<CommandButton>("cmdSlow");
    CheckBox& chkMark = Get<CheckBox>("chkMark");
    PictureBox& picBall = Get<PictureBox>("picBall");
    TimerControl& Timer1 = Get<TimerControl>("Timer1");
    Menu& mnuGo = Get<Menu>("mnuGo");

private:
    void cmdGo_Click() { log.push_back("Go"); }
    void cmdKey_Click(std::int16_t Index) { log.push_back("Key" + std::to_string(Index)); }
    // The message box keeps this handler open, so a test can send a command in the middle of it.
    // Mark1 is logged before Slow, because setting the check box runs chkMark_Click before the
    // last line here is reached.
    void cmdSlow_Click() {
        ShowMessage("wait", 0, "Stage");
        chkMark.Value = 1;  // raises its Click inside this handler
        log.push_back("Slow");
    }
    void chkMark_Click() { log.push_back("Mark" + std::to_string(int(chkMark.Value))); }
    void mnuGo_Click() { log.push_back("Menu"); }
    void Timer1_Timer() {
        ++ticks;
        // 15 twips is one pixel here (2400 twips are reported as pixel 160), so the ball's place
        // in pixels changes at each tick.
        picBall.Left = picBall.Left + 15;
    }
    void Form_Unload() { unloaded = true; }
};

// A watched stage, open, with its listener's end connected.
struct Watched : ::testing::Test {
    Listener listener;
    Driver d;
    Stage* stage = nullptr;
    // Watch comes before Open so that the listener gets the form's description from its start. The
    // last wait makes sure the connection stands before a test sends its first command.
    void SetUp() override {
        ASSERT_TRUE(d.Watch(listener.name()));
        stage = &static_cast<Stage&>(d.Open(std::make_unique<Stage>()));
        ASSERT_TRUE(listener.waitFor([&] { return listener.peer != nullptr; }));
    }
    void Run(int ms) { d.Wait(ms); }
    // Waits until the log has n entries (or a while), running the event loop.
    bool LogReaches(std::size_t n, int ms = 10000) { return Until([&] { return stage->log.size() >= n; }, ms); }
    // Waits until done() holds (or a while, generous under the sanitizers), running the event loop.
    bool Until(const std::function<bool()>& done, int ms = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms) d.Wait(5);
        // The condition is asked once more after the loop, so one that came true during the last
        // wait still counts when the time is up.
        return done();
    }
    // An ASSERT in a helper ends the helper, not the test that called it. Callers still wait for
    // the effect of the step themselves.
    void Step() {
        ASSERT_TRUE(listener.send("step\n"));
    }
};

using Strings = std::vector<std::string>;

TEST_F(Watched, TheFormIsDescribedInTableOrderAndLoadedElementsAsTheyComeAndGo) {
    // Ten is the number of rows in kStage, the form's own row included.
    ASSERT_TRUE(listener.waitFor([&] { return listener.all({"F"}).size() >= 10; }));
    QList<QByteArray> described;
    for (auto& f : listener.all({"F"})) {
        ASSERT_EQ(f.size(), 4);
        // The fields after the tag are name, index and type. A control outside an array has an
        // empty index, which gives cmdGo() beside cmdKey(3).
        described.append(f[1] + "(" + f[2] + ") " + f[3]);
    }
    EXPECT_EQ(described, (QList<QByteArray>{"Form1() Form", "cmdGo() CommandButton", "cmdKey(0) CommandButton",
                                            "cmdKey(3) CommandButton", "cmdSlow() CommandButton",
                                            "chkMark() CheckBox", "picBall() PictureBox", "Timer1() Timer",
                                            "mnuFile() Menu", "mnuGo() Menu"}));
    // The description comes before Load's report.
    const auto all = listener.all();
    // One line stands ahead of the description, so ten F lines need eleven in all, and the first F
    // is at position 1.
    ASSERT_GE(all.size(), 11);
    EXPECT_EQ(all[1][0], "F");

    stage->cmdKey.Load(5);
    stage->cmdKey.Unload(5);
    // The unloading is the later of the two changes, so waiting for its U line covers the L line
    // as well.
    ASSERT_TRUE(listener.waitFor([&] { return listener.all({"U"}).size() >= 1; }));
    // Comparing the whole list also shows that elements 0 and 3, which came with the table, were
    // not reported as loaded.
    EXPECT_EQ(listener.all({"L"}), (QList<QList<QByteArray>>{{"L", "cmdKey", "5", "CommandButton"}}));
    EXPECT_EQ(listener.all({"U"}), (QList<QList<QByteArray>>{{"U", "cmdKey", "5"}}));
}

// The driver's own reading of the properties is the yardstick: the lines must match it in number,
// order, name and text. Later parts check the pixel field, the lines for two changes, and the
// silence after an empty inspect.
TEST_F(Watched, AnInspectedControlSendsEveryPropertyAsTheDriverReadsItThenOnlyChanges) {
    const struct {
        const char* command;
        const char* name;
        std::int16_t index;
    } cases[] = {{"inspect\tpicBall\t\n", "picBall", kNoIndex}, {"inspect\tcmdKey\t3\n", "cmdKey", 3},
                 {"inspect\tForm1\t\n", "Form1", kNoIndex}, {"inspect\tchkMark\t\n", "chkMark", kNoIndex}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        listener.received.clear();
        ASSERT_TRUE(listener.send(c.command));
        const auto props = d.Properties(c.name, c.index);
        ASSERT_TRUE(listener.waitFor([&] { return std::size_t(listener.all({"P"}).size()) >= props.size(); }));
        // The wait above ends once enough lines are in; this pause lets surplus ones arrive, so
        // the exact count below means something.
        Run(250);
        const auto lines = listener.all({"P"});
        ASSERT_EQ(std::size_t(lines.size()), props.size()) << "nothing changed: nothing more";
        for (std::size_t i = 0; i < props.size(); ++i) {
            const auto& f = lines[i];
            ASSERT_EQ(f.size(), 7);
            EXPECT_EQ(f[1], c.name);
            // A control without an index is sent with an empty field, not with the value of
            // kNoIndex.
            EXPECT_EQ(f[2].toStdString(), c.index == kNoIndex ? "" : std::to_string(c.index));
            EXPECT_EQ(f[3].toStdString(), props[i].name);
            EXPECT_EQ(f[5].toStdString(), props[i].text) << props[i].name;
            // Just the Position and Twips properties have a place on the screen, so the pixel
            // field is filled for these and empty for the other types.
            const bool placed = props[i].type == forms::testing::PropertyType::Position || props[i].type == forms::testing::PropertyType::Twips;
            EXPECT_EQ(f[6].isEmpty(), !placed) << props[i].name;
        }
    }
    // Pixels as the control lands on them, and then only what changed.
    listener.received.clear();
    ASSERT_TRUE(listener.send("inspect\tpicBall\t\n"));
    const std::size_t ballProperties = d.Properties("picBall", kNoIndex).size();
    ASSERT_TRUE(listener.waitFor([&] { return std::size_t(listener.all({"P"}).size()) >= ballProperties; }));
    std::map<QByteArray, QList<QByteArray>> first;
    // Keyed by property name, so the checks below don't depend on where a property stands in the
    // list.
    for (auto& f : listener.all({"P"})) first[f[3]] = f;
    EXPECT_EQ(first["Left"][4], "Position");
    EXPECT_EQ(first["Left"][5], "1800");
    EXPECT_EQ(first["Left"][6], QByteArray::number(d.Place("picBall").x));
    EXPECT_EQ(first["Width"][6], QByteArray::number(d.Place("picBall").width));
    EXPECT_EQ(first["Visible"][4], "Boolean");
    EXPECT_EQ(first["BackColor"][4], "Colour");
    listener.received.clear();
    stage->picBall.Left = 2400;
    stage->picBall.Visible = false;
    ASSERT_TRUE(listener.waitFor([&] { return listener.all({"P"}).size() >= 2; }));
    Run(250);
    // Two changes give two lines, although the whole set was sent before. The pixel field follows
    // from 15 twips to the pixel: 2400 / 15 = 160. Visible has no pixels, so its last field is
    // empty.
    EXPECT_EQ(listener.all({"P"}), (QList<QList<QByteArray>>{{"P", "picBall", "", "Left", "Position", "2400", "160"},
                                                            {"P", "picBall", "", "Visible", "Boolean", "False", ""}}));
    // Inspecting none stops the lines. Commands are obeyed in order, the
    // controls of a batch before its inspect, so once a pause and a continue
    // sent after it are obeyed, so is the inspect.
    ASSERT_TRUE(listener.send("inspect\t\t\n"));
    ASSERT_TRUE(listener.pause());
    ASSERT_TRUE(listener.resume());
    // Cleared after the continue is obeyed, so a line sent before the inspect was dropped can't be
    // counted against it.
    listener.received.clear();
    stage->picBall.Left = 3000;
    Run(300);
    EXPECT_TRUE(listener.all({"P"}).empty());
}

TEST_F(Watched, AOneMillisecondTimerMovingTheInspectedControlMakesAboutTenLinesASecond) {
    ASSERT_TRUE(listener.send("inspect\tpicBall\t\n"));
    ASSERT_TRUE(listener.waitFor([&] { return !listener.all({"P"}).empty(); }));
    // The first full set of lines, which includes a Left of its own, should be in before the
    // counting starts.
    Run(150);
    listener.received.clear();
    d.UseRealTimers(true);
    QElapsedTimer ran;
    ran.start();
    stage->Timer1.Enabled = true;
    // A second at least, and fifty ticks at least, however slowly a loaded machine ticks.
    ASSERT_TRUE(Until([&] { return ran.elapsed() >= 1000 && stage->ticks > 50; }, 30000)) << stage->ticks << " ticks";
    stage->Timer1.Enabled = false;
    const qint64 ms = ran.elapsed();
    int lefts = 0;
    for (auto& f : listener.all({"P"})) lefts += f[3] == "Left";
    EXPECT_GE(lefts, 3);
    // A line each tenth of a second (a timer's twentieth early at most), not one a tick.
    EXPECT_LE(lefts, ms / 95 + 2) << stage->ticks << " ticks in " << ms << " ms";
}

TEST_F(Watched, HeldATimerTicksNoMoreThenOncePerStepAndRunsOnAfterContinue) {
    d.UseRealTimers(true);
    stage->Timer1.Enabled = true;
    Run(100);
    ASSERT_GT(stage->ticks, 0);
    ASSERT_TRUE(listener.pause());
    // Read after pause() has returned, so a tick that ran before the hold is part of the base.
    const int held = stage->ticks;
    Run(1000);
    EXPECT_EQ(stage->ticks, held) << "no tick while held";
    for (int i = 1; i <= 3; ++i) {
        Step();
        QElapsedTimer t;
        t.start();
        while (stage->ticks < held + i && t.elapsed() < 10000) d.Wait(5);
        // Time for a second tick to slip through on the same step, which the equality below would
        // show.
        Run(300);
        EXPECT_EQ(stage->ticks, held + i) << "one tick per step";
    }
    ASSERT_TRUE(listener.resume());
    EXPECT_TRUE(Until([&] { return stage->ticks > held + 10; })) << "it runs on after continue";
}

TEST_F(Watched, ClicksWhileHeldWaitAndComeInOrderOnePerStepThenTheRestOnContinue) {
    ASSERT_TRUE(listener.pause());
    ASSERT_TRUE(d.Click("cmdKey", 3));
    ASSERT_TRUE(d.Click("cmdGo"));
    ASSERT_TRUE(d.Click("cmdKey", 0));
    // Stage handles no key or focus event, so the Tab leaves no entry in the log.
    d.PressKey("Tab");
    ASSERT_TRUE(d.ChooseMenu("mnuGo"));
    ASSERT_TRUE(d.Click("chkMark"));
    Run(300);
    EXPECT_EQ(stage->log, Strings{});
    // The check mark waits with its Click: it shows the program's Value.
    EXPECT_EQ(int(stage->chkMark.Value), 0);
    // The Qt widget itself is looked up by name, because the mark on the screen must wait just as
    // the program's Value does.
    auto* box = QApplication::activeWindow()->findChild<QCheckBox*>("chkMark");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    // The order of the clicks above. Three steps release the first three one by one, and the
    // continue lets Menu and Mark1 follow.
    const Strings order = {"Key3", "Go", "Key0", "Menu", "Mark1"};
    for (std::size_t i = 1; i <= 3; ++i) {
        Step();
        ASSERT_TRUE(LogReaches(i));
        Run(200);
        EXPECT_EQ(stage->log, Strings(order.begin(), order.begin() + i));
    }
    ASSERT_TRUE(listener.resume());
    ASSERT_TRUE(LogReaches(order.size()));
    EXPECT_EQ(stage->log, order);
    EXPECT_TRUE(box->isChecked());
    // Running on, a click is at once.
    ASSERT_TRUE(d.Click("cmdGo"));
    // Checked with no wait in between: once the hold is over, the handler has run by the time
    // Click returns.
    EXPECT_EQ(stage->log.back(), "Go");
}

TEST_F(Watched, AStepWithNothingWaitingLetsTheNextEventThrough) {
    ASSERT_TRUE(listener.pause());
    // The inspect's lines come once the step before it is obeyed.
    ASSERT_TRUE(listener.send("step\ninspect\tcmdGo\t\n"));
    ASSERT_TRUE(listener.waitFor([&] { return !listener.all({"P"}).empty(); }));
    ASSERT_TRUE(d.Click("cmdGo"));
    ASSERT_TRUE(d.Click("cmdKey", 3));
    Run(300);
    // The step was kept for one event. Go, the first to come, uses it up, and the click on element
    // 3 goes on waiting.
    EXPECT_EQ(stage->log, Strings{"Go"});
}

TEST_F(Watched, AHeldProgramRunsOnWhenItsListenerGoes) {
    d.UseRealTimers(true);
    stage->Timer1.Enabled = true;
    ASSERT_TRUE(listener.pause());
    ASSERT_TRUE(d.Click("cmdGo"));
    const int held = stage->ticks;
    Run(300);
    EXPECT_EQ(stage->ticks, held);
    // Deleting the listener's end breaks the connection with no continue sent. The pointer is then
    // cleared so that it doesn't point at a deleted object, and the closed server takes no new
    // connection.
    delete listener.peer;
    listener.peer = nullptr;
    listener.server.close();
    // The click that waited has to run although neither a step nor a continue was sent.
    ASSERT_TRUE(LogReaches(1));
    EXPECT_TRUE(Until([&] { return stage->ticks > held + 10; })) << "it runs on";
    EXPECT_EQ(stage->log, Strings{"Go"});
}

TEST_F(Watched, GarbageUnknownAndOverlongCommandsAreIgnored) {
    d.UseRealTimers(true);
    stage->Timer1.Enabled = true;
    const QByteArray overlong = "pause\t" + QByteArray(300, 'x') + "\n";
    // Near misses as well as noise: wrong case, a word or a tab too many, an index field left out,
    // a negative index, and 99999, which doesn't fit the 16-bit index.
    const QByteArray bad[] = {"hello\n", "PAUSE\n", "pause now\n", "pause\t\n", "inspect\tpicBall\n",
                              "inspect\tpicBall\t-1\n", "inspect\tpicBall\t99999\n", "\x01\xff\xfe\n",
                              overlong, QByteArray(5000, 'p') + "\n", "step\tstep\n", "\n", "continue\t1\n"};
    for (const QByteArray& b : bad) ASSERT_TRUE(listener.send(b));
    // A line cut in two by the socket is one line all the same.
    ASSERT_TRUE(listener.send("insp"));
    Run(50);
    ASSERT_TRUE(listener.send("ect\tcmdGo\t\n"));
    // Commands are obeyed in order, so once the lines for cmdGo arrive the bad ones before it have
    // been dealt with.
    ASSERT_TRUE(listener.waitFor([&] { return !listener.all({"P"}).empty(); }));
    const int before = stage->ticks;
    EXPECT_TRUE(Until([&] { return stage->ticks > before; })) << "not held";
    ASSERT_TRUE(d.Click("cmdGo"));
    EXPECT_EQ(stage->log, Strings{"Go"});
    EXPECT_EQ(listener.states("paused"), 0);
    // Three of the bad commands name picBall; a line about it would mean that one of them was
    // taken.
    for (auto& f : listener.all({"P"})) EXPECT_EQ(f[1], "cmdGo");
    // And a good command after them all is taken.
    ASSERT_TRUE(listener.pause());
}

TEST_F(Watched, APauseDuringAHandlerHoldsOnlyAfterItAndItsNestedEventsRun) {
    // The box is answered after 600 ms and the pause is sent after 150 ms, so it arrives while the
    // handler is still inside ShowMessage.
    d.AnswerMessagesAfter(600);
    // The pause comes while cmdSlow's message box stands open.
    QTimer::singleShot(150, [&] { listener.send("pause\n"); });
    ASSERT_TRUE(d.Click("cmdSlow"));
    EXPECT_EQ(stage->log, (Strings{"Mark1", "Slow"})) << "the handler ran to its end, its nested Click inside it";
    ASSERT_TRUE(listener.waitFor([&] { return listener.states("paused") == 1; }));
    ASSERT_TRUE(d.Click("cmdGo"));
    Run(300);
    EXPECT_EQ(stage->log, (Strings{"Mark1", "Slow"}));
    ASSERT_TRUE(listener.send("continue\n"));
    ASSERT_TRUE(LogReaches(3));
    EXPECT_EQ(stage->log.back(), "Go");
}

TEST_F(Watched, ClosingTheWindowWhileHeldEndsTheProgram) {
    ASSERT_TRUE(listener.pause());
    ASSERT_TRUE(d.Click("cmdGo"));
    d.CloseWindow();
    // The form is read after its window has closed, so it has to outlive the window here.
    EXPECT_TRUE(stage->unloaded) << "Unload is not held";
    EXPECT_TRUE(d.Ended());
    EXPECT_FALSE(d.WindowVisible());
    Run(100);
    EXPECT_EQ(stage->log, Strings{}) << "what waited goes with the program";
}

TEST_F(Watched, AnElementUnloadedWhileItsClickWaitedLosesTheClick) {
    stage->cmdKey.Load(7);
    stage->cmdKey[7].Visible = true;
    // 3000 lies to the right of the controls in kStage: the furthest, cmdSlow, ends at 1560 + 1200
    // = 2760 twips. The click therefore can't land on another control.
    stage->cmdKey[7].Left = 3000;
    ASSERT_TRUE(listener.pause());
    ASSERT_TRUE(d.Click("cmdKey", 7));
    ASSERT_TRUE(d.Click("cmdGo"));
    stage->cmdKey.Unload(7);
    ASSERT_TRUE(listener.resume());
    ASSERT_TRUE(LogReaches(1));
    Run(200);
    // Element 7 was clicked first, so a click that outlived its control would stand before Go in
    // the log.
    EXPECT_EQ(stage->log, Strings{"Go"});
}

}  // namespace

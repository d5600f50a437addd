// The keyboard, the mouse and the focus through the driver: the order of
// their events, X and Y in twips and in a user scale, the focus order and
// GotFocus/LostFocus, the form's keys with KeyPreview, a MouseMove folded
// while a handler runs, the new events held and reported to a studio, and
// the boxes that ask for a text or offer several buttons.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "listener.h"

using namespace forms;
using forms::testing::Driver;
using forms::testing::Pointer;
using forms::testing::Units;

namespace {

using Log = std::vector<std::string>;

// 480 x 320 pixels; a picture box of 200 x 100 pixels inside a 2 pixel border.
const FormTable kPad = {
    row::Form{.Name = "Form1", .Caption = "画板", .ClientWidth = 7200, .ClientHeight = 4800},
    row::PictureBox{.Name = "picPad", .Left = 1500, .Top = 1500, .Width = 3060, .Height = 1560, .TabIndex = 2},
    row::Label{.Name = "lblTip", .Caption = "提示", .Left = 150, .Top = 150, .Width = 1500, .Height = 300},
    row::Label{.Name = "lblDeaf", .Caption = "不听", .Left = 150, .Top = 600, .Width = 1500, .Height = 300},
    row::Image{.Name = "imgDot", .Left = 5400, .Top = 150, .Width = 300, .Height = 300},
    row::TextBox{.Name = "txtA", .Left = 5400, .Top = 1500, .TabIndex = 1},
    row::TextBox{.Name = "txtB", .Left = 5400, .Top = 2100, .TabIndex = 0},
    row::CommandButton{.Name = "cmdGo", .Caption = "开始", .Left = 5400, .Top = 2700, .TabIndex = 3},
};

// Handlers and expectations both build their text here, so an event is compared as one string: a
// left press with Shift at (300, 150) reads "Down 1 1 300 150". The numbers are name, button,
// shift state, X and Y.
std::string mouse(const char* what, std::int16_t b, std::int16_t s, float x, float y) {
    std::ostringstream out;
    out << what << " " << b << " " << s << " " << x << " " << y;
    return out.str();
}

// A form that logs its events as text in the order they run. What it leaves unhandled matters too:
// lblDeaf has no handler at all, the form has no DoubleClick, and picPad and cmdGo have no
// LostFocus, so the expected logs hold no entry for these.
class Pad : public Form {
public:
    Pad() : Form(kPad) {
        Handle(picPad.MouseDown, &Pad::picPad_MouseDown);
        Handle(picPad.MouseUp, &Pad::picPad_MouseUp);
        Handle(picPad.MouseMove, &Pad::picPad_MouseMove);
        Handle(picPad.Click, &Pad::picPad_Click);
        Handle(picPad.DoubleClick, &Pad::picPad_DoubleClick);
        Handle(lblTip.Click, &Pad::lblTip_Click);
        Handle(lblTip.MouseDown, &Pad::lblTip_MouseDown);
        Handle(imgDot.Click, &Pad::imgDot_Click);
        Handle(imgDot.MouseUp, &Pad::imgDot_MouseUp);
        Handle(Click, &Pad::Form_Click);
        Handle(MouseDown, &Pad::Form_MouseDown);
        Handle(KeyDown, &Pad::Form_KeyDown);
        Handle(KeyPress, &Pad::Form_KeyPress);
        Handle(KeyUp, &Pad::Form_KeyUp);
        Handle(txtA.GotFocus, &Pad::txtA_GotFocus);
        Handle(txtA.LostFocus, &Pad::txtA_LostFocus);
        Handle(txtA.KeyPress, &Pad::txtA_KeyPress);
        Handle(txtB.GotFocus, &Pad::txtB_GotFocus);
        Handle(txtB.LostFocus, &Pad::txtB_LostFocus);
        Handle(picPad.GotFocus, &Pad::picPad_GotFocus);
        Handle(cmdGo.GotFocus, &Pad::cmdGo_GotFocus);
        Handle(cmdGo.Click, &Pad::cmdGo_Click);
    }

    PictureBox& picPad = Get<PictureBox>("picPad");
    Label& lblTip = Get<Label>("lblTip");
    Image& imgDot = Get<Image>("imgDot");
    TextBox& txtA = Get<TextBox>("txtA");
    TextBox& txtB = Get<TextBox>("txtB");
    CommandButton& cmdGo = Get<CommandButton>("cmdGo");
    Log log;
    // Hooks that let a test run its own code inside a handler. They start empty, and the handlers
    // test them first, since calling an empty std::function throws.
    std::function<void()> onMove, onGo;
    // Takes the key by reference, so a test can change it before the focused control gets it.
    std::function<void(std::int16_t&)> onFormKeyPress;

private:
    void picPad_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) {
        log.push_back(mouse("Down", Button, Shift, X, Y));
    }
    void picPad_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) {
        log.push_back(mouse("Up", Button, Shift, X, Y));
    }
    void picPad_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float Y) {
        // Logged before the hook runs, so an entry the hook adds comes after the move itself.
        log.push_back(mouse("Move", Button, Shift, X, Y));
        if (onMove) onMove();
    }
    void picPad_Click() { log.push_back("Click"); }
    void picPad_DoubleClick() { log.push_back("DoubleClick"); }
    void lblTip_Click() { log.push_back("lblTip Click"); }
    void lblTip_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) {
        log.push_back(mouse("lblTip Down", Button, Shift, X, Y));
    }
    void imgDot_Click() { log.push_back("imgDot Click"); }
    void imgDot_MouseUp(std::int16_t Button, std::int16_t Shift, float X, float Y) {
        log.push_back(mouse("imgDot Up", Button, Shift, X, Y));
    }
    void Form_Click() { log.push_back("Form Click"); }
    void Form_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float Y) {
        log.push_back(mouse("Form Down", Button, Shift, X, Y));
    }
    void Form_KeyDown(std::int16_t& KeyCode, std::int16_t) { log.push_back("Form KeyDown " + std::to_string(KeyCode)); }
    void Form_KeyPress(std::int16_t& Key) {
        // The key is logged as it arrived, before the hook has a chance to set it to 0.
        log.push_back("Form KeyPress " + std::to_string(Key));
        if (onFormKeyPress) onFormKeyPress(Key);
    }
    void Form_KeyUp(std::int16_t& KeyCode, std::int16_t) { log.push_back("Form KeyUp " + std::to_string(KeyCode)); }
    void txtA_GotFocus() { log.push_back("txtA Got"); }
    void txtA_LostFocus() { log.push_back("txtA Lost"); }
    void txtA_KeyPress(std::int16_t& Key) { log.push_back("txtA KeyPress " + std::to_string(Key)); }
    void txtB_GotFocus() { log.push_back("txtB Got"); }
    void txtB_LostFocus() { log.push_back("txtB Lost"); }
    void picPad_GotFocus() { log.push_back("picPad Got"); }
    void cmdGo_GotFocus() { log.push_back("cmdGo Got"); }
    void cmdGo_Click() {
        log.push_back("cmdGo Click");
        if (onGo) onGo();
    }
};

// The driver takes over the form, and the reference is good for as long as the driver keeps it.
// The cast holds because the form opened is the Pad made here.
Pad& open(Driver& d) { return static_cast<Pad&>(d.Open(std::make_unique<Pad>())); }

// Open with the focus on the picture box, and nothing logged yet.
Pad& onThePad(Driver& d) {
    Pad& f = open(d);
    // With the focus already here, a later press on the picture adds no GotFocus ahead of its
    // MouseDown.
    d.Focus("picPad");
    f.log.clear();
    return f;
}

// ---------------------------------------------------------------- the mouse

TEST(Mouse, DownUpThenClickWithTheButtonTheKeysAndThePlaceInTwips) {
    Driver d;
    Pad& f = onThePad(d);
    d.MouseDown("picPad", {.x = 300, .y = 150, .shift = ShiftHeld});
    d.MouseUp("picPad", {.x = 300, .y = 150, .shift = ShiftHeld});
    d.MouseDown("picPad", {.x = 30, .y = 45, .button = RightButton});
    d.MouseUp("picPad", {.x = 30, .y = 45, .button = RightButton});
    // Button 1 is the left one, which the pointer uses when none is given, and 2 is the right one.
    // The first pair carries 1 for Shift, the second 0.
    EXPECT_EQ(f.log, (Log{mouse("Down", 1, 1, 300, 150), mouse("Up", 1, 1, 300, 150), "Click",
                          mouse("Down", 2, 0, 30, 45), mouse("Up", 2, 0, 30, 45)}))
        << "the right button does not click";
}

// Each case sets a scale, presses once and compares the X and Y the handler was given. The places
// are chosen to fall on whole pixels, so the numbers come back exactly.
TEST(Mouse, XAndYAreInThePictureBoxsOwnScaleAndInTwipsWithout) {
    struct Case {
        const char* what;
        std::function<void(Pad&)> scale;
        Pointer at;
        float x, y;
    };
    // The border is 2 pixels and a pixel is 15 twips, so pixel (30, 15) gives (30 - 2) * 15 = 420
    // and (15 - 2) * 15 = 195. In the last case (102 - 2) / 200 * 1000 = 500 across, while down
    // stays in twips: (52 - 2) * 15 = 750.
    const Case cases[] = {
        {"twips", [](Pad&) {}, {.x = 30, .y = 15, .units = Units::Pixels}, 420, 195},  // pixel (30, 15) less the border
        {"a user scale of 0..100 across and 0..10 down",
         [](Pad& f) {
             // 100 units cover the 200 inner pixels, so X 50 falls on pixel 100.
             f.picPad.ScaleWidth = 100;
             f.picPad.ScaleHeight = 10;
         },
         {.x = 50, .y = 5}, 50, 5},
        {"y upwards from -1 at the bottom",
         [](Pad& f) {
             f.picPad.ScaleTop = 1;
             // A negative height makes Y grow upwards: the top is 1 and the bottom 1 - 2 = -1. Y
             // -0.5 then lies three quarters of the way down, at inner pixel 75 of 100.
             f.picPad.ScaleHeight = -2;
             f.picPad.ScaleLeft = -2;
             // X runs from -2 to 2, so X 1 is three quarters of the way across, at inner pixel 150
             // of 200.
             f.picPad.ScaleWidth = 4;
         },
         {.x = 1, .y = -0.5}, 1, -0.5},
        {"pixels in a user scale", [](Pad& f) { f.picPad.ScaleWidth = 1000; }, {.x = 102, .y = 52, .units = Units::Pixels},
         500, 750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new driver and form for each case, so one case's scale can't carry over into the next.
        Driver d;
        Pad& f = onThePad(d);
        c.scale(f);
        d.MouseDown("picPad", c.at);
        ASSERT_EQ(f.log.size(), 1u);
        EXPECT_EQ(f.log[0], mouse("Down", 1, 0, c.x, c.y));
    }
}

TEST(Mouse, ALabelOrImageWithHandlersTakesTheMouseAndOneWithoutLetsItThroughToTheForm) {
    Driver d;
    Pad& f = open(d);
    f.log.clear();
    // The form in pixels: the label's X and Y follow its Width's units.
    f.ScaleWidth = 480;
    f.ScaleHeight = 320;
    d.Click("lblTip");  // at its centre, pixel (49, 9)
    d.MouseDown("lblTip", {.x = 10, .y = 4});
    d.MouseUp("lblTip", {.x = 10, .y = 4});
    // With no handler of its own, the label lets the press through to the form. It stands at pixel
    // (10, 40) and its centre is (49, 9) further on, which is the (59, 49) the form reports.
    d.Click("lblDeaf");
    // The image is 20 by 20 pixels, so its centre is (9, 9) counted from 0. Pad handles its
    // MouseUp and its Click, which come in that order.
    d.Click("imgDot");
    EXPECT_EQ(f.log, (Log{mouse("lblTip Down", 1, 0, 49, 9), "lblTip Click", mouse("lblTip Down", 1, 0, 10, 4),
                          "lblTip Click", mouse("Form Down", 1, 0, 59, 49), "Form Click",
                          mouse("imgDot Up", 1, 0, 9, 9), "imgDot Click"}));
}

TEST(Mouse, ADoubleClickIsClickThenDoubleClickAndItsSecondReleaseOnlyMouseUp) {
    Driver d;
    Pad& f = onThePad(d);
    d.DoubleClick("picPad", {.x = 15, .y = 15});
    // The second press gives DoubleClick in place of a second Down, and the release after it gives
    // an Up with no Click.
    EXPECT_EQ(f.log, (Log{mouse("Down", 1, 0, 15, 15), mouse("Up", 1, 0, 15, 15), "Click", "DoubleClick",
                          mouse("Up", 1, 0, 15, 15)}));
    // The form handles no DoubleClick: its double click is two clicks, as it always was.
    f.log.clear();
    // A bare part of the form: near its left edge there are just the two labels, and the lower one
    // ends at 600 + 300 = 900 twips.
    d.DoubleClick("Form1", {.x = 150, .y = 4200});
    EXPECT_EQ(f.log, (Log{mouse("Form Down", 1, 0, 150, 4200), "Form Click", mouse("Form Down", 1, 0, 150, 4200),
                          "Form Click"}));
}

TEST(Mouse, MovesWithAndWithoutAButtonGiveTheButtonsHeld) {
    Driver d;
    Pad& f = onThePad(d);
    d.MouseMove("picPad", {.x = 60, .y = 30, .button = 0});
    d.MouseDown("picPad", {.x = 60, .y = 30});
    d.MouseMove("picPad", {.x = 90, .y = 30, .button = LeftButton});
    // -150 twips is ten pixels left of the inside edge. The picture box still gets the move,
    // because the button went down on it.
    d.MouseMove("picPad", {.x = -150, .y = 30, .button = LeftButton});  // dragged out past the left edge
    d.MouseUp("picPad", {.x = -150, .y = 30});
    EXPECT_EQ(f.log, (Log{mouse("Move", 0, 0, 60, 30), mouse("Down", 1, 0, 60, 30), mouse("Move", 1, 0, 90, 30),
                          mouse("Move", 1, 0, -150, 30), mouse("Up", 1, 0, -150, 30)}))
        << "released outside: no Click";
}

TEST(Mouse, MovesThatComeWhileAHandlerRunsComeOnceAfterItWithTheLatestPlace) {
    Driver d;
    Pad& f = onThePad(d);
    // The focus moves to the button beforehand, so the click below adds no focus events to the
    // log.
    d.Focus("cmdGo");
    // The button's handler runs long; the pointer moves three times meanwhile.
    f.onGo = [&] {
        // These three moves come while cmdGo_Click is still running. They are folded into one,
        // which keeps the last place, X 90, and runs after "cmdGo done".
        for (int x : {30, 60, 90}) d.MouseMove("picPad", {.x = double(x), .y = 15, .button = 0});
        f.log.push_back("cmdGo done");
    };
    f.log.clear();
    ASSERT_TRUE(d.Click("cmdGo"));
    // Lets the folded move come through now that the handler has returned.
    d.ProcessEvents();
    EXPECT_EQ(f.log, (Log{"cmdGo Click", "cmdGo done", mouse("Move", 0, 0, 90, 15)}));
    // Outside a handler a move comes at once.
    f.log.clear();
    f.onMove = [&] { f.log.push_back("moved"); };
    d.MouseMove("picPad", {.x = 45, .y = 45, .button = 0});
    // No events are processed between the move and this check, so the handler must have run inside
    // MouseMove.
    EXPECT_EQ(f.log, (Log{mouse("Move", 0, 0, 45, 45), "moved"}));
}

// ---------------------------------------------------------------- keys and the focus

TEST(Focus, TabGoesByTabIndexAndEachMoveIsLostFocusThenGotFocus) {
    Driver d;
    Pad& f = open(d);
    // txtB has TabIndex 0, so it comes first although its row in the table stands after txtA.
    EXPECT_EQ(d.FocusedControl(), "txtB");
    EXPECT_EQ(f.log, Log{"txtB Got"}) << "the first in the focus order, as the window opens";
    f.log.clear();
    d.PressKey("Tab");
    d.PressKey("Tab");
    d.PressKey("Tab");
    d.PressKey("Tab");
    EXPECT_EQ(d.FocusedControl(), "txtB");
    // Four Tabs go from 0 through 1, 2 and 3 and back to 0. picPad and cmdGo lose the focus as
    // well, but Pad doesn't handle that, so just their GotFocus shows.
    EXPECT_EQ(f.log, (Log{"txtB Lost", "txtA Got", "txtA Lost", "picPad Got", "cmdGo Got", "txtB Got"}));
    f.log.clear();
    d.PressKey("Shift+Tab");
    // Backwards from TabIndex 0 wraps round to the last one, cmdGo with 3.
    EXPECT_EQ(f.log, (Log{"txtB Lost", "cmdGo Got"}));
    f.log.clear();
    d.MouseDown("picPad", {.x = 15, .y = 15});
    // The press takes the focus first, so GotFocus comes before MouseDown.
    EXPECT_EQ(f.log, (Log{"picPad Got", mouse("Down", 1, 0, 15, 15)}));
    f.log.clear();
    f.txtA.SetFocus();
    // SetFocus raises the event before it returns, as the log is read straight after the call.
    EXPECT_EQ(f.log, (Log{"txtA Got"}));
}

TEST(Focus, AMessageBoxTakesTheKeysForAMomentWithoutMovingTheFocus) {
    Driver d;
    Pad& f = open(d);
    f.onGo = [] { ShowMessage("好了", IconInformation, "画板"); };
    f.txtA.SetFocus();
    f.log.clear();
    d.Focus("cmdGo");
    d.PressKey("Space");
    // cmdGo logs its GotFocus, so a second "cmdGo Got" at the end would show that the box had
    // taken the focus away and given it back.
    EXPECT_EQ(f.log, (Log{"txtA Lost", "cmdGo Got", "cmdGo Click"}));
    EXPECT_EQ(d.FocusedControl(), "cmdGo") << "the form has its focus back after the box";
}

TEST(Keys, TheFormSeesKeysBeforeTheFocusedControlOnlyWithKeyPreview) {
    Driver d;
    Pad& f = open(d);
    f.txtA.SetFocus();
    f.log.clear();
    d.Type("a");
    // KeyPress carries the character, 97 for a small a. The form has the same handlers already,
    // but gets nothing until KeyPreview is set.
    EXPECT_EQ(f.log, (Log{"txtA KeyPress 97"}));
    f.KeyPreview = true;
    f.log.clear();
    d.Type("b");
    // KeyDown and KeyUp give the code of the key, 66 for B, while KeyPress gives the character
    // typed, 98 for b. The form's KeyPress runs before the text box's.
    EXPECT_EQ(f.log, (Log{"Form KeyDown 66", "Form KeyPress 98", "txtA KeyPress 98", "Form KeyUp 66"}));
    // The form's handler turns the key away: the control never sees it.
    f.onFormKeyPress = [](std::int16_t& k) { k = 0; };
    f.log.clear();
    d.Type("c");
    EXPECT_EQ(f.log, (Log{"Form KeyDown 67", "Form KeyPress 99", "Form KeyUp 67"}));
    // The c was set to 0 by the form's handler and never entered the text; a and b did.
    EXPECT_EQ(std::string(f.txtA.Text), "ab");
}

TEST(Keys, TheKeyCodesOfTheKeysThatHaveNames) {
    struct Case {
        const char* key;
        std::int16_t code;
    };
    const Case cases[] = {
        {"Enter", KeyEnter},        {"Esc", KeyEscape},        {"Space", KeySpace},   {"Backspace", KeyBackspace},
        {"Delete", KeyDelete},      {"Home", KeyHome},         {"End", KeyEnd},       {"PageUp", KeyPageUp},
        {"PageDown", KeyPageDown},  {"Left", KeyArrowLeft},    {"Up", KeyArrowUp},    {"Right", KeyArrowRight},
        {"Down", KeyArrowDown},     {"F1", KeyF1},             {"F12", KeyF12},       {"Q", 'Q'},
        {"7", '7'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Driver d;
        Pad& f = open(d);
        // Without this the form's key handlers would not run for a key that goes to the focused
        // text box.
        f.KeyPreview = true;
        f.log.clear();
        d.PressKey(c.key);
        // front() and back() on an empty log would be undefined behaviour, so the test stops here
        // if nothing came.
        ASSERT_FALSE(f.log.empty());
        // Just the first and the last entry are compared, because some keys also give a KeyPress
        // in between.
        EXPECT_EQ(f.log.front(), "Form KeyDown " + std::to_string(c.code));
        EXPECT_EQ(f.log.back(), "Form KeyUp " + std::to_string(c.code));
    }
}

// ---------------------------------------------------------------- held and reported

TEST(Held, TheNewEventsWaitWhileHeldAndComeOnePerStepWithTheirReports) {
    Listener listener;
    Driver d;
    ASSERT_TRUE(d.Watch(listener.name()));
    Pad& f = open(d);
    ASSERT_TRUE(listener.waitFor([&] { return listener.peer != nullptr; }));
    // The focus is moved and the log emptied before the hold, so what is logged later comes from
    // the input sent below.
    f.txtA.SetFocus();
    d.ProcessEvents();
    f.log.clear();
    ASSERT_TRUE(listener.pause());
    d.Type("x");
    d.MouseDown("picPad", {.x = 15, .y = 15});
    // No release is sent after the press, so the moves carry the left button. Three moves wait as
    // one, with the last X, 60.
    for (int x : {30, 45, 60}) d.MouseMove("picPad", {.x = double(x), .y = 15, .button = LeftButton});
    d.Wait(200);
    // Neither the key, the press nor the moves may reach a handler before the first step.
    EXPECT_TRUE(f.log.empty()) << "nothing runs while held";
    EXPECT_EQ(std::string(f.txtA.Text), "") << "the key waits with its handlers";
    // The press moved the focus at once; its LostFocus and GotFocus wait in turn.
    const Log order = {"txtA KeyPress 120", "txtA Lost", "picPad Got", mouse("Down", 1, 0, 15, 15),
                       mouse("Move", 1, 0, 60, 15)};
    // Each step must add exactly the next entry. The short wait after the loop gives a second
    // event time to come, and the comparison of the whole log would show it.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        ASSERT_TRUE(listener.send("step\n"));
        QElapsedTimer t;
        t.start();
        while (f.log.size() < i && t.elapsed() < 5000) d.Wait(10);
        d.Wait(100);
        EXPECT_EQ(f.log, Log(order.begin(), order.begin() + i));
    }
    EXPECT_EQ(std::string(f.txtA.Text), "x") << "the key reached the box after its handler";
    ASSERT_TRUE(listener.resume());
    d.Unwatch();
    QList<QByteArray> started;
    // Field 5 of a B line is the name of the handler that began; fields 2 and 4, checked further
    // down, are the control and the event.
    for (auto& l : listener.all({"B"})) started.append(l[5]);
    for (const char* h : {"txtA_KeyPress", "picPad_GotFocus", "picPad_MouseDown", "picPad_MouseMove"})
        EXPECT_TRUE(started.contains(h)) << h;
    for (auto& l : listener.all({"B"}))
        if (l[5] == "picPad_MouseMove") {
            EXPECT_EQ(l[2], "picPad");
            EXPECT_EQ(l[4], "MouseMove");
        }
}

// ---------------------------------------------------------------- boxes

TEST(Boxes, AskTextReturnsWhatWasTypedTheTextAsItStoodOrNothingOnCancel) {
    Driver d;
    Pad& f = open(d);
    std::vector<std::string> got;
    // AskText runs inside the button's handler, so each click on cmdGo asks once.
    f.onGo = [&] { got.push_back(AskText("你叫什么名字？", "问候", "无名")); };
    // One typed answer, then nullopt for Cancel. The third click finds no answer left, and the box
    // returns the text it opened with.
    d.AnswerTexts({std::string("李雷"), std::nullopt});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.Click("cmdGo"));
    EXPECT_EQ(got, (std::vector<std::string>{"李雷", "", "无名"}));
    ASSERT_EQ(d.TextsAsked().size(), 3u);
    EXPECT_EQ(d.TextsAsked()[0].prompt, "你叫什么名字？");
    EXPECT_EQ(d.TextsAsked()[0].title, "问候");
    EXPECT_EQ(d.TextsAsked()[0].initial, "无名");
    // No title: the program's caption.
    f.onGo = [&] { got.push_back(AskText("再说一遍")); };
    ASSERT_TRUE(d.Click("cmdGo"));
    // The list keeps growing across the test: three questions came before, so this one is at
    // position 3. Its title is the Caption from kPad.
    EXPECT_EQ(d.TextsAsked()[3].title, "画板");
    // No initial text was given this time and no answer is left, so the text as it stood is empty.
    EXPECT_EQ(got.back(), "");
}

TEST(Boxes, ShowMessageReturnsTheButtonPressedOfEachSet) {
    struct Case {
        int style;
        std::vector<int> answers;
        std::vector<int> returned;
        const char* icon;
    };
    // Each case gives a style, the answers to feed in, the values ShowMessage must return and the
    // icon it must report. Where the answers are empty, the default button decides.
    const Case cases[] = {
        {ButtonsOk + IconWarning, {}, {PressedOk}, "warning"},
        {ButtonsOkCancel, {PressedCancel, PressedOk}, {PressedCancel, PressedOk}, "none"},
        {ButtonsYesNo + IconQuestion, {PressedNo, PressedYes}, {PressedNo, PressedYes}, "question"},
        {ButtonsYesNoCancel + IconQuestion, {PressedCancel}, {PressedCancel}, "question"},
        {ButtonsAbortRetryIgnore + IconCritical, {PressedRetry, PressedIgnore}, {PressedRetry, PressedIgnore}, "critical"},
        {ButtonsRetryCancel + IconInformation, {PressedRetry}, {PressedRetry}, "information"},
        // Enter presses the default: the first, or the one the style names.
        {ButtonsYesNo, {}, {PressedYes}, "none"},
        {ButtonsYesNo + SecondButtonDefault, {}, {PressedNo}, "none"},
        {ButtonsYesNoCancel + ThirdButtonDefault, {}, {PressedCancel}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // A new driver for each case, so the messages counted below are this case's alone.
        Driver d;
        Pad& f = open(d);
        std::vector<int> returned;
        f.onGo = [&] { returned.push_back(ShowMessage("继续吗？", c.style, "画板")); };
        d.AnswerMessages(c.answers);
        // One click for each expected value, not for each answer, because a case without answers
        // still shows one box.
        for (std::size_t i = 0; i < c.returned.size(); ++i) ASSERT_TRUE(d.Click("cmdGo"));
        EXPECT_EQ(returned, c.returned);
        ASSERT_EQ(d.Messages().size(), c.returned.size());
        // The mask keeps the low three bits, which hold the set of buttons; the icon and the
        // default button are added to the style on top of them.
        EXPECT_EQ(d.Messages()[0].buttons, c.style & 7);
        EXPECT_EQ(d.Messages()[0].icon, c.icon);
    }
}

}  // namespace

// The table of programs the storms run: for each, what its window accepts
// and the rules it keeps whatever the user does.
#include <forms/controls.h>
#include <forms/services.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <utility>

#include "storm.h"

// Each program's source is built here once more with its form's maker in a
// namespace of its own.
#define FORMS_PROGRAM(folder)                      \
    namespace folder {                             \
    std::unique_ptr<forms::Form> CreateMainForm(); \
    }
// Each line declares one maker; without a namespace apiece, these functions of the same name and
// signature would clash. A new program needs a line here, a function that fills in its Program,
// and an entry in Programs().
FORMS_PROGRAM(screen_demo)
FORMS_PROGRAM(calculator)
FORMS_PROGRAM(car_drive)
FORMS_PROGRAM(short_track_car)
FORMS_PROGRAM(butterfly)
FORMS_PROGRAM(balloon)
FORMS_PROGRAM(bubbles)
FORMS_PROGRAM(welcome)
FORMS_PROGRAM(time_left)
FORMS_PROGRAM(label_wrap)
FORMS_PROGRAM(timetable)
FORMS_PROGRAM(greeting)
FORMS_PROGRAM(drawing_pad)
FORMS_PROGRAM(typing_game)
#undef FORMS_PROGRAM

// The window of every kind a program of one's own uses (kinds_window.cpp).
namespace storm::kinds {
std::unique_ptr<forms::Form> CreateMainForm();
}

namespace storm {

namespace {

using forms::CheckBox;
using forms::ComboBox;
using forms::CommandButton;
using forms::Image;
using forms::Label;
using forms::ListBox;
using forms::Menu;
using forms::PictureBox;
using forms::RadioButton;
using forms::ScrollBar;
using forms::TextBox;
using forms::testing::Pointer;
using forms::testing::Units;

// Sets only what identifies a program and how to open it. Events, rules, accepted messages and
// flags keep the defaults of Program until the caller fills them in.
Program Named(std::string name, std::string folder, std::unique_ptr<forms::Form> (*create)()) {
    Program p;
    p.name = std::move(name);
    p.folder = std::move(folder);
    p.create = create;
    return p;
}

// The name and index are copied into the action, so the event outlives the arguments. The text
// matters beyond reports: DriveRules recognises a button's event by "click " and its name. An
// index is added in brackets, as in "click Number(3)". mayEnd marks a click after which the
// program may be gone.
Event Click(const std::string& name, double weight = 1, bool mayEnd = false, std::int16_t index = forms::kNoIndex) {
    std::string shown = name;
    if (index != forms::kNoIndex) shown += "(" + std::to_string(index) + ")";
    return {"click " + shown, [name, index](Driver& d, std::uint32_t) { d.Click(name, index); }, weight, mayEnd};
}

Event Tick(const std::string& timer, double weight) {
    return {"tick " + timer, [timer](Driver& d, std::uint32_t) { d.Tick(timer); }, weight};
}

Event Choose(const std::string& item, double weight = 1, bool mayEnd = false) {
    return {"menu " + item, [item](Driver& d, std::uint32_t) { d.ChooseMenu(item); }, weight, mayEnd};
}

Event Key(const std::string& key, double weight = 1, bool mayEnd = false) {
    return {"key " + key, [key](Driver& d, std::uint32_t) { d.PressKey(key); }, weight, mayEnd};
}

// A rule reports trouble by returning a text that is not empty, and this builds one. The value is
// printed with the stream's default of six significant digits.
std::string Fault(const std::string& what, double value) {
    std::ostringstream out;
    out << what << " (" << value << ")";
    return out.str();
}

// Both ends belong to the range. A NaN fails both comparisons, so it is reported as out of range.
bool Within(double v, double low, double high) {
    return v >= low && v <= high;
}

// ---- Lumidrome ----

const char* const kDemos[] = {"mnuLineCtlDemo", "mnuCtlMoveDemo", "mnuImageDemo",  "mnuShapeDemo",
                              "mnuPSetDemo",    "mnuLineDemo",    "mnuCircleDemo", "mnuScaleDemo"};

// The bounce turns at the form's outer size less the ball: the ball never
// gets more than one step beyond the widest limits seen, while the form is
// measured in twips from its top-left.
class BounceRule {
public:
    // Runs after every event and remembers the widest limits between calls. The limits are worked
    // out anew from the form's present size each time, because the window may have been resized.
    std::string Check(Driver& d) {
        forms::Form& f = d.form();
        const auto client = d.ClientRect();
        // The form counts as measured in twips when its scale starts at 0, 0 and spans 15 units
        // for each pixel of the client area: 300 pixels must give 4500, less than 1 off.
        const bool twips = float(f.ScaleLeft) == 0 && float(f.ScaleTop) == 0 &&
                           std::abs(float(f.ScaleWidth) - client.width * 15.0f) < 1 &&
                           std::abs(float(f.ScaleHeight) - client.height * 15.0f) < 1;
        PictureBox& ball = d.Get<PictureBox>("picBall");
        const double left = ball.Left, top = ball.Top;
        // Under another scale the ball's position is in other units and cannot be held against
        // these limits. Disarming also drops the old limits, so the check starts afresh once twips
        // return.
        if (!twips) {
            armed_ = false;
            return {};
        }
        const double right = double(f.Width) - ball.Width, bottom = double(f.Height) - ball.Height - 680;
        // The ball may be outside its course when the check begins, for instance after a change of
        // scale. No verdict is given until it has been seen inside once; from then on it has to
        // stay there.
        if (!armed_) {
            if (!Within(left, 0, right) || !Within(top, 0, bottom)) return {};
            armed_ = true;
            maxRight_ = right;
            maxBottom_ = bottom;
        }
        // The limits only grow while armed. A window made smaller can leave the ball beyond the
        // new edge, and that is no fault as long as it is within the old one.
        maxRight_ = std::max(maxRight_, right);
        maxBottom_ = std::max(maxBottom_, bottom);
        // With a form 6000 wide and a ball 500 wide the limit is 5500, so a Left of 5520 still
        // passes and 5521 does not.
        if (!Within(left, -kStep, maxRight_ + kStep)) return Fault("the ball left its course sideways", left);
        if (!Within(top, -kStep, maxBottom_ + kStep)) return Fault("the ball left its course up or down", top);
        return {};
    }

private:
    static constexpr double kStep = 20;
    bool armed_ = false;
    double maxRight_ = 0, maxBottom_ = 0;
};

Program Lumidrome() {
    Program p = Named("Lumidrome", "screen_demo", screen_demo::CreateMainForm);
    p.events = {Click("cmdStartStop", 6), Tick("Timer1", 30), Choose("mnuExit", 1, true)};
    for (const char* demo : kDemos) p.events.push_back(Choose(demo, 2));
    // rules is a maker of rules: each call returns a new checker with its own BounceRule, so one
    // run's limits do not leak into another. The inner lambda is mutable because Check changes
    // that state.
    p.rules = [] {
        return [bounce = BounceRule()](Driver& d, const Event&, std::uint32_t) mutable -> std::string {
            int checked = 0;
            for (const char* demo : kDemos) {
                const bool on = d.Get<Menu>(demo).Checked;
                checked += on;
                // Compares the item's Checked property with the mark the menu really shows, so a
                // property that never reached the menu is caught.
                if (on != d.MenuShowsChecked(demo)) return std::string("the menu shows another check than ") + demo;
            }
            if (checked != 1) return Fault("demonstrations checked", checked);
            const std::string caption = d.Get<CommandButton>("cmdStartStop").Caption;
            const bool greyed = !bool(d.Get<Menu>("mnuOption").Enabled);
            if (caption != "开始演示" && caption != "停止演示") return "the button reads " + caption;
            // The two captions mean "start" and "stop the demonstration". The options menu must be
            // greyed exactly while the button offers to stop.
            if (greyed != (caption == "停止演示"))
                return "the button reads " + caption + " but the menu is " + (greyed ? "greyed" : "enabled");
            return bounce.Check(d);
        };
    };
    return p;
}

// ---- 计算器 ----

Program Calculator() {
    Program p = Named("计算器", "calculator", calculator::CreateMainForm);
    p.resizable = false;
    for (std::int16_t i = 0; i <= 9; ++i) p.events.push_back(Click("Number", 3, false, i));
    // The indexes 0 to 4 stand for / + X - = in that order, as in ClickKey of
    // calculator_model.cpp.
    for (std::int16_t i = 0; i <= 4; ++i) p.events.push_back(Click("Operator", 4, false, i));
    p.events.push_back(Click("Cancel", 1));
    p.events.push_back(Click("CancelEntry", 2));
    p.events.push_back(Click("Percent", 2));
    p.events.push_back(Click("Decimal", 3));
    // The message boxes accepted here, as text, title and kind with "|" between them. The texts
    // are the same as the model's kDivisionByZero and kNoResult, so a change to either must be
    // made in both places.
    p.messages = {"除数不能为零|计算器|warning", "无法计算|计算器|warning"};
    p.rules = [] {
        return [](Driver& d, const Event&, std::uint32_t) -> std::string {
            // A number being typed, a result, or the lone sign.
            static const std::regex number(R"(-|-?[0-9]*\.?[0-9]*(E[+-][0-9]+)?)");
            const std::string shown = d.Get<Label>("Readout").Caption;
            // Every part of the number in the pattern is optional, so it would match an empty text
            // and a lone "."; those two are refused separately.
            if (shown.empty() || shown == "." || !std::regex_match(shown, number)) return "the readout shows " + shown;
            return {};
        };
    };
    return p;
}

// ---- the counted-loop drives ----

// A picture box driven along one axis: it stays between the ends of its
// loops, off that axis it never moves, and each button leaves it at its end.
struct Drive {
    // The name of the picture box, looked up anew at each check.
    const char* box;
    // True when Left is the coordinate that moves and Top the fixed one; false for the reverse.
    bool horizontal;
    double fixed;                                      // the other coordinate
    double low, high;                                  // where the loops can put it
    std::vector<std::pair<std::string, double>> ends;  // button and where it leaves the box
    double slack = 0.02;                               // a loop in fractional steps stops short of its end
};

// The Drive is copied into the checker, so callers can pass a temporary. The ends are compared
// only when the event just made was a click on that button; after other events the box need only
// be somewhere on its road.
Rules DriveRules(const Drive& drive) {
    return [drive](Driver& d, const Event& e, std::uint32_t) -> std::string {
        PictureBox& box = d.Get<PictureBox>(drive.box);
        const double along = drive.horizontal ? box.Left : box.Top;
        const double across = drive.horizontal ? box.Top : box.Left;
        // Compared exactly, since the drives have no reason to write this coordinate at all.
        if (across != drive.fixed) return Fault("the picture moved off its road", across);
        if (!Within(along, drive.low, drive.high)) return Fault("the picture left its road", along);
        for (const auto& [button, end] : drive.ends)
            if (e.name == "click " + button && std::abs(along - end) > drive.slack)
                return Fault(button + " left the picture elsewhere than its end", along);
        return {};
    };
}

Program Car() {
    Program p = Named("car", "car_drive", car_drive::CreateMainForm);
    p.resizable = false;
    p.minimisable = false;
    // The drives are long loops (the slow one 900,000 steps), so they come rarely.
    p.events = {Click("cmdMove", 0.3), Click("cmdSlow", 0.05), Click("cmdBack", 0.3), Click("cmdExit", 1, true)};
    p.rules = [] {
        // The box runs along Left between 0 and 9000 with Top fixed at 2040. cmdBack leaves it at
        // 1, not at 0, so its end differs from the low limit.
        return DriveRules({"Picture1", true, 2040, 0, 9000, {{"cmdMove", 9000}, {"cmdSlow", 9000}, {"cmdBack", 1}}});
    };
    return p;
}

Program Drivette() {
    Program p = Named("Drivette", "short_track_car", short_track_car::CreateMainForm);
    // The slow drive spends 600 million delay passes: seconds, far more under the sanitizers.
    p.events = {Click("cmdMove", 1), Click("cmdSlow", 0.01), Click("cmdBack", 2), Click("cmdExit", 1, true)};
    // Holds the button's bare name, without the "click " that begins the event's name.
    p.lengthy = {"cmdSlow"};
    p.rules = [] {
        return DriveRules({"Picture1", true, 2040, 0, 6000, {{"cmdMove", 6000}, {"cmdSlow", 6000}, {"cmdBack", 0}}});
    };
    return p;
}

Program Balloon() {
    Program p = Named("气球", "balloon", balloon::CreateMainForm);
    p.events = {Click("cmdOk", 0.1), Click("cmdReset", 1)};  // the rise is 500,000 steps
    // A vertical drive: Left stays at 120, cmdOk takes Top to 0 and cmdReset puts it back at 5000.
    p.rules = [] { return DriveRules({"picBall", false, 120, 0, 5000, {{"cmdOk", 0}, {"cmdReset", 5000}}}); };
    return p;
}

// ---- the timer animations ----

Program Wingle() {
    Program p = Named("Wingle", "butterfly", butterfly::CreateMainForm);
    p.events = {Click("Command1", 2), Tick("Timer1", 20)};
    p.rules = [] {
        return [](Driver& d, const Event&, std::uint32_t) -> std::string {
            auto& images = d.Array<Image>("Image1");
            // Equal values mean that both pictures show or neither does; the flapping depends on
            // exactly one being visible.
            if (bool(images[0].Visible) == bool(images[1].Visible)) return "not exactly one butterfly shows";
            for (std::int16_t i = 0; i <= 1; ++i) {
                // It starts at the lower left and flies right and up, no higher than a 16-bit top.
                if (!Within(images[i].Top, -32768, 1440)) return Fault("a butterfly is out of its sky", images[i].Top);
                // 975 is the smallest Left accepted for either picture, visible or not, so a step
                // to the left of the start is caught.
                if (images[i].Left < 975) return Fault("a butterfly flew left", images[i].Left);
            }
            return {};
        };
    };
    return p;
}

Program Bubbles() {
    Program p = Named("泡沫", "bubbles", bubbles::CreateMainForm);
    p.events = {Click("cmdCommand1", 2), Tick("trmTimer1", 20)};
    // The rule looks at the box's place only and says nothing of what is drawn in it.
    p.rules = [] {
        return [](Driver& d, const Event&, std::uint32_t) -> std::string {
            PictureBox& box = d.Get<PictureBox>("picPicture1");
            if (float(box.Left) != 120 || float(box.Top) != 240) return "the picture box moved";
            return {};
        };
    };
    return p;
}

// ---- the text programs ----

Program Hello() {
    Program p = Named("Hello", "welcome", welcome::CreateMainForm);
    // The one event may end the program, so a run can be over after a single click.
    p.events = {Click("Command1", 1, true)};
    p.rules = [] {
        return [](Driver& d, const Event&, std::uint32_t) -> std::string {
            if (std::string(d.Get<Label>("Label1").Caption) != "你好，欢迎学习程序设计！")
                return "the greeting changed";
            return {};
        };
    };
    return p;
}

Program Clockrest() {
    Program p = Named("Clockrest", "time_left", time_left::CreateMainForm);
    return p;  // every click prints; the clock runs through the year's end
}

// The label's size follows from the two boxes alone, once a box has shown it.
class LabelfitRule {
public:
    // Works by comparison with the past: the first size seen for a combination of the two boxes
    // becomes the one expected whenever that combination returns. The sizes themselves are not
    // prescribed, apart from kDesigned at the start.
    std::string Check(Driver& d) {
        const int a = d.Get<CheckBox>("chkAutoSize").Value, w = d.Get<CheckBox>("chkWordWrap").Value;
        Label& label = d.Get<Label>("lblDisplay");
        const std::pair<float, float> size{label.Width, label.Height};
        if (!shown_) {
            // Before either box has been used the label has its designed size, which need not be
            // the size it gets when both boxes are cleared again later. It is therefore not
            // recorded for that combination.
            if (a == 0 && w == 0 && size == kDesigned) return {};
            shown_ = true;
        }
        if (bool(label.AutoSize) != (a == 1) || bool(label.WordWrap) != (w == 1))
            return "the label's AutoSize or WordWrap differs from its box";
        // The key is 0 to 3: AutoSize alone gives 2, WordWrap alone 1, both 3. try_emplace leaves
        // a size recorded earlier untouched, and fresh tells whether this one was the first.
        const auto [it, fresh] = sizes_.try_emplace(a * 2 + w, size);
        // Width and height are both compared, but only the width is printed, so the number in the
        // message can look right when the height is what differs.
        if (!fresh && it->second != size)
            return Fault("the label's size differs for the same boxes, width", size.first);
        return {};
    }

private:
    static constexpr std::pair<float, float> kDesigned{1815, 255};
    bool shown_ = false;
    std::map<int, std::pair<float, float>> sizes_;
};

Program Labelfit() {
    Program p = Named("Labelfit", "label_wrap", label_wrap::CreateMainForm);
    // The Alt keys reach the same form from the keyboard. Alt+C is marked as one that may end the
    // program, like the click on cmdClose.
    p.events = {Click("chkAutoSize", 3), Click("chkWordWrap", 3), Click("cmdCycle", 3), Click("cmdClose", 1, true),
                Key("Alt+A", 2),         Key("Alt+W", 2),         Key("Alt+Y", 2),      Key("Alt+C", 1, true)};
    p.rules = [] {
        return [rule = LabelfitRule()](Driver& d, const Event&, std::uint32_t) mutable { return rule.Check(d); };
    };
    return p;
}

// This array and kArrivals run in the order of the items in cboCity: the same index must give the
// station, its arrival text and its place in the list.
const char* const kStations[] = {"徐州", "常州", "无锡", "上海"};
const char* const kArrivals[] = {"到徐州的时刻为  次日02:56", "到常州的时刻为  次日07:37", "到无锡的时刻为  次日08:06",
                                 "到上海的时刻为  次日09:15"};

Program Railboard() {
    Program p = Named("Railboard", "timetable", timetable::CreateMainForm);
    // The rule below gets the same param as this action, which is how it knows that station param
    // % 4 was chosen. The last true is set on every event in the table whose action reads param.
    p.events = {{"choose a station", [](Driver& d, std::uint32_t param) { d.ChooseItem("cboCity", int(param % 4)); }, 4,
                 false, true},
                Click("cboCity", 1),
                Click("Command1", 1, true)};
    p.rules = [] {
        return [](Driver& d, const Event& e, std::uint32_t param) -> std::string {
            Label& time = d.Get<Label>("lblTime");
            const std::string caption = time.Caption;
            // While the label is hidden its caption must be empty; once it is visible it may be
            // empty or one of the four arrival texts.
            if (!bool(time.Visible)) return caption.empty() ? std::string() : "a hidden arrival time was written";
            if (std::find(std::begin(kArrivals), std::end(kArrivals), caption) == std::end(kArrivals) &&
                !caption.empty())
                return "the arrival time reads " + caption;
            if (e.name == "choose a station") {
                if (std::string(d.Get<ComboBox>("cboCity").Text) != kStations[param % 4])
                    return "the station chosen is not shown";
                if (caption != kArrivals[param % 4]) return "the arrival time is another station's: " + caption;
            }
            return {};
        };
    };
    return p;
}

// ---- the examples of one's own, and a window of their kinds ----

Event Type(const std::string& what, std::vector<std::string> texts, double weight = 2) {
    // The text goes to whichever control has the focus, since none is named. param picks one of
    // the texts, so the list must not be empty.
    return {"type " + what,
            [texts](Driver& d, std::uint32_t param) { d.Type(texts[param % texts.size()]); }, weight, false, true};
}

Event ChooseIn(const std::string& list, double weight = 2) {
    return {"choose in " + list,
            [list](Driver& d, std::uint32_t param) {
                const int n = d.Get<ListBox>(list).ItemCount;
                // An empty list is left alone; there is nothing to choose, and the remainder by 0
                // would be undefined.
                if (n > 0) d.ChooseListItem(list, int(param % std::uint32_t(n)));
            },
            weight, false, true};
}

Event Drag(const std::string& bar, int low, int high, double weight = 1) {
    return {"drag " + bar,
            [bar, low, high](Driver& d, std::uint32_t param) {
                // Both ends can be reached, hence the + 1. From -10 to 10 there are 21 values, so
                // param 25 gives 4 and the bar goes to -6. low must not be above high.
                d.DragScrollBar(bar, low + int(param % std::uint32_t(high - low + 1)));
            },
            weight, false, true};
}

// Presses at one point of a picture box, moves through a second and lets go at a third, in its pixels.
Event Stroke(const std::string& box, double weight = 2) {
    // The whole stroke is worked out from the one param, so the same param repeats it on a box of
    // the same size.
    return {"stroke on " + box,
            [box](Driver& d, std::uint32_t param) {
                const auto r = d.Place(box);
                const auto at = [&](std::uint32_t p) {
                    // x comes from the whole of p and y from its upper 16 bits. The points reach
                    // up to 10 pixels outside the box: with a width of 280 the remainder is 0 to
                    // 299 and x runs from -10 to 289.
                    return Pointer{.x = double(p % std::uint32_t(r.width + 20)) - 10,
                                   .y = double((p >> 16) % std::uint32_t(r.height + 20)) - 10, .units = Units::Pixels};
                };
                // One param in five strokes with the right button, so handlers that draw only for
                // the left one are tried with both.
                const std::int16_t button = param % 5 == 0 ? forms::RightButton : forms::LeftButton;
                Pointer p = at(param);
                p.button = button;
                d.MouseDown(box, p);
                // The products wrap around as unsigned numbers do, which serves here to scatter
                // the points.
                for (std::uint32_t k : {param * 7u, param * 13u}) {
                    Pointer m = at(k);
                    m.button = button;
                    d.MouseMove(box, m);
                }
                p = at(param * 31u);
                // at() returns a fresh Pointer, so the button has to be set again before the
                // release.
                p.button = button;
                d.MouseUp(box, p);
            },
            weight, false, true};
}

bool HasDigit(const std::string& s) { return s.find_first_of("0123456789") != std::string::npos; }

Program Greeter() {
    Program p = Named("Greeter", "greeting", greeting::CreateMainForm);
    // The longest name has exactly 12 characters, the limit the rule checks: it fills an empty
    // field, and anything typed along with it goes over.
    p.events = {Type("a name", {"Li", "韩梅梅", "x", "很长很长很长的一个名字啊"}, 3), Key("Enter", 2, true), Click("cmdGreet", 2),
                ChooseIn("lstNames"), Key("Backspace", 1), Click("cmdQuit", 0.2, true), Key("Esc", 0.2, true)};
    p.rules = [] {
        return [](Driver& d, const Event&, std::uint32_t) -> std::string {
            const std::string name = d.Get<TextBox>("txtName").Text;
            // TextLength is used rather than size(), which would count the three bytes that each
            // of these Chinese characters takes in UTF-8.
            if (forms::TextLength(name) > 12) return "the name field holds more than 12 characters: " + name;
            if (bool(d.Get<CommandButton>("cmdGreet").Enabled) != !name.empty())
                return "the button's greying does not follow the name field";
            const ListBox& list = d.Get<ListBox>("lstNames");
            const std::string count = d.Get<Label>("lblCount").Caption;
            // The count must follow the list itself: an empty list has a sentence of its own, any
            // other shows its number of items.
            const std::string expected =
                list.ItemCount == 0 ? "还没有问候过谁。" : "已经问候了 " + std::to_string(int(list.ItemCount)) + " 个人。";
            if (count != expected) return "the count reads " + count;
            return {};
        };
    };
    return p;
}

Program Sketchpad() {
    Program p = Named("Sketchpad", "drawing_pad", drawing_pad::CreateMainForm);
    p.events = {Stroke("picPad", 4), Click("optColour", 1, false, 0), Click("optColour", 1, false, 1),
                Click("optColour", 1, false, 2), Click("optColour", 1, false, 3), Drag("hsbWidth", 1, 12),
                Click("cmdClear", 0.5), Click("cmdQuit", 0.2, true)};
    p.rules = [] {
        return [](Driver& d, const Event&, std::uint32_t) -> std::string {
            int chosen = 0;
            for (std::int16_t i = 0; i < 4; ++i) chosen += bool(d.Array<RadioButton>("optColour")[i].Value);
            if (chosen != 1) return Fault("colours chosen", chosen);
            const int width = d.Get<ScrollBar>("hsbWidth").Value;
            // The width lives in three places, the bar, the pen and the caption, and all must
            // agree after every event. The bar is taken as the measure for the other two.
            if (int(d.Get<PictureBox>("picPad").DrawWidth) != width) return Fault("the pen is not as wide as the bar", width);
            if (std::string(d.Get<Label>("lblWidth").Caption) != "笔宽：" + std::to_string(width))
                return "the width reads " + std::string(d.Get<Label>("lblWidth").Caption);
            return {};
        };
    };
    return p;
}

Program Typerace() {
    Program p = Named("Typerace", "typing_game", typing_game::CreateMainForm);
    // Besides capitals the keys include small letters and the digit 7, which can never be the
    // letter asked for.
    p.events = {Click("cmdStart", 2), Type("letters", {"a", "Q", "z", "m", "7"}, 6), Tick("tmrClock", 3)};
    p.rules = [] {
        return [](Driver& d, const Event&, std::uint32_t) -> std::string {
            static const std::regex score(R"(对：[0-9]+  错：[0-9]+)");
            // The alternatives cover 0 to 9, 10 to 29 and 30, so 31 or a negative time fails, as
            // does a leading zero.
            static const std::regex time(R"(时间：([0-9]|[12][0-9]|30) 秒)");
            const std::string s = d.Get<Label>("lblScore").Caption, t = d.Get<Label>("lblTime").Caption;
            if (!std::regex_match(s, score)) return "the score reads " + s;
            if (!std::regex_match(t, time)) return "the time reads " + t;
            const std::string letter = d.Get<Label>("lblLetter").Caption;
            // The greyed start button is the sign that a game is on; the letter must then be a
            // single capital, and "?" at other times.
            const bool playing = !bool(d.Get<CommandButton>("cmdStart").Enabled);
            if (playing != (letter != "?")) return "the letter " + letter + " does not follow the game";
            if (playing && (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')) return "the letter reads " + letter;
            return {};
        };
    };
    return p;
}

Program KindsWindow() {
    Program p = Named("各种控件", "kinds", kinds::CreateMainForm);
    // Typing goes to the focused control, so the two focus events at the end decide whether the
    // word or the combo box gets it. "12" and "x9y" try the ban on digits, and the last text is
    // five characters long, the most that txtWord takes.
    p.events = {Type("in the focused control", {"abc", "12", "字", "x9y", "长长的文字"}, 3),
                Click("cmdAdd", 2),
                Click("cmdRemove", 1),
                Click("cmdClear", 0.3),
                ChooseIn("lstWords", 2),
                {"double click in the list",
                 [](Driver& d, std::uint32_t param) {
                     const int n = d.Get<ListBox>("lstWords").ItemCount;
                     // Nothing is double-clicked in an empty list. The handler removes the item,
                     // so the list can be empty again by the next event.
                     if (n > 0) d.DoubleClickListItem("lstWords", int(param % std::uint32_t(n)));
                 },
                 1, false, true},
                Click("optPen", 1, false, 0),
                Click("optPen", 1, false, 1),
                Click("optPen", 1, false, 2),
                Click("optThin", 1),
                Click("optThick", 1),
                Drag("hsbLevel", -10, 10, 2),
                Stroke("picDraw", 2),
                {"choose in cboPick", [](Driver& d, std::uint32_t param) { d.ChooseItem("cboPick", int(param % 3)); }, 1,
                 false, true},
                {"focus the word", [](Driver& d, std::uint32_t) { d.Focus("txtWord"); }, 1},
                {"focus the combo box", [](Driver& d, std::uint32_t) { d.Focus("cboPick"); }, 0.5}};
    p.rules = [] {
        return [](Driver& d, const Event&, std::uint32_t) -> std::string {
            const std::string word = d.Get<TextBox>("txtWord").Text;
            if (forms::TextLength(word) > 5 || HasDigit(word)) return "the word reads " + word;
            const ListBox& list = d.Get<ListBox>("lstWords");
            // The list is filled from txtWord alone, so its items must keep the limits of the
            // word: at most five characters and no digits.
            for (int i = 0; i < list.ItemCount; ++i)
                if (forms::TextLength(list.Item(i)) > 5 || HasDigit(list.Item(i))) return "a listed word reads " + list.Item(i);
            int pens = 0;
            for (std::int16_t i = 0; i < 3; ++i) pens += bool(d.Array<RadioButton>("optPen")[i].Value);
            if (pens != 1) return Fault("pens chosen", pens);
            const bool thick = d.Get<RadioButton>("optThick").Value;
            // Equal values would mean both or neither; with exactly one set, thick alone tells
            // which of the two widths to expect below.
            if (thick == bool(d.Get<RadioButton>("optThin").Value)) return "thin and thick both or neither";
            if (int(d.Get<PictureBox>("picDraw").DrawWidth) != (thick ? 6 : 1)) return "the pen's width is neither";
            const std::string level = d.Get<Label>("lblLevel").Caption;
            // The ellipsis is what the label shows during a drag; otherwise it has to be the bar's
            // value written by the same NumberToText that the window uses.
            if (level != "…" && level != forms::NumberToText(d.Get<ScrollBar>("hsbLevel").Value))
                return "the level reads " + level;
            if (forms::TextLength(d.Get<ComboBox>("cboPick").Text) > 3) return "the combo box holds more than 3 characters";
            return {};
        };
    };
    return p;
}

}  // namespace

// Built on the first call and kept until the process ends, so references and pointers to its
// entries stay valid. Building it only fills in the descriptions; no form is opened, as create is
// stored and not called.
const std::vector<Program>& Programs() {
    static const std::vector<Program> programs = {Lumidrome(), Calculator(), Car(),      Drivette(),  Wingle(),
                                                  Balloon(),   Bubbles(),    Hello(),    Clockrest(), Labelfit(),
                                                  Railboard(), Greeter(),    Sketchpad(), Typerace(), KindsWindow()};
    return programs;
}

// Accepts either the program's name or its folder, so "Wingle" and "butterfly" find the same
// entry. The match is exact and includes case; an unknown name gives a null pointer, which the
// caller has to check.
const Program* ProgramNamed(const std::string& name) {
    for (const auto& p : Programs())
        if (p.name == name || p.folder == name) return &p;
    return nullptr;
}

}  // namespace storm

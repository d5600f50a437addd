// The storm harness: drawing events, running them with the rules checked,
// and cutting a failing sequence down.
#include "storm.h"

#include <forms/services.h>

#include <algorithm>
#include <map>

#include "controls/control.h"
#include "controls/list_box.h"
#include "controls/radio_button.h"
#include "controls/scroll_bar.h"
#include "controls/text_box.h"
#include "form_impl.h"
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <sstream>

namespace storm {

namespace {

// Keep the order stable. A Step stores its event as an index into the list built from these
// tables, so adding, removing or moving an entry changes which events a given seed draws.
const char* const kKeys[] = {"Tab", "Enter", "Esc", "Space", "Up", "Down", "Left", "Right", "0", "1", "5", "9"};
// The keys that edit a text or move a list or a bar.
const char* const kEditKeys[] = {"Backspace", "Delete", "Home", "End", "PageDown", "Shift+Left"};
// What a user types, a piece at a time.
// No space: Space presses a focused button, and is a key of its own above.
const char* const kTyped[] = {"a", "Zq", "李", "12", "你好", "😀"};

// A point of the client area from a random number.
std::pair<double, double> ClientPoint(const Driver& d, std::uint32_t param) {
    // The whole number modulo the width gives x, its upper 16 bits modulo the height give y. With
    // param 196708 (3 * 65536 + 100) on a 100 by 200 area the point is (8, 3). An empty area
    // returns the origin, since the modulo would otherwise divide by zero.
    const auto r = d.ClientRect();
    if (r.width <= 0 || r.height <= 0) return {0, 0};
    return {double(param % std::uint32_t(r.width)), double((param >> 16) % std::uint32_t(r.height))};
}

void AddTypingAndDrags(std::vector<Event>& events) {
    for (const char* key : kEditKeys) {
        const std::string k = key;
        events.push_back({"key " + k, [k](Driver& d, std::uint32_t) { d.PressKey(k); }, 1});
    }
    // The param picks the piece: 8 % 6 is 2, the third entry. The trailing false, true mean that
    // the program may not end on this event and that Describe prints its param.
    events.push_back({"type", [](Driver& d, std::uint32_t param) { d.Type(kTyped[param % std::size(kTyped)]); }, 2,
                      false, true});
    events.push_back({"type through an input method",
                      [](Driver& d, std::uint32_t param) { d.TypeByInputMethod(param % 2 ? "中文" : "好", "zhong"); }, 0.5,
                      false, true});
    // A drag across the form's client area, from one point to another.
    events.push_back({"drag on the form",
                      [](Driver& d, std::uint32_t param) {
                          using forms::testing::Units;
                          const auto [x0, y0] = ClientPoint(d, param);
                          // A step carries one random number, so the far end is drawn from the
                          // same one, scrambled by a multiplication that wraps at 32 bits. The
                          // drag thus replays exactly from its param. Param 0 gives the same point
                          // twice, a press and release without movement.
                          const auto [x1, y1] = ClientPoint(d, param * 2654435761u);
                          const std::string form = d.form().Impl().name();
                          d.MouseDown(form, {.x = x0, .y = y0, .units = Units::Pixels});
                          // Three moves at a third, two thirds and the whole of the way: from x 30
                          // to 90 they fall at 50, 70 and 90. The last one lies where the button
                          // is then released.
                          for (int i = 1; i <= 3; ++i)
                              d.MouseMove(form, {.x = x0 + (x1 - x0) * i / 3, .y = y0 + (y1 - y0) * i / 3,
                                                 .units = Units::Pixels});
                          d.MouseUp(form, {.x = x1, .y = y1, .units = Units::Pixels});
                      },
                      1, false, true});
    events.push_back({"double click on the form",
                      [](Driver& d, std::uint32_t param) {
                          const auto [x, y] = ClientPoint(d, param);
                          d.DoubleClick(d.form().Impl().name(), {.x = x, .y = y, .units = forms::testing::Units::Pixels});
                      },
                      0.5, false, true});
}

std::vector<Event> CommonEvents(const Program& p) {
    std::vector<Event> events;
    for (const char* key : kKeys) {
        const std::string k = key;
        // Enter, Esc and Space can press a focused or default exit button.
        events.push_back({"key " + k, [k](Driver& d, std::uint32_t) { d.PressKey(k); }, 2,
                          k == "Enter" || k == "Esc" || k == "Space"});
    }
    events.push_back({"click on the form",
                      [](Driver& d, std::uint32_t param) {
                          const auto r = d.ClientRect();
                          // An empty client area makes the event do nothing, as the modulo below
                          // would divide by zero. The step still counts and the rules are still
                          // checked after it.
                          if (r.width <= 0 || r.height <= 0) return;
                          d.ClickForm(int(param % std::uint32_t(r.width)),
                                      int((param >> 16) % std::uint32_t(r.height)));
                      },
                      3, false, true});
    AddTypingAndDrags(events);
    // These flags change the length of the list, so the same index can mean another event in
    // another program. Steps are only meaningful with the Program they were drawn for.
    if (p.resizable) {
        events.push_back({"resize",
                          [](Driver& d, std::uint32_t param) {
                              // Widths run from 40 to 1239 and heights from 30 to 929. Param 1300
                              // gives 140 by 30, as its upper 16 bits are zero.
                              d.ResizeClient(40 + int(param % 1200), 30 + int((param >> 16) % 900));
                          },
                          1, false, true});
        events.push_back({"maximise", [](Driver& d, std::uint32_t) { d.SetWindowState(2); }, 1});
    }
    if (p.minimisable) events.push_back({"minimise", [](Driver& d, std::uint32_t) { d.SetWindowState(1); }, 1});
    events.push_back({"restore", [](Driver& d, std::uint32_t) { d.SetWindowState(0); }, 1});
    // Rare, so that runs go deep before the program starts again.
    events.push_back({"close box", [](Driver& d, std::uint32_t) { d.CloseWindow(); }, 0.2, true});
    return events;
}

// A driver and the rule checker made for that same start. They are replaced together, so what the
// rules remember never carries over from a program that has ended.
struct Started {
    std::unique_ptr<Driver> driver;
    Rules rules;
};

Started Start(const Program& p) {
    Started s;
    s.driver = std::make_unique<Driver>();
    // Set before Open, so that code run while the form opens already reads the stepping clock and
    // not the real time, which would make a seed's run differ from day to day.
    s.driver->SetClock(SteppingClock());
    s.driver->Open(p.create());
    // A program without rules of its own gets an empty function, which Run tests for before
    // calling it.
    s.rules = p.rules ? p.rules() : Rules{};
    return s;
}

// What every control of the kinds with bounds keeps to, in any program.
std::string KindRules(Driver& d) {
    using namespace forms::detail;
    std::map<const void*, int> chosenIn;  // radio buttons chosen, by container
    for (const auto& c : d.form().Impl().controls()) {
        if (auto* list = dynamic_cast<const ListBoxCore*>(c.get())) {
            const double chosen = d.ReadProperty(c->name(), c->index(), "SelectedIndex").number;
            // -1 stands for no selection and is the only value an empty list may have. With 3
            // items the allowed range is -1 to 2.
            if (chosen < -1 || chosen >= list->count())
                return c->describe() + ".SelectedIndex " + std::to_string(int(chosen)) + " of " +
                       std::to_string(list->count()) + " items";
        } else if (auto* bar = dynamic_cast<const ScrollBarCore*>(c.get())) {
            const double low = d.ReadProperty(c->name(), c->index(), "Minimum").number;
            const double high = d.ReadProperty(c->name(), c->index(), "Maximum").number;
            // The bounds are taken in either order, so a bar with Minimum 10 and Maximum 0 may
            // hold 0 to 10.
            if (bar->value() < std::min(low, high) || bar->value() > std::max(low, high))
                return c->describe() + ".Value " + std::to_string(bar->value()) + " outside its bounds";
        } else if (auto* radio = dynamic_cast<const RadioButtonCore*>(c.get())) {
            // The count rises only for a chosen button, as && skips the increment for the others.
            // Buttons in different containers are counted apart; the second chosen in the same one
            // makes 2 and is reported.
            if (radio->value() && ++chosenIn[radio->container] > 1)
                return "two radio buttons chosen in one container, one " + c->describe();
        } else if (dynamic_cast<const TextBoxCore*>(c.get())) {
            const auto text = d.ReadProperty(c->name(), c->index(), "Text").text;
            const double start = d.ReadProperty(c->name(), c->index(), "SelectionStart").number;
            const double length = d.ReadProperty(c->name(), c->index(), "SelectionLength").number;
            // The end may equal the text's length, which is the caret behind the last character.
            // In "abc", start 3 with length 0 passes; start 2 with length 2 reaches 4 and fails.
            if (start < 0 || start + length > forms::TextLength(text))
                return c->describe() + "'s selection lies outside its text";
        }
    }
    return {};
}

// What every program keeps to, whatever its own rules.
std::string CommonRules(const Program& p, Driver& d, const Event& e, std::size_t messagesBefore) {
    // Run stops at the first fault, so an error found here comes from this step or, on the first
    // step after a start, from the opening.
    if (!d.Errors().empty()) return "a handler reported an error: " + d.Errors().back();
    if (!d.Ended())
        if (std::string broken = KindRules(d); !broken.empty()) return broken;
    // Starting at the count taken before the event checks only the boxes this event showed. Text,
    // title and icon must all match an entry of p.messages exactly.
    for (std::size_t i = messagesBefore; i < d.Messages().size(); ++i) {
        const auto& m = d.Messages()[i];
        const std::string shown = m.text + "|" + m.title + "|" + m.icon;
        if (std::find(p.messages.begin(), p.messages.end(), shown) == p.messages.end())
            return "a message box the program never shows: " + shown;
    }
    if (d.Ended() && !e.mayEnd) return "the program ended on an event that cannot end it";
    return {};
}

// Depends on naming: a button "Solve" listed in p.lengthy is matched only by an event called
// "click Solve".
bool IsLengthy(const Program& p, const Event& e) {
    for (const auto& name : p.lengthy)
        if (e.name == "click " + name) return true;
    return false;
}

}  // namespace

forms::ClockSource SteppingClock() {
    const forms::DateTime start = forms::DateTimeFromParts(2026, 12, 31, 23, 59, 50);
    // The time counts in days, hence the division by 86400. Multiplying a read counter, instead of
    // adding to the last time, keeps rounding errors from piling up. The first read gives the
    // start itself, and 200 reads later it is midnight. The counter lives in the returned
    // function, so each call of SteppingClock begins anew.
    return [start, reads = std::uint64_t{0}]() mutable { return start + double(reads++) * 0.05 / 86400.0; };
}

// Which control has the focus is known only while the program runs, so Draw cannot leave these
// presses out and Run asks here before each event.
bool PressesLengthy(const Program& p, const Event& e, const Driver& d) {
    if (e.name != "key Space" && e.name != "key Enter") return false;
    const std::string focused = d.FocusedControl();
    return std::find(p.lengthy.begin(), p.lengthy.end(), focused) != p.lengthy.end();
}

std::vector<Event> EventsOf(const Program& p) {
    std::vector<Event> events = p.events;
    // The program's own events keep the indices they have in p.events; the common ones follow from
    // p.events.size() on. Draw, Run and Describe all rely on this one order.
    for (auto& e : CommonEvents(p)) events.push_back(std::move(e));
    return events;
}

std::vector<Step> Draw(const Program& p, std::uint64_t seed, std::size_t count, bool lengthy) {
    const auto events = EventsOf(p);
    std::vector<double> weights;
    // A lengthy click gets weight 0 and is not removed, because removing it would shift the
    // indices of the events after it.
    for (const auto& e : events) weights.push_back(!lengthy && IsLengthy(p, e) ? 0 : e.weight);
    std::mt19937_64 random(seed);
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    std::vector<Step> steps(count);
    for (auto& s : steps) {
        // Two draws per step, in this order, from one generator. The same seed, program and flag
        // give the same steps with the same standard library.
        s.event = pick(random);
        s.param = static_cast<std::uint32_t>(random());
    }
    return steps;
}

Outcome Run(const Program& p, const std::vector<Step>& steps, bool lengthy) {
    const auto events = EventsOf(p);
    static const bool trace = std::getenv("STORM_TRACE") != nullptr;  // each event to stderr, to find a hang
    Outcome out;
    Started s = Start(p);
    out.starts = 1;
    out.residentAtStart = ResidentKilobytes();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (s.driver->Ended()) {
            // A legitimate end: the user starts the program again. The old
            // driver goes first, as it unhooks the message boxes.
            s = Started{};
            s = Start(p);
            ++out.starts;
        }
        // An index outside the list throws here, outside the try below, and so reaches the caller
        // instead of being taken for a fault of the program.
        const Event& e = events.at(steps[i].event);
        if (trace) std::fprintf(stderr, "storm %s %zu: %s %u\n", p.name.c_str(), i + 1, e.name.c_str(), steps[i].param);
        const std::size_t messagesBefore = s.driver->Messages().size();
        std::string fault;
        try {
            // A press left out still counts as a step and has its rules checked, so event counts
            // and failedAt stay in line with the steps.
            if (lengthy || !PressesLengthy(p, e, *s.driver)) e.run(*s.driver, steps[i].param);
        } catch (const std::exception& x) {
            fault = std::string("the event threw: ") + x.what();
        }
        ++out.events;
        // With 3000 steps this is taken after the 1500th. It stays 0 when a run fails earlier or
        // has a single step.
        if (out.events == steps.size() / 2) out.residentAtHalf = ResidentKilobytes();
        if (fault.empty()) fault = CommonRules(p, *s.driver, e, messagesBefore);
        // The program's rules come last, and only while it is open, so they may read its controls.
        // The first fault found is the one reported.
        if (fault.empty() && s.rules && !s.driver->Ended()) fault = s.rules(*s.driver, e, steps[i].param);
        if (!fault.empty()) {
            out.failedAt = long(i);
            out.fault = fault;
            break;
        }
    }
    out.residentAtEnd = ResidentKilobytes();
    return out;
}

long ResidentKilobytes() {
    // Linux gives this file in text lines. Only the VmRSS line makes sscanf fill in a number;
    // without the file or the line the result is 0.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    long kb = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

std::vector<Step> Shrink(const Program& p, std::vector<Step> failing, bool lengthy) {
    Outcome o = Run(p, failing, lengthy);
    // Steps that do not fail on this run come back unchanged.
    if (o.failedAt < 0) return failing;
    failing.resize(std::size_t(o.failedAt) + 1);
    // Leave out pieces, halving their length, while the rest still fails; each
    // time keep only the prefix up to the new failure.
    for (std::size_t chunk = std::max<std::size_t>(1, failing.size() / 2); chunk >= 1; chunk /= 2) {
        // The last step is the one that fails, so no cut begins there. After a successful cut the
        // next steps have moved up to the same place, so at stays; otherwise it moves on. Either
        // way the loop gets nearer its end.
        for (std::size_t at = 0; at + 1 < failing.size();) {
            std::vector<Step> trial(failing.begin(), failing.begin() + long(at));
            const std::size_t end = std::min(failing.size(), at + chunk);
            trial.insert(trial.end(), failing.begin() + long(end), failing.end());
            // A cut can take everything, when the piece is as long as the sequence. The default
            // Outcome has failedAt -1, so that cut is refused.
            const Outcome t = trial.empty() ? Outcome{} : Run(p, trial, lengthy);
            if (t.failedAt >= 0) {
                // Any fault counts, not only the first one seen, so the shortened sequence may end
                // in a different one.
                trial.resize(std::size_t(t.failedAt) + 1);
                failing = std::move(trial);
            } else {
                at += chunk;
            }
        }
        if (chunk == 1) break;
    }
    return failing;
}

std::string Describe(const Program& p, const std::vector<Step>& steps) {
    const auto events = EventsOf(p);
    std::ostringstream out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Event& e = events.at(steps[i].event);
        // Numbered from 1, as in the trace, while failedAt counts from 0.
        out << "  " << i + 1 << ". " << e.name;
        if (e.usesParam) out << " (param " << steps[i].param << ")";
        out << "\n";
    }
    return out.str();
}

}  // namespace storm

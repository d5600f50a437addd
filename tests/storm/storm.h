// Storms: seeded sequences of user events on one program, its rules checked
// after every event. A failing storm is cut down to the shortest sequence
// that still fails, so that the report can be replayed by hand.
#pragma once

#include <forms/form.h>
#include <forms/testing.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace storm {

using forms::testing::Driver;

// One thing a user can do to the window; `param` is a random number the event
// may use (a place, a size, a row), fixed by the seed.
struct Event {
    std::string name;
    std::function<void(Driver&, std::uint32_t param)> run;
    double weight = 1;    // how often it comes, against the others
    bool mayEnd = false;  // the program may end on it
    bool usesParam = false;
};

// The rules of one program, with whatever they must remember between events.
// Called after every event with the event just run and its param; returns ""
// or what broke.
using Rules = std::function<std::string(Driver&, const Event&, std::uint32_t param)>;

struct Program {
    std::string name;
    std::string folder;  // its folder under programs/, a name in plain letters
    std::function<std::unique_ptr<forms::Form>()> create;
    std::vector<Event> events;     // its own controls, menus, timers, keys
    std::function<Rules()> rules;  // a fresh rule checker per start
    bool resizable = true;
    bool minimisable = true;
    // Buttons whose press takes seconds: short storms neither click them nor
    // press them with Space or Enter while they have the focus.
    std::vector<std::string> lengthy;
    // Message boxes the program may show, as "text|title|icon".
    std::vector<std::string> messages;
};

// Every program, in the order of the studio.
const std::vector<Program>& Programs();
// By its name or its folder.
const Program* ProgramNamed(const std::string& name);

struct Step {
    std::size_t event = 0;
    std::uint32_t param = 0;
};

struct Outcome {
    std::size_t events = 0;  // events run
    std::size_t starts = 0;  // program starts (after a legitimate end it starts again)
    long failedAt = -1;      // the step that broke a rule, -1 for none
    std::string fault;
    long residentAtStart = 0;  // kB, once the program first opened
    long residentAtHalf = 0;     // kB, after half the events: growth that levels off or goes on
    long residentAtEnd = 0;    // kB, after the last event, the program still open
};

// The process's resident memory in kB (0 where it cannot be read).
long ResidentKilobytes();

// The storm's clock: it starts ten seconds before a new year and moves on a
// twentieth of a second at every read, so pauses end after a few reads and a
// long storm crosses midnight and the year's end.
forms::ClockSource SteppingClock();
// Space or Enter would press a lengthy button that has the focus.
bool PressesLengthy(const Program& p, const Event& e, const Driver& d);

// The events a storm on `p` draws from: the program's own and those every window takes.
std::vector<Event> EventsOf(const Program& p);
// `lengthy`: whether events that take seconds each come too.
std::vector<Step> Draw(const Program& p, std::uint64_t seed, std::size_t count, bool lengthy = true);
// Runs the steps from a fresh start; stops at the first broken rule.
Outcome Run(const Program& p, const std::vector<Step>& steps, bool lengthy = true);
// The shortest sequence found that still breaks a rule (a prefix, then with
// pieces left out while it keeps failing).
std::vector<Step> Shrink(const Program& p, std::vector<Step> failing, bool lengthy = true);
std::string Describe(const Program& p, const std::vector<Step>& steps);

}  // namespace storm

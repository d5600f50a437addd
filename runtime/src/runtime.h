// The program as a whole: one per process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <exception>
#include <string>
#include <string_view>

class QInputDialog;
class QMessageBox;

namespace forms::detail {

class ControlCore;
class Core;
class FormImpl;
class Monitor;
struct PropertyDecl;

// Thrown by EndProgram: the handlers running stop, and the program ends.
struct ProgramEnd {};

// The property of a message box's button that says what ShowMessage returns for it.
inline constexpr char kAnswerProperty[] = "formsPressed";
// The property of a message box that says its set of buttons (ButtonsOk, ...).
inline constexpr char kButtonsProperty[] = "formsButtons";
// What an error that escapes a handler is, in the learner's words.
std::string Explain(const std::exception& e);

class Runtime {
public:
    static Runtime& get();

    bool ended = false;        // EndProgram ran or the form was unloaded
    int handlerDepth = 0;      // handlers running, nested ones included
    int modalDepth = 0;        // message boxes open
    bool testMode = false;     // inside the test driver: do not quit the process
    bool realTimers = true;    // timers tick by themselves (the driver may tick them by hand)
    std::string programName;   // for error reports
    FormImpl* mainForm = nullptr;
    Monitor* monitor = nullptr;  // set while a studio watches this program

    // Called with every message box, and every box that asks for a text,
    // just before it runs modally (the test driver answers them).
    std::function<void(QMessageBox&)> onMessageBox;
    std::function<void(QInputDialog&)> onAskText;
    // Every error report also goes here.
    std::function<void(const std::string&)> onError;

    void finish();  // the program ends: windows close, nothing more runs
    void reportError(const std::string& handler, const std::string& what);

    // ---- holding the program between two events (the studio's pause) ----
    // True while the program is held or events held meanwhile still wait:
    // only then does an event from the toolkit go through hold().
    bool holding = false;
    // Every place a toolkit signal becomes a program event calls this with
    // what delivers it: at once, unless the program is held. owner is the
    // control (or form) whose going drops the event; a non-null once keeps
    // one waiting event of its kind (a timer's ticks).
    template <class F>
    void deliver(const void* owner, const void* once, F&& f) {
        if (!holding) [[likely]] {
            f();
            return;
        }
        hold(owner, once, std::function<void()>(std::forward<F>(f)));
    }
    void hold(const void* owner, const void* once, std::function<void()> f);
    void forget(const void* owner);  // its waiting events go
    void pause();
    void step();
    void resume();
    void resetHold();  // not held, nothing waits
};

// One property as an inspector shows it: the number, the text, and for a
// place or size the whole pixels it lands on.
struct PropertyShown {
    double number = 0;
    std::string text;
    std::optional<int> pixels;
};
PropertyShown ShowProperty(const Core& core, const PropertyDecl& d);
// The type's name as the channel and the kinds' declarations for the studio write it.
std::string_view PropertyTypeName(const PropertyDecl& d);
// A property's default as the inspector would show it; for one that follows
// other properties, what it follows.
std::string DefaultShown(const PropertyDecl& d);

// A command from the studio, taken on the monitor's sending thread.
struct Command {
    enum Kind : std::uint8_t { Inspect, Pause, Step, Continue, Close, Gone } kind;
    std::string name;
    std::int16_t index = -1;
    int times = 1;  // steps that came one after another, taken as one command
};
// Tells the program's thread that the monitor holds commands for it
// (callable from any thread): there it takes them all at once and obeys them.
void PostCommands(std::uint64_t monitor);
// The watch ends: nothing is inspected and a held program runs on.
void Unwatched();
// The form and its controls, for the monitor that has just started watching.
void DescribeForm(Monitor& m, const FormImpl& form);
// An element of a control array that Load made, and one that Unload took away.
void ReportLoaded(Monitor& m, const ControlCore& element);
void ReportUnloaded(Monitor& m, const std::string& array, std::int16_t index);

}  // namespace forms::detail

// The program as a whole: one per process.
#pragma once

#include <functional>
#include <string>

class QMessageBox;

namespace forms::detail {

class FormImpl;
class Monitor;

// Thrown by EndProgram: the handlers running stop, and the program ends.
struct ProgramEnd {};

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
    Monitor* monitor = nullptr;  // set while a launcher watches this program

    // Called with every message box just before it runs modally (the test driver answers it).
    std::function<void(QMessageBox&)> onMessageBox;
    // Every error report also goes here.
    std::function<void(const std::string&)> onError;

    void finish();  // the program ends: windows close, nothing more runs
    void reportError(const std::string& handler, const std::string& what);
};

}  // namespace forms::detail

// The program as a whole: handlers, errors, message boxes and the end.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <exception>

#include "app.h"
#include "form_impl.h"
#include "monitor.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

Runtime& Runtime::get() {
    static Runtime runtime;
    return runtime;
}

void Runtime::finish() {
    if (ended) return;
    ended = true;
    resetHold();
    if (mainForm) mainForm->close();
    if (!testMode) QCoreApplication::exit(0);
}

void Runtime::reportError(const std::string& handler, const std::string& what) {
    const std::string text = "Error in " + handler + ": " + what;
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), text.c_str());
    std::fflush(stderr);
    if (onError) onError(text);
    if (monitor) monitor->Error(handler, what);
    ShowMessage(text, 16, programName);
}

namespace {

void RunCaught(Runtime& rt, const std::string& handlerName, const std::function<void()>& body) {
    ++rt.handlerDepth;
    try {
        body();
        --rt.handlerDepth;
    } catch (const ProgramEnd&) {
        --rt.handlerDepth;
        if (rt.handlerDepth > 0) throw;  // the handlers that called this one stop too
        rt.finish();
    } catch (const std::exception& e) {
        --rt.handlerDepth;
        rt.reportError(handlerName, e.what());
    } catch (...) {
        // Nothing may escape into the toolkit's event loop.
        --rt.handlerDepth;
        rt.reportError(handlerName, "an error of unknown kind");
    }
}

// The window as it first shows, with no event after Load but those already
// posted, so the picture is the same on every run.
int SaveSnapshot(const QString& file) {
    Runtime& rt = Runtime::get();
    QCoreApplication::sendPostedEvents();
    const bool saved = rt.mainForm->window()->grab().save(file, "PNG");
    if (!saved)
        std::fprintf(stderr, "%s: cannot write the picture %s\n", rt.programName.c_str(), file.toLocal8Bit().constData());
    rt.finish();
    return saved ? 0 : 1;
}

// How long message boxes have stood open in all: a handler's time leaves it out.
Monitor::Clock::duration boxesOpen{};

// Reports the handler as it starts, and again when it is over, however it ends.
struct Reported {
    Monitor& monitor;
    const std::string& handler;
    int index;
    Monitor::Clock::time_point began = Monitor::Clock::now();
    Monitor::Clock::duration boxesBefore = boxesOpen;
    Reported(Monitor& m, const std::string& h, int i) : monitor(m), handler(h), index(i) {
        monitor.Begin(handler, index, began);
    }
    ~Reported() {
        monitor.End(handler, index, began, Monitor::Clock::now() - began - (boxesOpen - boxesBefore));
    }
};

}  // namespace

void RunHandler(const std::string& handlerName, const std::function<void()>& body, int index) {
    Runtime& rt = Runtime::get();
    if (rt.ended) return;
    if (rt.monitor) {
        Reported reported{*rt.monitor, handlerName, index};
        RunCaught(rt, handlerName, body);
    } else {
        RunCaught(rt, handlerName, body);
    }
}

void UseLocaleSeparator() {
    SetDecimalSeparator(FromQString(QLocale::system().decimalPoint()));
}

int RunProgram(int argc, char** argv, std::unique_ptr<forms::Form> (*createForm)()) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    UseLocaleSeparator();
    Runtime& rt = Runtime::get();
    rt.programName = argc > 0 ? FromQString(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()) : "program";
    // Connected before the form is built, so that Load is reported too; what
    // is still buffered goes out when the program ends, however it ends.
    struct Watch {
        std::unique_ptr<Monitor> monitor;
        ~Watch() {
            if (!monitor) return;
            Unwatched();
            Runtime::get().monitor = nullptr;
            monitor->Flush();
        }
    } watch{Monitor::Connect(rt.programName)};
    rt.monitor = watch.monitor.get();
    std::unique_ptr<forms::Form> form;
    try {
        form = createForm();
        rt.programName = form->Caption;
        form->Impl().start();
    } catch (const ProgramEnd&) {
        return 0;
    } catch (const std::exception& e) {
        const std::string text = std::string("The program cannot start: ") + e.what();
        std::fprintf(stderr, "%s: %s\n", rt.programName.c_str(), text.c_str());
        QMessageBox box(QMessageBox::Critical, ToQString(rt.programName), ToQString(text), QMessageBox::Ok);
        box.exec();
        return 1;
    }
    if (rt.ended) return 0;
    // FORMS_SNAPSHOT=<file.png> saves the window and ends, for the gallery.
    if (const QString snapshot = qEnvironmentVariable("FORMS_SNAPSHOT"); !snapshot.isEmpty())
        return SaveSnapshot(snapshot);
    return app.exec();
}

}  // namespace forms::detail

namespace forms {

int ShowMessage(const std::string& text, int style, const std::string& title) {
    using detail::Runtime;
    Runtime& rt = Runtime::get();
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (style & 0x70) {
        case 16: icon = QMessageBox::Critical; break;
        case 32: icon = QMessageBox::Question; break;
        case 48: icon = QMessageBox::Warning; break;
        case 64: icon = QMessageBox::Information; break;
        default: break;
    }
    QWidget* parent = rt.mainForm ? static_cast<QWidget*>(rt.mainForm->window()) : nullptr;
    QMessageBox box(icon, detail::ToQString(title), detail::ToQString(text), QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    ++rt.modalDepth;
    const auto opened = detail::Monitor::Clock::now();
    if (rt.onMessageBox) rt.onMessageBox(box);
    box.exec();
    detail::boxesOpen += detail::Monitor::Clock::now() - opened;
    --rt.modalDepth;
    return 1;
}

void EndProgram() { throw detail::ProgramEnd{}; }

}  // namespace forms

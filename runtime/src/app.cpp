// The program as a whole: handlers, errors, message boxes and the end.
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <exception>
#include <vector>

#include "app.h"
#include "controls/button.h"
#include "controls/check_box.h"
#include "controls/combo_box.h"
#include "controls/image.h"
#include "controls/label.h"
#include "controls/line.h"
#include "controls/menu.h"
#include "controls/picture_box.h"
#include "controls/shape.h"
#include "controls/timer.h"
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

// ---------------------------------------------------------------- holding events

namespace {

// What waits while the program is held: events in the order they came.
struct Waiting {
    const void* owner;
    const void* once;
    std::function<void()> deliver;
};

struct HoldState {
    bool paused = false;
    int steps = 0;  // events let through while held, not yet come
    bool pumpPosted = false;
    std::deque<Waiting> waiting;
} held;

void SendState(bool paused) {
    if (Monitor* m = Runtime::get().monitor) m->Fields({"S", paused ? "paused" : "running"});
}

void PostPump();

// One waiting event per turn of the event loop, so that the window repaints
// and the next input is taken between them, as after any handler.
void Pump() {
    held.pumpPosted = false;
    Runtime& rt = Runtime::get();
    if (rt.ended) return;
    // A handler (or its message box) is still running: after it.
    if (rt.handlerDepth > 0 || rt.modalDepth > 0) {
        QTimer::singleShot(5, qApp, [] { Pump(); });
        held.pumpPosted = true;
        return;
    }
    if (held.waiting.empty()) {
        rt.holding = held.paused;
        return;
    }
    if (held.paused) {
        if (held.steps == 0) return;
        --held.steps;
    }
    Waiting next = std::move(held.waiting.front());
    held.waiting.pop_front();
    next.deliver();
    if (!held.waiting.empty() && (!held.paused || held.steps > 0))
        PostPump();
    else if (held.waiting.empty() && !held.paused)
        rt.holding = false;
}

void PostPump() {
    if (held.pumpPosted) return;
    held.pumpPosted = true;
    QMetaObject::invokeMethod(qApp, [] { Pump(); }, Qt::QueuedConnection);
}

}  // namespace

void Runtime::hold(const void* owner, const void* once, std::function<void()> f) {
    // An event raised inside a running handler is part of it: never held.
    if (handlerDepth > 0) return f();
    if (held.paused && held.steps > 0 && held.waiting.empty()) {
        --held.steps;
        return f();
    }
    // A timer's ticks meanwhile make one tick, as after a long handler.
    if (once && std::any_of(held.waiting.begin(), held.waiting.end(), [once](const Waiting& w) { return w.once == once; }))
        return;
    held.waiting.push_back({owner, once, std::move(f)});
    if (!held.paused) PostPump();
}

void Runtime::forget(const void* owner) {
    if (held.waiting.empty()) return;
    std::erase_if(held.waiting, [owner](const Waiting& w) { return w.owner == owner; });
    if (held.waiting.empty() && !held.paused) holding = false;
}

void Runtime::pause() {
    if (held.paused) return;
    held.paused = true;
    held.steps = 0;
    holding = true;
    SendState(true);
}

void Runtime::step() {
    if (!held.paused) return;
    ++held.steps;
    if (!held.waiting.empty()) PostPump();
}

void Runtime::resume() {
    if (!held.paused) return;
    held.paused = false;
    held.steps = 0;
    SendState(false);
    if (held.waiting.empty())
        holding = false;
    else
        PostPump();
}

void Runtime::resetHold() {
    held.paused = false;
    held.steps = 0;
    held.waiting.clear();
    holding = false;
}

// ---------------------------------------------------------------- showing properties

const char* PropertyTypeName(const PropertyDecl& d) {
    switch (d.type) {
        case PropertyType::Number: return "Number";
        case PropertyType::Boolean: return "Boolean";
        case PropertyType::Colour: return "Colour";
        case PropertyType::Position: return "Position";
        case PropertyType::Twips: return "Twips";
        case PropertyType::Text: return "Text";
        case PropertyType::Picture: return "Picture";
    }
    return "Number";
}

namespace {

// The pixels a place or size lands on: a placed control's as its rectangle
// shows, a surface's own (scale, current point) on its canvas, a line's ends
// and the form's outer size on the form.
std::optional<int> PixelsOf(const Core& core, Prop p, double v) {
    if (auto* placed = dynamic_cast<const PlacedCore*>(&core)) {
        const QRect r = placed->pixelRect();
        switch (p) {
            case Prop::Left: return r.x();
            case Prop::Top: return r.y();
            case Prop::Width: return r.width();
            case Prop::Height: return r.height();
            default: break;
        }
    }
    if (auto* form = dynamic_cast<const FormImpl*>(&core); form && (p == Prop::Width || p == Prop::Height))
        return ToPixels(v);
    const Canvas* canvas = nullptr;
    if (auto* surface = dynamic_cast<const SurfaceCore*>(&core))
        canvas = &const_cast<SurfaceCore*>(surface)->canvas();
    else if (auto* control = dynamic_cast<const ControlCore*>(&core))
        canvas = &control->form().canvas();
    if (!canvas) return std::nullopt;
    switch (p) {
        case Prop::Left: case Prop::X1: case Prop::X2: case Prop::ScaleLeft: case Prop::CurrentX:
            return ToPixels(canvas->toTwipsX(v));
        case Prop::Top: case Prop::Y1: case Prop::Y2: case Prop::ScaleTop: case Prop::CurrentY:
            return ToPixels(canvas->toTwipsY(v));
        case Prop::Width: case Prop::ScaleWidth: return ToPixels(canvas->toTwipsWidth(v));
        case Prop::Height: case Prop::ScaleHeight: return ToPixels(canvas->toTwipsHeight(v));
        default: return std::nullopt;
    }
}

}  // namespace

PropertyShown ShowProperty(const Core& core, const PropertyDecl& d) {
    PropertyShown shown;
    switch (d.type) {
        case PropertyType::Text: shown.text = core.GetText(d.prop); break;
        case PropertyType::Picture: {
            const forms::Picture picture = core.GetPicture(d.prop);
            if (!picture.Empty()) shown.text = picture.Data()->name;
            break;
        }
        case PropertyType::Boolean:
            shown.number = core.GetNumber(d.prop);
            shown.text = shown.number != 0 ? "True" : "False";
            break;
        case PropertyType::Colour: {
            shown.number = core.GetNumber(d.prop);
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(colorArg(shown.number)));
            shown.text = text;
            break;
        }
        case PropertyType::Number:
            shown.number = core.GetNumber(d.prop);
            shown.text = NumberToText(shown.number);
            break;
        case PropertyType::Position:
        case PropertyType::Twips:
            shown.number = core.GetNumber(d.prop);
            shown.text = NumberToText(shown.number);
            shown.pixels = PixelsOf(core, d.prop, shown.number);
            break;
    }
    return shown;
}

const char* KindName(const Core& core) {
    if (dynamic_cast<const FormImpl*>(&core)) return "Form";
    if (dynamic_cast<const ButtonCore*>(&core)) return "CommandButton";
    if (dynamic_cast<const LabelCore*>(&core)) return "Label";
    if (dynamic_cast<const PictureBoxCore*>(&core)) return "PictureBox";
    if (dynamic_cast<const ImageCore*>(&core)) return "Image";
    if (dynamic_cast<const LineCore*>(&core)) return "Line";
    if (dynamic_cast<const ShapeCore*>(&core)) return "Shape";
    if (dynamic_cast<const TimerCore*>(&core)) return "Timer";
    if (dynamic_cast<const MenuCore*>(&core)) return "Menu";
    if (dynamic_cast<const CheckBoxCore*>(&core)) return "CheckBox";
    if (dynamic_cast<const ComboBoxCore*>(&core)) return "ComboBox";
    return "Control";
}

namespace {
std::string IndexText(int index) { return index == kNoIndex ? std::string() : std::to_string(index); }
}  // namespace

void DescribeForm(Monitor& m, const FormImpl& form) {
    m.Fields({"F", form.name(), "", "Form"});
    for (const auto& c : form.controls()) m.Fields({"F", c->name(), IndexText(c->index()), KindName(*c)});
}

// ---------------------------------------------------------------- the inspected control

namespace {

// Which control the studio inspects, and what it was last sent of each property.
struct Inspection {
    std::string name;
    std::int16_t index = kNoIndex;
    std::vector<std::string> sent;  // per declared property, as its line; empty: not sent yet
    QTimer* timer = nullptr;        // ten times a second while something is inspected
} inspected;

const Core* InspectedCore() {
    FormImpl* form = Runtime::get().mainForm;
    if (!form || inspected.name.empty()) return nullptr;
    if (const ControlCore* c = form->find(inspected.name, inspected.index)) return c;
    if (inspected.index == kNoIndex && inspected.name == form->name()) return form;
    return nullptr;
}

// A line per property whose text or pixels changed since it was last sent.
void SendChanges() {
    Monitor* m = Runtime::get().monitor;
    const Core* core = InspectedCore();
    if (!m || !core) {
        inspected.sent.clear();  // gone for now: all again when it is back
        return;
    }
    const auto props = core->Properties();
    inspected.sent.resize(props.size());
    const std::string index = IndexText(inspected.index);
    for (std::size_t i = 0; i < props.size(); ++i) {
        PropertyShown shown;
        try {
            shown = ShowProperty(*core, props[i]);
        } catch (...) {
            continue;
        }
        const std::string pixels = shown.pixels ? std::to_string(*shown.pixels) : std::string();
        std::string key = shown.text;
        key += '\t';
        key += pixels;
        if (key == inspected.sent[i]) continue;
        inspected.sent[i] = std::move(key);
        m->Fields({"P", inspected.name, index, PropName(props[i].prop), PropertyTypeName(props[i]), shown.text, pixels});
    }
}

void Inspect(std::string name, std::int16_t index) {
    inspected.name = std::move(name);
    inspected.index = index;
    inspected.sent.clear();
    if (inspected.name.empty()) {
        if (inspected.timer) inspected.timer->stop();
        return;
    }
    if (!inspected.timer) {
        inspected.timer = new QTimer(qApp);
        QObject::connect(inspected.timer, &QTimer::timeout, inspected.timer, [] { SendChanges(); });
    }
    SendChanges();
    inspected.timer->start(100);
}

void Obey(std::uint64_t monitor, const Command& c) {
    Runtime& rt = Runtime::get();
    if (!rt.monitor || rt.monitor->Id() != monitor) return;  // from a watch that has ended
    switch (c.kind) {
        case Command::Inspect: Inspect(c.name, c.index); break;
        case Command::Pause: rt.pause(); break;
        case Command::Step:
            for (int i = 0; i < c.times; ++i) rt.step();
            break;
        case Command::Continue: rt.resume(); break;
        case Command::Gone: Unwatched(); break;
    }
}

}  // namespace

void PostCommands(std::uint64_t monitor) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [monitor] {
            Runtime& rt = Runtime::get();
            if (!rt.monitor || rt.monitor->Id() != monitor) return;  // from a watch that has ended
            for (const Command& c : rt.monitor->TakeCommands()) Obey(monitor, c);
        },
        Qt::QueuedConnection);
}

void Unwatched() {
    Inspect({}, kNoIndex);
    Runtime::get().resume();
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

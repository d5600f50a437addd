// The inspection: the form and its controls described for the studio, and
// the elements Load and Unload make and take away; a property shown as the
// inspector shows it, and the inspected control's changes sent ten times a
// second. The studio's commands are taken here.
#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "controls/control.h"
#include "form_impl.h"
#include "monitor.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::detail {

// ---------------------------------------------------------------- showing properties

namespace {

channel::ValueType ValueTypeOf(const PropertyDecl& d) {
    switch (d.type) {
        case PropertyType::Number: return channel::ValueType::Number;
        case PropertyType::Boolean: return channel::ValueType::Boolean;
        case PropertyType::Colour: return channel::ValueType::Colour;
        case PropertyType::Position: return channel::ValueType::Position;
        case PropertyType::Twips: return channel::ValueType::Twips;
        case PropertyType::Text: return channel::ValueType::Text;
        case PropertyType::Picture: return channel::ValueType::Picture;
    }
    return channel::ValueType::Number;
}

}  // namespace

std::string_view PropertyTypeName(const PropertyDecl& d) { return channel::NameOf(ValueTypeOf(d)); }

namespace {

// A number as the inspector shows a value of this type.
std::string NumberShown(PropertyType type, double number) {
    switch (type) {
        case PropertyType::Boolean: return number != 0 ? "True" : "False";
        case PropertyType::Colour: {
            char text[16];
            std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(colorArg(number)));
            return text;
        }
        default: return NumberToText(number);
    }
}

}  // namespace

PropertyShown ShowProperty(const Core& core, const PropertyDecl& d) {
    PropertyShown shown;
    switch (CarrierOf(d.type)) {
        case Carrier::Text: shown.text = core.GetText(d); break;
        case Carrier::Picture: {
            const forms::Picture picture = core.GetPicture(d);
            if (!picture.Empty()) shown.text = picture.Data()->name;
            break;
        }
        case Carrier::Number:
            shown.number = core.GetNumber(d);
            shown.text = NumberShown(d.type, shown.number);
            // The whole pixels a place or size lands on; a size in twips is on the screen's.
            if (d.access.pixels)
                shown.pixels = d.access.pixels(core, shown.number);
            else if (d.type == PropertyType::Twips)
                shown.pixels = ToPixels(shown.number);
            break;
    }
    return shown;
}

std::string DefaultShown(const PropertyDecl& d) {
    const PropertyDefault& byDefault = d.byDefault;
    if (!byDefault.fixed || CarrierOf(d.type) != Carrier::Number) return std::string(byDefault.text);
    return NumberShown(d.type, byDefault.number);
}

void DescribeForm(Monitor& m, const FormImpl& form) {
    m.Write(channel::Control{form.name(), channel::kNoIndex, form.Kind().name});
    for (const auto& c : form.controls()) m.Write(channel::Control{c->name(), c->index(), c->Kind().name});
}

void ReportLoaded(Monitor& m, const ControlCore& element) {
    m.Write(channel::Loaded{element.name(), element.index(), element.Kind().name});
}

void ReportUnloaded(Monitor& m, const std::string& array, std::int16_t index) {
    m.Write(channel::Unloaded{array, index});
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
        m->Write(channel::Property{inspected.name, inspected.index, props[i].name, ValueTypeOf(props[i]), shown.text,
                                   shown.pixels});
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
    inspected.timer->start(channel::kInspectEvery);
}

// The studio's close: the program ends as its window's close box would end
// it, Unload first. Never inside a handler or a message box (the command
// waits for them), and never twice.
void CloseAsAsked() {
    Runtime& rt = Runtime::get();
    if (rt.ended || !rt.mainForm) return;
    if (rt.handlerDepth > 0 || rt.modalDepth > 0) {
        QTimer::singleShot(20, qApp, [] { CloseAsAsked(); });
        return;
    }
    rt.mainForm->unload();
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
        case Command::Close: CloseAsAsked(); break;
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

}  // namespace forms::detail

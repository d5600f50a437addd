// The inspection: the form and its controls described for the studio, a
// property shown as the inspector shows it, and the inspected control's
// changes sent ten times a second; the studio's commands are taken here.
#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <cstdio>
#include <vector>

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
        case Command::Step: rt.step(); break;
        case Command::Continue: rt.resume(); break;
        case Command::Gone: Unwatched(); break;
    }
}

}  // namespace

void PostCommand(std::uint64_t monitor, Command c) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, [monitor, c = std::move(c)] { Obey(monitor, c); }, Qt::QueuedConnection);
}

void Unwatched() {
    Inspect({}, kNoIndex);
    Runtime::get().resume();
}

}  // namespace forms::detail

// The test driver works a form through real toolkit events.
#include "forms/testing.h"
#include "monitor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QAbstractItemView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <stdexcept>

#include "canvas.h"
#include "controls/combo_box.h"
#include "controls/menu.h"
#include "controls/picture_box.h"
#include "controls/timer.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::testing {

using namespace forms::detail;

namespace {

FormImpl& implOf(const std::unique_ptr<Form>& f) {
    if (!f) throw std::logic_error("the driver has no form open");
    return f->Impl();
}

ControlCore& coreNamed(const std::unique_ptr<Form>& f, std::string_view name, std::int16_t index) {
    ControlCore* c = implOf(f).find(name, index);
    if (!c) throw std::logic_error("no control " + std::string(name) + (index == kNoIndex ? "" : "(" + std::to_string(index) + ")"));
    return *c;
}

// A control, or the form by its own name.
Core& coreOrFormNamed(const std::unique_ptr<Form>& f, std::string_view name, std::int16_t index) {
    FormImpl& form = implOf(f);
    if (ControlCore* c = form.find(name, index)) return *c;
    if (index == kNoIndex && name == form.name()) return form;
    return coreNamed(f, name, index);
}

PropertyInfo readProperty(const Core& core, const PropertyDecl& d) {
    PropertyShown shown = ShowProperty(core, d);
    return {std::string(d.name), d.type, shown.number, std::move(shown.text)};
}

std::string iconName(QMessageBox::Icon icon) {
    switch (icon) {
        case QMessageBox::Warning: return "warning";
        case QMessageBox::Critical: return "critical";
        case QMessageBox::Information: return "information";
        case QMessageBox::Question: return "question";
        default: return "none";
    }
}

QWidget* keyTarget(FormImpl& f) {
    QWidget* w = QApplication::focusWidget();
    return w ? w : f.window();
}

}  // namespace

Driver::Driver() {
    Runtime& rt = Runtime::get();
    rt.ended = false;
    rt.handlerDepth = 0;
    rt.modalDepth = 0;
    rt.testMode = true;
    rt.realTimers = false;
    rt.programName = "test";
    rt.resetHold();
    detail::delayPasses = 0;
    ResetRandom();
    UseSystemClock();
    SetDecimalSeparator(".");
    // Every message box is read and answered with a real Enter key.
    rt.onMessageBox = [this](QMessageBox& box) {
        messages_.push_back({FromQString(box.text()), FromQString(box.windowTitle()), iconName(box.icon())});
        QTimer::singleShot(answerAfterMs_, &box, [&box] { QTest::keyClick(&box, Qt::Key_Return); });
    };
    rt.onError = [this](const std::string& e) { errors_.push_back(e); };
}

bool Driver::Watch(const std::string& name) {
    Unwatch();
    monitor_ = detail::Monitor::ConnectTo(name, "test");
    Runtime::get().monitor = monitor_.get();
    // A form already open is described now; one opened later as it starts.
    if (monitor_ && form_) DescribeForm(*monitor_, form_->Impl());
    return monitor_ != nullptr;
}

void Driver::Unwatch() {
    if (monitor_) Unwatched();
    Runtime::get().monitor = nullptr;
    if (monitor_) monitor_->Flush();
    monitor_.reset();
}

Driver::~Driver() {
    Unwatch();
    form_.reset();
    Runtime& rt = Runtime::get();
    rt.onMessageBox = nullptr;
    rt.onError = nullptr;
    rt.mainForm = nullptr;
    rt.ended = false;
    rt.realTimers = true;
    rt.resetHold();
    UseSystemClock();
    SetDecimalSeparator(".");
    QApplication::processEvents();
}

Form& Driver::Open(std::unique_ptr<Form> form) {
    form_ = std::move(form);
    FormImpl& f = implOf(form_);
    Runtime::get().programName = f.name();
    f.start();
    if (!Runtime::get().ended) {
        (void)QTest::qWaitForWindowExposed(f.window());
        f.window()->activateWindow();
        (void)QTest::qWaitForWindowActive(f.window());
    }
    ProcessEvents();
    return *form_;
}

bool Driver::Click(std::string_view name, std::int16_t index) {
    ControlCore& c = coreNamed(form_, name, index);
    if (QWidget* w = c.widget()) {
        if (!w->isVisible() || !w->isEnabled()) return false;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    } else {
        if (!c.visible()) return false;
        const QRect r = c.pixelRect();
        ClickForm(r.center().x(), r.center().y());
    }
    ProcessEvents();
    return true;
}

void Driver::ClickForm(int x, int y) {
    QTest::mouseClick(implOf(form_).client(), Qt::LeftButton, {}, QPoint(x, y));
    ProcessEvents();
}

void Driver::PressKey(std::string_view key) {
    FormImpl& f = implOf(form_);
    Qt::KeyboardModifiers mods;
    std::string k(key);
    if (k.rfind("Alt+", 0) == 0) {
        mods = Qt::AltModifier;
        k = k.substr(4);
    }
    static const std::map<std::string, Qt::Key> named = {
        {"Enter", Qt::Key_Return}, {"Esc", Qt::Key_Escape}, {"Space", Qt::Key_Space}, {"Tab", Qt::Key_Tab},
        {"Up", Qt::Key_Up},        {"Down", Qt::Key_Down},  {"Left", Qt::Key_Left},   {"Right", Qt::Key_Right}};
    if (auto it = named.find(k); it != named.end()) {
        QTest::keyClick(keyTarget(f), it->second, mods);
    } else if (k.size() == 1) {
        const char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])));
        QTest::keyClick(keyTarget(f), static_cast<Qt::Key>(ch), mods);
    } else {
        throw std::logic_error("the driver knows no key " + k);
    }
    ProcessEvents();
}

void Driver::Type(const std::string& text) {
    QWidget* target = keyTarget(implOf(form_));
    const QString all = ToQString(text);
    for (qsizetype i = 0; i < all.size(); ++i) {
        const qsizetype n = all.at(i).isHighSurrogate() && i + 1 < all.size() ? 2 : 1;
        const QString ch = all.mid(i, n);
        i += n - 1;
        // QTest's typing knows only ASCII keys; other characters come as text alone, as an input method sends them.
        if (ch.at(0).unicode() < 0x80)
            QTest::keyClicks(target, ch);
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, ch, Qt::NoModifier);
    }
    ProcessEvents();
}

bool Driver::ChooseMenu(std::string_view item) {
    FormImpl& f = implOf(form_);
    auto* core = dynamic_cast<MenuCore*>(&coreNamed(form_, item, kNoIndex));
    if (!core || core->isTitle()) throw std::logic_error(std::string(item) + " is not a menu item");
    QMenuBar* bar = f.menuBar();
    QMenu* menu = nullptr;
    for (QAction* title : bar->actions())
        if (title->menu() && title->menu()->actions().contains(core->action())) menu = title->menu();
    if (!menu) return false;
    QAction* title = menu->menuAction();
    if (!title->isEnabled() || !title->isVisible()) return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    ProcessEvents();
    if (!menu->isVisible()) return false;
    QAction* a = core->action();
    if (!a->isEnabled() || !a->isVisible() || a->isSeparator()) {
        QTest::keyClick(menu, Qt::Key_Escape);
        ProcessEvents();
        if (menu->isVisible()) menu->hide();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    ProcessEvents();
    return true;
}

bool Driver::ChooseItem(std::string_view combo, int row) {
    auto* core = dynamic_cast<ComboBoxCore*>(&coreNamed(form_, combo, kNoIndex));
    if (!core) throw std::logic_error(std::string(combo) + " is not a combo box");
    QComboBox* c = core->combo();
    if (!c->isVisible() || !c->isEnabled() || row < 0 || row >= c->count()) return false;
    c->showPopup();
    ProcessEvents();
    QAbstractItemView* view = c->view();
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    ProcessEvents();
    return true;
}

void Driver::CloseWindow() {
    implOf(form_).window()->close();
    ProcessEvents();
}

void Driver::ResizeClient(int w, int h) {
    FormImpl& f = implOf(form_);
    const int menu = f.menuBar() ? f.menuBar()->height() : 0;
    f.window()->resize(w, h + menu);
    ProcessEvents();
}

void Driver::SetWindowState(int state) {
    implOf(form_).form().WindowState = static_cast<std::int16_t>(state);
    ProcessEvents();
    Wait(20);
}

void Driver::Tick(std::string_view timer, int times, std::int16_t index) {
    auto* core = dynamic_cast<TimerCore*>(&coreNamed(form_, timer, index));
    if (!core) throw std::logic_error(std::string(timer) + " is not a timer");
    for (int i = 0; i < times; ++i) core->fire();
    ProcessEvents();
}

void Driver::UseRealTimers(bool on) {
    Runtime::get().realTimers = on;
    for (auto& c : implOf(form_).controls())
        if (auto* t = dynamic_cast<TimerCore*>(c.get())) t->start();
}

void Driver::Wait(int milliseconds) {
    // A real event loop, as a program runs: QTest::qWait sleeps between rounds and would starve fast timers.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void Driver::ProcessEvents() {
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

void Driver::SetClock(DateTime fixed) {
    forms::SetClock([fixed] { return fixed; });
}

void Driver::SetClock(ClockSource source) { forms::SetClock(std::move(source)); }

void Driver::SetRandomState(std::uint64_t state) { forms::SetRandomState(state); }

bool Driver::Ended() const { return Runtime::get().ended; }

bool Driver::WindowVisible() const { return form_ && implOf(form_).window()->isVisible(); }

std::string Driver::FocusedControl() const {
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget())
        for (auto& c : implOf(form_).controls())
            if (c->widget() == w) return c->describe();
    return "";
}

PixelRect Driver::Place(std::string_view name, std::int16_t index) const {
    ControlCore& c = coreNamed(form_, name, index);
    const QRect r = c.widget() ? c.widget()->geometry() : c.pixelRect();
    return {r.x(), r.y(), r.width(), r.height()};
}

PixelRect Driver::ClientRect() const {
    SurfaceWidget* client = implOf(form_).client();
    const QPoint at = client->mapToGlobal(QPoint(0, 0));
    return {at.x(), at.y(), client->width(), client->height()};
}

Color Driver::SurfacePixel(int x, int y, std::string_view pictureBox) const {
    const QImage* image = &implOf(form_).canvas().image();
    if (!pictureBox.empty()) {
        auto* pb = dynamic_cast<PictureBoxCore*>(&coreNamed(form_, pictureBox, kNoIndex));
        if (!pb) throw std::logic_error(std::string(pictureBox) + " is not a picture box");
        image = &pb->canvas().image();
    }
    if (!image->rect().contains(x, y)) throw std::out_of_range("pixel outside the drawing");
    return FromQColor(QColor(image->pixel(x, y)));
}

Color Driver::ScreenPixel(int x, int y) const {
    // What the window shows now, not a fresh rendering: a change still waiting
    // for its paint must not read as shown.
    SurfaceWidget* client = implOf(form_).client();
    QWidget* window = client->window();
    if (QWindow* handle = window->windowHandle(); handle && window->isVisible()) {
        const QPoint at = client->mapTo(window, QPoint(x, y));
        const QImage shown = handle->screen()->grabWindow(window->winId(), at.x(), at.y(), 1, 1).toImage();
        if (!shown.isNull()) return FromQColor(QColor(shown.pixel(0, 0)));
    }
    const QImage shot = client->grab(QRect(x, y, 1, 1)).toImage();
    return FromQColor(QColor(shot.pixel(0, 0)));
}

void Driver::WriteProperty(std::string_view name, std::int16_t index, std::string_view property, double number) {
    Core& core = coreOrFormNamed(form_, name, index);
    const PropertyDecl& d = core.Declared(property);
    if (CarrierOf(d.type) != Carrier::Number) throw std::logic_error(std::string(property) + " is not a number");
    core.SetNumber(d, number);
}

void Driver::WriteProperty(std::string_view name, std::int16_t index, std::string_view property, const std::string& text) {
    Core& core = coreOrFormNamed(form_, name, index);
    const PropertyDecl& d = core.Declared(property);
    switch (CarrierOf(d.type)) {
        case Carrier::Text: core.SetText(d, text); return;
        case Carrier::Picture: core.SetPicture(d, text.empty() ? forms::Picture() : LoadPicture(text)); return;
        case Carrier::Number: throw std::logic_error(std::string(property) + " is not a text");
    }
}

std::uint64_t Driver::WriteCount(std::string_view name, std::int16_t index, std::string_view property) const {
    const Core& core = coreOrFormNamed(form_, name, index);
    return core.Writes(core.Declared(property)).count;
}

double Driver::LastNumberWritten(std::string_view name, std::int16_t index, std::string_view property) const {
    const Core& core = coreOrFormNamed(form_, name, index);
    return core.Writes(core.Declared(property)).number;
}

std::uint64_t Driver::DelayPasses() const { return detail::delayPasses; }

std::vector<PropertyInfo> Driver::Properties(std::string_view name, std::int16_t index) const {
    const Core& core = coreOrFormNamed(form_, name, index);
    std::vector<PropertyInfo> all;
    for (const PropertyDecl& d : core.Properties()) all.push_back(readProperty(core, d));
    return all;
}

PropertyInfo Driver::ReadProperty(std::string_view name, std::int16_t index, std::string_view property) const {
    const Core& core = coreOrFormNamed(form_, name, index);
    return readProperty(core, core.Declared(property));
}

void Driver::ClearWrites() {
    implOf(form_).ClearWrites();
    for (auto& c : implOf(form_).controls()) c->ClearWrites();
    detail::delayPasses = 0;
}

bool Driver::MenuShowsChecked(std::string_view item) const {
    auto* core = dynamic_cast<MenuCore*>(&coreNamed(form_, item, kNoIndex));
    return core && core->action()->isCheckable() && core->action()->isChecked();
}

bool Driver::MenuGreyed(std::string_view item) const {
    auto* core = dynamic_cast<MenuCore*>(&coreNamed(form_, item, kNoIndex));
    if (!core) return false;
    if (!core->action()->isEnabled()) return true;
    for (QAction* title : implOf(form_).menuBar()->actions())
        if (title->menu() && title->menu()->actions().contains(core->action())) return !title->isEnabled();
    return false;
}

std::vector<std::string> Driver::MenuShown(std::string_view title) const {
    auto* core = dynamic_cast<MenuCore*>(&coreNamed(form_, title, kNoIndex));
    if (!core || !core->isTitle()) throw std::logic_error(std::string(title) + " is not a menu title");
    std::vector<std::string> shown;
    for (QAction* item : core->menu()->actions())
        if (item->isVisible()) shown.push_back(item->isSeparator() ? "-" : FromQString(item->text()));
    return shown;
}

}  // namespace forms::testing

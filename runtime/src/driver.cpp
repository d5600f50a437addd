// The test driver works a form through real toolkit events.
#include "forms/testing.h"
#include "monitor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QInputDialog>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "canvas.h"
#include "controls/combo_box.h"
#include "controls/list_box.h"
#include "controls/menu.h"
#include "controls/picture_box.h"
#include "controls/scroll_bar.h"
#include "controls/timer.h"
#include "form_impl.h"
#include "runtime.h"
#include "toolkit.h"

namespace forms::testing {

using namespace forms::detail;

namespace {

// Works an open form as a user would: finds a control by name, works out a widget and a point in
// it, sends mouse, key or input method events there, then lets pending events run before
// returning. The constructor puts the shared Runtime into test mode and hooks message boxes, text
// prompts and errors, which are recorded, the boxes being answered from queues; the destructor
// removes the hooks. Open comes before the calls that name a control, because the lookup throws
// while no form is held. Properties, pixels and write counts are read from the same live objects.
FormImpl& implOf(const std::unique_ptr<Form>& f) {
    if (!f) throw std::logic_error("the driver has no form open");
    return f->Impl();
}

// Throws instead of returning null, so callers use the result unchecked. The index appears in the
// message only when one was given, as in "no control Box(2)".
ControlCore& coreNamed(const std::unique_ptr<Form>& f, std::string_view name, std::int16_t index) {
    ControlCore* c = implOf(f).find(name, index);
    if (!c) throw std::logic_error("no control " + std::string(name) + (index == kNoIndex ? "" : "(" + std::to_string(index) + ")"));
    return *c;
}

// A control, or the form by its own name.
Core& coreOrFormNamed(const std::unique_ptr<Form>& f, std::string_view name, std::int16_t index) {
    FormImpl& form = implOf(f);
    // A control is looked for first, so it wins over a form of the same name.
    if (ControlCore* c = form.find(name, index)) return *c;
    if (index == kNoIndex && name == form.name()) return form;
    // Nothing matched, so this lookup fails as well; it is called for the exception it throws.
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

// The focus is asked of the whole application, so a key can go to another window that holds it.
// With no focus anywhere, the form's window gets the key.
QWidget* keyTarget(FormImpl& f) {
    QWidget* w = QApplication::focusWidget();
    return w ? w : f.window();
}

// Characters as typed on a keyboard: QTest's typing knows only ASCII keys;
// other characters come as text alone.
void TypeInto(QWidget* target, const QString& all) {
    for (qsizetype i = 0; i < all.size(); ++i) {
        // A character outside the basic plane takes two UTF-16 units and must go out as one key
        // event. For "a" followed by such a character the size is 3: n is 1 at i = 0, then 2 at i
        // = 1, and two events are sent.
        const qsizetype n = all.at(i).isHighSurrogate() && i + 1 < all.size() ? 2 : 1;
        const QString ch = all.mid(i, n);
        i += n - 1;
        if (ch.at(0).unicode() < 0x80)
            QTest::keyClicks(target, ch);
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, ch, Qt::NoModifier);
    }
}

// Where a Pointer lands: the widget that gets the event and the point in its pixels.
struct Spot {
    QWidget* widget;
    QPointF at;
};

// Three cases in order: the form's own surface, a picture box, any other placed control. The order
// matters, because a picture box measures Scale units on its own canvas while other controls use
// the scale they are placed by.
Spot SpotOf(const std::unique_ptr<Form>& f, std::string_view name, const Pointer& p) {
    FormImpl& form = implOf(f);
    const auto pixels = [&](double twips) { return twips / kTwipsPerPixel; };
    // The form's name means the form only if no control has that name, the same precedence as in
    // coreOrFormNamed.
    if (p.index == kNoIndex && name == form.name() && !form.find(name, kNoIndex)) {
        const Canvas& c = form.canvas();
        switch (p.units) {
            case Units::Scale: return {form.client(), {c.toPixelX(p.x), c.toPixelY(p.y)}};
            case Units::Twips: return {form.client(), {pixels(p.x), pixels(p.y)}};
            case Units::Pixels: return {form.client(), {p.x, p.y}};
        }
    }
    ControlCore& core = coreNamed(f, name, p.index);
    // A timer, for one, is a control without a position, so the mouse cannot be aimed at it.
    auto* placed = dynamic_cast<PlacedCore*>(&core);
    if (!placed) throw std::logic_error(std::string(name) + " has no place for the mouse");
    if (auto* pic = dynamic_cast<PictureBoxCore*>(&core)) {
        const Canvas& c = pic->canvas();
        // Scale and Twips points count from the canvas corner, which lies inside the border, while
        // the event needs widget coordinates. With a border of 2, the canvas pixel (10, 10) is
        // sent at (12, 12). Points given in Pixels are already the widget's own and get no border.
        const double border = pic->surfaceWidget().border;
        switch (p.units) {
            case Units::Scale: return {pic->widget(), {c.toPixelX(p.x) + border, c.toPixelY(p.y) + border}};
            case Units::Twips: return {pic->widget(), {pixels(p.x) + border, pixels(p.y) + border}};
            case Units::Pixels: return {pic->widget(), {p.x, p.y}};
        }
    }
    // From the top-left, in the units of its Width and Height.
    const Canvas& c = placed->scale();
    // The size conversion is given a magnitude and the sign is put back afterwards. A p.x of -3
    // becomes minus the twips of 3, which lands to the left of the control.
    const auto along = [](double v, double magnitude) { return v < 0 ? -magnitude : magnitude; };
    QPointF at;
    switch (p.units) {
        case Units::Scale:
            at = {pixels(along(p.x, c.toTwipsWidth(std::abs(p.x)))), pixels(along(p.y, c.toTwipsHeight(std::abs(p.y))))};
            break;
        case Units::Twips: at = {pixels(p.x), pixels(p.y)}; break;
        case Units::Pixels: at = {p.x, p.y}; break;
    }
    // A control without a widget is reached through the form's client area, so the point is moved
    // by the control's corner: (5, 5) in a control at (40, 30) is sent to the client at (45, 35).
    if (QWidget* w = core.widget()) return {w, at};
    return {form.client(), at + QPointF(core.pixelRect().topLeft())};
}

// One button, the one that caused the event. A value that is neither exactly RightButton nor
// exactly MiddleButton counts as the left button.
Qt::MouseButton QtButton(std::int16_t b) {
    return b == RightButton ? Qt::RightButton : b == MiddleButton ? Qt::MiddleButton : Qt::LeftButton;
}

// The set of buttons held down. Here the value is read as bits, so several buttons can be
// combined, and 0 gives none.
Qt::MouseButtons QtButtons(std::int16_t b) {
    Qt::MouseButtons all;
    if (b & LeftButton) all |= Qt::LeftButton;
    if (b & RightButton) all |= Qt::RightButton;
    if (b & MiddleButton) all |= Qt::MiddleButton;
    return all;
}

Qt::KeyboardModifiers QtModifiers(std::int16_t shift) {
    Qt::KeyboardModifiers m;
    if (shift & ShiftHeld) m |= Qt::ShiftModifier;
    if (shift & CtrlHeld) m |= Qt::ControlModifier;
    if (shift & AltHeld) m |= Qt::AltModifier;
    return m;
}

// A mouse event as the window system delivers it (spontaneous: a press gives the focus).
void SendMouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers modifiers) {
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, modifiers, QPointingDevice::primaryPointingDevice());
    // Straight to notify, as QTest does: sendEvent would clear the mark.
    QSpontaneKeyEvent::setSpontaneous(&e);
    qApp->notify(w, &e);
}

// QScrollBar keeps its own initStyleOption protected, so the option is filled in by hand. The
// style needs the range, position, orientation and direction to say where the groove and thumb
// lie, and DragScrollBar aims by that answer.
QStyleOptionSlider OptionOf(const QScrollBar* bar) {
    QStyleOptionSlider o;
    o.initFrom(bar);
    o.subControls = QStyle::SC_None;
    o.activeSubControls = QStyle::SC_None;
    o.orientation = bar->orientation();
    o.minimum = bar->minimum();
    o.maximum = bar->maximum();
    o.sliderPosition = bar->sliderPosition();
    o.sliderValue = bar->value();
    o.singleStep = bar->singleStep();
    o.pageStep = bar->pageStep();
    o.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal) o.state |= QStyle::State_Horizontal;
    return o;
}

}  // namespace

// The Runtime is shared by the whole process, so state left by an earlier driver is reset here:
// the ended flag, the nesting depths, held events, the random sequence, the clock and the decimal
// separator. Tests then start alike whatever ran before them.
Driver::Driver() {
    Runtime& rt = Runtime::get();
    rt.ended = false;
    rt.handlerDepth = 0;
    rt.modalDepth = 0;
    rt.testMode = true;
    // Timers do not tick by themselves in a test. Tick fires them by hand, and UseRealTimers turns
    // real time back on.
    rt.realTimers = false;
    rt.programName = "test";
    rt.resetHold();
    detail::delayPasses = 0;
    ResetRandom();
    UseSystemClock();
    SetDecimalSeparator(".");
    // Every message box is read and answered with a real Enter key, or with
    // a click on the button the test asked for.
    rt.onMessageBox = [this](QMessageBox& box) {
        // Recorded before an answer is looked up, so the message is kept even when the queued
        // answer fits no button.
        messages_.push_back({FromQString(box.text()), FromQString(box.windowTitle()), iconName(box.icon()),
                             box.property(kButtonsProperty).toInt()});
        // Stays null when no answer is queued, and the box then gets Enter. One queued answer is
        // used up per box, in the order they were given.
        QAbstractButton* chosen = nullptr;
        if (!answers_.empty()) {
            const int pressed = answers_.front();
            answers_.erase(answers_.begin());
            for (QAbstractButton* b : box.buttons())
                if (b->property(kAnswerProperty).toInt() == pressed) chosen = b;
            if (!chosen) throw std::logic_error("the message box has no button for the answer " + std::to_string(pressed));
        }
        // The callback runs only once an event loop turns, after this hook has returned. With the
        // box as context, the answer is dropped if the box is destroyed first.
        QTimer::singleShot(answerAfterMs_, &box, [&box, chosen] {
            if (chosen)
                QTest::mouseClick(chosen, Qt::LeftButton);
            else
                QTest::keyClick(&box, Qt::Key_Return);
        });
    };
    // A box that asks for a text: the answer typed in and 确定, or 取消.
    rt.onAskText = [this](QInputDialog& box) {
        asked_.push_back({FromQString(box.labelText()), FromQString(box.windowTitle()), FromQString(box.textValue())});
        // Two levels: the outer one is empty when no answer is queued, and Enter then accepts the
        // text already in the box. An empty inner one means cancel, and a string inside is the
        // text to type.
        std::optional<std::optional<std::string>> answer;
        if (!texts_.empty()) {
            answer = texts_.front();
            texts_.erase(texts_.begin());
        }
        QTimer::singleShot(answerAfterMs_, &box, [&box, answer] {
            QLineEdit* field = box.findChild<QLineEdit*>();
            if (answer && !*answer) {
                // Escape goes to the edit field when there is one, as it would from a user who is
                // typing there, and otherwise to the box.
                QTest::keyClick(field ? static_cast<QWidget*>(field) : &box, Qt::Key_Escape);
                return;
            }
            if (answer && field) {
                field->setFocus();
                // With everything selected, the first character typed replaces the text the box
                // came with.
                field->selectAll();
                TypeInto(field, ToQString(**answer));
            }
            QTest::keyClick(field ? static_cast<QWidget*>(field) : &box, Qt::Key_Return);
        });
    };
    rt.onError = [this](const std::string& e) { errors_.push_back(e); };
}

// An earlier connection is dropped first, even if the new one then fails. On failure the result is
// false and the Runtime's monitor is null.
bool Driver::Watch(const std::string& name) {
    Unwatch();
    monitor_ = detail::Monitor::ConnectTo(name, "test");
    // The Runtime gets a plain pointer; monitor_ keeps ownership, so Unwatch has to clear this
    // pointer before the monitor is destroyed.
    Runtime::get().monitor = monitor_.get();
    // A form already open is described now; one opened later as it starts.
    if (monitor_ && form_) DescribeForm(*monitor_, form_->Impl());
    return monitor_ != nullptr;
}

// The order matters: Unwatched() runs while the Runtime still points at the monitor, then the
// pointer is cleared so that nothing reaches it through the Runtime, then what is waiting is
// flushed, and only then is the monitor destroyed. Calling this with no monitor does no harm.
void Driver::Unwatch() {
    if (monitor_) Unwatched();
    Runtime::get().monitor = nullptr;
    if (monitor_) monitor_->Flush();
    monitor_.reset();
}

// The form is destroyed while the hooks are still in place, so boxes and errors raised on its way
// out are still handled. The hooks capture this driver and must be cleared before it is gone.
Driver::~Driver() {
    Unwatch();
    form_.reset();
    Runtime& rt = Runtime::get();
    rt.onMessageBox = nullptr;
    rt.onAskText = nullptr;
    rt.onError = nullptr;
    rt.mainForm = nullptr;
    rt.ended = false;
    rt.realTimers = true;
    rt.resetHold();
    UseSystemClock();
    SetDecimalSeparator(".");
    QApplication::processEvents();
}

// A form opened earlier is destroyed when the new one takes its place. The program name is set
// before start(), so code that runs while the form starts already sees it.
Form& Driver::Open(std::unique_ptr<Form> form) {
    form_ = std::move(form);
    FormImpl& f = implOf(form_);
    // As a program started alone: its name is its form's caption.
    Runtime::get().programName = form_->Caption;
    f.start();
    // A form may end the program while it starts. Its window might then never appear, and these
    // waits would run until they time out.
    if (!Runtime::get().ended) {
        (void)QTest::qWaitForWindowExposed(f.window());
        f.window()->activateWindow();
        (void)QTest::qWaitForWindowActive(f.window());
    }
    ProcessEvents();
    return *form_;
}

// Clicks the middle of the control. Returns false, with no event sent, when the control cannot be
// clicked; an unknown name throws instead.
bool Driver::Click(std::string_view name, std::int16_t index) {
    ControlCore& c = coreNamed(form_, name, index);
    if (QWidget* w = c.widget()) {
        if (!w->isVisible() || !w->isEnabled()) return false;
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    } else {
        // With no widget to ask, the control's own visibility decides, and the click goes to the
        // form's client at the centre of the control's rectangle.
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

// Takes a key name with optional prefixes. They are tried once each, in the order Alt+, Shift+,
// Ctrl+, and are to be written in that order: "Shift+Ctrl+Home" gives up Shift, then Ctrl, and
// leaves "Home".
void Driver::PressKey(std::string_view key) {
    FormImpl& f = implOf(form_);
    Qt::KeyboardModifiers mods;
    std::string k(key);
    for (const auto& [prefix, modifier] : {std::pair{"Alt+", Qt::AltModifier}, std::pair{"Shift+", Qt::ShiftModifier},
                                           std::pair{"Ctrl+", Qt::ControlModifier}}) {
        // The prefix is taken only when something follows it, so k never becomes empty. "Ctrl++"
        // gives Ctrl with the key "+", while a bare "Ctrl+" stays whole and ends in the exception
        // below.
        for (const std::string p = prefix; k.size() > p.size() && k.rfind(p, 0) == 0;) {
            mods |= modifier;
            k = k.substr(p.size());
        }
    }
    static const std::map<std::string, Qt::Key> named = [] {
        std::map<std::string, Qt::Key> keys = {
            {"Enter", Qt::Key_Return}, {"Esc", Qt::Key_Escape},     {"Space", Qt::Key_Space},   {"Tab", Qt::Key_Tab},
            {"Up", Qt::Key_Up},        {"Down", Qt::Key_Down},      {"Left", Qt::Key_Left},     {"Right", Qt::Key_Right},
            {"Backspace", Qt::Key_Backspace}, {"Delete", Qt::Key_Delete}, {"Home", Qt::Key_Home}, {"End", Qt::Key_End},
            {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown}};
        // The function keys have consecutive codes in Qt, so F5 is Key_F1 + 4.
        for (int i = 1; i <= 12; ++i) keys["F" + std::to_string(i)] = static_cast<Qt::Key>(Qt::Key_F1 + i - 1);
        return keys;
    }();
    if (auto it = named.find(k); it != named.end()) {
        QTest::keyClick(keyTarget(f), it->second, mods);
    } else if (k.size() == 1 && (mods & (Qt::AltModifier | Qt::ControlModifier))) {
        // With Alt or Ctrl the key is sent as a key code, not as typed text. Qt's codes for
        // letters are their capital ASCII codes, so the "c" of "Ctrl+c" must be raised to "C" to
        // match Key_C.
        const char ch = static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])));
        QTest::keyClick(keyTarget(f), static_cast<Qt::Key>(ch), mods);
    } else if (k.size() == 1) {
        // The character a keyboard types: a capital with Shift.
        const unsigned char c = static_cast<unsigned char>(k[0]);
        // Without Shift a letter is typed small, even if the name gives a capital: "A" types "a",
        // and "Shift+a" types "A". A character of several UTF-8 bytes does not get here, since k
        // is then longer than 1; Type handles those.
        QTest::keyClick(keyTarget(f), static_cast<char>(mods & Qt::ShiftModifier ? std::toupper(c) : std::tolower(c)), mods);
    } else {
        throw std::logic_error("the driver knows no key " + k);
    }
    ProcessEvents();
}

void Driver::Type(const std::string& text) {
    TypeInto(keyTarget(implOf(form_)), ToQString(text));
    ProcessEvents();
}

// Sends text as an input method does, with no key events. An empty composing string skips the
// composition and commits at once.
void Driver::TypeByInputMethod(const std::string& text, const std::string& composing) {
    QWidget* target = keyTarget(implOf(form_));
    if (!composing.empty()) {
        // The composition shows in the field, underlined, before anything is committed.
        const QString shown = ToQString(composing);
        // The cursor attribute puts the cursor after the last composed character, at 3 for a
        // composition of three. Its length of 1 keeps the cursor visible.
        QInputMethodEvent compose(shown, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(shown.size()), 1)});
        QApplication::sendEvent(target, &compose);
        ProcessEvents();
    }
    // This event carries no composition text, so the composition disappears from the field as the
    // committed text goes in.
    QInputMethodEvent commit;
    commit.setCommitString(ToQString(text));
    QApplication::sendEvent(target, &commit);
    ProcessEvents();
}

// Gives the focus with the reason a mouse click would have, but sends no mouse event, so nothing
// is clicked. A control without a widget throws.
void Driver::Focus(std::string_view name, std::int16_t index) {
    ControlCore& c = coreNamed(form_, name, index);
    if (!c.widget()) throw std::logic_error(std::string(name) + " cannot take the focus");
    c.widget()->setFocus(Qt::MouseFocusReason);
    ProcessEvents();
}

void Driver::MouseDown(std::string_view name, Pointer p) {
    const Spot s = SpotOf(form_, name, p);
    // On a press, Qt counts the pressed button among those held, so it is passed both ways.
    SendMouse(s.widget, QEvent::MouseButtonPress, s.at, QtButton(p.button), QtButtons(p.button), QtModifiers(p.shift));
    ProcessEvents();
}

void Driver::MouseUp(std::string_view name, Pointer p) {
    const Spot s = SpotOf(form_, name, p);
    // On a release, the button let go is no longer among those held, hence none.
    SendMouse(s.widget, QEvent::MouseButtonRelease, s.at, QtButton(p.button), Qt::NoButton, QtModifiers(p.shift));
    ProcessEvents();
}

void Driver::MouseMove(std::string_view name, Pointer p) {
    // For a move, the Pointer's button means the buttons held during it: a combination is a drag
    // with several, and 0 is a plain hover.
    const Spot s = SpotOf(form_, name, p);
    // Moves with no button held reach a widget only where the mouse is followed, as on a screen.
    SendMouse(s.widget, QEvent::MouseMove, s.at, Qt::NoButton, QtButtons(p.button), QtModifiers(p.shift));
    ProcessEvents();
}

// Follows Qt's order for a double click: the second press arrives as the double-click event, and
// both clicks end in a release. The left button is used whatever the Pointer says.
void Driver::DoubleClick(std::string_view name, Pointer p) {
    const Spot s = SpotOf(form_, name, p);
    const Qt::KeyboardModifiers m = QtModifiers(p.shift);
    SendMouse(s.widget, QEvent::MouseButtonPress, s.at, Qt::LeftButton, Qt::LeftButton, m);
    SendMouse(s.widget, QEvent::MouseButtonRelease, s.at, Qt::LeftButton, Qt::NoButton, m);
    SendMouse(s.widget, QEvent::MouseButtonDblClick, s.at, Qt::LeftButton, Qt::LeftButton, m);
    SendMouse(s.widget, QEvent::MouseButtonRelease, s.at, Qt::LeftButton, Qt::NoButton, m);
    ProcessEvents();
}

namespace {
QListWidget* ListNamed(const std::unique_ptr<Form>& f, std::string_view name, std::int16_t index) {
    auto* core = dynamic_cast<ListBoxCore*>(&coreNamed(f, name, index));
    if (!core) throw std::logic_error(std::string(name) + " is not a list box");
    return core->list();
}
}  // namespace

// Returns false, with no click, for a list that is hidden or disabled or a row outside 0 to count
// - 1.
bool Driver::ChooseListItem(std::string_view list, int row, std::int16_t index) {
    QListWidget* l = ListNamed(form_, list, index);
    if (!l->isVisible() || !l->isEnabled() || row < 0 || row >= l->count()) return false;
    // A row scrolled out of sight has its rectangle outside the viewport, where a click would miss
    // it. It is brought into view first, and the events that causes are run before the rectangle
    // is read.
    l->scrollToItem(l->item(row));
    ProcessEvents();
    const QPoint at = l->visualItemRect(l->item(row)).center();
    // The rows lie in the viewport and visualItemRect is in its coordinates, so the events go
    // there and not to the list itself.
    SendMouse(l->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, {});
    SendMouse(l->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, {});
    ProcessEvents();
    return true;
}

bool Driver::DoubleClickListItem(std::string_view list, int row, std::int16_t index) {
    QListWidget* l = ListNamed(form_, list, index);
    // This is the first press and release of the double click, so a list that refuses a single
    // click refuses the double one too.
    if (!ChooseListItem(list, row, index)) return false;
    // Read again after the first click, which may have scrolled the list.
    const QPoint at = l->visualItemRect(l->item(row)).center();
    SendMouse(l->viewport(), QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, {});
    SendMouse(l->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, {});
    ProcessEvents();
    return true;
}

// Drags the thumb with the mouse: presses on its centre, moves in steps and releases where the
// style would draw the thumb for the value. A value outside the bar's range drags to the nearer
// end.
bool Driver::DragScrollBar(std::string_view name, int value, std::int16_t index) {
    auto* core = dynamic_cast<ScrollBarCore*>(&coreNamed(form_, name, index));
    if (!core) throw std::logic_error(std::string(name) + " is not a scroll bar");
    QScrollBar* bar = core->bar();
    if (!bar->isVisible() || !bar->isEnabled()) return false;
    const QStyleOptionSlider o = OptionOf(bar);
    const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarGroove, bar);
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, bar);
    const bool across = bar->orientation() == Qt::Horizontal;
    // The distance the thumb can travel, which is shorter than the groove by the thumb's own
    // length. With a groove of 200 pixels, a thumb of 40 and a range of 0 to 100, the span is 160
    // and value 25 lies 40 pixels along. Adding half a thumb aims at its centre, 60 pixels into
    // the groove.
    const int span = across ? groove.width() - thumb.width() : groove.height() - thumb.height();
    const int to = QStyle::sliderPositionFromValue(bar->minimum(), bar->maximum(), std::clamp(value, bar->minimum(), bar->maximum()),
                                                   span, o.upsideDown);
    const QPoint from = thumb.center();
    const QPoint target = across ? QPoint(groove.x() + to + thumb.width() / 2, from.y())
                                 : QPoint(from.x(), groove.y() + to + thumb.height() / 2);
    SendMouse(bar, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, {});
    ProcessEvents();
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
        // Equal steps from the start: a drag of 40 pixels passes 10, 20 and 30, and the last step
        // lies exactly on the target, where the button is released.
        const QPoint at = from + (target - from) * i / kSteps;
        SendMouse(bar, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, {});
        ProcessEvents();
    }
    SendMouse(bar, QEvent::MouseButtonRelease, target, Qt::LeftButton, Qt::NoButton, {});
    ProcessEvents();
    // A pixel can stand for many values. On a span of 160 pixels a range of 0 to 32767 moves by
    // about 205 per pixel, so the exact value may be out of reach and the result is then false.
    return core->value() == value;
}

// Opens the menu from the bar and clicks the item in it. A name that is not a menu item throws; an
// item that cannot be chosen now returns false.
bool Driver::ChooseMenu(std::string_view item) {
    FormImpl& f = implOf(form_);
    auto* core = dynamic_cast<MenuCore*>(&coreNamed(form_, item, kNoIndex));
    if (!core || core->isTitle()) throw std::logic_error(std::string(item) + " is not a menu item");
    QMenuBar* bar = f.menuBar();
    QMenu* menu = nullptr;
    for (QAction* title : bar->actions())
        if (title->menu() && title->menu()->actions().contains(core->action())) menu = title->menu();
    // Only the menus directly on the bar were searched, so an item found in none of them cannot be
    // chosen.
    if (!menu) return false;
    QAction* title = menu->menuAction();
    if (!title->isEnabled() || !title->isVisible()) return false;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(title).center());
    ProcessEvents();
    if (!menu->isVisible()) return false;
    QAction* a = core->action();
    // Tested after the menu has opened, so changes made to the item while it opened count. The
    // menu is closed again before returning, because an open popup would take the mouse and keys
    // of the next step.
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
    // The popup has to be open and its events run before the row's rectangle is asked for, since
    // that depends on the laid-out view.
    c->showPopup();
    ProcessEvents();
    QAbstractItemView* view = c->view();
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    ProcessEvents();
    return true;
}

void Driver::CloseWindow() {
    // Sends the window the same close event as its title bar button would, so the form's own
    // closing steps run.
    implOf(form_).window()->close();
    ProcessEvents();
}

void Driver::ResizeClient(int w, int h) {
    FormImpl& f = implOf(form_);
    // The size asked for is that of the area below the menu bar. With a bar 22 pixels high, a
    // client of 300 by 200 needs a window of 300 by 222.
    const int menu = f.menuBar() ? f.menuBar()->height() : 0;
    f.window()->resize(w, h + menu);
    ProcessEvents();
}

void Driver::SetWindowState(int state) {
    implOf(form_).form().WindowState = static_cast<std::int16_t>(state);
    ProcessEvents();
    // The window system may report the new state a little later, so the event loop is given 20 ms
    // for it to arrive.
    Wait(20);
}

// Calls fire() as a timeout would, without waiting for the interval. The timer's own tests still
// apply, so one that is disabled or has Interval 0 raises nothing.
void Driver::Tick(std::string_view timer, int times, std::int16_t index) {
    auto* core = dynamic_cast<TimerCore*>(&coreNamed(form_, timer, index));
    if (!core) throw std::logic_error(std::string(timer) + " is not a timer");
    for (int i = 0; i < times; ++i) core->fire();
    ProcessEvents();
}

// The flag alone starts nothing. Calling start() makes each timer look at it again, which sets its
// QTimer going when on is true and stops it when on is false.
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

// The clock stands still: each reading gives this same time until another clock is set.
void Driver::SetClock(DateTime fixed) {
    forms::SetClock([fixed] { return fixed; });
}

void Driver::SetClock(ClockSource source) { forms::SetClock(std::move(source)); }

void Driver::SetRandomState(std::uint64_t state) { forms::SetRandomState(state); }

bool Driver::Ended() const { return Runtime::get().ended; }

// With no form open this is false, not an exception.
bool Driver::WindowVisible() const { return form_ && implOf(form_).window()->isVisible(); }

// The focus may sit in a widget inside a control, such as the edit field of a combo box, so the
// search climbs through the parents and takes the nearest one that is a control's widget. The
// result is empty when there is none.
std::string Driver::FocusedControl() const {
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget())
        for (auto& c : implOf(form_).controls())
            if (c->widget() == w) return c->describe();
    return "";
}

// The rectangle is relative to the form's client area. A widget's own position counts from its
// parent, so it is mapped to the client, which also holds for a control inside a container.
PixelRect Driver::Place(std::string_view name, std::int16_t index) const {
    ControlCore& c = coreNamed(form_, name, index);
    QRect r = c.pixelRect();
    if (QWidget* w = c.widget()) r = QRect(w->mapTo(implOf(form_).client(), QPoint(0, 0)), w->size());
    return {r.x(), r.y(), r.width(), r.height()};
}

// Unlike Place, the corner is given in screen coordinates; the width and height are the client's
// own.
PixelRect Driver::ClientRect() const {
    SurfaceWidget* client = implOf(form_).client();
    const QPoint at = client->mapToGlobal(QPoint(0, 0));
    return {at.x(), at.y(), client->width(), client->height()};
}

// Reads the stored drawing, not the screen, so other controls lying over it do not show. An empty
// pictureBox means the form's own drawing. In an image 100 pixels wide, x runs from 0 to 99, and a
// point outside throws.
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
        // The grab counts from the window's corner, so a client point is first moved by whatever
        // lies above or beside the client, such as the menu bar.
        const QPoint at = client->mapTo(window, QPoint(x, y));
        const QImage shown = handle->screen()->grabWindow(window->winId(), at.x(), at.y(), 1, 1).toImage();
        // A platform that cannot grab the screen gives an empty image. The pixel then comes from
        // rendering the client, as it does when the window is not visible.
        if (!shown.isNull()) return FromQColor(QColor(shown.pixel(0, 0)));
    }
    const QImage shot = client->grab(QRect(x, y, 1, 1)).toImage();
    return FromQColor(QColor(shot.pixel(0, 0)));
}

// Goes through Core::SetNumber, so the write is counted, and a read-only property throws.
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
        // For a picture the text is what LoadPicture is given, and an empty text clears the
        // picture.
        case Carrier::Picture: core.SetPicture(d, text.empty() ? forms::Picture() : LoadPicture(text)); return;
        case Carrier::Number: throw std::logic_error(std::string(property) + " is not a text");
    }
}

// The count rises before the control's setter runs, so a refused write is counted too: assigning
// 70000 to a timer's Interval throws, yet adds one.
std::uint64_t Driver::WriteCount(std::string_view name, std::int16_t index, std::string_view property) const {
    const Core& core = coreOrFormNamed(form_, name, index);
    return core.Writes(core.Declared(property)).count;
}

// Gives the number as it was assigned, not as the control kept it. After Interval = 250.9 this is
// 250.9, while the property reads 250.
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

// Clears the records of the form and of its controls, and the count of delay passes, so a test can
// count from this point on.
void Driver::ClearWrites() {
    implOf(form_).ClearWrites();
    for (auto& c : implOf(form_).controls()) c->ClearWrites();
    detail::delayPasses = 0;
}

// A control that is not a menu gives false, but a name that does not exist throws.
bool Driver::MenuShowsChecked(std::string_view item) const {
    auto* core = dynamic_cast<MenuCore*>(&coreNamed(form_, item, kNoIndex));
    return core && core->action()->isCheckable() && core->action()->isChecked();
}

// An item counts as greyed when it is disabled itself or when the title it hangs under is, since
// the menu cannot then be opened to reach it.
bool Driver::MenuGreyed(std::string_view item) const {
    auto* core = dynamic_cast<MenuCore*>(&coreNamed(form_, item, kNoIndex));
    if (!core) return false;
    if (!core->action()->isEnabled()) return true;
    for (QAction* title : implOf(form_).menuBar()->actions())
        if (title->menu() && title->menu()->actions().contains(core->action())) return !title->isEnabled();
    return false;
}

// Lists what the menu would show from top to bottom: hidden items are left out, and a separator
// appears as "-".
std::vector<std::string> Driver::MenuShown(std::string_view title) const {
    auto* core = dynamic_cast<MenuCore*>(&coreNamed(form_, title, kNoIndex));
    if (!core || !core->isTitle()) throw std::logic_error(std::string(title) + " is not a menu title");
    std::vector<std::string> shown;
    for (QAction* item : core->menu()->actions())
        if (item->isVisible()) shown.push_back(item->isSeparator() ? "-" : FromQString(item->text()));
    return shown;
}

}  // namespace forms::testing

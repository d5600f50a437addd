// The keyboard, the mouse and the focus: toolkit input becoming program
// events, in the order users expect, each through the hold.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "controls/control.h"
#include "form_impl.h"
#include "input.h"
#include "runtime.h"

namespace forms::detail {

// ---------------------------------------------------------------- codes

std::int16_t ShiftOf(Qt::KeyboardModifiers m) {
    return static_cast<std::int16_t>((m & Qt::ShiftModifier ? ShiftHeld : 0) | (m & Qt::ControlModifier ? CtrlHeld : 0) |
                                     (m & Qt::AltModifier ? AltHeld : 0));
}

std::int16_t ButtonOf(Qt::MouseButton b) {
    switch (b) {
        case Qt::LeftButton: return LeftButton;
        case Qt::RightButton: return RightButton;
        case Qt::MiddleButton: return MiddleButton;
        default: return 0;
    }
}

std::int16_t ButtonsOf(Qt::MouseButtons b) {
    return static_cast<std::int16_t>((b & Qt::LeftButton ? LeftButton : 0) | (b & Qt::RightButton ? RightButton : 0) |
                                     (b & Qt::MiddleButton ? MiddleButton : 0));
}

std::int16_t KeyCodeOf(const QKeyEvent& e) {
    const int k = e.key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return static_cast<std::int16_t>('A' + (k - Qt::Key_A));
    if (k >= Qt::Key_0 && k <= Qt::Key_9) {
        // The keypad's digits have codes of their own.
        if (e.modifiers() & Qt::KeypadModifier) return static_cast<std::int16_t>(96 + (k - Qt::Key_0));
        return static_cast<std::int16_t>('0' + (k - Qt::Key_0));
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return static_cast<std::int16_t>(KeyF1 + (k - Qt::Key_F1));
    switch (k) {
        case Qt::Key_Backspace: return KeyBackspace;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return KeyTab;
        case Qt::Key_Return:
        case Qt::Key_Enter: return KeyEnter;
        case Qt::Key_Shift: return KeyShift;
        case Qt::Key_Control: return KeyCtrl;
        case Qt::Key_Alt: return KeyAlt;
        case Qt::Key_Escape: return KeyEscape;
        case Qt::Key_Space: return KeySpace;
        case Qt::Key_PageUp: return KeyPageUp;
        case Qt::Key_PageDown: return KeyPageDown;
        case Qt::Key_End: return KeyEnd;
        case Qt::Key_Home: return KeyHome;
        case Qt::Key_Left: return KeyArrowLeft;
        case Qt::Key_Up: return KeyArrowUp;
        case Qt::Key_Right: return KeyArrowRight;
        case Qt::Key_Down: return KeyArrowDown;
        case Qt::Key_Insert: return KeyInsert;
        case Qt::Key_Delete: return KeyDelete;
        default: return 0;
    }
}

std::int16_t CharacterOf(const QKeyEvent& e) {
    switch (e.key()) {
        case Qt::Key_Backspace: return KeyBackspace;
        case Qt::Key_Return:
        case Qt::Key_Enter: return KeyEnter;
        case Qt::Key_Escape: return KeyEscape;
        case Qt::Key_Tab:
        case Qt::Key_Backtab: return 0;
        default: break;
    }
    const QString text = e.text();
    if (text.isEmpty()) return 0;
    const char32_t c = text.toUcs4().value(0);
    if (text.toUcs4().size() != 1 || c == 0 || c > 0x7FFF || c == 0x7F) return 0;
    // Ctrl with a letter types its control character; other control characters type nothing.
    if (c < 32 && !(e.modifiers() & Qt::ControlModifier)) return 0;
    return static_cast<std::int16_t>(c);
}

// ---------------------------------------------------------------- the mouse

PointerSink::~PointerSink() { ForgetPointer(this); }

namespace {

// The one MouseMove that may wait: the latest of those that came while a
// handler ran. (Those the window system queues meanwhile it folds itself.)
struct WaitingMove {
    PointerSink* sink = nullptr;
    MouseArgs args;
    bool posted = false;
} waitingMove;

MouseArgs ArgsOf(const PointerSink& sink, std::int16_t button, Qt::KeyboardModifiers modifiers, QPointF pixels) {
    const QPointF at = sink.pointerScale(pixels);
    return {button, ShiftOf(modifiers), static_cast<float>(at.x()), static_cast<float>(at.y())};
}

void Deliver(PointerSink& sink, MouseKind kind, const MouseArgs& args) {
    if (!sink.handles(kind)) return;
    PointerSink* s = &sink;
    Runtime::get().deliver(sink.pointerOwner(), nullptr, [s, kind, args] { s->raisePointer(kind, args); });
}

void PostMove();

void RaiseWaitingMove() {
    PointerSink* sink = waitingMove.sink;
    if (!sink) return;
    waitingMove.sink = nullptr;
    sink->latestMove = waitingMove.args;
    // Held, moves fold into one that brings the latest place when it comes.
    Runtime::get().deliver(sink->pointerOwner(), &sink->latestMove,
                           [sink] { sink->raisePointer(MouseKind::Move, sink->latestMove); });
}

// After the handler that runs (a message box's loop may turn meanwhile).
void PostMove() {
    if (waitingMove.posted) return;
    waitingMove.posted = true;
    auto later = [] {
        waitingMove.posted = false;
        const Runtime& rt = Runtime::get();
        if (rt.handlerDepth > 0 || rt.modalDepth > 0) {
            if (waitingMove.sink) {
                waitingMove.posted = true;
                // A message box's loop turns for as long as it stands: look again now and then.
                QTimer::singleShot(rt.modalDepth > 0 ? 5 : 0, qApp, [] {
                    waitingMove.posted = false;
                    PostMove();
                });
            }
            return;
        }
        RaiseWaitingMove();
    };
    QMetaObject::invokeMethod(qApp, later, Qt::QueuedConnection);
}

}  // namespace

void FlushPointerMove() {
    if (waitingMove.sink && Runtime::get().handlerDepth == 0) RaiseWaitingMove();
}

void ForgetPointer(const PointerSink* sink) {
    if (waitingMove.sink == sink) waitingMove.sink = nullptr;
}

void PointerEvent(PointerSink& sink, const QMouseEvent& e, QPointF pixels, bool inside) {
    if (Runtime::get().ended) return;
    switch (e.type()) {
        case QEvent::MouseMove: {
            if (!sink.handles(MouseKind::Move)) return;
            const MouseArgs args = ArgsOf(sink, ButtonsOf(e.buttons()), e.modifiers(), pixels);
            if (Runtime::get().handlerDepth == 0 && !waitingMove.sink) [[likely]] {
                sink.latestMove = args;
                PointerSink* s = &sink;
                Runtime::get().deliver(sink.pointerOwner(), &sink.latestMove,
                                       [s] { s->raisePointer(MouseKind::Move, s->latestMove); });
                return;
            }
            if (waitingMove.sink && waitingMove.sink != &sink) RaiseWaitingMove();
            waitingMove.sink = &sink;
            waitingMove.args = args;
            PostMove();
            return;
        }
        case QEvent::MouseButtonPress: {
            FlushPointerMove();
            if (e.button() == Qt::LeftButton) {
                sink.leftDown_ = true;
                sink.doubled_ = false;
            }
            const std::int16_t button = ButtonOf(e.button());
            if (button) Deliver(sink, MouseKind::Down, ArgsOf(sink, button, e.modifiers(), pixels));
            return;
        }
        case QEvent::MouseButtonDblClick: {
            FlushPointerMove();
            // The second press of a double click: DoubleClick, and its release raises only MouseUp.
            if (e.button() == Qt::LeftButton && sink.handles(MouseKind::DoubleClick)) {
                sink.leftDown_ = false;
                sink.doubled_ = true;
                Deliver(sink, MouseKind::DoubleClick, {});
            } else if (const std::int16_t button = ButtonOf(e.button())) {
                if (e.button() == Qt::LeftButton) {
                    sink.leftDown_ = true;
                    sink.doubled_ = false;
                }
                Deliver(sink, MouseKind::Down, ArgsOf(sink, button, e.modifiers(), pixels));
            }
            return;
        }
        case QEvent::MouseButtonRelease: {
            FlushPointerMove();
            const std::int16_t button = ButtonOf(e.button());
            const bool click = e.button() == Qt::LeftButton && sink.leftDown_ && !sink.doubled_ && inside;
            if (e.button() == Qt::LeftButton) sink.leftDown_ = sink.doubled_ = false;
            if (button) Deliver(sink, MouseKind::Up, ArgsOf(sink, button, e.modifiers(), pixels));
            if (click) Deliver(sink, MouseKind::Click, {});
            return;
        }
        default: return;
    }
}

// ---------------------------------------------------------------- keys

namespace {

// A key event as it came, kept to be sent on later (events cannot be copied).
struct Key {
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode, virtualKey, nativeModifiers;
    QString text;
    bool autoRepeat;
    quint16 count;

    explicit Key(const QKeyEvent& e)
        : type(e.type()), key(e.key()), modifiers(e.modifiers()), scanCode(e.nativeScanCode()),
          virtualKey(e.nativeVirtualKey()), nativeModifiers(e.nativeModifiers()), text(e.text()),
          autoRepeat(e.isAutoRepeat()), count(static_cast<quint16>(e.count())) {}
    QKeyEvent event() const {
        return QKeyEvent(type, key, modifiers, scanCode, virtualKey, nativeModifiers, text, autoRepeat, count);
    }
};

// A key let through after its handlers, or one sent in place of another:
// it goes to the widget without raising anything again.
bool passing = false;

void Send(QWidget* receiver, QKeyEvent e) {
    passing = true;
    QCoreApplication::sendEvent(receiver, &e);
    passing = false;
}

// The key as it came, or another character in place of the one typed.
void Pass(QWidget* receiver, const Key& k, std::int16_t character, std::int16_t typed) {
    if (character == typed) return Send(receiver, k.event());
    const int key = character == KeyBackspace ? Qt::Key_Backspace
                    : character == KeyEnter   ? Qt::Key_Return
                    : character == KeyEscape  ? Qt::Key_Escape
                                              : Qt::Key_unknown;
    Send(receiver, QKeyEvent(k.type, key, k.modifiers & ~Qt::ControlModifier, QString(QChar(char16_t(character))),
                             k.autoRepeat, k.count));
}

// The key's handlers, the form's first where it previews the keys; then
// whether the key goes on, and as which character.
struct KeyVerdict {
    bool taken = true;
    std::int16_t character = 0;
};

KeyVerdict RunKeyHandlers(FormImpl& form, ControlCore* control, const QKeyEvent& e) {
    const Runtime& rt = Runtime::get();
    Form& f = form.form();
    const bool formSees = !control || form.keyPreview();
    const std::int16_t shift = ShiftOf(e.modifiers());
    KeyVerdict v;
    v.character = CharacterOf(e);
    std::int16_t code = KeyCodeOf(e);
    if (e.type() == QEvent::KeyRelease) {
        if (code) {
            if (formSees) f.KeyUp.Raise(code, shift);
            if (code && control && !rt.ended) control->raiseKeyUp(code, shift);
        }
        v.taken = rt.ended;
        return v;
    }
    if (code) {
        if (formSees) f.KeyDown.Raise(code, shift);
        if (code && control && !rt.ended) control->raiseKeyDown(code, shift);
        if (code == 0 || rt.ended) return v;
    }
    if (v.character) {
        if (formSees) f.KeyPress.Raise(v.character);
        if (v.character && control && !rt.ended) control->raiseKeyPress(v.character);
        if (v.character == 0 || rt.ended) return v;
    }
    v.taken = false;
    return v;
}

}  // namespace

bool KeyInput(FormImpl& form, QWidget* receiver, QKeyEvent& e) {
    if (passing) return false;
    Runtime& rt = Runtime::get();
    if (rt.ended || !form.started()) return false;
    // A key repeated while held down: KeyDown and KeyPress again, no KeyUp between.
    if (e.type() == QEvent::KeyRelease && e.isAutoRepeat()) return false;
    ControlCore* control = form.controlOf(receiver);
    const Form& f = form.form();
    const bool formSees = !control || form.keyPreview();
    const bool release = e.type() == QEvent::KeyRelease;
    const bool formBound = release ? f.KeyUp.Bound() : f.KeyDown.Bound() || f.KeyPress.Bound();
    if (!(formSees && formBound) && !(control && control->keysBound(release))) return false;
    FlushPointerMove();
    const QPointer<QWidget> to(receiver);
    const std::int16_t typed = CharacterOf(e);
    if (rt.holding) [[unlikely]] {
        // Held, the key waits with its handlers: it reaches the control only after them.
        auto later = [&form, control, to, k = Key(e), typed] {
            const QKeyEvent again = k.event();
            const KeyVerdict v = RunKeyHandlers(form, control, again);
            if (!v.taken && to) Pass(to, k, v.character, typed);
        };
        rt.hold(control ? static_cast<const void*>(control) : static_cast<const void*>(&form), nullptr, later);
        return true;
    }
    const KeyVerdict v = RunKeyHandlers(form, control, e);
    if (v.taken || !to) return true;
    if (v.character != typed) {
        Pass(to, Key(e), v.character, typed);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- the focus

void FocusMoved(FormImpl& form, QWidget* old, QWidget* now) {
    Runtime& rt = Runtime::get();
    if (rt.ended || !form.started()) return;
    // Focus on nothing (the window losing the activation, a message box about
    // to take it) or in another window keeps the control that had it: the
    // next control to take it raises its LostFocus.
    (void)old;
    if (!now || now->window() != form.window()) return;
    ControlCore* to = now ? form.controlOf(now) : nullptr;
    ControlCore* from = form.focused();
    if (to == from) return;
    form.setFocused(to);
    if (from && from->focusBound(false)) rt.deliver(from, nullptr, [from] { from->raiseFocus(false); });
    if (to && to->focusBound(true)) rt.deliver(to, nullptr, [to] { to->raiseFocus(true); });
}

}  // namespace forms::detail

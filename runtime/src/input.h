// The keyboard, the mouse and the focus: toolkit input becoming program
// events, in the order users expect (KeyDown, KeyPress, KeyUp; MouseDown,
// MouseUp, Click), each through the hold.
#pragma once

#include <QPointF>
#include <Qt>
#include <cstdint>

class QKeyEvent;
class QMouseEvent;
class QWidget;

namespace forms::detail {

class FormImpl;

struct MouseArgs {
    std::int16_t button = 0, shift = 0;
    float x = 0, y = 0;
};
enum class MouseKind : std::uint8_t { Down, Up, Move, Click, DoubleClick };

std::int16_t ShiftOf(Qt::KeyboardModifiers modifiers);
std::int16_t ButtonOf(Qt::MouseButton button);     // 1 left, 2 right, 4 middle, 0 another
std::int16_t ButtonsOf(Qt::MouseButtons buttons);  // those held, added up
// A key's KeyCode, 0 for a key that has none.
std::int16_t KeyCodeOf(const QKeyEvent& e);
// The character a key press types, 0 for none (or one KeyPress cannot carry).
std::int16_t CharacterOf(const QKeyEvent& e);

// What the mouse works on: the form, a picture box, a label or an image.
class PointerSink {
public:
    virtual ~PointerSink();
    // Some mouse event of it has a handler. Without, a label or an image
    // lets the mouse through to the form under it.
    virtual bool takesPointer() const = 0;
    // This one of its mouse events has a handler (a DoubleClick without one:
    // the second press of a double click clicks again).
    virtual bool handles(MouseKind kind) const = 0;
    virtual void raisePointer(MouseKind kind, const MouseArgs& args) = 0;
    // From a point in pixels (of its widget; of the client for an image) to its X and Y.
    virtual QPointF pointerScale(QPointF pixels) const = 0;
    // What the hold drops this sink's waiting events by: its core.
    virtual const void* pointerOwner() const = 0;

    MouseArgs latestMove;  // what a MouseMove still waiting delivers

private:
    friend void PointerEvent(PointerSink&, const QMouseEvent&, QPointF, bool);
    bool leftDown_ = false;  // a left press began here: its release inside clicks
    bool doubled_ = false;   // the press was a double click's second: its release does not click
};

// One toolkit mouse event on a sink at `pixels`; `inside` says whether the
// point is over it (a release outside does not click).
void PointerEvent(PointerSink& sink, const QMouseEvent& e, QPointF pixels, bool inside);
// A MouseMove still waiting is raised now, before the event that follows it.
void FlushPointerMove();
// The sink goes away: nothing waits for it.
void ForgetPointer(const PointerSink* sink);

// A key press or release to `receiver`, the focus widget of the form's
// window. True when it is taken here (its handlers said no, or it waits in
// the hold, or another key was sent in its place).
bool KeyInput(FormImpl& form, QWidget* receiver, QKeyEvent& e);
// The focus moved between two widgets of the application.
void FocusMoved(FormImpl& form, QWidget* old, QWidget* now);

}  // namespace forms::detail

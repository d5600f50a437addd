// The controls a program reads and writes. Each is a handle onto the runtime's
// side of one control; the runtime builds them from the form table.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "forms/property.h"
#include "forms/table.h"

namespace forms {

namespace detail {
class SurfaceCore;
class FormImpl;
class ArrayImpl;
}  // namespace detail

// Coordinates in the surface's current scale.
struct Point {
    double X = 0, Y = 0;
};
// A second point given relative to the first ("Step"). Made only by Step(),
// so that Line({x1, y1}, {x2, y2}, colour) means two absolute points: two
// numbers in braces cannot make one.
class StepPoint {
public:
    double X, Y;

private:
    struct Made {};
    StepPoint(double dx, double dy, Made) : X(dx), Y(dy) {}
    friend StepPoint Step(double dx, double dy);
};
inline StepPoint Step(double dx, double dy) { return StepPoint(dx, dy, StepPoint::Made{}); }
enum class Box { None, B, BF };  // a line, a box outline, a filled box
inline constexpr Box B = Box::B;
inline constexpr Box BF = Box::BF;

// ---- keys and the mouse, as their events give them ----
// KeyDown and KeyUp's KeyCode: a letter key is its capital ('A'), a digit key
// its digit ('0'); the other keys by name. KeyPress's Key is the character typed.
inline constexpr std::int16_t KeyBackspace = 8, KeyTab = 9, KeyEnter = 13, KeyShift = 16, KeyCtrl = 17,
                              KeyAlt = 18, KeyEscape = 27, KeySpace = 32, KeyPageUp = 33, KeyPageDown = 34,
                              KeyEnd = 35, KeyHome = 36, KeyArrowLeft = 37, KeyArrowUp = 38, KeyArrowRight = 39,
                              KeyArrowDown = 40, KeyInsert = 45, KeyDelete = 46, KeyF1 = 112, KeyF12 = 123;
// Shift: the keys held with it, added up.
inline constexpr std::int16_t ShiftHeld = 1, CtrlHeld = 2, AltHeld = 4;
// Button: the mouse button, or for MouseMove the buttons held, added up.
inline constexpr std::int16_t LeftButton = 1, RightButton = 2, MiddleButton = 4;

// Keys on a control that has the focus, or on the form. KeyCode or Key set
// to 0 in a handler: the key is not taken. KeyPress's Key set to another
// character: that character is taken instead.
class KeyEvents {
public:
    Event<std::int16_t&, std::int16_t> KeyDown;
    Event<std::int16_t&> KeyPress;
    Event<std::int16_t&, std::int16_t> KeyUp;

protected:
    explicit KeyEvents(const std::string& owner)
        : KeyDown{owner, "KeyDown"}, KeyPress{owner, "KeyPress"}, KeyUp{owner, "KeyUp"} {}
};

// The keyboard focus coming to a control and leaving it.
class FocusEvents {
public:
    Event<> GotFocus;
    Event<> LostFocus;

protected:
    explicit FocusEvents(const std::string& owner) : GotFocus{owner, "GotFocus"}, LostFocus{owner, "LostFocus"} {}
};

// The mouse over the form or a control: MouseDown, MouseUp, then Click;
// X and Y in the scale of the form or picture box, and for a label or an
// image from its top-left in the units of its Width.
class PointerEvents {
public:
    Event<> Click;
    Event<> DoubleClick;
    Event<std::int16_t, std::int16_t, float, float> MouseDown;
    Event<std::int16_t, std::int16_t, float, float> MouseUp;
    Event<std::int16_t, std::int16_t, float, float> MouseMove;

protected:
    explicit PointerEvents(const std::string& owner)
        : Click{owner, "Click"}, DoubleClick{owner, "DoubleClick"}, MouseDown{owner, "MouseDown"},
          MouseUp{owner, "MouseUp"}, MouseMove{owner, "MouseMove"} {}
};

class Control {
public:
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    std::int16_t Index() const { return index_; }
    detail::Core& Core() const { return core_; }

protected:
    Control(detail::Core& core, std::string name, std::int16_t index)
        : core_(core), name_(std::move(name)), index_(index) {}
    // The handler name of an event: "Command1_Click", or "Number_Click" for an array.
    std::string owner() const { return name_; }

private:
    detail::Core& core_;
    std::string name_;
    std::int16_t index_;
};

// A control with a place on the form.
class PlacedControl : public Control {
public:
    Property<float, "Left"> Left{Core()};
    Property<float, "Top"> Top{Core()};
    Property<float, "Width"> Width{Core()};
    Property<float, "Height"> Height{Core()};
    Property<bool, "Visible"> Visible{Core()};

    // New place, same size.
    void Move(float left, float top);
    void Move(float left, float top, float width, float height);
    // Shows pending changes now.
    void Refresh();

protected:
    using Control::Control;
};

// Drawing on a form or a picture box, in its scale, pen and mode.
class DrawingSurface {
public:
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    Property<float, "ScaleLeft"> ScaleLeft;
    Property<float, "ScaleTop"> ScaleTop;
    Property<float, "ScaleWidth"> ScaleWidth;
    Property<float, "ScaleHeight"> ScaleHeight;
    Property<std::int16_t, "DrawWidth"> DrawWidth;
    Property<std::int16_t, "DrawStyle"> DrawStyle;
    Property<std::int16_t, "DrawMode"> DrawMode;
    Property<float, "CurrentX"> CurrentX;
    Property<float, "CurrentY"> CurrentY;

    void Cls();
    void PSet(Point at, Color color);
    void Line(Point from, Point to, Color color, Box kind = Box::None);
    void Line(Point from, StepPoint to, Color color, Box kind = Box::None);
    // From the current point ("Line -(x, y)").
    void LineTo(Point to, Color color);
    void Circle(Point centre, float radius, Color color);
    // Text at the current point, then to the next line; alone: down a line.
    void Print(const std::string& text);
    void Print();
    // Back to twips.
    void Scale();

protected:
    DrawingSurface(detail::Core& core, detail::SurfaceCore& surface);

private:
    detail::SurfaceCore& surface_;
};

// A control that takes the keyboard focus: its keys and focus events, and SetFocus.
class FocusControl : public PlacedControl, public KeyEvents, public FocusEvents {
public:
    // Gives it the keyboard focus.
    void SetFocus();

protected:
    FocusControl(detail::Core& core, std::string name, std::int16_t index)
        : PlacedControl(core, std::move(name), index), KeyEvents(Name()), FocusEvents(Name()) {}
};

class CommandButton : public FocusControl {
public:
    Property<std::string, "Caption"> Caption{Core()};
    Property<bool, "Enabled"> Enabled{Core()};
    Event<> Click{owner(), "Click"};

    CommandButton(detail::Core& core, std::string name, std::int16_t index)
        : FocusControl(core, std::move(name), index) {}
};

class Label : public PlacedControl, public PointerEvents {
public:
    Property<std::string, "Caption"> Caption{Core()};
    Property<Color, "BackColor"> BackColor{Core()};
    Property<Color, "ForeColor"> ForeColor{Core()};
    Property<std::int16_t, "Alignment"> Alignment{Core()};
    Property<std::int16_t, "BorderStyle"> BorderStyle{Core()};
    Property<bool, "AutoSize"> AutoSize{Core()};
    Property<bool, "WordWrap"> WordWrap{Core()};

    // Used as a value, a label stands for its caption.
    operator std::string() const { return Caption; }

    Label(detail::Core& core, std::string name, std::int16_t index)
        : PlacedControl(core, std::move(name), index), PointerEvents(Name()) {}
};

class PictureBox : public FocusControl, public DrawingSurface, public PointerEvents {
public:
    Property<forms::Picture, "Picture"> Picture{Core()};
    Property<Color, "BackColor"> BackColor{Core()};
    Property<Color, "ForeColor"> ForeColor{Core()};
    Property<bool, "AutoSize"> AutoSize{Core()};

    PictureBox(detail::Core& core, detail::SurfaceCore& surface, std::string name, std::int16_t index)
        : FocusControl(core, std::move(name), index), DrawingSurface(core, surface), PointerEvents(Name()) {}
};

class Image : public PlacedControl, public PointerEvents {
public:
    Property<forms::Picture, "Picture"> Picture{Core()};

    Image(detail::Core& core, std::string name, std::int16_t index)
        : PlacedControl(core, std::move(name), index), PointerEvents(Name()) {}
};

class Line : public Control {
public:
    Property<float, "X1"> X1{Core()};
    Property<float, "Y1"> Y1{Core()};
    Property<float, "X2"> X2{Core()};
    Property<float, "Y2"> Y2{Core()};
    Property<Color, "BorderColor"> BorderColor{Core()};
    Property<std::int16_t, "BorderWidth"> BorderWidth{Core()};
    Property<std::int16_t, "DrawMode"> DrawMode{Core()};
    Property<bool, "Visible"> Visible{Core()};

    Line(detail::Core& core, std::string name, std::int16_t index)
        : Control(core, std::move(name), index) {}
};

// A shape control (its class cannot be called Shape: it has a Shape property).
class ShapeControl : public PlacedControl {
public:
    Property<std::int16_t, "Shape"> Shape{Core()};
    Property<Color, "BackColor"> BackColor{Core()};
    Property<std::int16_t, "BackStyle"> BackStyle{Core()};
    Property<Color, "BorderColor"> BorderColor{Core()};
    Property<std::int16_t, "BorderWidth"> BorderWidth{Core()};
    Property<Color, "FillColor"> FillColor{Core()};
    Property<std::int16_t, "FillStyle"> FillStyle{Core()};
    Property<std::int16_t, "DrawMode"> DrawMode{Core()};

    ShapeControl(detail::Core& core, std::string name, std::int16_t index)
        : PlacedControl(core, std::move(name), index) {}
};

// A timer (its class cannot be called Timer: it has a Timer event).
class TimerControl : public Control {
public:
    Property<bool, "Enabled"> Enabled{Core()};
    Property<std::int32_t, "Interval"> Interval{Core()};
    Event<> Timer{owner(), "Timer"};

    TimerControl(detail::Core& core, std::string name, std::int16_t index)
        : Control(core, std::move(name), index) {}
};

class Menu : public Control {
public:
    Property<std::string, "Caption"> Caption{Core()};
    Property<bool, "Checked"> Checked{Core()};
    Property<bool, "Enabled"> Enabled{Core()};
    Property<bool, "Visible"> Visible{Core()};
    Event<> Click{owner(), "Click"};

    Menu(detail::Core& core, std::string name, std::int16_t index)
        : Control(core, std::move(name), index) {}
};

class CheckBox : public FocusControl {
public:
    Property<std::string, "Caption"> Caption{Core()};
    // Setting a new value raises Click before the assignment returns.
    Property<std::int16_t, "Value"> Value{Core()};
    Property<bool, "Enabled"> Enabled{Core()};
    Event<> Click{owner(), "Click"};

    CheckBox(detail::Core& core, std::string name, std::int16_t index)
        : FocusControl(core, std::move(name), index) {}
};

class ComboBox : public FocusControl {
public:
    Property<std::string, "Text"> Text{Core()};
    Property<bool, "Enabled"> Enabled{Core()};
    // Raised only when an item of the list is chosen.
    Event<> Click{owner(), "Click"};
    // Raised when the text field changes: typed, or set in code to a new text.
    Event<> Changed{owner(), "Changed"};
    void AddItem(const std::string& item);

    ComboBox(detail::Core& core, std::string name, std::int16_t index)
        : FocusControl(core, std::move(name), index) {}
};

class TextBox : public FocusControl {
public:
    Property<std::string, "Text"> Text{Core()};
    Property<std::int32_t, "MaxLength"> MaxLength{Core()};
    Property<bool, "Multiline"> Multiline{Core()};
    Property<std::int16_t, "ScrollBars"> ScrollBars{Core()};
    Property<std::string, "PasswordChar"> PasswordChar{Core()};
    Property<bool, "ReadOnly"> ReadOnly{Core()};
    Property<std::int16_t, "Alignment"> Alignment{Core()};
    // In characters, from 0 before the first one.
    Property<std::int32_t, "SelectionStart"> SelectionStart{Core()};
    Property<std::int32_t, "SelectionLength"> SelectionLength{Core()};
    Property<std::string, "SelectedText"> SelectedText{Core()};
    Property<Color, "BackColor"> BackColor{Core()};
    Property<Color, "ForeColor"> ForeColor{Core()};
    Property<bool, "Enabled"> Enabled{Core()};
    // Raised on every change of Text, typed or set in code to a new text.
    Event<> Changed{owner(), "Changed"};

    // Used as a value, a text box stands for its text.
    operator std::string() const { return Text; }

    TextBox(detail::Core& core, std::string name, std::int16_t index)
        : FocusControl(core, std::move(name), index) {}
};

class ListBox : public FocusControl {
public:
    // -1 when none is chosen; setting it chooses the item and raises Click.
    Property<std::int32_t, "SelectedIndex"> SelectedIndex{Core()};
    ReadOnlyProperty<std::int32_t, "ItemCount"> ItemCount{Core()};
    ReadOnlyProperty<std::string, "Text"> Text{Core()};  // the chosen item's, "" for none
    Property<bool, "Sorted"> Sorted{Core()};
    Property<Color, "BackColor"> BackColor{Core()};
    Property<Color, "ForeColor"> ForeColor{Core()};
    Property<bool, "Enabled"> Enabled{Core()};
    Event<> Click{owner(), "Click"};
    Event<> DoubleClick{owner(), "DoubleClick"};

    // At the end (in its place when Sorted), or at index, 0 the first.
    void AddItem(const std::string& item);
    void AddItem(const std::string& item, std::int32_t index);
    void RemoveItem(std::int32_t index);
    void Clear();
    // The text of the item at index, 0 the first.
    std::string Item(std::int32_t index) const;

    ListBox(detail::Core& core, std::string name, std::int16_t index)
        : FocusControl(core, std::move(name), index) {}
};

class RadioButton : public FocusControl {
public:
    Property<std::string, "Caption"> Caption{Core()};
    // Set true in code: chosen, the others in its container cleared, and Click raised.
    Property<bool, "Value"> Value{Core()};
    Property<Color, "BackColor"> BackColor{Core()};
    Property<bool, "Enabled"> Enabled{Core()};
    Event<> Click{owner(), "Click"};

    RadioButton(detail::Core& core, std::string name, std::int16_t index)
        : FocusControl(core, std::move(name), index) {}
};

class GroupBox : public PlacedControl {
public:
    Property<std::string, "Caption"> Caption{Core()};
    Property<Color, "BackColor"> BackColor{Core()};
    Property<Color, "ForeColor"> ForeColor{Core()};
    Property<bool, "Enabled"> Enabled{Core()};

    GroupBox(detail::Core& core, std::string name, std::int16_t index)
        : PlacedControl(core, std::move(name), index) {}
};

class ScrollBar : public FocusControl {
public:
    Property<bool, "Vertical"> Vertical{Core()};
    Property<std::int16_t, "Minimum"> Minimum{Core()};
    Property<std::int16_t, "Maximum"> Maximum{Core()};
    // Set in code to a new value: Changed is raised before the assignment returns.
    Property<std::int16_t, "Value"> Value{Core()};
    Property<std::int16_t, "SmallChange"> SmallChange{Core()};
    Property<std::int16_t, "LargeChange"> LargeChange{Core()};
    Property<bool, "Enabled"> Enabled{Core()};
    Event<> Changed{owner(), "Changed"};
    Event<> Scroll{owner(), "Scroll"};

    ScrollBar(detail::Core& core, std::string name, std::int16_t index)
        : FocusControl(core, std::move(name), index) {}
};

// Controls of one kind sharing a name, told apart by Index. Their events
// come to the array's handler with the Index of the element.
class ControlArrayBase {
    friend class detail::FormImpl;
    detail::FormImpl& form_;
    std::string name_;
    std::map<std::int16_t, Control*> elements_;

public:
    ControlArrayBase(const ControlArrayBase&) = delete;
    ControlArrayBase& operator=(const ControlArrayBase&) = delete;
    virtual ~ControlArrayBase() = default;

    const std::string& Name() const { return name_; }
    // The events of every kind, each with the element's Index first.
    Event<std::int16_t> Click{name_, "Click", Indexed::Yes};
    Event<std::int16_t> DoubleClick{name_, "DoubleClick", Indexed::Yes};
    Event<std::int16_t> Timer{name_, "Timer", Indexed::Yes};
    Event<std::int16_t> Changed{name_, "Changed", Indexed::Yes};
    Event<std::int16_t> Scroll{name_, "Scroll", Indexed::Yes};
    Event<std::int16_t> GotFocus{name_, "GotFocus", Indexed::Yes};
    Event<std::int16_t> LostFocus{name_, "LostFocus", Indexed::Yes};
    Event<std::int16_t, std::int16_t&, std::int16_t> KeyDown{name_, "KeyDown", Indexed::Yes};
    Event<std::int16_t, std::int16_t&> KeyPress{name_, "KeyPress", Indexed::Yes};
    Event<std::int16_t, std::int16_t&, std::int16_t> KeyUp{name_, "KeyUp", Indexed::Yes};
    Event<std::int16_t, std::int16_t, std::int16_t, float, float> MouseDown{name_, "MouseDown", Indexed::Yes};
    Event<std::int16_t, std::int16_t, std::int16_t, float, float> MouseUp{name_, "MouseUp", Indexed::Yes};
    Event<std::int16_t, std::int16_t, std::int16_t, float, float> MouseMove{name_, "MouseMove", Indexed::Yes};

    // A new element with element 0's properties, invisible.
    void Load(std::int16_t index);
    // Destroys an element that Load made.
    void Unload(std::int16_t index);
    bool IsLoaded(std::int16_t index) const { return elements_.count(index) != 0; }
    Control& Element(std::int16_t index) const;

protected:
    ControlArrayBase(detail::FormImpl& form, std::string name) : form_(form), name_(std::move(name)) {}
};

template <class T>
class ControlArray : public ControlArrayBase {
public:
    T& operator[](std::int16_t index) const { return static_cast<T&>(Element(index)); }
    T& operator()(std::int16_t index) const { return (*this)[index]; }

    ControlArray(detail::FormImpl& form, std::string name) : ControlArrayBase(form, std::move(name)) {}
};

}  // namespace forms

// The test driver: opens a form inside the test process (headless) and works
// it like a user, through real toolkit events.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/form.h"

namespace forms::detail {
class Monitor;
}

namespace forms::testing {

struct MessageShown {
    std::string text;
    std::string title;
    std::string icon;  // "warning", "critical", "information", "question" or "none"
    int buttons = ButtonsOk;  // the set of buttons, ButtonsOk to ButtonsRetryCancel
};

// A box that asked for a text.
struct TextAsked {
    std::string prompt;
    std::string title;
    std::string initial;
};

// What a mouse event's X and Y are measured in.
enum class Units { Scale, Twips, Pixels };

// Where the mouse is on a control, or on the form by its own name: X and Y
// as its mouse events give them (Units::Scale), in twips from its top-left
// (inside the border for a picture box), or in its widget's pixels.
struct Pointer {
    double x = 0, y = 0;
    Units units = Units::Scale;
    std::int16_t button = LeftButton;  // for MouseMove: the buttons held
    std::int16_t shift = 0;            // ShiftHeld, CtrlHeld, AltHeld added up
    std::int16_t index = kNoIndex;
};

using detail::PropertyType;

// One property of a control or the form as read now.
struct PropertyInfo {
    std::string name;  // "Left", "Caption", ...
    PropertyType type = PropertyType::Number;
    double number = 0;  // a number, Boolean (-1 True, 0 False), colour or position; 0 for a text or picture
    // As an inspector shows it: "1200", "True", "0x00FF8000", the text, the picture's name ("" for none).
    std::string text;
    bool operator==(const PropertyInfo&) const = default;
};

struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

class Driver {
public:
    // A fresh program: the fixed random sequence, no form yet, timers ticked by hand.
    Driver();
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Raises Load, shows the window and raises Resize, as a program start does.
    Form& Open(std::unique_ptr<Form> form);
    Form& form() const { return *form_; }
    template <class T>
    T& Get(std::string_view name) const { return form_->Get<T>(name); }
    template <class T>
    ControlArray<T>& Array(std::string_view name) const { return form_->Array<T>(name); }

    // ---- input through the toolkit ----
    // A left click on the control's centre; false when it is hidden or disabled.
    bool Click(std::string_view name, std::int16_t index = kNoIndex);
    // A left click on the client area at (x, y) pixels.
    void ClickForm(int x, int y);
    // Keys to the focused control: "Enter", "Esc", "Space", "Tab", "Backspace", "Delete", "Home", "End",
    // "PageUp", "PageDown", "Up", "Down", "Left", "Right", "F1".."F12", a letter or digit, each
    // with "Shift+", "Ctrl+" or "Alt+" before it.
    void PressKey(std::string_view key);
    // Typed text into the focused control.
    void Type(const std::string& text);
    // Text committed by an input method into the focused control, after it
    // showed `composing` (pinyin, say) while it was being composed.
    void TypeByInputMethod(const std::string& text, const std::string& composing = "");
    // Gives the control the keyboard focus, as a click on it would.
    void Focus(std::string_view name, std::int16_t index = kNoIndex);
    // The mouse on a control (a label, an image, a picture box, ...) or on the form.
    void MouseDown(std::string_view name, Pointer at);
    void MouseUp(std::string_view name, Pointer at);
    void MouseMove(std::string_view name, Pointer at);
    // A double click with the left button: press, release, press, release.
    void DoubleClick(std::string_view name, Pointer at);
    // Clicks the item at `row` of a list box (scrolled to it first); false
    // when the list is hidden or disabled or has no such row.
    bool ChooseListItem(std::string_view list, int row, std::int16_t index = kNoIndex);
    bool DoubleClickListItem(std::string_view list, int row, std::int16_t index = kNoIndex);
    // Drags a scroll bar's thumb with the pointer to where it stands for value.
    bool DragScrollBar(std::string_view bar, int value, std::int16_t index = kNoIndex);
    // Opens the item's menu with the pointer and clicks the item. False when
    // it cannot be chosen (its menu or the item is disabled or hidden).
    bool ChooseMenu(std::string_view item);
    // Opens a combo box's list with the pointer and clicks the item at `row`.
    bool ChooseItem(std::string_view combo, int row);
    // The title bar's close box.
    void CloseWindow();
    void ResizeClient(int widthPixels, int heightPixels);
    void SetWindowState(int state);  // 0 normal, 1 minimised, 2 maximised

    // ---- time ----
    // Delivers timer ticks as the toolkit raises them, one after another.
    void Tick(std::string_view timer, int times = 1, std::int16_t index = kNoIndex);
    // Lets the timers tick by themselves (off by default, for repeatable tests).
    void UseRealTimers(bool on);
    // Reports events to the monitor listening under name, as a program started
    // from the studio does; false when nobody listens there. Unwatch sends
    // what is still buffered and stops.
    bool Watch(const std::string& name);
    void Unwatch();
    // Runs the event loop for a while, or until what is queued has run.
    void Wait(int milliseconds);
    void ProcessEvents();
    void SetClock(DateTime fixed);
    void SetClock(ClockSource source);
    void SetRandomState(std::uint64_t state);
    // Message boxes are answered (OK) this long after they open; at once by default.
    void AnswerMessagesAfter(int milliseconds) { answerAfterMs_ = milliseconds; }
    // The next message boxes are answered with these buttons (PressedYes, ...),
    // in turn; then with Enter, which presses the default button.
    void AnswerMessages(std::vector<int> pressed) { answers_ = std::move(pressed); }
    // The next boxes that ask for a text get these answers, typed in and 确定
    // pressed; an empty optional presses 取消. Then each is answered with 确定 as it stands.
    void AnswerTexts(std::vector<std::optional<std::string>> answers) { texts_ = std::move(answers); }

    // ---- what happened ----
    const std::vector<MessageShown>& Messages() const { return messages_; }
    const std::vector<TextAsked>& TextsAsked() const { return asked_; }
    const std::vector<std::string>& Errors() const { return errors_; }
    bool Ended() const;
    bool WindowVisible() const;
    // "Command1" or "Number(7)": the control that has the keyboard focus, "" for none.
    std::string FocusedControl() const;
    // The control's place in the client's pixels, as shown (a control in a
    // group box too).
    PixelRect Place(std::string_view name, std::int16_t index = kNoIndex) const;
    // The client area's size in pixels, and the window's place on the screen.
    PixelRect ClientRect() const;
    // Colours 0x00BBGGRR: the drawing of the form (or of a picture box), and
    // what the client area shows with its controls.
    Color SurfacePixel(int x, int y, std::string_view pictureBox = {}) const;
    Color ScreenPixel(int x, int y) const;
    // The properties a control has, or by its own name the form's, in the
    // order its kind declares them, each read now.
    std::vector<PropertyInfo> Properties(std::string_view name, std::int16_t index = kNoIndex) const;
    // One of them by name; the runtime's "has no property" error for a
    // property its kind does not have.
    PropertyInfo ReadProperty(std::string_view name, std::int16_t index, std::string_view property) const;
    // Writes one as a program's assignment does, counted and with what it
    // raises: a number (a Boolean as -1 or 0, a colour, a place), or a text,
    // or a picture of the program's by its name ("" for none).
    void WriteProperty(std::string_view name, std::int16_t index, std::string_view property, double number);
    void WriteProperty(std::string_view name, std::int16_t index, std::string_view property, const std::string& text);
    // How often a property was written, and the last value (also the form's, by its name).
    std::uint64_t WriteCount(std::string_view name, std::int16_t index, std::string_view property) const;
    double LastNumberWritten(std::string_view name, std::int16_t index, std::string_view property) const;
    // Passes of the DelayCounter loops that have finished.
    std::uint64_t DelayPasses() const;
    // Clears the property writes (the form's too) and the delay passes.
    void ClearWrites();
    // The caption of a menu item as its menu shows it, the check mark, and whether it is greyed.
    bool MenuShowsChecked(std::string_view item) const;
    bool MenuGreyed(std::string_view item) const;
    // The captions a menu title's drop-down lists, top to bottom ("-" for a separator).
    std::vector<std::string> MenuShown(std::string_view title) const;

private:
    std::unique_ptr<Form> form_;
    std::vector<MessageShown> messages_;
    int answerAfterMs_ = 0;
    std::vector<int> answers_;
    std::vector<std::optional<std::string>> texts_;
    std::vector<TextAsked> asked_;
    std::vector<std::string> errors_;
    std::unique_ptr<detail::Monitor> monitor_;
};

}  // namespace forms::testing

// A program's one form: built from its form table, it owns the window and
// every control. A program derives its form from this class, names the
// controls it uses and binds its handlers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

#include "forms/controls.h"

namespace forms {

namespace detail {
// Builds the window and its controls before anything of Form uses them.
class FormHolder {
protected:
    explicit FormHolder(const FormTable& table);
    ~FormHolder();
    std::unique_ptr<FormImpl> impl_;
};

// Every handler a form binds passes through here just before it runs. It
// does nothing: the studio's debugger stops here to stop at the start of the
// next handler. It is compiled into the program itself, so the debugger needs
// no library's symbols to find it.
[[gnu::noinline]] inline void HandlerStarts() { asm volatile(""); }
}  // namespace detail

// Handlers of the form's own events are named Form_Load, Form_Click, ...:
// its mouse events come from the client area where no control takes them,
// its keys when no control has the focus, or before the control's with KeyPreview.
class Form : private detail::FormHolder, public DrawingSurface, public PointerEvents, public KeyEvents {
public:
    explicit Form(const FormTable& table);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    Event<> Load{"Form", "Load"};
    Event<> Resize{"Form", "Resize"};
    Event<> Unload{"Form", "Unload"};

    Property<std::string, "Caption"> Caption;
    // Setting BackColor clears the drawing to the new colour.
    Property<Color, "BackColor"> BackColor;
    Property<Color, "ForeColor"> ForeColor;
    Property<std::int16_t, "WindowState"> WindowState;  // 0 normal, 1 minimised, 2 maximised
    // The outer size in twips: client area, menu bar and the window frame.
    Property<float, "Width"> Width;
    Property<float, "Height"> Height;
    Property<bool, "KeyPreview"> KeyPreview;

    // Repaints the whole window now.
    void Refresh();

    // The control of this name in the form table; a clear error if there is
    // none of that kind.
    template <class T>
    T& Get(std::string_view name) {
        Control& c = control(name);
        if (T* t = dynamic_cast<T*>(&c)) return *t;
        notOfKind(name, typeid(T));
    }
    template <class T>
    ControlArray<T>& Array(std::string_view name) {
        return static_cast<ControlArray<T>&>(
            array(name, [](Control& c) { return dynamic_cast<T*>(&c) != nullptr; }, typeid(T)));
    }

    detail::FormImpl& Impl() const { return *impl_; }

protected:
    // Binds an event to a member function of the program's form.
    template <class F, class... A>
    void Handle(Event<A...>& event, void (F::*handler)(A...)) {
        bindHandler(event, static_cast<void (Form::*)(A...)>(handler), &runHandler<A...>);
    }

private:
    // Calls a handler, in the program itself: one copy per kind of event, not
    // per handler. On one line, so that a debugger's step out of
    // HandlerStarts goes straight into the handler.
    template <class... A>
    [[gnu::noinline]] static void runHandler(Form* self, void (Form::*handler)(A...), A... args) {
        detail::HandlerStarts(); (self->*handler)(args...);
    }
    // The events forms and controls have are bound out of line, so that a
    // program compiles no function wrapper of its own for each handler.
    void bindHandler(Event<>& event, void (Form::*handler)(), void (*run)(Form*, void (Form::*)()));
    void bindHandler(Event<std::int16_t>& event, void (Form::*handler)(std::int16_t),
                     void (*run)(Form*, void (Form::*)(std::int16_t), std::int16_t));
    template <class... A>
    void bindHandler(Event<A...>& event, void (Form::*handler)(A...), void (*run)(Form*, void (Form::*)(A...), A...)) {
        event.Bind([this, handler, run](A... args) { run(this, handler, args...); });
    }
    Control& control(std::string_view name);
    [[noreturn]] void notOfKind(std::string_view name, const std::type_info& kind);
    ControlArrayBase& array(std::string_view name, bool (*isKind)(Control&), const std::type_info& kind);
};

// Closes the form; with its only form gone, the program ends.
void Unload(Form& form);

// ShowMessage's style: one set of buttons, plus one icon, plus which button
// Enter presses (the first unless told), added up: ButtonsYesNo + IconQuestion.
inline constexpr int ButtonsOk = 0, ButtonsOkCancel = 1, ButtonsAbortRetryIgnore = 2, ButtonsYesNoCancel = 3,
                     ButtonsYesNo = 4, ButtonsRetryCancel = 5;
inline constexpr int IconCritical = 16, IconQuestion = 32, IconWarning = 48, IconInformation = 64;
inline constexpr int SecondButtonDefault = 256, ThirdButtonDefault = 512;
// What ShowMessage returns: the button pressed. Esc and the box's close
// button press Cancel where there is one, else OK, No or Abort.
inline constexpr int PressedOk = 1, PressedCancel = 2, PressedAbort = 3, PressedRetry = 4, PressedIgnore = 5,
                     PressedYes = 6, PressedNo = 7;

// Shows a modal message box and returns the button pressed. Style 48:
// warning icon and OK.
int ShowMessage(const std::string& text, int style, const std::string& title);
// Shows a modal box that asks for a text, filled in with `initial`; returns
// what the user typed, or "" on 取消.
std::string AskText(const std::string& prompt, const std::string& title = "", const std::string& initial = "");

// Ends the program at once: nothing after it runs, not even the rest of the handler.
[[noreturn]] void EndProgram();

// Every program names its form once, with FORMS_MAIN_FORM(ClassName).
std::unique_ptr<Form> CreateMainForm();

namespace detail {
// The program's new form, owned: out of line, so that a program compiles no
// smart pointer code of its own.
std::unique_ptr<Form> OwnForm(Form* form);
}  // namespace detail

}  // namespace forms

// A benchmark that links several programs into one executable compiles each
// with FORMS_FORM_NAMESPACE set, so that each one's CreateMainForm stands apart.
#ifdef FORMS_FORM_NAMESPACE
#define FORMS_MAIN_FORM(FormClass)                                                                   \
    namespace FORMS_FORM_NAMESPACE {                                                                 \
    std::unique_ptr<forms::Form> CreateMainForm() { return forms::detail::OwnForm(new FormClass); } \
    }
#else
#define FORMS_MAIN_FORM(FormClass) \
    std::unique_ptr<forms::Form> forms::CreateMainForm() { return forms::detail::OwnForm(new FormClass); }
#endif

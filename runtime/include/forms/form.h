// A program's one form: built from its form table, it owns the window and
// every control. A program derives its form from this class, names the
// controls it uses and binds its handlers.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
}  // namespace detail

class Form : private detail::FormHolder, public DrawingSurface {
public:
    explicit Form(const FormTable& table);
    virtual ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Handlers of the form's own events are named Form_Load, Form_Click, ...
    Event<> Load{"Form", "Load"};
    Event<> Resize{"Form", "Resize"};
    Event<> Unload{"Form", "Unload"};
    Event<> Click{"Form", "Click"};

    Property<std::string, "Caption"> Caption;
    // Setting BackColor clears the drawing to the new colour.
    Property<Color, "BackColor"> BackColor;
    Property<Color, "ForeColor"> ForeColor;
    Property<std::int16_t, "WindowState"> WindowState;  // 0 normal, 1 minimised, 2 maximised
    // The outer size in twips: client area, menu bar and the window frame.
    Property<float, "Width"> Width;
    Property<float, "Height"> Height;

    // Repaints the whole window now.
    void Refresh();

    // The control of this name in the form table; a clear error if there is
    // none of that kind.
    template <class T>
    T& Get(std::string_view name) {
        return dynamic_cast<T&>(control(name));
    }
    template <class T>
    ControlArray<T>& Array(std::string_view name) {
        return static_cast<ControlArray<T>&>(array(name, [](Control& c) { return dynamic_cast<T*>(&c) != nullptr; }));
    }

    detail::FormImpl& Impl() const { return *impl_; }

protected:
    // Binds an event to a member function of the program's form.
    template <class F, class... A>
    void Handle(Event<A...>& event, void (F::*handler)(A...)) {
        bindHandler(event, static_cast<void (Form::*)(A...)>(handler));
    }

private:
    // The events forms and controls have are bound out of line, so that a
    // program compiles no function wrapper of its own for each handler.
    void bindHandler(Event<>& event, void (Form::*handler)());
    void bindHandler(Event<std::int16_t>& event, void (Form::*handler)(std::int16_t));
    template <class... A>
    void bindHandler(Event<A...>& event, void (Form::*handler)(A...)) {
        event.Bind([this, handler](A... args) { (this->*handler)(args...); });
    }
    Control& control(std::string_view name);
    ControlArrayBase& array(std::string_view name, bool (*isKind)(Control&));
};

// Closes the form; with its only form gone, the program ends.
void Unload(Form& form);

// Shows a modal message box. Style 48: warning icon and OK. Returns 1 (OK).
int ShowMessage(const std::string& text, int style, const std::string& title);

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

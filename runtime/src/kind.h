// A kind of control (or the form) as its own file declares it, once: its
// names, its row, its properties with their accessors, its events and
// methods. The driver, the monitor, the inspector and the kinds' dump for
// the studio all read these declarations; the runtime lists the kinds
// nowhere else (kinds.cpp includes each one's header).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

#include "forms/controls.h"
#include "forms/table.h"

namespace forms::detail {

class ControlCore;
class FormImpl;

// An event a program may handle. parameters as the handler takes them, ""
// for none; an element of a control array gets its Index in front of them.
struct EventDecl {
    std::string_view name;
    std::string_view parameters;
    std::string_view sentence;
};

// A method a program may call on a control of the kind.
struct MethodDecl {
    std::string_view name;
    std::string_view parameters;  // as the program passes them
    std::string_view sentence;
};

// What the runtime makes of a kind: the core a row builds, the handle a
// program holds, and a control array of such handles.
struct KindBuild {
    std::unique_ptr<ControlCore> (*core)(FormImpl&, const Row&) = nullptr;
    std::unique_ptr<Control> (*handle)(ControlCore&) = nullptr;
    std::unique_ptr<ControlArrayBase> (*array)(FormImpl&, const std::string&) = nullptr;
    const std::type_info* handleType = nullptr;  // what Get<T> asks for
};

struct KindDecl {
    std::string_view name;     // as the monitor reports it: CommandButton
    std::string_view chinese;  // as the studio shows it to a learner: 按钮
    std::string_view row;      // its row in a form table: row::CommandButton
    std::span<const PropertyDecl> properties = {};
    std::span<const EventDecl> events = {};
    std::span<const MethodDecl> methods = {};
    KindBuild build = {};  // empty for the form, whose row is the table's first
};

// Each kind's header ends by naming, for its row, its core and its handle:
//   template <> struct KindOf<row::Label> { using Core = LabelCore; using Handle = forms::Label; };
template <class R>
struct KindOf;

// Every kind, in the order of forms::Row (the form's own first).
std::span<const KindDecl* const> Kinds();
const KindDecl& KindOfRow(std::size_t rowIndex);

// ---------------------------------------------------------------- declaring

constexpr double boolNumber(bool b) { return b ? -1.0 : 0.0; }
inline Color colorArg(double v) { return static_cast<Color>(static_cast<std::int64_t>(v)); }

constexpr PropertyDefault Default(double number) {
    PropertyDefault d;
    d.number = number;
    return d;
}
constexpr PropertyDefault Default(bool b) { return Default(boolNumber(b)); }
constexpr PropertyDefault Default(int number) { return Default(static_cast<double>(number)); }
// No fixed default: it follows other properties; what it follows, in a few words.
constexpr PropertyDefault Follows(std::string_view what) {
    PropertyDefault d;
    d.text = what;
    d.fixed = false;
    return d;
}

// A default taken from the row's own field: what a row that leaves it out has.
template <auto Field>
struct RowDefault;
template <class R, class T, T R::*Field>
struct RowDefault<Field> {
    static constexpr PropertyDefault value() {
        if constexpr (std::is_same_v<T, std::string>) {
            if (!(R{}.*Field).empty()) throw std::logic_error("a row's text defaults are empty");
            return {};
        } else if constexpr (std::is_same_v<T, bool>) {
            return Default(R{}.*Field);
        } else {
            return Default(static_cast<double>(R{}.*Field));
        }
    }
};
template <auto Field>
inline constexpr PropertyDefault FromRow = RowDefault<Field>::value();

// Accessors from a getter and a setter, small lambdas of the kind's core
// (Self): the getter's result says what the value travels as. A place or
// size also says the whole pixels a value lands on.
template <class Self, class Get, class Put>
constexpr PropertyAccess By(Get, Put) {
    using V = std::invoke_result_t<Get, const Self&>;
    PropertyAccess a;
    if constexpr (std::is_same_v<V, std::string>) {
        a.carrier = Carrier::Text;
        a.getText = [](const Core& c) -> std::string { return Get{}(static_cast<const Self&>(c)); };
        a.putText = [](Core& c, std::string v) { Put{}(static_cast<Self&>(c), std::move(v)); };
    } else if constexpr (std::is_same_v<V, forms::Picture>) {
        a.carrier = Carrier::Picture;
        a.getPicture = [](const Core& c) -> forms::Picture { return Get{}(static_cast<const Self&>(c)); };
        a.putPicture = [](Core& c, forms::Picture v) { Put{}(static_cast<Self&>(c), std::move(v)); };
    } else {
        a.carrier = Carrier::Number;
        a.getNumber = [](const Core& c) -> double { return static_cast<double>(Get{}(static_cast<const Self&>(c))); };
        a.putNumber = [](Core& c, double v) { Put{}(static_cast<Self&>(c), v); };
    }
    return a;
}
template <class Self, class Get, class Put, class Pixels>
constexpr PropertyAccess By(Get get, Put put, Pixels) {
    PropertyAccess a = By<Self>(get, put);
    a.pixels = [](const Core& c, double v) -> int { return Pixels{}(static_cast<const Self&>(c), v); };
    return a;
}

// Accessors of a property the program only reads: no setter.
template <class Self, class Get>
constexpr PropertyAccess Reads(Get get) {
    using V = std::invoke_result_t<Get, const Self&>;
    PropertyAccess a = By<Self>(get, [](Self&, std::conditional_t<std::is_same_v<V, std::string>, std::string, double>) {});
    a.putNumber = nullptr;
    a.putText = nullptr;
    a.putPicture = nullptr;
    return a;
}

template <class C, class M>
C ClassOfMember(M C::*);
template <class C, class M>
M TypeOfMember(M C::*);

template <auto After, class Self>
void AfterChange(Self& c) {
    if constexpr (!std::is_same_v<decltype(After), std::nullptr_t>) (c.*After)();
}

// Accessors of a plain member: read as it is (a bool as -1 or 0), written
// converted to its type, then the core's After (when given) shows the change.
template <auto Member, auto After = nullptr>
constexpr PropertyAccess FieldAccess() {
    using Self = decltype(ClassOfMember(Member));
    using M = decltype(TypeOfMember(Member));
    if constexpr (std::is_same_v<M, std::string> || std::is_same_v<M, forms::Picture>) {
        return By<Self>([](const Self& c) { return c.*Member; },
                        [](Self& c, M v) {
                            c.*Member = std::move(v);
                            AfterChange<After>(c);
                        });
    } else if constexpr (std::is_same_v<M, bool>) {
        return By<Self>([](const Self& c) { return boolNumber(c.*Member); },
                        [](Self& c, double v) {
                            c.*Member = v != 0;
                            AfterChange<After>(c);
                        });
    } else if constexpr (std::is_integral_v<M>) {
        return By<Self>([](const Self& c) { return static_cast<double>(c.*Member); },
                        [](Self& c, double v) {
                            c.*Member = static_cast<M>(static_cast<std::int64_t>(v));
                            AfterChange<After>(c);
                        });
    } else {
        return By<Self>([](const Self& c) { return static_cast<double>(c.*Member); },
                        [](Self& c, double v) {
                            c.*Member = static_cast<M>(v);
                            AfterChange<After>(c);
                        });
    }
}
template <auto Member, auto After = nullptr>
inline constexpr PropertyAccess Field = FieldAccess<Member, After>();

// A kind's list: its own properties, then those of the kinds it builds on,
// each numbered by its place. A name declared twice does not compile.
template <std::size_t N, std::size_t... M>
constexpr auto DeclareProperties(const PropertyDecl (&own)[N], const std::array<PropertyDecl, M>&... bases) {
    std::array<PropertyDecl, (N + ... + M)> all{};
    std::size_t at = 0;
    auto append = [&](const auto& part) {
        for (const PropertyDecl& d : part) all[at++] = d;
    };
    append(own);
    (append(bases), ...);
    for (std::size_t i = 0; i < all.size(); ++i) {
        all[i].slot = static_cast<std::uint16_t>(i);
        for (std::size_t j = 0; j < i; ++j)
            if (all[j].name == all[i].name) throw std::logic_error("a kind declares a property twice");
    }
    return all;
}

// A kind's events: its own, then those it shares with other kinds.
template <std::size_t... N>
constexpr auto DeclareEvents(const EventDecl (&... parts)[N]) {
    std::array<EventDecl, (N + ...)> all{};
    std::size_t at = 0;
    auto append = [&](const auto& part) {
        for (const EventDecl& d : part) all[at++] = d;
    };
    (append(parts), ...);
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (all[j].name == all[i].name) throw std::logic_error("a kind declares an event twice");
    return all;
}

inline constexpr char kKeyParameters[] = "std::int16_t& KeyCode, std::int16_t Shift";
inline constexpr char kMouseParameters[] = "std::int16_t Button, std::int16_t Shift, float X, float Y";

// The keys and the focus on every control that takes the focus.
inline constexpr EventDecl kFocusEvents[] = {
    {"KeyDown", kKeyParameters,
     "有焦点时按下一个键时发生，在 KeyPress 之前；KeyCode 是键的代码（字母键是它的大写字母），Shift 是同时按着的 Shift（1）、Ctrl（2）、Alt（4）之和；把 KeyCode 设为 0，这个键就不算数。"},
    {"KeyPress", "std::int16_t& Key",
     "有焦点时打出一个字符时发生，在 KeyDown 之后；Key 是这个字符的代码，设为 0 就不要这个字符，设为别的字符就换成它；输入法送来的文字只发生 Changed。"},
    {"KeyUp", kKeyParameters, "有焦点时松开一个键时发生，在 KeyPress 之后；参数和 KeyDown 的一样。"},
    {"GotFocus", "", "控件得到键盘焦点时发生：用户单击它、按 Tab 来到它，或者程序调用了 SetFocus。"},
    {"LostFocus", "", "焦点从这个控件到了窗体上的另一个控件时发生。"},
};

// The mouse on the form, a picture box, an image or a label, after its own Click.
inline constexpr EventDecl kPointerEvents[] = {
    {"DoubleClick", "", "双击时发生，在第一下的 Click 之后。"},
    {"MouseDown", kMouseParameters,
     "按下鼠标按钮时发生；Button 是哪个按钮（1 左键，2 右键，4 中键），Shift 是同时按着的 Shift、Ctrl、Alt 之和，X、Y 是鼠标的位置。"},
    {"MouseUp", kMouseParameters, "松开鼠标按钮时发生，在 Click 之前；参数和 MouseDown 的一样。"},
    {"MouseMove", kMouseParameters,
     "鼠标移动时发生，Button 是按着的按钮之和；处理程序运行时鼠标移动了，之后只发生一次，带最后的位置。"},
};

// What a kind builds, made from the classes its header names for its row.
template <class R>
struct Builder {
    using C = typename KindOf<R>::Core;
    using Handle = typename KindOf<R>::Handle;
    static std::unique_ptr<ControlCore> core(FormImpl& form, const Row& row) {
        return std::make_unique<C>(form, std::get<R>(row));
    }
    static std::unique_ptr<Control> handle(ControlCore& core) {
        C& c = static_cast<C&>(core);
        // A handle that draws also takes the core's drawing surface.
        if constexpr (std::is_constructible_v<Handle, C&, C&, std::string, std::int16_t>)
            return std::make_unique<Handle>(c, c, c.name(), c.index());
        else
            return std::make_unique<Handle>(c, c.name(), c.index());
    }
    static std::unique_ptr<ControlArrayBase> array(FormImpl& form, const std::string& name) {
        return std::make_unique<ControlArray<Handle>>(form, name);
    }
};
template <class R>
constexpr KindBuild Build() {
    return {&Builder<R>::core, &Builder<R>::handle, &Builder<R>::array, &typeid(typename Builder<R>::Handle)};
}

}  // namespace forms::detail

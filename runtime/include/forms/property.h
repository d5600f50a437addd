// Properties read and written by name (picBall.Left = 5000): small objects
// that forward to the runtime's side of a control.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "forms/services.h"

namespace forms {

namespace detail {
struct PictureData;
}

// A picture from the program's own pictures; empty when none.
class Picture {
public:
    Picture() = default;
    explicit Picture(std::shared_ptr<const detail::PictureData> data) : data_(std::move(data)) {}
    bool Empty() const { return !data_; }
    const std::shared_ptr<const detail::PictureData>& Data() const { return data_; }
    bool operator==(const Picture&) const = default;

private:
    std::shared_ptr<const detail::PictureData> data_;
};

namespace detail {

class Core;
struct KindDecl;

// A property's name as a handle's template argument: Property<float, "Left">.
template <std::size_t N>
struct Name {
    char text[N]{};
    constexpr Name(const char (&s)[N]) { std::copy_n(s, N, text); }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// What a property's value is, as far as showing it goes.
enum class PropertyType : std::uint8_t {
    Number,    // a count, a code, a width in pixels, milliseconds
    Boolean,   // True reads -1, False 0
    Colour,    // 0x00BBGGRR
    Position,  // a place or size in the scale of the surface it is measured on: twips until the program sets one
    Twips,     // a size always in twips, whatever the scale (a form's outer Width and Height)
    Text,
    Picture,   // one of the program's pictures, by its name
};

// What a value travels as between a handle and its kind.
enum class Carrier : std::uint8_t { Number, Text, Picture };
constexpr Carrier CarrierOf(PropertyType t) {
    return t == PropertyType::Text ? Carrier::Text : t == PropertyType::Picture ? Carrier::Picture : Carrier::Number;
}

// How one property is read and written: the pair its carrier calls for, the
// others empty. A kind's file makes them from its getters and setters; a
// property the program may only read has no setter.
struct PropertyAccess {
    Carrier carrier{};
    double (*getNumber)(const Core&) = nullptr;
    void (*putNumber)(Core&, double) = nullptr;
    std::string (*getText)(const Core&) = nullptr;
    void (*putText)(Core&, std::string) = nullptr;
    forms::Picture (*getPicture)(const Core&) = nullptr;
    void (*putPicture)(Core&, forms::Picture) = nullptr;
    // A place or size: the whole pixels a value lands on. Empty for the rest.
    int (*pixels)(const Core&, double) = nullptr;
};

// What a property reads on a control whose row leaves it out: a number
// (also a Boolean or colour) or a text. One that follows other properties
// has no fixed value; its text says in a few words what it follows.
struct PropertyDefault {
    double number = 0;
    std::string_view text;
    bool fixed = true;
};

// One property of a kind, declared once in the kind's own file: its name,
// type, default, how it is read and written, and one sentence for the
// learner. slot is its place in its kind's list.
struct PropertyDecl {
    std::string_view name;
    PropertyType type{};
    PropertyDefault byDefault;
    PropertyAccess access;
    std::string_view sentence;
    std::uint16_t slot = 0;

    constexpr PropertyDecl() = default;
    constexpr PropertyDecl(std::string_view name_, PropertyType type_, PropertyDefault byDefault_,
                           PropertyAccess access_, std::string_view sentence_)
        : name(name_), type(type_), byDefault(byDefault_), access(access_), sentence(sentence_) {
        // In a kind's constant table a mismatch does not compile.
        if (access.carrier != CarrierOf(type)) throw std::logic_error("a property's accessors do not carry its type");
        if (byDefault.fixed && type != PropertyType::Text && type != PropertyType::Picture && !byDefault.text.empty())
            throw std::logic_error("a number property's default is a number");
    }
};

// What has been written to one property: the test driver reads it.
struct WriteRecord {
    std::uint64_t count = 0;
    double number = 0;
    std::string text;
};

// The runtime's side of a control or form. Numbers travel as doubles, so a
// 32-bit float reads back exactly as it was written. Each property is read
// and written through its declaration.
class Core {
public:
    virtual ~Core() = default;

    // Out of line: a program's every property read and write is one call.
    double GetNumber(const PropertyDecl& d) const;
    void SetNumber(const PropertyDecl& d, double v);
    std::string GetText(const PropertyDecl& d) const;
    void SetText(const PropertyDecl& d, std::string v);
    forms::Picture GetPicture(const PropertyDecl& d) const;
    void SetPicture(const PropertyDecl& d, forms::Picture v);
    const WriteRecord& Writes(const PropertyDecl& d) const;
    void ClearWrites() { writes_.clear(); }

    // The kind's declaration: its name, properties, events and methods.
    virtual const KindDecl& Kind() const = 0;
    // The properties this kind has, in the order its declaration lists them.
    std::span<const PropertyDecl> Properties() const;
    // The declaration of the property of this name; the runtime's "has no
    // property" error when this kind has none of that name.
    const PropertyDecl& Declared(std::string_view name) const;
    // The same for a handle, which carries the value as its type does.
    const PropertyDecl& Bind(std::string_view name, Carrier carrier) const;

protected:
    virtual std::string describe() const = 0;

private:
    WriteRecord& record(const PropertyDecl& d) {
        if (d.slot >= writes_.size()) [[unlikely]] growWrites(d);
        return writes_[d.slot];
    }
    void growWrites(const PropertyDecl& d);
    [[noreturn]] void readOnly(const PropertyDecl& d) const;  // the error for a write to it
    std::vector<WriteRecord> writes_;  // by slot; grown at the first write
};

}  // namespace detail

// One named property of one control. Bound to its control for life: it
// cannot be copied, so `auto x = c.Left;` does not compile into a stale proxy.
template <class T, detail::Name N>
class Property {
public:
    explicit Property(detail::Core& core) : core_(core), decl_(core.Bind(N.view(), kCarrier)) {}
    Property(const Property&) = delete;
    Property& operator=(const Property& other) { return *this = other.Get(); }

    Property& operator=(T v) {
        if constexpr (kCarrier == detail::Carrier::Text)
            core_.SetText(decl_, std::move(v));
        else if constexpr (kCarrier == detail::Carrier::Picture)
            core_.SetPicture(decl_, std::move(v));
        else
            core_.SetNumber(decl_, static_cast<double>(v));
        return *this;
    }
    T Get() const {
        if constexpr (kCarrier == detail::Carrier::Text)
            return core_.GetText(decl_);
        else if constexpr (kCarrier == detail::Carrier::Picture)
            return core_.GetPicture(decl_);
        else if constexpr (std::is_same_v<T, bool>)
            return core_.GetNumber(decl_) != 0;
        else
            return static_cast<T>(core_.GetNumber(decl_));
    }
    operator T() const { return Get(); }

    // Texts join and compare like the strings they hold.
    friend std::string operator+(const Property& a, const std::string& b)
        requires std::is_same_v<T, std::string>
    { return a.Get() + b; }
    friend std::string operator+(const std::string& a, const Property& b)
        requires std::is_same_v<T, std::string>
    { return a + b.Get(); }
    friend bool operator==(const Property& a, const std::string& b)
        requires std::is_same_v<T, std::string>
    { return a.Get() == b; }
    friend bool operator==(const Property& a, const char* b)
        requires std::is_same_v<T, std::string>
    { return a.Get() == b; }

private:
    static constexpr detail::Carrier kCarrier = std::is_same_v<T, std::string>      ? detail::Carrier::Text
                                                : std::is_same_v<T, forms::Picture> ? detail::Carrier::Picture
                                                                                    : detail::Carrier::Number;
    detail::Core& core_;
    const detail::PropertyDecl& decl_;
};

// A property the program reads and never writes (a list's ItemCount).
template <class T, detail::Name N>
class ReadOnlyProperty {
public:
    explicit ReadOnlyProperty(detail::Core& core) : core_(core), decl_(core.Bind(N.view(), kCarrier)) {}
    ReadOnlyProperty(const ReadOnlyProperty&) = delete;
    ReadOnlyProperty& operator=(const ReadOnlyProperty&) = delete;

    T Get() const {
        if constexpr (kCarrier == detail::Carrier::Text)
            return core_.GetText(decl_);
        else if constexpr (std::is_same_v<T, bool>)
            return core_.GetNumber(decl_) != 0;
        else
            return static_cast<T>(core_.GetNumber(decl_));
    }
    operator T() const { return Get(); }
    friend std::string operator+(const ReadOnlyProperty& a, const std::string& b)
        requires std::is_same_v<T, std::string>
    { return a.Get() + b; }
    friend std::string operator+(const std::string& a, const ReadOnlyProperty& b)
        requires std::is_same_v<T, std::string>
    { return a + b.Get(); }
    friend bool operator==(const ReadOnlyProperty& a, const std::string& b)
        requires std::is_same_v<T, std::string>
    { return a.Get() == b; }
    friend bool operator==(const ReadOnlyProperty& a, const char* b)
        requires std::is_same_v<T, std::string>
    { return a.Get() == b; }

private:
    static constexpr detail::Carrier kCarrier =
        std::is_same_v<T, std::string> ? detail::Carrier::Text : detail::Carrier::Number;
    detail::Core& core_;
    const detail::PropertyDecl& decl_;
};

namespace detail {
// Runs one event handler the way the runtime does: to its end, with an error
// that escapes it reported under the handler's name. index is the element's
// Index for a control array's event, -1 otherwise.
void RunHandler(const std::string& handlerName, const std::function<void()>& body, int index = -1);
}  // namespace detail

// Whether an event is a control array's, whose first parameter is the element's Index.
enum class Indexed : bool { No, Yes };

// An event of a control or form. The program binds one handler to it.
template <class... Args>
class Event {
public:
    Event(std::string owner, const char* event, Indexed indexed = Indexed::No)
        : handlerName_(std::move(owner) + "_" + event), indexed_(indexed == Indexed::Yes) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Bind(std::function<void(Args...)> handler) { handler_ = std::move(handler); }
    bool Bound() const { return static_cast<bool>(handler_); }
    const std::string& HandlerName() const { return handlerName_; }

    // Called by the runtime when the event happens.
    void Raise(Args... args) const {
        if (!handler_) return;
        int index = -1;
        if constexpr (sizeof...(Args) > 0)
            if (indexed_) index = static_cast<int>(First(args...));
        detail::RunHandler(handlerName_, [&] { handler_(args...); }, index);
    }

private:
    template <class A, class... Rest>
    static const A& First(const A& a, const Rest&...) { return a; }
    std::string handlerName_;
    bool indexed_;
    std::function<void(Args...)> handler_;
};

}  // namespace forms

// Properties read and written by name (picBall.Left = 5000): small objects
// that forward to the runtime's side of a control.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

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

// Every property a control or form may have; each kind declares the ones it
// has (its kProperties, beside its class in runtime/src) and answers those.
enum class Prop : std::uint8_t {
    Left, Top, Width, Height, Visible, Enabled, Caption, Text, Value, Checked,
    BackColor, ForeColor, BorderColor, FillColor, Picture, AutoSize, WordWrap,
    Alignment, BorderStyle, BorderWidth, BackStyle, FillStyle,
    X1, Y1, X2, Y2, Shape, DrawMode, DrawWidth, DrawStyle, Interval,
    ScaleLeft, ScaleTop, ScaleWidth, ScaleHeight, CurrentX, CurrentY,
    WindowState, Count
};
const char* PropName(Prop p);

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

// One property a kind of control (or the form) has: each kind lists them once,
// beside its class, and answers exactly those.
struct PropertyDecl {
    Prop prop{};
    PropertyType type{};
};

// A kind's list: its own properties, then those of the kinds it builds on.
template <std::size_t N, std::size_t... M>
constexpr auto DeclareProperties(const PropertyDecl (&own)[N], const std::array<PropertyDecl, M>&... bases) {
    std::array<PropertyDecl, (N + ... + M)> all{};
    auto at = all.begin();
    auto append = [&at](const auto& part) { at = std::copy(std::begin(part), std::end(part), at); };
    append(own);
    (append(bases), ...);
    return all;
}

// What has been written to one property: the test driver reads it.
struct WriteRecord {
    std::uint64_t count = 0;
    double number = 0;
    std::string text;
};

// The runtime's side of a control or form. Numbers travel as doubles, so a
// 32-bit float reads back exactly as it was written.
class Core {
public:
    virtual ~Core() = default;

    double GetNumber(Prop p) const { return getNumber(p); }
    void SetNumber(Prop p, double v) {
        WriteRecord& r = writes_[static_cast<std::size_t>(p)];
        ++r.count;
        r.number = v;
        putNumber(p, v);
    }
    std::string GetText(Prop p) const { return getText(p); }
    void SetText(Prop p, std::string v) {
        WriteRecord& r = writes_[static_cast<std::size_t>(p)];
        ++r.count;
        r.text = v;
        putText(p, std::move(v));
    }
    forms::Picture GetPicture(Prop p) const { return getPicture(p); }
    void SetPicture(Prop p, forms::Picture v) {
        ++writes_[static_cast<std::size_t>(p)].count;
        putPicture(p, std::move(v));
    }
    const WriteRecord& Writes(Prop p) const { return writes_[static_cast<std::size_t>(p)]; }
    void ClearWrites() { writes_ = {}; }

    // The properties this kind has, in the order its declaration lists them.
    virtual std::span<const PropertyDecl> Properties() const = 0;
    // The declaration of the property of this name; the runtime's "has no
    // property" error when this kind has none of that name.
    const PropertyDecl& Declared(std::string_view name) const;

protected:
    virtual double getNumber(Prop p) const;
    virtual void putNumber(Prop p, double v);
    virtual std::string getText(Prop p) const;
    virtual void putText(Prop p, std::string v);
    virtual forms::Picture getPicture(Prop p) const;
    virtual void putPicture(Prop p, forms::Picture v);
    // Raised for a property this kind does not have.
    [[noreturn]] void noSuchProperty(Prop p) const;
    virtual std::string describe() const = 0;

private:
    std::array<WriteRecord, static_cast<std::size_t>(Prop::Count)> writes_{};
};

}  // namespace detail

// One named property of one control. Bound to its control for life: it
// cannot be copied, so `auto x = c.Left;` does not compile into a stale proxy.
template <class T, detail::Prop P>
class Property {
public:
    explicit Property(detail::Core& core) : core_(core) {}
    Property(const Property&) = delete;
    Property& operator=(const Property& other) { return *this = other.Get(); }

    Property& operator=(T v) {
        if constexpr (std::is_same_v<T, std::string>)
            core_.SetText(P, std::move(v));
        else if constexpr (std::is_same_v<T, forms::Picture>)
            core_.SetPicture(P, std::move(v));
        else
            core_.SetNumber(P, static_cast<double>(v));
        return *this;
    }
    T Get() const {
        if constexpr (std::is_same_v<T, std::string>)
            return core_.GetText(P);
        else if constexpr (std::is_same_v<T, forms::Picture>)
            return core_.GetPicture(P);
        else if constexpr (std::is_same_v<T, bool>)
            return core_.GetNumber(P) != 0;
        else
            return static_cast<T>(core_.GetNumber(P));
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
    detail::Core& core_;
};

// A read-only property (a form's outer size, say, when the program only reads it).
template <class T, detail::Prop P>
class ReadOnly {
public:
    explicit ReadOnly(detail::Core& core) : core_(core) {}
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;
    T Get() const { return static_cast<T>(core_.GetNumber(P)); }
    operator T() const { return Get(); }

private:
    detail::Core& core_;
};

namespace detail {
// Runs one event handler the way the runtime does: to its end, with an error
// that escapes it reported under the handler's name. index is the element's
// Index for a control array's event, -1 otherwise.
void RunHandler(const std::string& handlerName, const std::function<void()>& body, int index = -1);
}  // namespace detail

// An event of a control or form. The program binds one handler to it.
template <class... Args>
class Event {
public:
    Event(std::string owner, const char* event) : handlerName_(std::move(owner) + "_" + event) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Bind(std::function<void(Args...)> handler) { handler_ = std::move(handler); }
    bool Bound() const { return static_cast<bool>(handler_); }
    const std::string& HandlerName() const { return handlerName_; }

    // Called by the runtime when the event happens.
    void Raise(Args... args) const {
        if (!handler_) return;
        int index = -1;
        if constexpr (sizeof...(Args) == 1 && (std::is_same_v<Args, std::int16_t> && ...)) index = (args, ...);
        detail::RunHandler(handlerName_, [&] { handler_(args...); }, index);
    }

private:
    std::string handlerName_;
    std::function<void(Args...)> handler_;
};

}  // namespace forms

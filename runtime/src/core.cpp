// What every control and form shares: its properties looked up by name, the
// error for a property its kind does not have, and the record of writes.
#include <algorithm>
#include <stdexcept>

#include "kind.h"

namespace forms::detail {

std::span<const PropertyDecl> Core::Properties() const { return Kind().properties; }

const PropertyDecl& Core::Declared(std::string_view name) const {
    for (const PropertyDecl& d : Properties())
        if (d.name == name) return d;
    // A property of another kind is one this kind "has no" of; anything else is no property at all.
    for (const KindDecl* kind : Kinds())
        for (const PropertyDecl& d : kind->properties)
            if (d.name == name) throw std::logic_error(describe() + " 没有 " + std::string(name) + " 属性");
    throw std::logic_error("没有叫 " + std::string(name) + " 的属性");
}

void Core::readOnly(const PropertyDecl& d) const {
    throw NoResult(describe() + "." + std::string(d.name) + " 只能读，不能赋值");
}

const PropertyDecl& Core::Bind(std::string_view name, Carrier carrier) const {
    const PropertyDecl& d = Declared(name);
    if (d.access.carrier != carrier)
        throw std::logic_error(describe() + "." + std::string(name) + " 的类型和控件类里写的不一样");
    return d;
}

double Core::GetNumber(const PropertyDecl& d) const { return d.access.getNumber(*this); }

void Core::SetNumber(const PropertyDecl& d, double v) {
    if (!d.access.putNumber) [[unlikely]] readOnly(d);
    WriteRecord& r = record(d);
    ++r.count;
    r.number = v;
    d.access.putNumber(*this, v);
}

std::string Core::GetText(const PropertyDecl& d) const { return d.access.getText(*this); }

void Core::SetText(const PropertyDecl& d, std::string v) {
    if (!d.access.putText) [[unlikely]] readOnly(d);
    WriteRecord& r = record(d);
    ++r.count;
    r.text = v;
    d.access.putText(*this, std::move(v));
}

forms::Picture Core::GetPicture(const PropertyDecl& d) const { return d.access.getPicture(*this); }

void Core::SetPicture(const PropertyDecl& d, forms::Picture v) {
    if (!d.access.putPicture) [[unlikely]] readOnly(d);
    ++record(d).count;
    d.access.putPicture(*this, std::move(v));
}

const WriteRecord& Core::Writes(const PropertyDecl& d) const {
    static const WriteRecord none;
    return d.slot < writes_.size() ? writes_[d.slot] : none;
}

void Core::growWrites(const PropertyDecl& d) {
    writes_.resize(std::max<std::size_t>(Properties().size(), d.slot + 1u));
}

}  // namespace forms::detail

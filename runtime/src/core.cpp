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
            if (d.name == name) throw std::logic_error(describe() + " has no property " + std::string(name));
    throw std::logic_error("no property " + std::string(name));
}

const PropertyDecl& Core::Bind(std::string_view name, Carrier carrier) const {
    const PropertyDecl& d = Declared(name);
    if (d.access.carrier != carrier)
        throw std::logic_error(describe() + "." + std::string(name) + " is not of the handle's type");
    return d;
}

double Core::GetNumber(const PropertyDecl& d) const { return d.access.getNumber(*this); }

void Core::SetNumber(const PropertyDecl& d, double v) {
    WriteRecord& r = record(d);
    ++r.count;
    r.number = v;
    d.access.putNumber(*this, v);
}

std::string Core::GetText(const PropertyDecl& d) const { return d.access.getText(*this); }

void Core::SetText(const PropertyDecl& d, std::string v) {
    WriteRecord& r = record(d);
    ++r.count;
    r.text = v;
    d.access.putText(*this, std::move(v));
}

forms::Picture Core::GetPicture(const PropertyDecl& d) const { return d.access.getPicture(*this); }

void Core::SetPicture(const PropertyDecl& d, forms::Picture v) {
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

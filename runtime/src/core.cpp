// What every control and form shares: property names, their lookup by name, and
// the error for a property a kind does not have.
#include <stdexcept>

#include "forms/property.h"

namespace forms::detail {

const char* PropName(Prop p) {
    static const char* const names[] = {
        "Left", "Top", "Width", "Height", "Visible", "Enabled", "Caption", "Text", "Value", "Checked",
        "BackColor", "ForeColor", "BorderColor", "FillColor", "Picture", "AutoSize", "WordWrap",
        "Alignment", "BorderStyle", "BorderWidth", "BackStyle", "FillStyle",
        "X1", "Y1", "X2", "Y2", "Shape", "DrawMode", "DrawWidth", "DrawStyle", "Interval",
        "ScaleLeft", "ScaleTop", "ScaleWidth", "ScaleHeight", "CurrentX", "CurrentY",
        "WindowState"};
    static_assert(std::size(names) == static_cast<std::size_t>(Prop::Count));
    return names[static_cast<std::size_t>(p)];
}

const PropertyDecl& Core::Declared(std::string_view name) const {
    for (const PropertyDecl& d : Properties())
        if (name == PropName(d.prop)) return d;
    for (int i = 0; i < static_cast<int>(Prop::Count); ++i)
        if (name == PropName(static_cast<Prop>(i))) noSuchProperty(static_cast<Prop>(i));
    throw std::logic_error("no property " + std::string(name));
}

void Core::noSuchProperty(Prop p) const {
    throw std::logic_error(describe() + " has no property " + PropName(p));
}

double Core::getNumber(Prop p) const { noSuchProperty(p); }
void Core::putNumber(Prop p, double) { noSuchProperty(p); }
std::string Core::getText(Prop p) const { noSuchProperty(p); }
void Core::putText(Prop p, std::string) { noSuchProperty(p); }
forms::Picture Core::getPicture(Prop p) const { noSuchProperty(p); }
void Core::putPicture(Prop p, forms::Picture) { noSuchProperty(p); }

}  // namespace forms::detail

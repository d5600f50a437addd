/*
 * Turns one line from a program into a Report, and a command into the line sent back.
 * channel::Parse checks the grammar and yields a variant; parseReport visits it, and the record's
 * type picks the take overload that copies its fields. Fields a take does not set keep Report's
 * defaults, so a reader must look at kind first. A take returns false where the grammar is met but
 * the studio cannot use the record, and the whole line is then rejected.
 */
#include "session/report.h"

#include <string_view>
#include <type_traits>

namespace studio {

namespace {

namespace channel = forms::channel;

// Borrows the bytes: the view holds only while the array lives unchanged.
std::string_view view(const QByteArray& s) {
    return std::string_view(s.constData(), size_t(s.size()));
}

// Names are ASCII by the channel's grammar.
QString name(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Bytes that are not valid UTF-8 become replacement characters here rather than making the record
// fail.
QString freeText(std::string_view s) {
    return visibleText(QString::fromUtf8(s.data(), qsizetype(s.size())));
}

// The fields of a record, in the studio's Report; false when the studio
// cannot take it although the grammar allows it.
bool take(const channel::Greeting& g, Report& r) {
    r.kind = Report::Greeting;
    r.pid = g.pid;
    r.message = freeText(g.program);
    return !r.message.trimmed().isEmpty();
}

// Session pairs an end with its begin by equal handler and ms, so both records go through this one
// copy.
template <class Handler>
void takeHandler(const Handler& h, Report& r) {
    r.ms = h.ms;
    r.control = name(h.control);
    r.index = h.index;
    r.event = name(h.event);
    r.handler = name(h.handler);
}

bool take(const channel::Begin& b, Report& r) {
    r.kind = Report::Begin;
    takeHandler(b, r);
    return true;
}

bool take(const channel::End& e, Report& r) {
    r.kind = Report::Event;
    takeHandler(e, r);
    r.micros = e.micros;
    return true;
}

bool take(const channel::Error& x, Report& r) {
    r.kind = Report::Error;
    r.ms = x.ms;
    r.handler = name(x.handler);
    r.message = freeText(x.message);
    return true;
}

// The form itself has no index and is never loaded; an element loaded or
// unloaded has one (the grammar sees to that).
bool takeControl(Report::Kind kind, std::string_view control, int index, std::string_view kindName, Report& r) {
    const QString kindOf = name(kindName);
    const KindDeclaration* declared = Kinds::runtime().find(kindOf);
    // A Form with index -1 passes as Control, but with index 0, or as Loaded, it fails; a
    // CommandButton with index 0 passes as either. On failure r is still untouched.
    if (!declared || (declared->form && (index >= 0 || kind != Report::Control)))
        return false;
    r.kind = kind;
    r.control = name(control);
    r.index = index;
    r.controlKind = kindOf;
    return true;
}

bool take(const channel::Control& f, Report& r) {
    return takeControl(Report::Control, f.name, f.index, f.kind, r);
}

bool take(const channel::Loaded& l, Report& r) {
    return takeControl(Report::Loaded, l.name, l.index, l.kind, r);
}

bool take(const channel::Unloaded& u, Report& r) {
    r.kind = Report::Unloaded;
    r.control = name(u.name);
    r.index = u.index;
    return true;
}

bool take(const channel::Property& p, Report& r) {
    r.kind = Report::Property;
    r.control = name(p.control);
    r.index = p.index;
    r.property = name(p.property);
    r.type = p.type;
    r.value = freeText(p.value);
    // A missing pixel count and a count of 0 both leave pixels at 0; hasPixels tells them apart.
    r.hasPixels = p.pixels.has_value();
    r.pixels = p.pixels.value_or(0);
    return true;
}

bool take(const channel::State& s, Report& r) {
    r.kind = Report::State;
    r.paused = s.paused;
    return true;
}

} // namespace

bool isControlKind(const QByteArray& kind) {
    return Kinds::runtime().find(QString::fromLatin1(kind)) != nullptr;
}

std::optional<ValueType> valueTypeNamed(const QByteArray& name) {
    return channel::ValueTypeNamed(view(name));
}

std::optional<Report> parseReport(const QByteArray& line) {
    const std::optional<channel::Record> record = channel::Parse(view(line));
    if (!record)
        return std::nullopt;
    Report r;
    if (!std::visit([&r](const auto& fields) { return take(fields, r); }, *record))
        return std::nullopt;
    return r;
}

QByteArray commandLine(channel::Verb verb) {
    const std::string line = channel::Line(channel::Command{verb, {}, channel::kNoIndex});
    // The last character is the line end, cut here because MonitorServer::send adds its own and
    // drops a line that already holds one.
    return QByteArray(line.data(), qsizetype(line.size()) - 1);
}

QByteArray inspectLine(const QString& control, int index) {
    const QByteArray name = control.toUtf8();
    const std::string line = channel::Line(channel::Command{channel::Verb::Inspect, view(name), index});
    return QByteArray(line.data(), qsizetype(line.size()) - 1);
}

} // namespace studio

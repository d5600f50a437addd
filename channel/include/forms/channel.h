// The channel between a running program and the studio that watches it.
// This header is its one definition: the runtime writes its records and reads
// its commands with the functions here, and the studio reads the records and
// writes the commands with the same ones, so the two sides cannot disagree.
// Plain C++ (no toolkit), so that both sides and their tests include it alike.
//
// Connecting. The studio listens on a local stream socket and names its path
// in the environment variable FORMS_MONITOR of each program it starts. The
// program connects without waiting (a listener that cannot take it now
// counts as none) and, once connected, sends the greeting first. Without
// the variable, or with nobody listening, the program runs unwatched.
//
// Lines. Both ways the channel carries lines of UTF-8 text ended by '\n', each
// made of fields separated by tabs; no field holds a tab or a line end (the
// writer turns them into blanks). A record, its line end not counted, is at
// most kMaxReportBytes long: the writer cuts a free text to fit (at a
// character's start, ending it with "…"), the reader drops a longer line unread. A command, its line end counted, is at most
// kMaxCommandBytes long.
//
// Records, program to studio (the first field names the record):
//   forms-monitor 2  pid  program        Greeting: once, first
//   B  ms  control  index  event  handler        Begin: a handler starts
//   E  ms  control  index  event  handler  µs    End: it returned
//   X  ms  handler  message                      Error: an error the runtime reported
//   F  name  index  kind                         Control: the form has it (the form first)
//   L  name  index  kind                         Loaded: Load made an element
//   U  name  index                               Unloaded: Unload took one away
//   P  control  index  property  type  value  pixels   Property: a value inspected
//   S  paused|running                            State: held between two events, or not
// The grammar of the fields:
//   ms       time since the program started, at which the handler started (B,
//            E) or the error came (X): digits, then up to three decimals after
//            a '.'; no sign, blank or leading zero.
//   µs       how long the handler ran, less the time its message boxes stood
//            open: at most 15 digits.
//   pid      the program's process id, 1..2147483647.
//   name, control, event, handler, property, kind
//            a name: a letter or '_', then letters, digits or '_'; at most
//            kMaxNameBytes. A handler is named control_event ("Form" for the form).
//   index    a control array's index, 0..32767, or empty outside an array.
//            The form never has one; L and U always do.
//   kind     the runtime's name of the control's kind (each kind declares it).
//   type     how the value reads: Number, Boolean, Colour, Position, Twips,
//            Text, Picture (ValueType).
//   value    Number, Position, Twips: [-]digits[(.|,)digits][E(+|-)dd[d]],
//              the locale's separator; Boolean: True or False;
//            Colour: 0x00BBGGRR, upper-case hex; Text: any text;
//            Picture: a bare file name, or empty for none.
//   pixels   Position and Twips only, else empty: the whole pixels the value
//            lands on, an int, signed, never "-0".
//   program, message, a Text value
//            free text; the studio shows control and direction characters in
//            them as codes.
// A handler that starts inside another one's is nested in it: its B and E
// come between the other's. F lines come when the watch starts, the form's
// first; P lines come for the control inspected, each property once and then
// again whenever its value or pixels change (checked every kInspectEvery).
//
// Commands, studio to program (anything else is dropped unread):
//   pause                  hold the program between two events (answered by S paused)
//   step                   let one held event through
//   continue               run on (answered by S running)
//   close                  end as the window's close box would: Unload runs
//                          first, once no handler or message box is open
//   inspect  name  index   send the control's properties and their changes
//   inspect                (or an empty name) inspect nothing
// Here a name is any text without blanks or control characters, and the
// index may have leading zeros.
//
// What the runtime keeps bounded, whatever the studio sends or fails to take,
// is in "The runtime's pace and bounds" below. The studio trusts no line: a
// lost or malformed record changes nothing but what it shows.
#pragma once

#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace forms::channel {

// ---------------------------------------------------------------- the greeting and the limits

// The socket's path, for the programs the studio starts.
inline constexpr char kSocketVariable[] = "FORMS_MONITOR";

// The greeting's first field: the channel's name and its version. A studio
// takes only its own version; a change of any record's fields is a new one.
inline constexpr int kVersion = 2;
inline constexpr std::string_view kGreeting = "forms-monitor 2";
static_assert(kGreeting.ends_with(" 2") && kVersion == 2, "the greeting names the version");

// The longest record, its line end not counted.
inline constexpr std::size_t kMaxReportBytes = 1024;
// The longest command, its line end counted.
inline constexpr std::size_t kMaxCommandBytes = 256;
// The longest name.
inline constexpr std::size_t kMaxNameBytes = 64;
// Indexes of control arrays: 0..kMaxIndex; kNoIndex outside an array.
inline constexpr int kMaxIndex = 32767;
inline constexpr int kNoIndex = -1;

// ---------------------------------------------------------------- the runtime's pace and bounds

// Records are gathered and sent in batches this often (a 1 ms timer would
// cost a system call per tick otherwise); a flush sends at once.
inline constexpr std::chrono::milliseconds kSendEvery{20};
// A studio this far behind loses whole records rather than the program its memory.
inline constexpr std::size_t kHoldAtMostBytes = 4 * 1024 * 1024;
// What one turn of the sending thread reads at most, so that records still
// leave while the studio floods it with commands.
inline constexpr std::size_t kReadAtMostBytes = 1024 * 1024;
// Pause, step and continue are never dropped: beyond this many waiting for a
// busy program they are folded into the few that leave it in the same state.
inline constexpr std::size_t kControlsWaiting = 64;
// Steps waiting as one command: more than any program holds events.
inline constexpr int kStepsAtMost = 1 << 24;
// Each inspect makes the program describe a control whole: they are let
// through at this rate, this many at once, the newest waiting for its turn
// and any older one dropped. A learner choosing controls, or holding an
// arrow key on the inspector's tree (about 25 a second), is well within it;
// the one chosen last always comes, at most a twentieth of a second late.
inline constexpr double kInspectsPerSecond = 20;
inline constexpr double kInspectsAtOnce = 10;
// How often the inspected control is looked at for changed values.
inline constexpr std::chrono::milliseconds kInspectEvery{100};

// ---------------------------------------------------------------- values

enum class ValueType : std::uint8_t { Number, Boolean, Colour, Position, Twips, Text, Picture };

inline constexpr std::string_view kValueTypeNames[] = {"Number",   "Boolean", "Colour", "Position",
                                                      "Twips",    "Text",    "Picture"};

constexpr std::string_view NameOf(ValueType t) { return kValueTypeNames[static_cast<std::size_t>(t)]; }

constexpr std::optional<ValueType> ValueTypeNamed(std::string_view name) {
    for (std::size_t i = 0; i < std::size(kValueTypeNames); ++i)
        if (kValueTypeNames[i] == name) return static_cast<ValueType>(i);
    return std::nullopt;
}

// A place or size: its P line also says the whole pixels it lands on.
constexpr bool IsMeasured(ValueType t) { return t == ValueType::Position || t == ValueType::Twips; }

// ---------------------------------------------------------------- records

// The texts in a record read by Parse point into the line it was given.
struct Greeting {
    std::int64_t pid = 0;
    std::string_view program;
    bool operator==(const Greeting&) const = default;
};
struct Begin {
    double ms = 0;
    std::string_view control;
    int index = kNoIndex;
    std::string_view event;
    std::string_view handler;
    bool operator==(const Begin&) const = default;
};
struct End {
    double ms = 0;
    std::string_view control;
    int index = kNoIndex;
    std::string_view event;
    std::string_view handler;
    std::int64_t micros = 0;
    bool operator==(const End&) const = default;
};
struct Error {
    double ms = 0;
    std::string_view handler;
    std::string_view message;
    bool operator==(const Error&) const = default;
};
struct Control {
    std::string_view name;
    int index = kNoIndex;
    std::string_view kind;
    bool operator==(const Control&) const = default;
};
struct Loaded {
    std::string_view name;
    int index = 0;
    std::string_view kind;
    bool operator==(const Loaded&) const = default;
};
struct Unloaded {
    std::string_view name;
    int index = 0;
    bool operator==(const Unloaded&) const = default;
};
struct Property {
    std::string_view control;
    int index = kNoIndex;
    std::string_view property;
    ValueType type = ValueType::Number;
    std::string_view value;
    std::optional<int> pixels;  // Position and Twips only
    bool operator==(const Property&) const = default;
};
struct State {
    bool paused = false;
    bool operator==(const State&) const = default;
};

using Record = std::variant<Greeting, Begin, End, Error, Control, Loaded, Unloaded, Property, State>;

// ---------------------------------------------------------------- commands

enum class Verb : std::uint8_t { Pause, Step, Continue, Inspect, Close };

struct Command {
    Verb verb = Verb::Pause;
    std::string_view name;  // inspect: the control, or empty for none
    int index = kNoIndex;
    bool operator==(const Command&) const = default;
};

// ---------------------------------------------------------------- the grammar's parts

namespace grammar {

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr bool IsName(std::string_view s) {
    if (s.empty() || s.size() > kMaxNameBytes) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!letter && !(i > 0 && IsDigit(c))) return false;
    }
    return true;
}

// A whole number of at most `digits` digits, without sign, blank or leading zero.
constexpr std::optional<std::int64_t> Whole(std::string_view s, std::size_t digits) {
    if (s.empty() || s.size() > digits || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (!IsDigit(c)) return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// An index as a record writes it: empty outside an array, else 0..kMaxIndex.
constexpr std::optional<int> Index(std::string_view s, bool required) {
    if (s.empty()) return required ? std::nullopt : std::optional<int>(kNoIndex);
    const auto v = Whole(s, 5);
    if (!v || *v > kMaxIndex) return std::nullopt;
    return static_cast<int>(*v);
}

// Milliseconds: a whole number and up to three decimals.
constexpr std::optional<double> Milliseconds(std::string_view s) {
    const std::size_t point = s.find('.');
    const auto units = Whole(s.substr(0, point), 12);
    if (!units) return std::nullopt;
    if (point == std::string_view::npos) return static_cast<double>(*units);
    const std::string_view decimals = s.substr(point + 1);
    if (decimals.empty() || decimals.size() > 3) return std::nullopt;
    std::int64_t fraction = 0;
    for (char c : decimals) {
        if (!IsDigit(c)) return std::nullopt;
        fraction = fraction * 10 + (c - '0');
    }
    for (std::size_t i = decimals.size(); i < 3; ++i) fraction *= 10;
    return static_cast<double>(*units) + static_cast<double>(fraction) / 1000.0;
}

// A number as the runtime writes one: [-]digits[(.|,)digits][E(+|-)dd[d]].
constexpr bool IsNumberText(std::string_view s) {
    if (s.empty() || s.size() > 40) return false;
    std::size_t i = s[0] == '-' ? 1 : 0;
    const auto digits = [&] {
        const std::size_t from = i;
        while (i < s.size() && IsDigit(s[i])) ++i;
        return i > from;
    };
    if (!digits()) return false;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && s[i] == 'E') {
        if (++i >= s.size() || (s[i] != '+' && s[i] != '-')) return false;
        ++i;
        const std::size_t from = i;
        if (!digits() || i - from < 2 || i - from > 3) return false;
    }
    return i == s.size();
}

constexpr bool IsColourText(std::string_view s) {
    if (s.size() != 10 || !s.starts_with("0x")) return false;
    for (std::size_t i = 2; i < s.size(); ++i)
        if (!IsDigit(s[i]) && !(s[i] >= 'A' && s[i] <= 'F')) return false;
    return true;
}

// Whole pixels, with a sign left of or above the origin: any int, as a
// place far outside the window lands on (the runtime's rounding stops at a
// billion).
constexpr std::optional<int> Pixels(std::string_view s) {
    const bool negative = s.starts_with('-');
    const auto v = Whole(negative ? s.substr(1) : s, 10);
    if (!v || (negative && *v == 0) || *v > (negative ? 2147483648LL : 2147483647LL)) return std::nullopt;
    return static_cast<int>(negative ? -*v : *v);
}

constexpr bool IsValueText(ValueType type, std::string_view s) {
    switch (type) {
        case ValueType::Number:
        case ValueType::Position:
        case ValueType::Twips: return IsNumberText(s);
        case ValueType::Boolean: return s == "True" || s == "False";
        case ValueType::Colour: return IsColourText(s);
        case ValueType::Picture: return s.find_first_of("/\\") == std::string_view::npos && s != "." && s != "..";
        case ValueType::Text: return true;
    }
    return false;
}

// The line's fields, at most N of them; count is N + 1 when there are more.
template <std::size_t N>
struct Fields {
    std::string_view at[N];
    std::size_t count = 0;
    constexpr explicit Fields(std::string_view line) {
        for (std::size_t from = 0;;) {
            const std::size_t tab = line.find('\t', from);
            if (count == N) {
                ++count;
                return;
            }
            at[count++] = line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from);
            if (tab == std::string_view::npos) return;
            from = tab + 1;
        }
    }
};

// ---- writing

// A field as it stands, but for tabs and line ends, which would break the line.
inline void Append(std::string& out, std::string_view field) {
    const std::size_t at = out.size();
    out += field;
    for (std::size_t i = at; i < out.size(); ++i)
        if (out[i] == '\t' || out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

inline void AppendIndex(std::string& out, int index) {
    if (index >= 0) out += std::to_string(index);
}

// Three decimals, whatever the locale; never below zero.
inline void AppendMilliseconds(std::string& out, double ms) {
    if (!(ms > 0)) ms = 0;
    if (ms > 999999999999.999) ms = 999999999999.999;
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, ms, std::chars_format::fixed, 3);
    out.append(text, written.ptr);
}

// A free text, cut (at a character's start, and marked "…") where the line
// would grow past kMaxReportBytes with `after` bytes still to come.
inline void AppendText(std::string& out, std::string_view text, std::size_t after) {
    const std::size_t used = out.size() + after;
    const std::size_t room = used < kMaxReportBytes ? kMaxReportBytes - used : 0;
    if (text.size() <= room) return Append(out, text);
    constexpr std::string_view kCut = "\u2026";
    if (room < kCut.size()) return;
    std::size_t keep = room - kCut.size();
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    Append(out, text.substr(0, keep));
    out += kCut;
}

inline std::string Started(char tag, std::size_t reserve) {
    std::string out;
    out.reserve(reserve);
    out += tag;
    return out;
}

}  // namespace grammar

// ---------------------------------------------------------------- writing a line

// Each record and command as its line, its line end included.
inline std::string Line(const Greeting& g) {
    std::string out(kGreeting);
    out += '\t';
    out += std::to_string(g.pid);
    out += '\t';
    grammar::AppendText(out, g.program, 0);
    out += '\n';
    return out;
}

namespace grammar {
inline std::string HandlerLine(char tag, double ms, std::string_view control, int index, std::string_view event,
                               std::string_view handler) {
    std::string out = Started(tag, 48 + control.size() + event.size() + handler.size());
    out += '\t';
    AppendMilliseconds(out, ms);
    out += '\t';
    Append(out, control);
    out += '\t';
    AppendIndex(out, index);
    out += '\t';
    Append(out, event);
    out += '\t';
    Append(out, handler);
    return out;
}
}  // namespace grammar

inline std::string Line(const Begin& b) {
    std::string out = grammar::HandlerLine('B', b.ms, b.control, b.index, b.event, b.handler);
    out += '\n';
    return out;
}

inline std::string Line(const End& e) {
    std::string out = grammar::HandlerLine('E', e.ms, e.control, e.index, e.event, e.handler);
    out += '\t';
    out += std::to_string(e.micros < 0 ? 0 : e.micros);
    out += '\n';
    return out;
}

inline std::string Line(const Error& x) {
    std::string out = grammar::Started('X', 32 + x.handler.size() + x.message.size());
    out += '\t';
    grammar::AppendMilliseconds(out, x.ms);
    out += '\t';
    grammar::Append(out, x.handler);
    out += '\t';
    grammar::AppendText(out, x.message, 0);
    out += '\n';
    return out;
}

namespace grammar {
inline std::string ControlLine(char tag, std::string_view name, int index, std::string_view kind) {
    std::string out = Started(tag, 16 + name.size() + kind.size());
    out += '\t';
    Append(out, name);
    out += '\t';
    AppendIndex(out, index);
    out += '\t';
    Append(out, kind);
    out += '\n';
    return out;
}
}  // namespace grammar

inline std::string Line(const Control& f) { return grammar::ControlLine('F', f.name, f.index, f.kind); }
inline std::string Line(const Loaded& l) { return grammar::ControlLine('L', l.name, l.index, l.kind); }

inline std::string Line(const Unloaded& u) {
    std::string out = grammar::Started('U', 16 + u.name.size());
    out += '\t';
    grammar::Append(out, u.name);
    out += '\t';
    grammar::AppendIndex(out, u.index);
    out += '\n';
    return out;
}

inline std::string Line(const Property& p) {
    std::string out = grammar::Started('P', 48 + p.control.size() + p.property.size() + p.value.size());
    out += '\t';
    grammar::Append(out, p.control);
    out += '\t';
    grammar::AppendIndex(out, p.index);
    out += '\t';
    grammar::Append(out, p.property);
    out += '\t';
    out += NameOf(p.type);
    out += '\t';
    const std::string pixels = p.pixels ? std::to_string(*p.pixels) : std::string();
    grammar::AppendText(out, p.value, 1 + pixels.size());
    out += '\t';
    out += pixels;
    out += '\n';
    return out;
}

inline std::string Line(const State& s) { return s.paused ? "S\tpaused\n" : "S\trunning\n"; }

inline std::string Line(const Record& r) {
    return std::visit([](const auto& record) { return Line(record); }, r);
}

inline std::string Line(const Command& c) {
    switch (c.verb) {
        case Verb::Pause: return "pause\n";
        case Verb::Step: return "step\n";
        case Verb::Continue: return "continue\n";
        case Verb::Close: return "close\n";
        case Verb::Inspect: break;
    }
    if (c.name.empty()) return "inspect\n";
    std::string out = "inspect\t";
    grammar::Append(out, c.name);
    out += '\t';
    grammar::AppendIndex(out, c.index);
    out += '\n';
    return out;
}

// ---------------------------------------------------------------- reading a line

// The record in one line (without its line end), or nothing when the line
// is not one, by the grammar above. Names of kinds are not checked against
// any list here: the studio knows the kinds from the runtime's declarations.
constexpr std::optional<Record> Parse(std::string_view line) {
    using namespace grammar;
    if (line.size() > kMaxReportBytes) return std::nullopt;
    const Fields<7> f(line);
    const std::string_view tag = f.at[0];
    if (f.count == 3 && tag == kGreeting) {
        const auto pid = Whole(f.at[1], 10);
        if (!pid || *pid <= 0 || *pid > 2147483647 || f.at[2].empty()) return std::nullopt;
        return Greeting{*pid, f.at[2]};
    }
    if ((f.count == 6 && tag == "B") || (f.count == 7 && tag == "E")) {
        const auto ms = Milliseconds(f.at[1]);
        const auto index = Index(f.at[3], false);
        if (!ms || !IsName(f.at[2]) || !index || !IsName(f.at[4]) || !IsName(f.at[5])) return std::nullopt;
        if (f.count == 6) return Begin{*ms, f.at[2], *index, f.at[4], f.at[5]};
        const auto micros = Whole(f.at[6], 15);
        if (!micros) return std::nullopt;
        return End{*ms, f.at[2], *index, f.at[4], f.at[5], *micros};
    }
    if (f.count == 4 && tag == "X") {
        const auto ms = Milliseconds(f.at[1]);
        if (!ms || !IsName(f.at[2])) return std::nullopt;
        return Error{*ms, f.at[2], f.at[3]};
    }
    if (f.count == 4 && (tag == "F" || tag == "L")) {
        const bool loaded = tag == "L";
        const auto index = Index(f.at[2], loaded);
        if (!IsName(f.at[1]) || !index || !IsName(f.at[3])) return std::nullopt;
        if (loaded) return Loaded{f.at[1], *index, f.at[3]};
        return Control{f.at[1], *index, f.at[3]};
    }
    if (f.count == 3 && tag == "U") {
        const auto index = Index(f.at[2], true);
        if (!IsName(f.at[1]) || !index) return std::nullopt;
        return Unloaded{f.at[1], *index};
    }
    if (f.count == 7 && tag == "P") {
        const auto index = Index(f.at[2], false);
        const auto type = ValueTypeNamed(f.at[4]);
        if (!IsName(f.at[1]) || !index || !IsName(f.at[3]) || !type || !IsValueText(*type, f.at[5]))
            return std::nullopt;
        std::optional<int> pixels;
        if (IsMeasured(*type)) {
            pixels = Pixels(f.at[6]);
            if (!pixels) return std::nullopt;
        } else if (!f.at[6].empty()) {
            return std::nullopt;
        }
        return Property{f.at[1], *index, f.at[3], *type, f.at[5], pixels};
    }
    if (f.count == 2 && tag == "S" && (f.at[1] == "paused" || f.at[1] == "running")) return State{f.at[1] == "paused"};
    return std::nullopt;
}

// The command in one line (without its line end), or nothing when the line
// is not one.
constexpr std::optional<Command> ParseCommand(std::string_view line) {
    if (line.size() + 1 > kMaxCommandBytes) return std::nullopt;
    const grammar::Fields<3> f(line);
    const std::string_view verb = f.at[0];
    if (f.count == 1) {
        if (verb == "pause") return Command{Verb::Pause, {}, kNoIndex};
        if (verb == "step") return Command{Verb::Step, {}, kNoIndex};
        if (verb == "continue") return Command{Verb::Continue, {}, kNoIndex};
        if (verb == "inspect") return Command{Verb::Inspect, {}, kNoIndex};
        if (verb == "close") return Command{Verb::Close, {}, kNoIndex};
        return std::nullopt;
    }
    if (f.count != 3 || verb != "inspect") return std::nullopt;
    const std::string_view name = f.at[1], index = f.at[2];
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == ' ') return std::nullopt;
    int value = kNoIndex;
    if (!index.empty()) {
        if (index.size() > 5) return std::nullopt;
        value = 0;
        for (char c : index) {
            if (!grammar::IsDigit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
        }
        if (value > kMaxIndex) return std::nullopt;
    }
    return Command{Verb::Inspect, name, value};
}

}  // namespace forms::channel

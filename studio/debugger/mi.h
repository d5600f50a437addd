#pragma once

// GDB's machine interface, read strictly: one output line is one record, and
// a line that is not exactly a record (malformed, cut short, too long, nested
// too deep) is refused whole. Nothing of a refused line is ever acted on.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace studio::mi {

// A record longer than this is refused, and so is one nested deeper.
inline constexpr qsizetype kMaxRecordBytes = 4 * 1024 * 1024;
inline constexpr int kMaxDepth = 64;

// A value: a text (a C string, decoded), a tuple of named values, or a list
// of values or of named values.
class Value {
public:
    enum class Kind : std::uint8_t { Text, Tuple, List };
    using Field = std::pair<QByteArray, Value>;

    Value() : kind_(Kind::Tuple) {}
    static Value text(QByteArray bytes);
    static Value tuple(std::vector<Field> fields = {});
    static Value list(std::vector<Value> items);
    static Value listOfFields(std::vector<Field> fields);

    Kind kind() const { return kind_; }
    bool isText() const { return kind_ == Kind::Text; }
    bool isTuple() const { return kind_ == Kind::Tuple; }
    bool isList() const { return kind_ == Kind::List; }

    // The text as GDB sent it, bytes; and as UTF-8 (bytes that are not
    // UTF-8 become replacement characters).
    const QByteArray& bytes() const { return bytes_; }
    QString string() const { return QString::fromUtf8(bytes_); }
    // The named values of a tuple, or of a list of named values.
    const std::vector<Field>& fields() const { return fields_; }
    // The values of a list of values.
    const std::vector<Value>& items() const { return items_; }
    // A list's entries either way: its values, or the values of its fields.
    std::vector<const Value*> entries() const;

    // The first field of this name, or null.
    const Value* get(QByteArrayView name) const;
    // The text of the field of this name; empty when there is none or it is no text.
    QString string(QByteArrayView name) const;
    // The field's text as a decimal integer; none unless it is exactly one.
    std::optional<qint64> integer(QByteArrayView name) const;

    bool operator==(const Value& other) const;

private:
    Kind kind_;
    QByteArray bytes_;
    std::vector<Field> fields_;
    std::vector<Value> items_;
};

enum class RecordKind : std::uint8_t {
    Result,   // ^done, ^running, ^connected, ^error, ^exit: the answer to one command
    Exec,     // *stopped, *running
    Status,   // +download, ...
    Notify,   // =thread-group-started, =breakpoint-modified, ...
    Console,  // ~"text": what GDB's own commands print
    Target,   // @"text": the program's output when GDB relays it
    Log,      // &"text": GDB's messages about itself
    Prompt,   // (gdb)
};

struct Record {
    RecordKind kind = RecordKind::Prompt;
    std::optional<std::uint64_t> token;  // the command's token, when it had one
    QByteArray klass;                    // "done", "stopped", "breakpoint-modified", ...
    Value results;                       // the record's results, as a tuple
    QByteArray text;                     // a stream record's text, decoded bytes

    bool operator==(const Record&) const = default;
};

enum class Fault : std::uint8_t {
    None,
    TooLong,    // over kMaxRecordBytes
    TooDeep,    // nested over kMaxDepth
    Truncated,  // ended inside a value
    Malformed,  // anything else that is not exactly a record
};

// One line of GDB's output, without its line end, as a record; none, with
// the fault, when it is not exactly one.
std::optional<Record> parse(QByteArrayView line, Fault* fault = nullptr);

// A record written back as GDB writes it (the inverse of parse).
QByteArray write(const Record& record);
QByteArray writeValue(const Value& value);
// A text as a C string, quoted and escaped the way GDB reads and writes one.
QByteArray quote(QByteArrayView bytes);

// Cuts GDB's output into lines, each at most kMaxRecordBytes (one that is
// longer is dropped as it arrives, never held whole, and counted).
class LineSplitter {
public:
    explicit LineSplitter(qsizetype maxLine = kMaxRecordBytes) : max_(maxLine) {}
    // The lines completed by these bytes, in order, without their line ends.
    std::vector<QByteArray> feed(QByteArrayView bytes);
    // Lines dropped for their length so far.
    qint64 overlong() const { return overlong_; }
    // Bytes held of a line not yet ended.
    qsizetype pending() const { return partial_.size(); }

private:
    qsizetype max_;
    QByteArray partial_;
    bool skipping_ = false;  // inside a line already too long
    qint64 overlong_ = 0;
};

}  // namespace studio::mi

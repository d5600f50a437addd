/*
 * Turns the bytes GDB writes into checked records, and records back into text. LineSplitter cuts
 * incoming chunks into lines, and parse reads one line with a Reader, which walks it once from
 * left to right and builds a tree of Values. Reading is strict: one bad byte, or anything left
 * over, refuses the whole line and gives a Fault instead of a partial record. write, writeValue
 * and quote go the other way, in a form that parse's grammar accepts. The splitter keeps state
 * between calls; parse keeps none, so each line stands alone.
 */
#include "debugger/mi.h"

#include <algorithm>

namespace studio::mi {

Value Value::text(QByteArray bytes) {
    Value v;
    v.kind_ = Kind::Text;
    v.bytes_ = std::move(bytes);
    return v;
}

Value Value::tuple(std::vector<Field> fields) {
    Value v;
    v.kind_ = Kind::Tuple;
    v.fields_ = std::move(fields);
    return v;
}

Value Value::list(std::vector<Value> items) {
    Value v;
    v.kind_ = Kind::List;
    v.items_ = std::move(items);
    return v;
}

// For lists whose entries are named, as in stack=[frame={...},frame={...}]. The names may repeat,
// so the fields stay a sequence in their order of arrival and are no map.
Value Value::listOfFields(std::vector<Field> fields) {
    Value v;
    v.kind_ = Kind::List;
    v.fields_ = std::move(fields);
    return v;
}

// Walks both shapes of a list alike and drops the names of a named one. The pointers lead into
// this Value, so they hold only while it lives unchanged. A text or a tuple gives an empty vector.
std::vector<const Value*> Value::entries() const {
    std::vector<const Value*> out;
    if (kind_ != Kind::List)
        return out;
    out.reserve(items_.size() + fields_.size());
    for (const Value& v : items_)
        out.push_back(&v);
    for (const Field& f : fields_)
        out.push_back(&f.second);
    return out;
}

// A linear search: of two fields with the same name the first wins. It works on a named list too;
// a text has no fields and gives null.
const Value* Value::get(QByteArrayView name) const {
    for (const Field& f : fields_)
        if (f.first == name)
            return &f.second;
    return nullptr;
}

// A missing field, a tuple or a list, and an empty text all come back as an empty string. Use
// get() where the difference matters.
QString Value::string(QByteArrayView name) const {
    const Value* v = get(name);
    return v && v->isText() ? v->string() : QString();
}

std::optional<qint64> Value::integer(QByteArrayView name) const {
    const Value* v = get(name);
    if (!v || !v->isText())
        return std::nullopt;
    const QByteArray& b = v->bytes();
    // Digits only (a sign allowed), and few enough to fit.
    const qsizetype start = b.startsWith('-') ? 1 : 0;
    // Refuses "" and a lone "-". Eighteen digits stay below the limit of a qint64, about 9.2e18,
    // so the conversion at the end cannot overflow; a number of 19 digits is refused even if it
    // would fit.
    if (b.size() == start || b.size() - start > 18)
        return std::nullopt;
    for (qsizetype i = start; i < b.size(); ++i)
        if (b[i] < '0' || b[i] > '9')
            return std::nullopt;
    return b.toLongLong();
}

// Order counts, and so does the kind: a tuple and a named list with the same fields differ.
bool Value::operator==(const Value& other) const {
    return kind_ == other.kind_ && bytes_ == other.bytes_ && fields_ == other.fields_ && items_ == other.items_;
}

namespace {

// A recursive-descent reader over one line. Each method leaves pos_ after what it read, or returns
// false with fault set; after a failure the reader is not used further.
class Reader {
public:
    explicit Reader(QByteArrayView in) : in_(in) {}

    Fault fault = Fault::None;

    bool atEnd() const { return pos_ >= in_.size(); }
    char peek() const { return atEnd() ? '\0' : in_[pos_]; }
    bool take(char c) {
        // peek() gives '\0' at the end as well as for a real zero byte, so atEnd() has to be asked
        // too, or taking '\0' would step past the end.
        if (peek() != c || atEnd())
            return false;
        ++pos_;
        return true;
    }
    // A failure: cut short when the line ended where more was due.
    bool fail() {
        // The first fault stays. Callers may therefore call fail() again on the way out, as
        // result() does after name() has failed, without hiding the cause.
        if (fault == Fault::None)
            fault = atEnd() ? Fault::Truncated : Fault::Malformed;
        return false;
    }

    // No digits is not a failure: the result is empty and fault stays None. A refused token is
    // empty as well, so the caller must look at fault to tell them apart.
    std::optional<std::uint64_t> token() {
        qsizetype start = pos_;
        while (!atEnd() && peek() >= '0' && peek() <= '9')
            ++pos_;
        if (pos_ == start)
            return std::nullopt;
        // The largest number of 19 digits, 9999999999999999999, is below the 64-bit limit of
        // 18446744073709551615.
        if (pos_ - start > 19) {  // more than fits: no token GDB was ever sent
            fault = Fault::Malformed;
            return std::nullopt;
        }
        bool ok = false;
        const std::uint64_t t = QByteArray(in_.data() + start, pos_ - start).toULongLong(&ok);
        if (!ok) {
            fault = Fault::Malformed;
            return std::nullopt;
        }
        return t;
    }

    // A class or variable name: letters, digits, '-' and '_'.
    bool name(QByteArray* out) {
        const qsizetype start = pos_;
        while (!atEnd()) {
            const char c = peek();
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
                ++pos_;
            else
                break;
        }
        if (pos_ == start)
            return fail();
        *out = QByteArray(in_.data() + start, pos_ - start);
        return true;
    }

    // Reads a quoted string and undoes its escapes. The result is raw bytes, not checked as UTF-8;
    // bytes from 0x80 up are taken as they stand. *out is written only on success.
    bool cstring(QByteArray* out) {
        if (!take('"'))
            return fail();
        QByteArray bytes;
        while (true) {
            if (atEnd())
                return fail();
            const unsigned char c = static_cast<unsigned char>(in_[pos_++]);
            if (c == '"')
                break;
            if (c < 0x20 || c == 0x7f) {  // GDB escapes every control byte
                // Back onto the bad byte, so that fail() sees more input and says Malformed. Were
                // it the last byte of the line, the fault would otherwise read as Truncated.
                --pos_;
                return fail();
            }
            if (c != '\\') {
                bytes.append(char(c));
                continue;
            }
            if (atEnd())
                return fail();
            const char e = in_[pos_++];
            switch (e) {
            case '"': bytes.append('"'); break;
            case '\\': bytes.append('\\'); break;
            case 'n': bytes.append('\n'); break;
            case 't': bytes.append('\t'); break;
            case 'r': bytes.append('\r'); break;
            case 'b': bytes.append('\b'); break;
            case 'f': bytes.append('\f'); break;
            case 'v': bytes.append('\v'); break;
            case 'a': bytes.append('\a'); break;
            case 'e': bytes.append('\033'); break;
            default:
                if (e >= '0' && e <= '7') {
                    // One to three octal digits: a byte, often one of a UTF-8 character.
                    int v = e - '0';
                    // Stops after three digits, so a digit of the text that follows is not
                    // swallowed. "\344" gives 3*64 + 4*8 + 4 = 228, or 0xE4, the first byte of a
                    // three-byte UTF-8 character. "\400" would be 256, more than a byte, and is
                    // refused.
                    for (int n = 1; n < 3 && !atEnd() && peek() >= '0' && peek() <= '7'; ++n)
                        v = v * 8 + (in_[pos_++] - '0');
                    if (v > 0xff) {
                        --pos_;
                        return fail();
                    }
                    bytes.append(char(v));
                    break;
                }
                --pos_;
                return fail();
            }
        }
        *out = std::move(bytes);
        return true;
    }

    bool value(Value* out, int depth) {
        // Bounds the recursion, so that a line of nothing but '[' cannot use up the stack. The
        // fields of a record start at depth 1 and each tuple or list adds one.
        if (depth > kMaxDepth) {
            fault = Fault::TooDeep;
            return false;
        }
        const char c = peek();
        if (c == '"') {
            QByteArray bytes;
            if (!cstring(&bytes))
                return false;
            *out = Value::text(std::move(bytes));
            return true;
        }
        if (take('{')) {
            std::vector<Value::Field> fields;
            // The empty tuple is settled first because the loop demands at least one result. That
            // also refuses a trailing comma: in {a="1",} a name is due where '}' stands.
            if (!take('}')) {
                do {
                    Value::Field f;
                    if (!result(&f, depth + 1))
                        return false;
                    fields.push_back(std::move(f));
                } while (take(','));
                if (!take('}'))
                    return fail();
            }
            *out = Value::tuple(std::move(fields));
            return true;
        }
        if (take('[')) {
            if (take(']')) {
                *out = Value::list({});
                return true;
            }
            // A list holds values, or named values: the first entry decides.
            const char first = peek();
            // The two shapes cannot mix: in ["1",a="2"] the second entry is read as a value, and
            // 'a' starts none.
            if (first == '"' || first == '{' || first == '[') {
                std::vector<Value> items;
                do {
                    Value v;
                    if (!value(&v, depth + 1))
                        return false;
                    items.push_back(std::move(v));
                } while (take(','));
                if (!take(']'))
                    return fail();
                *out = Value::list(std::move(items));
            } else {
                std::vector<Value::Field> fields;
                do {
                    Value::Field f;
                    if (!result(&f, depth + 1))
                        return false;
                    fields.push_back(std::move(f));
                } while (take(','));
                if (!take(']'))
                    return fail();
                *out = Value::listOfFields(std::move(fields));
            }
            return true;
        }
        return fail();
    }

    // Reads name=value. The depth is passed on as it is, since a name adds no nesting.
    bool result(Value::Field* out, int depth) {
        if (!name(&out->first) || !take('='))
            return fail();
        return value(&out->second, depth);
    }

    // ("," result)* to the end of the line.
    bool results(Value* out) {
        std::vector<Value::Field> fields;
        while (take(',')) {
            Value::Field f;
            if (!result(&f, 1))
                return false;
            fields.push_back(std::move(f));
        }
        // Whatever is not a comma must be the end, so stray bytes after the last result refuse the
        // record. No results at all is fine and gives an empty tuple, as for "^done".
        if (!atEnd())
            return fail();
        *out = Value::tuple(std::move(fields));
        return true;
    }

    qsizetype pos_ = 0;

private:
    // A view, not a copy: the line's bytes must outlive the reader.
    QByteArrayView in_;
};

// The closed set of classes a '^' record may carry. The classes of '*', '+' and '=' records are
// not checked against a list.
bool isResultClass(const QByteArray& c) {
    return c == "done" || c == "running" || c == "connected" || c == "error" || c == "exit";
}

}  // namespace

// fault may be null. When given, it is None after a success, so an old value is not mistaken for a
// new one. The size is checked before anything is read.
std::optional<Record> parse(QByteArrayView line, Fault* fault) {
    const auto refuse = [&](Fault f) -> std::optional<Record> {
        if (fault)
            *fault = f;
        return std::nullopt;
    };
    if (fault)
        *fault = Fault::None;
    if (line.size() > kMaxRecordBytes)
        return refuse(Fault::TooLong);
    if (line.isEmpty())
        return refuse(Fault::Truncated);

    // The prompt, with or without the blank GDB writes after it.
    if (line.startsWith("(gdb)")) {
        for (qsizetype i = 5; i < line.size(); ++i)
            if (line[i] != ' ')
                return refuse(Fault::Malformed);
        // A default Record stands for the prompt.
        return Record{};
    }

    Reader r(line);
    Record rec;
    rec.token = r.token();
    // An empty token is normal here, so a refused one shows only in fault.
    if (r.fault != Fault::None)
        return refuse(r.fault);
    const char sigil = r.peek();
    // A line of digits alone, such as "12", ends here as cut short.
    if (r.atEnd())
        return refuse(Fault::Truncated);
    r.take(sigil);
    switch (sigil) {
    case '^': rec.kind = RecordKind::Result; break;
    case '*': rec.kind = RecordKind::Exec; break;
    case '+': rec.kind = RecordKind::Status; break;
    case '=': rec.kind = RecordKind::Notify; break;
    case '~': rec.kind = RecordKind::Console; break;
    case '@': rec.kind = RecordKind::Target; break;
    case '&': rec.kind = RecordKind::Log; break;
    default: return refuse(Fault::Malformed);
    }

    if (rec.kind == RecordKind::Console || rec.kind == RecordKind::Target || rec.kind == RecordKind::Log) {
        // A stream record has no token and is one C string, nothing after it.
        if (rec.token)
            return refuse(Fault::Malformed);
        if (!r.cstring(&rec.text))
            return refuse(r.fault);
        if (!r.atEnd())
            return refuse(Fault::Malformed);
        return rec;
    }

    if (!r.name(&rec.klass))
        return refuse(r.fault);
    if (rec.kind == RecordKind::Result && !isResultClass(rec.klass))
        return refuse(Fault::Malformed);
    if (!r.results(&rec.results))
        return refuse(r.fault);
    return rec;
}

// The reverse of cstring(): what it writes reads back as the same bytes. Bytes from 0x80 up go out
// unescaped.
QByteArray quote(QByteArrayView bytes) {
    QByteArray out;
    out.reserve(bytes.size() + 2);
    out.append('"');
    for (const char ch : bytes) {
        // Unsigned, because where char is signed a UTF-8 byte would be negative and pass for a
        // control byte below 0x20.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\n': out.append("\\n"); break;
        case '\t': out.append("\\t"); break;
        case '\r': out.append("\\r"); break;
        default:
            if (c < 0x20 || c == 0x7f) {
                // Three digits each time, so a digit after the escape cannot be read as part of
                // it. 0x1b becomes "\033": 0, then 3, then 3.
                const char octal[] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)), char('0' + (c & 7))};
                out.append(octal, 4);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
    return out;
}

namespace {

// Names go out as they are, without quoting, so they must be ones Reader::name() accepts for the
// text to be read back.
void writeFields(QByteArray& out, const std::vector<Value::Field>& fields) {
    bool first = true;
    for (const Value::Field& f : fields) {
        if (!first)
            out.append(',');
        first = false;
        out.append(f.first).append('=').append(writeValue(f.second));
    }
}

}  // namespace

QByteArray writeValue(const Value& v) {
    QByteArray out;
    switch (v.kind()) {
    case Value::Kind::Text: return quote(v.bytes());
    case Value::Kind::Tuple:
        out.append('{');
        writeFields(out, v.fields());
        out.append('}');
        return out;
    case Value::Kind::List:
        out.append('[');
        // A list from the factories above holds fields or items, not both. With neither, the other
        // branch writes nothing and the result is "[]".
        if (!v.fields().empty()) {
            writeFields(out, v.fields());
        } else {
            bool first = true;
            for (const Value& item : v.items()) {
                if (!first)
                    out.append(',');
                first = false;
                out.append(writeValue(item));
            }
        }
        out.append(']');
        return out;
    }
    return out;
}

// Gives one line without its line end; the caller adds that if it needs one.
QByteArray write(const Record& rec) {
    if (rec.kind == RecordKind::Prompt)
        return "(gdb) ";
    QByteArray out;
    if (rec.token)
        out.append(QByteArray::number(quint64(*rec.token)));
    // Indexed by the record's kind, so the order must match RecordKind's from Result to Log. A
    // kind added or moved there needs the same change here; Prompt has returned before this.
    static const char sigils[] = {'^', '*', '+', '=', '~', '@', '&'};
    out.append(sigils[int(rec.kind)]);
    if (rec.kind == RecordKind::Console || rec.kind == RecordKind::Target || rec.kind == RecordKind::Log)
        return out.append(quote(rec.text));
    out.append(rec.klass);
    for (const Value::Field& f : rec.results.fields())
        out.append(',').append(f.first).append('=').append(writeValue(f.second));
    return out;
}

// Takes chunks cut anywhere and returns the lines they complete, without line ends. After "ab" and
// then "c\r\nd" the second call returns "abc" and keeps "d" for the next. An empty line is
// returned too.
std::vector<QByteArray> LineSplitter::feed(QByteArrayView bytes) {
    std::vector<QByteArray> lines;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype nl = bytes.indexOf('\n', at);
        const qsizetype end = nl < 0 ? bytes.size() : nl;
        if (!skipping_) {
            if (partial_.size() + (end - at) > max_ + 1) {  // +1: a '\r' before the line end
                // Too long to be a record: dropped now, not held to its end.
                skipping_ = true;
                partial_.clear();
                // clear() may keep the buffer's capacity; this gives it back.
                partial_.squeeze();
                ++overlong_;
            } else {
                partial_.append(bytes.data() + at, end - at);
            }
        }
        // No line end yet: the rest waits in partial_, or goes on being skipped, until a later
        // call.
        if (nl < 0)
            break;
        if (!skipping_) {
            if (partial_.endsWith('\r'))
                partial_.chop(1);
            // The earlier check lets one extra byte through. If that byte was no '\r', the line is
            // still one too long and is counted here.
            if (partial_.size() > max_)
                ++overlong_;
            else
                lines.push_back(std::move(partial_));
        }
        // After the move partial_ has no promised content, so it is set afresh. The '\n' also ends
        // any skipping, and the next line starts clean.
        partial_ = QByteArray();
        skipping_ = false;
        at = nl + 1;
    }
    return lines;
}

}  // namespace studio::mi

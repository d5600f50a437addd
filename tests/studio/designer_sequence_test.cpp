// A seeded random sequence of the designer's changes on each program:
// place, move, size, set a field, rename, delete, copy and paste, front to
// back, tab order, a handler, the menu as a list, undo and redo. After every step the table
// still reads, the change did what it says, undo gives back the text before
// byte for byte, and no edit reaches outside the table, the form class's
// members and constructor and the names the change renames. At the end the
// source is built with the studio's toolchain and the real compiler, the
// form its table builds is read as the test driver reads a form, and it
// must be the designer's model of the table. A failing sequence is shrunk
// to the shortest one that still fails, and printed.
//
// DESIGNER_SEQUENCE_STEPS and DESIGNER_SEQUENCE_SEEDS make it longer; a
// failure prints DESIGNER_SEQUENCE_SEED to replay it.
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "build/program_build.h"
#include "designer/code_tokens.h"
#include "designer_support.h"

namespace {

using namespace studio;
using designer_test::ProgramFile;

std::string str(const QString& s) { return s.toStdString(); }

// Only a positive number counts: a variable that is unset, not a number, zero or negative gives
// the fallback, so DESIGNER_SEQUENCE_STEPS=0 still runs the default 40 steps.
int envNumber(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// One step: what it is, and random numbers it picks its control and values by
// when it runs, so that a sequence with steps left out still makes sense.
struct Step {
    // The order is shared with kKindNames and with the weights in randomSteps, which are both
    // indexed by it, so a new kind needs an entry at the same place in each. Kinds is the end mark
    // and no step is drawn with it.
    enum Kind { Place, Move, Size, Field, Rename, Delete, Paste, Order, Tabs, Handler, Menu, Undo, Redo, Kinds };
    Kind kind;
    // Raw draws, reduced with a modulo only when the step runs, by how many controls or values
    // there are then. Mostly a picks the control and the others pick what is done to it.
    quint32 a, b, c, d;
};

// Indexed by Step::Kind for the log, so it keeps the enum's order.
const char* kKindNames[] = {"place", "move", "size", "field", "rename", "delete", "paste",
                            "order", "tabs",  "handler", "menu", "undo", "redo"};

QList<Step> randomSteps(std::mt19937& random, int count) {
    // Changes far more often than undo and redo.
    const int weights[] = {4, 4, 3, 4, 2, 2, 3, 1, 1, 2, 2, 2, 1};
    std::discrete_distribution<int> pick(std::begin(weights), std::end(weights));
    QList<Step> steps;
    // The braces matter: a braced list is evaluated from left to right, so the kind and the four
    // numbers take their draws in a fixed order and one seed gives one sequence.
    for (int i = 0; i < count; ++i)
        steps.append({Step::Kind(pick(random)), quint32(random()), quint32(random()), quint32(random()), quint32(random())});
    return steps;
}

struct Outcome {
    QString failure;   // empty when the sequence passed
    QStringList log;   // what each step did
    // Set once all steps have passed and the build is tried. The test hands it to shrink, so that
    // a failure found in the steps alone is shrunk without compiling each attempt.
    bool atBuild = false;
};

// ---------------------------------------------------------------- what an edit may touch

struct Allowed {
    QList<QPair<int, int>> ranges;  // [from, to] of the text before
    int classFrom = -1, classTo = -1;

    bool admits(const TextEdit& e, const QString& before) const {
        // An edit must lie in a single range; one that crosses a border between two is refused
        // even if both are allowed. That is why allowedFor joins ranges that touch.
        for (const auto& [from, to] : ranges)
            if (e.offset >= from && e.end() <= to)
                return true;
        // Whole new lines in the form class: a member, a handler.
        const bool lineStart = e.offset == 0 || before[e.offset - 1] == u'\n';
        // Only pure insertions pass here, after the class's opening brace and no later than its
        // closing one; replacing or deleting text needs a range. When no form class was found both
        // limits are -1, and no offset is that small.
        return e.length == 0 && lineStart && e.offset > classFrom && e.offset <= classTo &&
               (e.text.endsWith(u'\n') || e.text.startsWith(u'\n'));
    }
};

// The table, the member lines, the constructor, and in the form class the
// lines that name what the step renames, found with the lexer alone.
Allowed allowedFor(const QString& text, const QStringList& names) {
    Allowed a;
    const ProgramSource source(text);
    const CodeTokens t(source);
    // The whole line around an offset, from its first character to the start of the next line, so
    // its line break belongs to it; the last line ends with the text.
    auto line = [&](int offset) {
        const int l = source.lineOf(offset);
        return QPair<int, int>(source.lineStart(l), l + 1 < source.lineCount() ? source.lineStart(l + 1) : int(text.size()));
    };
    // Whole lines from the table's first to its last, so that rows can be added, removed and
    // reordered inside it.
    if (!source.formTables().isEmpty()) {
        const FormTableSpan& span = source.formTables().front();
        a.ranges.append({line(span.start).first, line(span.end).second});
    }
    const QRegularExpression form(QStringLiteral("class \\w+ : public Form \\{"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return a;
    // The match ends just after the brace, so one back is the brace itself, which partner() needs
    // to find the closing one.
    const int open = int(m.capturedEnd()) - 1;
    a.classFrom = open;
    a.classTo = source.partner(open);
    // A member line is one such as Label& lblTicks = Get<Label>("lblTicks"); or its ControlArray
    // and Array form. It must fill its line, and the names must be plain words, or the line is not
    // open to edits.
    const QRegularExpression member(QStringLiteral("^\\s*(ControlArray<[\\w:]+>|[\\w:]+)& \\w+ = (Get|Array)<[\\w:]+>\\(\"\\w+\"\\);\\s*$"));
    for (int l = source.lineOf(a.classFrom); l <= source.lineOf(a.classTo); ++l) {
        const int from = source.lineStart(l), to = l + 1 < source.lineCount() ? source.lineStart(l + 1) : int(text.size());
        const QString s = text.mid(from, to - from);
        if (member.match(s).hasMatch())
            a.ranges.append({from, to});
        // The constructor is known by its call of Form's, as in Ticker() : Form(kTicker) {. Its
        // range runs from that line to the line of the brace that closes its body, so the Handle
        // lines in it may change.
        if (s.contains(QStringLiteral(") : Form("))) {
            const int brace = int(text.indexOf(u'{', from));
            a.ranges.append({from, line(source.partner(brace)).second});
        }
    }
    for (int k = t.at(a.classFrom); k < t.size() && t[k].start < a.classTo; ++k) {
        if (!t.isName(k))
            continue;
        // The underscore keeps names with a common start apart: for Command1 the word
        // Command1_Click counts, and Command10 does not.
        const QString word = t.text(k).toString();
        // The lines that name it (a handler's with its parameters, which an element gets its index in).
        for (const QString& n : names)
            if (word == n || word.startsWith(n + u'_'))
                a.ranges.append({line(t[k].start).first, line(t[k].start).second});
    }
    // The merge below compares each range only with the last one kept, so they must come in order
    // of their starts.
    std::sort(a.ranges.begin(), a.ranges.end());
    // Neighbouring ranges are one: a change may run from one into the next.
    QList<QPair<int, int>> merged;
    // Ranges that touch are joined as well as those that overlap: [0, 20] and [20, 45] become [0,
    // 45], and an edit from 15 to 30, which neither admitted, now fits. A range inside the last
    // one leaves its end alone.
    for (const auto& r : a.ranges) {
        if (!merged.isEmpty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.append(r);
    }
    a.ranges = merged;
    return a;
}

// A name of the class's code that only its member and Handle lines use.
bool usedElsewhere(const FormTable& table, const QString& member) {
    // Callers pass an empty name when the class has no member for the control; no code can then
    // use it by one.
    if (member.isEmpty())
        return false;
    const CodeTokens t(table.source());
    // Whole tokens are compared, and only between the class's braces. Command1.Caption in a
    // handler's body is a use of Command1, but the name Command1_Click is another word and does
    // not count.
    for (int k = t.at(table.formClass.open); k < t.size() && t[k].start < table.formClass.close; ++k) {
        if (!t.isName(k) || t.text(k) != member)
            continue;
        const int at = t[k].start;
        // The places the designer takes away together with the control: its member line and the
        // Handle lines. A use anywhere else would be left naming something that is gone.
        const bool own = std::any_of(table.formClass.members.begin(), table.formClass.members.end(),
                                     [&](const ControlMember& m) { return at >= m.start && at < m.end; }) ||
                         std::any_of(table.formClass.handles.begin(), table.formClass.handles.end(),
                                     [&](const HandleLine& h) { return at >= h.start && at < h.end; });
        if (!own)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- the form the program builds

struct BuiltControl {
    QString kind, name;
    int index = -1;
    // By property name, an object with "number" and "text", just as the form reader writes them.
    QJsonObject properties;
};

// Builds the text with the studio's toolchain, its start replaced by the
// form reader, and reads the form; the reason in `error` when it cannot.
QList<BuiltControl> buildAndRead(const QString& text, const QString& pictures, QString* error) {
    // A failure at any stage sets `error` and returns an empty list. The caller looks at `error`
    // first, because an empty list without it means that the program ran and wrote nothing.
    const Toolchain toolchain = Toolchain::load(QStringLiteral(FORMS_TOOLCHAIN_FILE));
    if (!toolchain.usable()) {
        *error = QStringLiteral("no toolchain: ") + toolchain.error;
        return {};
    }
    // The directory and all in it are deleted when this function returns, so the program has to be
    // run and read before then.
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("program.cpp"));
    const QString executable = dir.filePath(QStringLiteral("program"));
    QFile f(source);
    // A short write is caught by comparing the count of UTF-8 bytes, not of characters, which
    // differ as soon as the source has Chinese text.
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) != text.toUtf8().size()) {
        *error = QStringLiteral("cannot write ") + source;
        return {};
    }
    // Closing flushes the buffer; the compiler would otherwise read a file without its end.
    f.close();
    QStringList args = toolchain.arguments(source, executable);
    // The compiler's messages go into the failure text for a person to read, so its JSON format is
    // switched off.
    args.removeAll(QStringLiteral("-fdiagnostics-format=json"));
    // The reader stands beside the program's source and supplies main. The Qt libraries it needs
    // come last, after what uses them, and arrive as one string divided by bars because a macro
    // passes them in.
    args.insert(args.indexOf(source) + 1, QStringLiteral(DESIGNER_FORM_READER));
    args << QString::fromUtf8(DESIGNER_QT_LIBS).split(u'|');
    QProcess compiler;
    // Errors and output in one stream, so that readAll below gives the compiler's messages
    // whichever one they were written to.
    compiler.setProcessChannelMode(QProcess::MergedChannels);
    compiler.start(toolchain.compiler, args);
    // False both when the compiler did not start and when it is still running after 300000 ms,
    // five minutes; only after a true answer does the exit code mean anything.
    if (!compiler.waitForFinished(300000) || compiler.exitCode() != 0) {
        *error = QStringLiteral("the source does not build:\n") + QString::fromUtf8(compiler.readAll());
        return {};
    }
    QProcess program;
    // The rest of the environment is kept. The executable lies in a temporary directory, away from
    // the program's own files, so it is given the directory of the pictures; the offscreen
    // platform lets it build its form without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FORMS_PICTURES"), pictures);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(executable, {});
    if (!program.waitForFinished(120000) || program.exitCode() != 0) {
        *error = QStringLiteral("the program did not read its form: ") + QString::fromUtf8(program.readAllStandardError());
        return {};
    }
    QList<BuiltControl> controls;
    for (const QByteArray& line : program.readAllStandardOutput().split('\n')) {
        // The output ends with a line break, so the split leaves an empty last piece.
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        // The reader writes an error line when building the form throws. Controls read before it
        // are dropped, since a partly read form would give misleading differences.
        if (o.contains(QStringLiteral("error"))) {
            *error = QStringLiteral("the program cannot start: ") + o.value(QStringLiteral("error")).toString();
            return {};
        }
        // The order is kept as written, the form first and then its controls, because
        // differences() pairs them with the table's rows by position.
        controls.append({o.value(QStringLiteral("kind")).toString(), o.value(QStringLiteral("name")).toString(),
                         o.value(QStringLiteral("index")).toInt(), o.value(QStringLiteral("properties")).toObject()});
    }
    return controls;
}

// Where the form the program builds is not the model's: empty when it is.
QStringList differences(const FormDesign& model, const QList<BuiltControl>& built) {
    QStringList out;
    const QList<FormRow>& rows = model.table().rows;
    if (built.size() != rows.size())
        out.append(QStringLiteral("the program has %1 controls and the form, the model %2 rows").arg(built.size()).arg(rows.size()));
    // When the counts differ, the rows both sides have are still compared, which often shows where
    // the two part.
    for (int i = 0; i < std::min<qsizetype>(built.size(), rows.size()); ++i) {
        const BuiltControl& b = built[i];
        const FormRow& row = rows[i];
        const QString who = QStringLiteral("%1(%2)").arg(b.name).arg(b.index);
        // Row 0 is the form, for which the reader writes a fixed -1, so its index is not compared.
        // A row that is another control altogether is reported once and its properties are
        // skipped.
        if (b.kind != row.shape->kind->name || b.name != row.name() || (i > 0 && b.index != row.index())) {
            out.append(QStringLiteral("row %1: the program has %2 %3, the model %4 %5(%6)")
                           .arg(i).arg(b.kind, who, row.shape->kind->name, row.name()).arg(row.index()));
            continue;
        }
        for (auto p = b.properties.begin(); p != b.properties.end(); ++p) {
            // The walk goes over what the program reports. A property without a field of that name
            // in the row, or whose field holds no value in the model, has nothing to be compared
            // with.
            const FieldShape* f = row.shape->shape(p.key());
            if (!f)
                continue;
            const FieldValue v = f->stored(row.value(p.key()));
            if (v.kind == FieldValue::Kind::None)
                continue;
            // A size that follows the caption or the picture is the runtime's: an
            // AutoSize one, and an image's, which takes its picture's unless it stretches.
            const bool image = row.shape->field(u"AutoSize") < 0 && !row.value(u"Picture").text.isEmpty() &&
                               !row.value(u"Stretch").boolean;
            if ((p.key() == u"Width" || p.key() == u"Height") && (row.value(u"AutoSize").boolean || image))
                continue;
            // Two readings of a menu row the runtime takes from the toolkit's action,
            // left out here: a hidden item reads Enabled False, a separator's Caption "".
            if (row.isMenu() && ((p.key() == u"Enabled" && !row.value(u"Visible").boolean) ||
                                 (p.key() == u"Caption" && row.value(u"Caption").text == u"-")))
                continue;
            const QJsonObject shown = p.value().toObject();
            const double number = shown.value(QStringLiteral("number")).toDouble();
            const QString text = shown.value(QStringLiteral("text")).toString();
            bool same = true;
            switch (f->type) {
            case FieldType::Text:
            case FieldType::Picture: same = text == v.text; break;
            // The runtime shows True as the number -1 and False as 0, so a model value of true
            // matches -1 and not 1.
            case FieldType::Boolean: same = number == (v.boolean ? -1 : 0); break;
            case FieldType::Number:
            case FieldType::Integer:
            case FieldType::Colour: same = number == v.number; break;
            // Types without a plain number or text to compare, such as a font, are passed over;
            // this continues the loop over the properties.
            default: continue;
            }
            if (!same)
                out.append(QStringLiteral("%1.%2: the program has %3 (%4), the model %5")
                               .arg(who, p.key(), text, QString::number(number, 'g', 10),
                                    v.kind == FieldValue::Kind::Text ? v.text : QString::number(v.number, 'g', 10)));
        }
    }
    return out;
}

// ---------------------------------------------------------------- a run

class Sequence {
public:
    // The program is kept by reference and must outlive the sequence. The design starts from its
    // text, so each Sequence object begins afresh, which shrink relies on.
    Sequence(const ProgramFile& program, const QList<Step>& steps) : program_(program), steps_(steps), design_(program.text) {}

    // Meant to be called once on each object, as the design, the history and the outcome all carry
    // on from step to step. It stops at the first failing step, and the slow build is tried only
    // when none failed.
    Outcome go(bool build) {
        for (int i = 0; i < steps_.size() && out_.failure.isEmpty(); ++i)
            step(i, steps_[i]);
        if (out_.failure.isEmpty() && build) {
            QString error;
            const QList<BuiltControl> built = buildAndRead(design_.text(), QFileInfo(program_.path).absolutePath(), &error);
            out_.atBuild = true;
            if (!error.isEmpty())
                out_.failure = error;
            else if (built.isEmpty())
                out_.failure = QStringLiteral("the program wrote no form");
            else if (const QStringList d = differences(design_, built); !d.isEmpty())
                out_.failure = QStringLiteral("the form the program builds is not the model's:\n  ") + d.join(QStringLiteral("\n  "));
            if (!out_.failure.isEmpty())
                out_.failure += QStringLiteral("\nthe source:\n") + design_.text();
        }
        return out_;
    }

private:
    // Undo and redo work by the edits, as an editor would; the two whole texts are there to check
    // the result against.
    struct Done {
        QString before, after;
        QList<TextEdit> edits;
    };

    // Keeps the first reason, so a later check that fails as a consequence does not hide it.
    void fail(const QString& why) {
        if (out_.failure.isEmpty())
            out_.failure = why;
    }

    // Control rows that satisfy `ok`, and the one the number picks.
    int pick(quint32 n, const std::function<bool(int)>& ok) const {
        // Starts at row 1 because row 0 is the form. If rows 2, 4 and 5 satisfy `ok` and n is 7,
        // then 7 % 3 is 1 and row 4 is picked. With no such row the answer is -1, and the callers
        // log the step as skipped.
        QList<int> rows;
        for (int r = 1; r < design_.table().rows.size(); ++r)
            if (ok(r))
                rows.append(r);
        return rows.isEmpty() ? -1 : rows[int(n % quint32(rows.size()))];
    }

    QString who(int r) const {
        const ControlId id = design_.idOf(r);
        return id.index < 0 ? id.name : QStringLiteral("%1(%2)").arg(id.name).arg(id.index);
    }

    void step(int i, const Step& s) {
        const QString before = design_.text();
        // Refers into design_, so it describes the form before the step and is used only until
        // setText replaces that. What `expect` needs later is copied into it by value.
        const FormTable& t = design_.table();
        QString what = QString::fromLatin1(kKindNames[s.kind]);
        QStringList renames;  // names whose uses in the class the step may change
        // Each case makes its change first and sets this afterwards: the lambdas capture by value,
        // so one made earlier would hold an empty change. It runs on the new design, once the
        // edits themselves have passed.
        std::function<void(const FormDesign&)> expect = [](const FormDesign&) {};
        DesignChange change;
        const int grid = design_.grid();
        auto placed = [&](int r) { return t.rows[r].shape->placed() || t.rows[r].shape->drawnLine(); };
        switch (s.kind) {
        case Step::Place: {
            QStringList kinds;
            // The form cannot be placed on itself, and menu rows, known by their Level field, are
            // made by the Menu step.
            for (const RowShape& shape : design_.shapes().rows())
                if (shape.kind && !shape.isForm() && shape.field(u"Level") < 0)
                    kinds.append(shape.kind->name);
            const QString kind = kinds[int(s.a % quint32(kinds.size()))];
            const QPointF at(s.b % 4000, s.c % 3000);
            what += u' ' + kind;
            change = design_.place(kind, at);
            expect = [=, this](const FormDesign& next) {
                if (change.made.size() != 1 || next.rowOf(change.made.front()) < 0)
                    return fail(QStringLiteral("the placed control is not in the table"));
                const int r = next.rowOf(change.made.front());
                // A control without a valid box has no position to check; for the others the
                // corner must be on the grid, by the new design's own snap.
                const QRectF box = next.place(r);
                if (next.table().rows[r].shape->kind->name != kind ||
                    (box.isValid() && box.topLeft() != QPointF(next.snap(at.x()), next.snap(at.y()))))
                    fail(QStringLiteral("the placed control is not where it was placed"));
            };
            break;
        }
        case Step::Move:
        case Step::Size: {
            const bool size = s.kind == Step::Size;
            // One Size in five goes to the form itself, row 0. Move never picks it.
            const int r = size && s.d % 5 == 0 ? 0 : pick(s.a, placed);
            if (r < 0)
                return out_.log.append(what + QStringLiteral(": nothing to move"));
            // From two grid steps back to two forward: 13 % 5 is 3, which gives 1. Zero is
            // possible too, and then the control is only brought onto the grid.
            const int across = int(s.b % 5) - 2, down = int(s.c % 5) - 2;
            // Kept as an id because a row number belongs to the table before the change; the
            // checks look the row up again in the new one.
            const ControlId id = design_.idOf(r);
            const QRectF box = design_.place(r);
            QRectF wanted = box;
            // The expected box is worked out here apart from the designer: snapped first, then
            // moved by whole steps. A size stays at one step or more: with a grid of 120, a width
            // of 120 made two steps smaller comes to -120 and is held at 120. Only a line's height
            // may go down to 0.
            if (size)
                wanted.setSize({std::max<double>(grid, design_.snap(box.width()) + across * grid),
                                std::max<double>(t.rows[r].shape->drawnLine() ? 0 : grid, design_.snap(box.height()) + down * grid)});
            else
                wanted.moveTopLeft({design_.snap(box.left()) + across * grid, design_.snap(box.top()) + down * grid});
            what += QStringLiteral(" %1 by %2, %3").arg(who(r)).arg(across).arg(down);
            change = size ? design_.sizeBy({r}, across, down) : design_.moveBy({r}, across, down);
            expect = [=, this](const FormDesign& next) {
                if (next.place(next.rowOf(id)) != wanted)
                    fail(QStringLiteral("%1 is not where it was moved").arg(id.name));
            };
            break;
        }
        case Step::Field: {
            const int r = pick(s.a, [](int) { return true; });
            if (r < 0)
                return out_.log.append(what + QStringLiteral(": no control"));
            // Name is left to the Rename step, which must change the code as well. Sizes and other
            // numbers are not set here either.
            QList<const FieldShape*> fields;
            for (const FieldShape& f : t.rows[r].shape->fields)
                if (f.name != u"Name" && f.name != u"Index" && f.name != u"Container" && f.name != u"AutoSize" &&
                    (f.type == FieldType::Text || f.type == FieldType::Boolean || f.type == FieldType::Colour ||
                     f.type == FieldType::Font))
                    fields.append(&f);
            if (fields.isEmpty())
                return out_.log.append(what + QStringLiteral(": %1 has no field to set").arg(who(r)));
            const FieldShape& f = *fields[int(s.b % quint32(fields.size()))];
            // Texts that are awkward in a C++ literal or a caption: empty, with quotes, a
            // backslash, a line break, an ampersand, and 45 wide characters long.
            static const QStringList texts = {QString(), QStringLiteral("改\"引号\""), QStringLiteral("反\\斜杠"),
                                              QStringLiteral("换\n行"), QStringLiteral("&File"),
                                              QString(45, QChar(u'长'))};
            FieldValue v;
            switch (f.type) {
            case FieldType::Text: v = FieldValue::ofText(texts[int(s.c % quint32(texts.size()))]); break;
            // The opposite of the present value, so that the step really changes something.
            case FieldType::Boolean: v = FieldValue::ofBoolean(!t.rows[r].value(f.name).boolean); break;
            // Below 0x01000000, so the top byte stays zero as in 0x00BBGGRR.
            case FieldType::Colour: v = FieldValue::ofNumber(s.c % 0x01000000); break;
            default:
                // One font in three is an empty value. Otherwise an odd c picks the first name and
                // an even one the second: c = 5 gives 5 % 3 = 2 and so the first, and d = 10 gives
                // 9 + 10 % 8 = 11.
                v = s.c % 3 == 0 ? FieldValue()
                                 : FieldValue::ofFont({s.c % 2 ? QStringLiteral("隶书") : QStringLiteral("宋体"), double(9 + s.d % 8),
                                                       bool(s.d % 2), false, 134});
            }
            const ControlId id = design_.idOf(r);
            what += QStringLiteral(" %1.%2").arg(who(r), f.name);
            change = design_.setField({r}, f.name, v);
            expect = [=, this](const FormDesign& next) {
                const int now = next.rowOf(id);
                // Both sides go through stored(), so values the field stores alike count as equal
                // even if they were given differently.
                if (now < 0 || f.stored(next.table().rows[now].value(f.name)) != f.stored(v))
                    fail(QStringLiteral("%1.%2 does not hold what was set").arg(id.name, f.name));
            };
            break;
        }
        case Step::Rename: {
            const int r = pick(s.a, [](int) { return true; });
            if (r < 0)
                return out_.log.append(what + QStringLiteral(": no control"));
            const QString old = t.rows[r].name();
            const QString name = QStringLiteral("Ren%1").arg(s.b % 1000);
            // The elements of a control array share one name and are renamed together, so the new
            // name must have as many rows as the old one had. A name that is already taken may be
            // refused, which is no failure.
            const int count = int(t.rowsNamed(old).size());
            what += QStringLiteral(" %1 to %2").arg(who(r), name);
            renames = {old, name};
            change = design_.rename(r, name);
            expect = [=, this](const FormDesign& next) {
                if (next.table().rowsNamed(name).size() != count || (old != name && !next.table().rowsNamed(old).isEmpty()))
                    fail(QStringLiteral("%1 is not renamed to %2").arg(old, name));
                if (old == name && !change.edits.isEmpty())
                    fail(QStringLiteral("a rename to its own name changed the text"));
            };
            break;
        }
        case Step::Delete: {
            // Only a control no code names but its member and Handle lines: else the source would not build.
            const int r = pick(s.a, [&](int row) {
                // A row can be without a member in the class; the empty name then makes
                // usedElsewhere say no, and the row may be deleted.
                const ControlMember* m = t.formClass.memberOf(t.rows[row].name());
                return !usedElsewhere(t, m ? m->member : QString());
            });
            if (r < 0)
                return out_.log.append(what + QStringLiteral(": nothing the code leaves alone"));
            const ControlId id = design_.idOf(r);
            what += u' ' + who(r);
            change = design_.remove({r});
            expect = [=, this](const FormDesign& next) {
                if (next.rowOf(id) >= 0)
                    fail(QStringLiteral("%1 is still there").arg(id.name));
            };
            break;
        }
        case Step::Paste: {
            const int r = pick(s.a, [](int) { return true; });
            if (r < 0)
                return out_.log.append(what + QStringLiteral(": nothing to copy"));
            const bool element = s.b % 2 == 0;
            const QString name = t.rows[r].name();
            what += QStringLiteral(" %1%2").arg(who(r), element ? QStringLiteral(" as an element") : QString());
            // Pasting as an element turns the member into an array and gives the handlers an
            // index, so the lines that name the control may change. A plain paste only adds new
            // ones.
            if (element)
                renames = {name};
            change = design_.paste(design_.copy({r}), element);
            expect = [=, this](const FormDesign& next) {
                if (change.made.size() != 1 || next.rowOf(change.made.front()) < 0)
                    return fail(QStringLiteral("the pasted control is not in the table"));
                if (element && change.made.front().name != name)
                    fail(QStringLiteral("the pasted element is not %1's").arg(name));
            };
            break;
        }
        case Step::Order: {
            // Menu rows have no place in front of or behind the others.
            const int r = pick(s.a, [&](int row) { return !t.rows[row].isMenu(); });
            if (r < 0)
                return out_.log.append(what + QStringLiteral(": nothing to order"));
            const ControlId id = design_.idOf(r);
            const bool front = s.b % 2;
            what += QStringLiteral(" %1 to the %2").arg(who(r), front ? QStringLiteral("front") : QStringLiteral("back"));
            change = front ? design_.bringToFront({r}) : design_.sendToBack({r});
            expect = [=, this](const FormDesign& next) {
                const int now = next.rowOf(id);
                // The front is the last row that is not a menu's, not simply the last row: with
                // the form, two controls and one menu row, front means row 2. The back is row 1,
                // just after the form.
                int last = 0;
                for (int k = 1; k < next.table().rows.size(); ++k)
                    if (!next.table().rows[k].isMenu())
                        last = k;
                if (now != (front ? last : 1))
                    fail(QStringLiteral("%1 is not at the %2").arg(id.name, front ? QStringLiteral("front") : QStringLiteral("back")));
            };
            break;
        }
        case Step::Tabs: {
            QList<int> order = design_.tabOrder();
            // A generator of its own, seeded from the step, so the shuffle stays the same when
            // shrink leaves out other steps.
            std::mt19937 shuffle(s.a);
            std::shuffle(order.begin(), order.end(), shuffle);
            // Keeps the first few, from none to all. The one added makes all of them possible and
            // avoids a modulo by zero on a form with no controls: with three controls and b = 6, 6
            // % 4 keeps two.
            order = order.mid(0, int(s.b % quint32(order.size() + 1)));
            QList<ControlId> ids;
            for (int r : order)
                ids.append(design_.idOf(r));
            what += QStringLiteral(" of %1 controls").arg(order.size());
            change = design_.setTabOrder(order);
            expect = [=, this](const FormDesign& next) {
                // Only the start of the order is fixed by the step; where the controls that were
                // not given come after it is left open.
                const QList<int> now = next.tabOrder();
                for (int k = 0; k < ids.size(); ++k)
                    if (k >= now.size() || next.idOf(now[k]) != ids[k])
                        return fail(QStringLiteral("the tab order does not start with the controls clicked"));
            };
            break;
        }
        case Step::Handler: {
            // One time in four it is the form, row 0; otherwise a control whose kind declares
            // events.
            const int r = s.a % 4 == 0 ? 0 : pick(s.a, [&](int row) { return t.rows[row].shape->kind && !t.rows[row].shape->kind->events.isEmpty(); });
            if (r < 0 || t.rows[r].shape->kind->events.isEmpty())
                return out_.log.append(what + QStringLiteral(": no control with events"));
            const QList<DeclaredCall>& events = t.rows[r].shape->kind->events;
            const QString event = events[int(s.b % quint32(events.size()))].name;
            const QString name = design_.handlerName(r, event);
            what += QStringLiteral(" %1").arg(name);
            change = design_.addHandler(r, event);
            expect = [=, this](const FormDesign& next) {
                const FormClass& cls = next.table().formClass;
                // Holds for a handler that was there already as well as for a new one: it must
                // exist and a Handle line must bind it, or it would never be called.
                if (!cls.handler(name) ||
                    std::none_of(cls.handles.begin(), cls.handles.end(), [&](const HandleLine& h) { return h.handler == name; }))
                    fail(QStringLiteral("%1 is not written and bound").arg(name));
                // Just after the opening brace of the body, as an offset in the text after the
                // change, which is why it is compared with the new design's class.
                if (change.cursor < 0 || change.cursor != cls.handler(name)->bodyOpen + 1)
                    fail(QStringLiteral("the cursor is not in %1").arg(name));
            };
            break;
        }
        case Step::Menu: {
            QList<MenuEntry> menu = design_.menu();
            const int n = int(menu.size());
            // The item the step works on; the modulo is avoided while the menu is empty.
            const int at = n == 0 ? 0 : int(s.c % quint32(n));
            switch (s.b % 5) {
            case 0: {
                MenuEntry e;
                e.name = QStringLiteral("Mnu%1").arg(s.c % 1000);
                // The first item must be at the top level, having none above it to belong to.
                // Separators and ticks are given only to level 1. With items present, d = 27 gives
                // level 1 (27 % 5 is 2), the caption 菜单(&B) (27 % 26 is 1) and a tick; d = 1 gives
                // a separator.
                e.level = n == 0 || s.d % 5 == 0 ? 0 : 1;
                e.caption = e.level == 1 && s.d % 4 == 1 ? QStringLiteral("-") : QStringLiteral("菜单(&%1)").arg(QChar(u'A' + s.d % 26));
                e.checked = e.level == 1 && s.d % 3 == 0;
                menu.insert(n == 0 ? 0 : at + 1, e);
                what += QStringLiteral(" with %1 added").arg(e.name);
                break;
            }
            case 1: {
                if (n == 0)
                    return out_.log.append(what + QStringLiteral(": no menu"));
                // The same rule as for Delete: an item the code still names would leave a source
                // that does not build.
                const ControlMember* m = t.formClass.memberOf(menu[at].name);
                if (usedElsewhere(t, m ? m->member : QString()))
                    return out_.log.append(what + QStringLiteral(": the code names %1").arg(menu[at].name));
                what += QStringLiteral(" without %1").arg(menu[at].name);
                menu.removeAt(at);
                break;
            }
            case 2:
                if (n == 0)
                    return out_.log.append(what + QStringLiteral(": no menu"));
                renames = {menu[at].name, QStringLiteral("Mnu%1").arg(s.d % 1000)};
                what += QStringLiteral(" with %1 renamed %2").arg(renames[0], renames[1]);
                // Every item of that name, so that the elements of a menu array stay together.
                for (MenuEntry& e : menu)
                    if (e.name == renames[0])
                        e.name = renames[1];
                break;
            case 3:
                // The first item stays where it is, so that the list does not begin with a lower
                // level; a move needs at least two others. With n = 4, at = 3 and d = 5, the item
                // at 1 + 3 % 3 = 1 goes to 1 + 5 % 3 = 3.
                if (n < 3)
                    return out_.log.append(what + QStringLiteral(": too short to turn round"));
                what += QStringLiteral(" with %1 moved").arg(menu[1 + at % (n - 1)].name);
                menu.move(1 + at % (n - 1), 1 + int(s.d % quint32(n - 1)));
                break;
            // Turns over one of the item's three flags, picked by d % 3: ticked, enabled or
            // visible.
            default:
                if (n == 0)
                    return out_.log.append(what + QStringLiteral(": no menu"));
                what += QStringLiteral(" with %1 switched").arg(menu[at].name);
                (s.d % 3 == 0 ? menu[at].checked : s.d % 3 == 1 ? menu[at].enabled : menu[at].visible) ^= true;
            }
            change = design_.setMenu(menu);
            // The row tells setMenu which old row an entry comes from, and the rows are new after
            // the change. It is therefore cleared only after the call, and on both sides, so that
            // the comparison looks at the items alone.
            for (MenuEntry& e : menu)
                e.row = -1;
            expect = [=, this](const FormDesign& next) {
                QList<MenuEntry> now = next.menu();
                for (MenuEntry& e : now)
                    e.row = -1;
                if (now != menu)
                    fail(QStringLiteral("the menu is not the list it was given"));
            };
            break;
        }
        case Step::Undo: {
            if (done_.isEmpty())
                return out_.log.append(what + QStringLiteral(": nothing to undo"));
            // Undo and redo return from here and do not reach the checks below: they make no new
            // change and must not clear the redo list. The text is compared before the design
            // takes it.
            const Done last = done_.takeLast();
            const QString back = applyEdits(before, inverseEdits(last.before, last.edits));
            out_.log.append(what);
            if (back != last.before)
                return fail(QStringLiteral("undo does not give back the text before"));
            design_.setText(back);
            undone_.append(last);
            return;
        }
        case Step::Redo: {
            if (undone_.isEmpty())
                return out_.log.append(what + QStringLiteral(": nothing to redo"));
            const Done last = undone_.takeLast();
            // The edits are applied to the text as it stands now, which is the one they were made
            // for, because any new change empties undone_.
            const QString again = applyEdits(before, last.edits);
            out_.log.append(what);
            if (again != last.after)
                return fail(QStringLiteral("redo does not give the text after"));
            design_.setText(again);
            done_.append(last);
            return;
        }
        case Step::Kinds: break;
        }
        out_.log.append(what + (change.ok() ? QString() : QStringLiteral(" (refused: %1)").arg(change.error)));
        // A refusal is a fair answer to a random step and leaves the text and history as they
        // were. The exception is known by words in the designer's message, so this check depends
        // on that wording.
        if (!change.ok()) {
            if (change.error.contains(QStringLiteral("没能改好")))
                fail(QStringLiteral("step %1: the designer's own edit spoiled the table: %2").arg(i).arg(change.error));
            return;
        }
        // The edits: in order, apart, within the text and within what the change may touch.
        const Allowed allowed = allowedFor(before, renames);
        // The end of the edit before. The next may start right there but not earlier: after an
        // edit from 10 to 15, one at 15 is in order and one at 14 overlaps. All offsets are in the
        // text before the step.
        int at = 0;
        for (const TextEdit& e : change.edits) {
            if (e.offset < at || e.end() > before.size())
                return fail(QStringLiteral("step %1: the edits overlap or run past the text").arg(i));
            at = e.end();
            if (!allowed.admits(e, before))
                return fail(QStringLiteral("step %1 (%2) changed text it should leave alone: \"%3\" became \"%4\" at line %5")
                                .arg(i).arg(what, before.mid(e.offset, e.length), e.text)
                                .arg(ProgramSource(before).lineOf(e.offset) + 1));
        }
        const QString after = applyEdits(before, change.edits);
        // Read afresh from the text, so the checks see what the source says and not what the
        // changed design remembers.
        const FormDesign next(after);
        if (next.readOnly())
            return fail(QStringLiteral("step %1 (%2) left a table the designer cannot read: %3").arg(i).arg(what, next.readOnlyReason()));
        // Before setText, so that on a failure the design still holds the text the step began
        // with.
        expect(next);
        if (!out_.failure.isEmpty())
            return;
        design_.setText(after);
        // A change without edits, such as a rename to the same name, is no undo step and leaves
        // what can be redone alone. A real one empties that list, since its edits no longer fit
        // the text.
        if (!change.edits.isEmpty()) {
            done_.append({before, after, change.edits});
            undone_.clear();
        }
    }

    const ProgramFile& program_;
    QList<Step> steps_;
    FormDesign design_;
    // The latest is last in both; a step moves from one to the other by undo and redo.
    QList<Done> done_, undone_;
    Outcome out_;
};

// The shortest part of the steps that still fails (a step at a time and in
// halves left out while the rest fails).
QList<Step> shrink(const ProgramFile& program, QList<Step> steps, bool build) {
    // Eight steps are tried in pieces of 4, then 2, then 1. Any failure counts, even another than
    // the first. With `build` set, each attempt that gets through its steps compiles a program, so
    // this can take long.
    for (int chunk = std::max<int>(1, int(steps.size()) / 2); chunk >= 1; chunk /= 2) {
        for (int from = 0; from < steps.size();) {
            QList<Step> fewer = steps;
            // The last piece may be shorter: with ten steps in pieces of 4, the one from 8 has
            // two.
            fewer.remove(from, std::min<int>(chunk, int(fewer.size()) - from));
            // After a piece is left out `from` stays, because the following steps have moved up to
            // it; it advances only past a piece the failure needs.
            if (!Sequence(program, fewer).go(build).failure.isEmpty())
                steps = fewer;
            else
                from += chunk;
        }
    }
    return steps;
}

class DesignerSequence : public ::testing::TestWithParam<ProgramFile> {};

TEST_P(DesignerSequence, ChangesLeaveASourceThatBuildsTheModelsForm) {
    const ProgramFile& program = GetParam();
    if (designer_test::builtByFunctions(program)) {
        // Read-only: every change is refused, the text stays as it is.
        const FormDesign d(program.text);
        ASSERT_TRUE(d.readOnly());
        EXPECT_FALSE(d.place(QStringLiteral("Label"), {0, 0}).ok());
        EXPECT_FALSE(d.rename(0, QStringLiteral("Other")).ok());
        return;
    }
    const int steps = envNumber("DESIGNER_SEQUENCE_STEPS", 40);
    const int seeds = envNumber("DESIGNER_SEQUENCE_SEEDS", 1);
    // Without a seed given, one below 100000 comes from the program's name, so a program normally
    // meets the same sequence on each run and different programs meet different ones.
    const quint32 first = quint32(envNumber("DESIGNER_SEQUENCE_SEED", int(qHash(program.name) % 100000)));
    for (quint32 seed = first; seed < first + quint32(seeds); ++seed) {
        std::mt19937 random(seed);
        const QList<Step> sequence = randomSteps(random, steps);
        const Outcome outcome = Sequence(program, sequence).go(true);
        if (qEnvironmentVariableIsSet("DESIGNER_SEQUENCE_LOG"))
            std::printf("seed %u on %s:\n  %s\n", seed, qPrintable(program.name), qPrintable(outcome.log.join(QStringLiteral("\n  "))));
        if (outcome.failure.isEmpty())
            continue;
        // The failing sequence is run once more after shrinking, because its log and reason differ
        // from those of the full one. Should it pass this time, the first reason is shown instead.
        const QList<Step> shortest = shrink(program, sequence, outcome.atBuild);
        const Outcome again = Sequence(program, shortest).go(outcome.atBuild);
        ADD_FAILURE() << "DESIGNER_SEQUENCE_SEED=" << seed << " on " << str(program.name) << ": the shortest failing sequence of "
                      << shortest.size() << " steps:\n  " << str(again.log.join(QStringLiteral("\n  "))) << "\n"
                      << str(again.failure.isEmpty() ? outcome.failure : again.failure);
        // Stops at the first seed that fails; shrinking is slow, and the message has what is
        // needed to replay it.
        return;
    }
}

std::vector<ProgramFile> programs() {
    const QList<ProgramFile> all = designer_test::programFiles();
    return {all.begin(), all.end()};
}

// The program's name becomes part of the test's name, so the names must be unique and made of
// letters, digits and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(EveryProgram, DesignerSequence, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<ProgramFile>& info) { return info.param.name.toStdString(); });

} // namespace

/*
 * Turns the declarations of control kinds, services and constants, with the fields read from a row
 * header, into Chinese help pages, and finds the page and anchor for a word in source text. html
 * picks one of three body builders by page name and wraps its result. entryAt narrows down what
 * the word means from the code around it and lets memberEntry make the link to a member. Links and
 * pages meet in the anchor names, so the builders and the lookups must change together. unsaid
 * lists what still lacks a full sentence.
 */
#include "reference/reference.h"

#include "base/kinds.h"
#include "build/form_names.h"
#include "build/row_fields.h"
#include "editor/program_source.h"

#include <QFile>

namespace studio {

namespace {

QString esc(const QString& s) {
    return s.toHtmlEscaped();
}

bool said(const QString& sentence) {
    // An empty sentence, or one without the Chinese full stop at its end, counts as not written;
    // unsaid reports by this test.
    return sentence.endsWith(u'。');
}

QString typeName(ValueType t) {
    switch (t) {
    case ValueType::Number: return QStringLiteral("数");
    case ValueType::Boolean: return QStringLiteral("真假");
    case ValueType::Colour: return QStringLiteral("颜色");
    case ValueType::Position: return QStringLiteral("位置（窗体的坐标单位）");
    case ValueType::Twips: return QStringLiteral("缇");
    case ValueType::Text: return QStringLiteral("文字");
    case ValueType::Picture: return QStringLiteral("图片");
    }
    return QString();
}

// A default as a row writes it.
QString defaultShown(const DeclaredProperty& p) {
    // Comes before the type tests, so a Boolean whose default is not fixed shows its own wording
    // in italics and is not turned into false.
    if (!p.defaultFixed)
        return QStringLiteral("<i>%1</i>").arg(esc(p.byDefault));
    if (p.type == ValueType::Boolean)
        return p.byDefault == u"True" ? QStringLiteral("true") : QStringLiteral("false");
    if (p.type == ValueType::Text || p.type == ValueType::Picture)
        return QStringLiteral("\"%1\"").arg(esc(p.byDefault));
    return esc(p.byDefault);
}

// Properties and fields use their bare name as anchor. The prefixes keep an event or a method of
// the same name apart on the page, and entryAt knows an event by this one.
QString eventAnchor(const QString& name) {
    return QStringLiteral("event-") + name;
}
QString methodAnchor(const QString& name) {
    return QStringLiteral("method-") + name;
}

const char* kTable = "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\">";

QString navigation() {
    return QStringLiteral("<p><a href=\"index.html\">目录</a>　<a href=\"services.html\">服务和常量</a></p>");
}

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

Reference::Reference(const Kinds& kinds, const RowFields& rows) : kinds_(kinds), rows_(rows) {}

const Reference& Reference::studio() {
    static const RowFields rows = [] {
        RowFields r;
        QFile header(QStringLiteral(":/studio/table.h"));
        if (header.open(QIODevice::ReadOnly))
            r.read(QString::fromUtf8(header.readAll()));
        return r;
    }();
    static const Reference reference(Kinds::runtime(), rows);
    return reference;
}

QString Reference::pageOf(const KindDeclaration& kind) {
    return kind.name + QStringLiteral(".html");
}

QStringList Reference::pages() const {
    QStringList all = {indexPage(), servicesPage()};
    for (const KindDeclaration& k : kinds_.all())
        all.append(pageOf(k));
    return all;
}

QStringList Reference::rowFields(const KindDeclaration& kind) const {
    // The prefix is cut by length and not checked, so kind.row must begin with row::.
    return rows_.fields(kind.row.mid(QStringLiteral("row::").size()));
}

QString Reference::title(const QString& page) const {
    if (page == indexPage())
        return QStringLiteral("参考：目录");
    if (page == servicesPage())
        return QStringLiteral("参考：服务和常量");
    for (const KindDeclaration& k : kinds_.all())
        if (pageOf(k) == page)
            return QStringLiteral("参考：%1（%2）").arg(k.name, k.chinese);
    return QString();
}

// Wants a bare name as pages gives it. A link from entryAt with its #anchor matches no page; that
// and an unknown name leave the body empty and return an empty string.
QString Reference::html(const QString& page) const {
    QString body;
    if (page == indexPage())
        body = indexBody();
    else if (page == servicesPage())
        body = servicesBody();
    else
        for (const KindDeclaration& k : kinds_.all())
            if (pageOf(k) == page)
                body = kindBody(k);
    if (body.isEmpty())
        return QString();
    // Both texts go in by one arg call, so a percent mark and digit inside them are left alone;
    // chained calls could fill them.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>%1</title></head>\n<body>\n%2</body></html>\n")
        .arg(esc(title(page)), body);
}

QString Reference::indexBody() const {
    QString b = QStringLiteral("<h1>参考</h1>\n<p>在源代码里把光标放在一个词上按 F1，就能看到它的说明：控件的种类、属性、事件、方法，或者一个服务。</p>\n");
    b += QStringLiteral("<h2>控件的种类</h2>\n") + QLatin1String(kTable) + QStringLiteral("<tr><th>种类</th><th>中文名</th><th>窗体表里的行</th></tr>\n");
    for (const KindDeclaration& k : kinds_.all())
        b += QStringLiteral("<tr><td><a href=\"%1\">%2</a></td><td>%3</td><td><code>%4</code></td></tr>\n")
                 .arg(pageOf(k), esc(k.name), esc(k.chinese), esc(k.row));
    b += QStringLiteral("</table>\n<h2>服务和常量</h2>\n<p><a href=\"services.html\">服务和常量</a>：消息框、输入框、颜色、随机数、数和文字、日期和时间。</p>\n");
    return b;
}

QString Reference::kindBody(const KindDeclaration& kind) const {
    QString b = QStringLiteral("<h1>%1　%2</h1>\n").arg(esc(kind.name), esc(kind.chinese)) + navigation();
    const QStringList fields = rowFields(kind);
    if (kind.form)
        b += QStringLiteral("<p>窗体表的第一行是窗体自己：<code>%1{.Name = \"Form1\", …}</code>，字段按下表的次序写，不用的可以不写。</p>\n").arg(esc(kind.row));
    else
        b += QStringLiteral("<p>窗体表里的一行：<code>%1{.Name = \"…\", …}</code>，字段按下表的次序写，不用的可以不写。程序里用 <code>Get&lt;%2&gt;(\"名字\")</code> 拿到它，控件数组用 <code>Array&lt;%2&gt;(\"名字\")</code>。</p>\n")
                 .arg(esc(kind.row), esc(kind.name));

    const QString head = QLatin1String(kTable) + QStringLiteral("<tr><th>名字</th><th>类型，不写时</th><th>说明</th></tr>\n");
    const auto propertyRow = [](const DeclaredProperty& p) {
        return QStringLiteral("<tr><td><a name=\"%1\"></a><b>%1</b></td><td>%2<br>%3</td><td>%4</td></tr>\n")
            .arg(esc(p.name), typeName(p.type), defaultShown(p), esc(p.sentence));
    };
    b += QStringLiteral("<h2>窗体表里的字段</h2>\n") + head;
    // A field is looked for among the properties, then among the declarations for rows alone. One
    // found in neither still gets a row with empty cells, because memberEntry links to any field
    // of the row and needs its anchor here.
    for (const QString& field : fields) {
        if (const DeclaredProperty* p = kind.property(field))
            b += propertyRow(*p);
        else if (const DeclaredRowField* f = kinds_.rowOnlyField(kind.name, field))
            b += QStringLiteral("<tr><td><a name=\"%1\"></a><b>%1</b></td><td>%2<br>%3</td><td>%4<i>只在窗体表里写，程序里不能读写。</i></td></tr>\n")
                     .arg(esc(field), esc(f->type), esc(f->byDefault), esc(f->sentence));
        else
            b += QStringLiteral("<tr><td><a name=\"%1\"></a><b>%1</b></td><td></td><td></td></tr>\n").arg(esc(field));
    }
    b += QStringLiteral("</table>\n");
    QString codeOnly;
    for (const DeclaredProperty& p : kind.properties)
        if (!fields.contains(p.name))
            codeOnly += propertyRow(p);
    if (!codeOnly.isEmpty())
        b += QStringLiteral("<h2>只在程序里用的属性</h2>\n") + head + codeOnly + QStringLiteral("</table>\n");

    // Stands for the object in the samples: an event X reads Form_X for the form and 名字_X for a
    // control.
    const QString owner = kind.form ? QStringLiteral("Form") : QStringLiteral("名字");
    b += QStringLiteral("<h2>事件</h2>\n");
    if (kind.events.isEmpty()) {
        b += QStringLiteral("<p>没有事件。</p>\n");
    } else {
        b += QLatin1String(kTable) + QStringLiteral("<tr><th>事件</th><th>处理程序</th><th>说明</th></tr>\n");
        for (const DeclaredCall& e : kind.events)
            b += QStringLiteral("<tr><td><a name=\"%1\"></a><b>%2</b></td><td><code>void %3_%2(%4)</code></td><td>%5</td></tr>\n")
                     .arg(eventAnchor(e.name), esc(e.name), owner, esc(e.parameters), esc(e.sentence));
        b += QStringLiteral("</table>\n");
        if (!kind.form)
            b += QStringLiteral("<p>处理程序在窗体的构造函数里用 <code>Handle(名字.%1, &amp;窗体类::名字_%1)</code> 接上；控件数组的元素的处理程序，参数前面多一个 <code>std::int16_t Index</code>。</p>\n")
                     .arg(esc(kind.events.first().name));
        else
            b += QStringLiteral("<p>处理程序在窗体的构造函数里用 <code>Handle(%1, &amp;窗体类::Form_%1)</code> 接上。</p>\n").arg(esc(kind.events.first().name));
    }
    b += QStringLiteral("<h2>方法</h2>\n");
    if (kind.methods.isEmpty()) {
        b += QStringLiteral("<p>没有方法。</p>\n");
    } else {
        b += QLatin1String(kTable) + QStringLiteral("<tr><th>方法</th><th>写法</th><th>说明</th></tr>\n");
        for (const DeclaredCall& m : kind.methods)
            b += QStringLiteral("<tr><td><a name=\"%1\"></a><b>%2</b></td><td><code>%3%2(%4)</code></td><td>%5</td></tr>\n")
                     .arg(methodAnchor(m.name), esc(m.name), kind.form ? QString() : owner + u'.', esc(m.parameters), esc(m.sentence));
        b += QStringLiteral("</table>\n");
    }
    return b;
}

QString Reference::servicesBody() const {
    QString b = QStringLiteral("<h1>服务和常量</h1>\n") + navigation() +
                QStringLiteral("<p>处理程序里可以直接调用的函数，和传给它们的常量。</p>\n");
    QString group;
    for (const DeclaredService& s : kinds_.services()) {
        // A change of group closes the open table and starts another. Declarations of one group
        // must therefore stand together, or its heading comes twice, and an empty group would open
        // no table at the start.
        if (s.group != group) {
            if (!group.isEmpty())
                b += QStringLiteral("</table>\n");
            group = s.group;
            b += QStringLiteral("<h2>%1</h2>\n").arg(esc(group)) + QLatin1String(kTable) +
                 QStringLiteral("<tr><th>名字</th><th>写法</th><th>说明</th></tr>\n");
        }
        b += QStringLiteral("<tr><td><a name=\"%1\"></a><b>%1</b></td><td><code>%2</code></td><td>%3</td></tr>\n")
                 .arg(esc(s.name), esc(s.signature), esc(s.sentence));
    }
    if (!group.isEmpty())
        b += QStringLiteral("</table>\n");
    // The last service table is closed by now. Without the reset the first constant would close it
    // again, or, in a group of the same name, land outside a table.
    group.clear();
    for (const DeclaredConstant& c : kinds_.constants()) {
        if (c.group != group) {
            if (!group.isEmpty())
                b += QStringLiteral("</table>\n");
            group = c.group;
            b += QStringLiteral("<h2>%1</h2>\n").arg(esc(group)) + QLatin1String(kTable) +
                 QStringLiteral("<tr><th>常量</th><th>值</th><th>说明</th></tr>\n");
        }
        b += QStringLiteral("<tr><td><a name=\"%1\"></a><b>%1</b></td><td>%2</td><td>%3</td></tr>\n")
                 .arg(esc(c.name), QString::number(c.value), esc(c.sentence));
    }
    if (!group.isEmpty())
        b += QStringLiteral("</table>\n");
    return b;
}

// Gives kind.member for a member, the row for a kind without fields, and the bare name for a
// service or constant; an empty list means nothing is missing.
QStringList Reference::unsaid() const {
    QStringList out;
    for (const KindDeclaration& k : kinds_.all()) {
        for (const DeclaredProperty& p : k.properties)
            if (!said(p.sentence))
                out.append(k.name + u'.' + p.name);
        for (const QList<DeclaredCall>* calls : {&k.events, &k.methods})
            for (const DeclaredCall& c : *calls)
                if (!said(c.sentence))
                    out.append(k.name + u'.' + c.name);
        const QStringList fields = rowFields(k);
        if (fields.isEmpty())
            out.append(k.row);
        for (const QString& field : fields) {
            // Properties were judged above; judging them again would list the same name twice.
            if (k.property(field))
                continue;
            const DeclaredRowField* f = kinds_.rowOnlyField(k.name, field);
            if (!f || !said(f->sentence))
                out.append(k.name + u'.' + field);
        }
    }
    for (const DeclaredService& s : kinds_.services())
        if (!said(s.sentence))
            out.append(s.name);
    for (const DeclaredConstant& c : kinds_.constants())
        if (!said(c.sentence))
            out.append(c.name);
    return out;
}

// The name of a kind and the name of its row may differ; either finds it. The word comes without
// row::.
const KindDeclaration* Reference::kindNamed(const QString& word) const {
    for (const KindDeclaration& k : kinds_.all())
        if (k.name == word || k.row == QStringLiteral("row::") + word)
            return &k;
    return nullptr;
}

// Tries properties and row fields, then events, then methods, so a name used twice leads to the
// first of these. The anchors must be spelled as kindBody writes them; empty means the kind has no
// such member.
QString Reference::memberEntry(const KindDeclaration& kind, const QString& member) const {
    const QString page = pageOf(kind) + u'#';
    if (kind.property(member) || rowFields(kind).contains(member))
        return page + member;
    for (const DeclaredCall& e : kind.events)
        if (e.name == member)
            return page + eventAnchor(member);
    for (const DeclaredCall& m : kind.methods)
        if (m.name == member)
            return page + methodAnchor(member);
    return QString();
}

// Goes from the surest reading to the loosest: a row's kind, a member after a dot, a handler's
// name, a kind, a service or constant, a field in the enclosing row, and last a member of some
// kind. A reading that fails falls through to the next.
QString Reference::entryAt(const QString& text, int position) const {
    const ProgramSource source(text);
    // Indexed below with positions of text, so it must keep every character in its place.
    const QString code = source.codeOnly();
    position = qBound(0, position, int(text.size()));
    // The word over the position, or just before it (the cursor at its end).
    int start = position, end = position;
    while (start > 0 && isWordChar(text[start - 1]))
        --start;
    while (end < text.size() && isWordChar(text[end]))
        ++end;
    // No word here, or a number such as 12. The first test also keeps text[start] from being read
    // past the end.
    if (start == end || text[start].isDigit())
        return QString();
    const QString word = text.mid(start, end - start);
    // In a comment or string the readings that depend on the code around are skipped, but a plain
    // name is still looked up.
    const bool inCode = source.isCode(start);

    // What stands before it, in code: "row::", or an object and a dot.
    int before = start;
    while (before > 0 && code[before - 1].isSpace())
        --before;
    const auto identifierEndingAt = [&](int at) {
        int from = at;
        while (from > 0 && isWordChar(code[from - 1]))
            --from;
        return code.mid(from, at - from);
    };
    // The control or the form a name stands for.
    const auto kindOfObject = [&](const QString& name) -> const KindDeclaration* {
        const FormNames names = readFormNames(source);
        if (name == u"Form" || name == u"this" || (!names.form.isEmpty() && name == names.form)) {
            for (const KindDeclaration& k : kinds_.all())
                if (k.form)
                    return &k;
        }
        for (const TableRow* row : names.named(name))
            if (const KindDeclaration* k = kindNamed(row->kind))
                return k;
        for (const ControlUse& use : readControlUses(source))
            if (use.name == name)
                if (const KindDeclaration* k = kindNamed(use.kind))
                    return k;
        return nullptr;
    };
    // The row whose braces the position is in.
    const auto enclosingRow = [&]() -> const KindDeclaration* {
        // Counts closed pairs so they are passed over. Going back from Y in row::A{.X = {1, 2}, .Y
        // the inner closing brace raises depth to 1, its partner lowers it to 0, and the next { is
        // the row's. An open brace without row:: before it is passed and the search goes on
        // outward.
        int depth = 0;
        // The limit keeps the walk short in a long text; a row that opens 20000 characters back or
        // more is not found.
        for (int at = start - 1; at >= 0 && at > start - 20000; --at) {
            if (code[at] == u'}')
                ++depth;
            else if (code[at] == u'{' && depth > 0)
                --depth;
            else if (code[at] == u'{') {
                int e = at;
                while (e > 0 && code[e - 1].isSpace())
                    --e;
                const QString kind = identifierEndingAt(e);
                const int colons = e - int(kind.size());
                // The whole identifier is compared, so a name that merely ends in row does not
                // count. An unknown kind ends the search with nullptr.
                if (!kind.isEmpty() && colons >= 6 && code.mid(colons - 2, 2) == u"::" && identifierEndingAt(colons - 2) == u"row")
                    return kindNamed(kind);
            }
        }
        return nullptr;
    };

    if (inCode && before >= 2 && code.mid(before - 2, 2) == u"::" && identifierEndingAt(before - 2) == u"row") {
        if (const KindDeclaration* k = kindNamed(word))
            return pageOf(*k);
    }
    if (inCode && before >= 1 && code[before - 1] == u'.') {
        int at = before - 1;
        while (at > 0 && code[at - 1].isSpace())
            --at;
        // An element of an array: its call or index skipped.
        if (at > 0 && (code[at - 1] == u')' || code[at - 1] == u']')) {
            // For Box(2).X this steps from the closing bracket to its partner, and the word before
            // that, Box, is the object.
            const int open = source.partner(at - 1);
            if (open >= 0)
                at = open;
            while (at > 0 && code[at - 1].isSpace())
                --at;
        }
        const QString object = identifierEndingAt(at);
        // With nothing before the dot, as in {.X = 1, it is a field written in a row, so the
        // braces around decide the kind.
        const KindDeclaration* kind = object.isEmpty() ? enclosingRow() : kindOfObject(object);
        if (kind) {
            const QString entry = memberEntry(*kind, word);
            if (!entry.isEmpty())
                return entry;
        }
    }
    // A handler's name: Control_Event.
    const int underscore = word.lastIndexOf(u'_');
    // Split at the last underscore: My_Box_Click gives My_Box and Click. Both halves must have a
    // character.
    if (underscore > 0 && underscore + 1 < word.size()) {
        if (const KindDeclaration* k = kindOfObject(word.left(underscore))) {
            const QString entry = memberEntry(*k, word.mid(underscore + 1));
            // memberEntry may answer with a property or method of that name; that is no handler,
            // so the search goes on.
            if (entry.contains(QStringLiteral("#event-")))
                return entry;
        }
    }
    if (const KindDeclaration* k = kindNamed(word))
        return pageOf(*k);
    if (kinds_.service(word) || kinds_.constant(word))
        return servicesPage() + u'#' + word;
    if (inCode) {
        if (const KindDeclaration* k = enclosingRow()) {
            const QString entry = memberEntry(*k, word);
            if (!entry.isEmpty())
                return entry;
        }
    }
    // A member named alone: the first kind that has it, the form first.
    for (const KindDeclaration& k : kinds_.all()) {
        const QString entry = memberEntry(k, word);
        if (!entry.isEmpty())
            return entry;
    }
    return QString();
}

} // namespace studio

/*
 * Turns a JSON document into a Kinds object and answers lookups by name in it. Kinds::fromJson()
 * parses the bytes, passes each entry of "kinds" to kind(), which in turn uses property() and
 * calls(), and then passes "library" to library(). These readers stop at the first fault and leave
 * its reason in a shared `why`, so a caller gets either a whole Kinds or nothing. Kinds::runtime()
 * does this once for the built-in resource and keeps the result. The lookups scan the lists in
 * order and return pointers into them.
 */
#include "base/kinds.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtDebug>

namespace studio {

namespace {

// The conversion may drop or replace what Latin-1 cannot hold; a text that came out shorter is
// refused before the grammar sees it. The view points into `latin`, which has to live until the
// grammar has answered.
bool isName(const QString& s) {
    const QByteArray latin = s.toLatin1();
    return latin.size() == s.size() && forms::channel::grammar::IsName(std::string_view(latin.constData(), size_t(latin.size())));
}

// A member that must be a text; false, with the reason, when it is not.
bool text(const QJsonObject& o, const char* key, QString& out, QString& why) {
    // A missing key yields an undefined value, which is no string either, so absent and wrongly
    // typed members fail alike. An empty string passes.
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) {
        why = QStringLiteral("“%1”不是文字").arg(QLatin1String(key));
        return false;
    }
    out = v.toString();
    return true;
}

// Appends to `out` as it reads, so after a failure the entries before the faulty one are still
// there. The callers give up the whole declaration in that case.
bool calls(const QJsonObject& o, const char* key, QList<DeclaredCall>& out, QString& why) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isArray()) {
        why = QStringLiteral("“%1”不是列表").arg(QLatin1String(key));
        return false;
    }
    for (const QJsonValue& item : v.toArray()) {
        DeclaredCall call;
        // An item that is no object becomes an empty one and so fails at its first member, "name".
        const QJsonObject c = item.toObject();
        if (!text(c, "name", call.name, why) || !text(c, "parameters", call.parameters, why) ||
            !text(c, "sentence", call.sentence, why))
            return false;
        if (!isName(call.name)) {
            why = QStringLiteral("“%1”不是名字").arg(call.name);
            return false;
        }
        out.append(call);
    }
    return true;
}

// Fills `p` member by member and may leave it half filled when it returns false. The default stays
// the text it was declared as; only the type is translated, into the channel's ValueType.
bool property(const QJsonValue& item, DeclaredProperty& p, QString& why) {
    const QJsonObject o = item.toObject();
    QString type;
    if (!text(o, "name", p.name, why) || !text(o, "type", type, why) || !text(o, "default", p.byDefault, why) ||
        !text(o, "sentence", p.sentence, why))
        return false;
    if (!isName(p.name)) {
        why = QStringLiteral("“%1”不是名字").arg(p.name);
        return false;
    }
    const QByteArray typeName = type.toLatin1();
    const auto t = forms::channel::ValueTypeNamed(std::string_view(typeName.constData(), size_t(typeName.size())));
    if (!t) {
        why = QStringLiteral("%1 的类型“%2”不是通道认得的类型").arg(p.name, type);
        return false;
    }
    p.type = *t;
    // This member has to be present: the struct's own initial true does not stand in for a missing
    // one.
    const QJsonValue fixed = o.value(QLatin1String("defaultFixed"));
    if (!fixed.isBool()) {
        why = QStringLiteral("%1 的“defaultFixed”不是 true 或 false").arg(p.name);
        return false;
    }
    p.defaultFixed = fixed.toBool();
    return true;
}

// Reads one kind with all its lists. What concerns several kinds, a repeated name or the number of
// forms, is left to fromJson(), which sees them together.
bool kind(const QJsonValue& item, KindDeclaration& k, QString& why) {
    const QJsonObject o = item.toObject();
    if (!text(o, "name", k.name, why) || !text(o, "chinese", k.chinese, why) || !text(o, "row", k.row, why))
        return false;
    if (!isName(k.name)) {
        why = QStringLiteral("“%1”不是名字").arg(k.name);
        return false;
    }
    const QJsonValue form = o.value(QLatin1String("form"));
    const QJsonValue properties = o.value(QLatin1String("properties"));
    if (!form.isBool() || !properties.isArray()) {
        why = QStringLiteral("%1 没有说明是不是窗体，或者没有属性列表").arg(k.name);
        return false;
    }
    k.form = form.toBool();
    // The set lives for one kind only, so two kinds may each declare a property of the same name,
    // while one kind may not do so twice.
    QSet<QString> names;
    for (const QJsonValue& p : properties.toArray()) {
        DeclaredProperty declared;
        if (!property(p, declared, why))
            return false;
        if (names.contains(declared.name)) {
            why = QStringLiteral("%1 把 %2 声明了两次").arg(k.name, declared.name);
            return false;
        }
        names.insert(declared.name);
        k.properties.append(declared);
    }
    // The && keeps the methods from being read once the events have failed, so `why` holds the
    // first reason.
    return calls(o, "events", k.events, why) && calls(o, "methods", k.methods, why);
}

// The services, constants and row-only fields; an absent library is none.
bool library(const QJsonValue& v, QList<DeclaredService>& services, QList<DeclaredConstant>& constants,
             QList<DeclaredRowField>& fields, QString& why) {
    // Only an absent key is undefined. An explicit null goes on to the isObject() test below and
    // is refused.
    if (v.isUndefined())
        return true;
    const QJsonObject o = v.toObject();
    const QJsonValue s = o.value(QLatin1String("services")), c = o.value(QLatin1String("constants")),
                     f = o.value(QLatin1String("rowOnlyFields"));
    // Once there is a library, all three lists must be there, though each may be empty.
    if (!v.isObject() || !s.isArray() || !c.isArray() || !f.isArray()) {
        why = QStringLiteral("服务的声明不完整");
        return false;
    }
    for (const QJsonValue& item : s.toArray()) {
        DeclaredService d;
        const QJsonObject j = item.toObject();
        if (!text(j, "group", d.group, why) || !text(j, "name", d.name, why) || !text(j, "signature", d.signature, why) ||
            !text(j, "sentence", d.sentence, why))
            return false;
        services.append(d);
    }
    for (const QJsonValue& item : c.toArray()) {
        DeclaredConstant d;
        const QJsonObject j = item.toObject();
        if (!text(j, "group", d.group, why) || !text(j, "name", d.name, why) || !text(j, "sentence", d.sentence, why))
            return false;
        // JSON has a single number type, so a whole number such as 7 answers isDouble() too; the
        // text "7" does not.
        if (!j.value(QLatin1String("value")).isDouble()) {
            why = QStringLiteral("常量 %1 没有值").arg(d.name);
            return false;
        }
        d.value = j.value(QLatin1String("value")).toInt();
        constants.append(d);
    }
    for (const QJsonValue& item : f.toArray()) {
        DeclaredRowField d;
        const QJsonObject j = item.toObject();
        if (!text(j, "kind", d.kind, why) || !text(j, "name", d.name, why) || !text(j, "type", d.type, why) ||
            !text(j, "default", d.byDefault, why) || !text(j, "sentence", d.sentence, why))
            return false;
        fields.append(d);
    }
    return true;
}

} // namespace

// The pointer leads into this object's own list: it holds only while the Kinds lives and its list
// is unchanged. For runtime() that is the rest of the program.
const DeclaredService* Kinds::service(QStringView name) const {
    for (const DeclaredService& s : services_)
        if (s.name == name)
            return &s;
    return nullptr;
}

const DeclaredConstant* Kinds::constant(QStringView name) const {
    for (const DeclaredConstant& c : constants_)
        if (c.name == name)
            return &c;
    return nullptr;
}

const DeclaredRowField* Kinds::rowOnlyField(QStringView kind, QStringView name) const {
    const DeclaredRowField* everyRow = nullptr;
    for (const DeclaredRowField& f : rowFields_) {
        if (f.name != name)
            continue;
        if (f.kind == kind)
            return &f;
        // Only remembered, not returned, because the kind's own field may stand later in the list.
        // With Name declared for "" and then for Label, asking for Label gives the second and
        // asking for Timer the first.
        if (f.kind.isEmpty())
            everyRow = &f;
    }
    return everyRow;
}

const DeclaredProperty* KindDeclaration::property(QStringView wanted) const {
    for (const DeclaredProperty& p : properties)
        if (p.name == wanted)
            return &p;
    return nullptr;
}

// Writes `error` only on failure, and accepts nullptr for a caller that does not want the reason.
std::optional<Kinds> Kinds::fromJson(const QByteArray& json, QString* error) {
    QString why;
    const auto fail = [&](const QString& reason) -> std::optional<Kinds> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QJsonParseError parsed;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parsed);
    if (parsed.error != QJsonParseError::NoError)
        return fail(parsed.errorString());
    // A document whose root is an array gives an empty object here, so it fails as one without
    // "kinds" does.
    const QJsonValue list = doc.object().value(QLatin1String("kinds"));
    if (!list.isArray())
        return fail(QStringLiteral("没有控件种类的列表"));
    Kinds kinds;
    QSet<QString> names;
    int forms = 0;
    for (const QJsonValue& item : list.toArray()) {
        KindDeclaration k;
        if (!kind(item, k, why))
            return fail(why);
        if (names.contains(k.name))
            return fail(QStringLiteral("有两个种类都叫 %1").arg(k.name));
        names.insert(k.name);
        forms += k.form ? 1 : 0;
        kinds.kinds_.append(k);
    }
    // Can only be judged after the loop: no form at all is refused just as two are.
    if (forms != 1)
        return fail(QStringLiteral("有 %1 个种类说自己是窗体，应当正好一个").arg(forms));
    // Reads straight into the private lists. If it fails, the half-filled `kinds` is dropped with
    // the return.
    if (!library(doc.object().value(QLatin1String("library")), kinds.services_, kinds.constants_, kinds.rowFields_, why))
        return fail(why);
    return kinds;
}

// The static is filled on the first call, which C++ guarantees happens once even with several
// threads; later calls return the same object.
const Kinds& Kinds::runtime() {
    static const Kinds kinds = [] {
        QFile file(QStringLiteral(":/studio/forms-kinds.json"));
        QString why = file.errorString();
        std::optional<Kinds> read;
        if (file.open(QIODevice::ReadOnly))
            read = fromJson(file.readAll(), &why);
        // Built in with the studio: only a broken build lacks it, and then
        // no control is known rather than the studio ending.
        if (!read) {
            qWarning("编程工作室里编译进去的控件种类声明读不出来：%s", qPrintable(why));
            return Kinds();
        }
        return *read;
    }();
    return kinds;
}

// Gives nullptr for an unknown name, and so for every name when runtime() had to fall back to an
// empty Kinds.
const KindDeclaration* Kinds::find(QStringView name) const {
    for (const KindDeclaration& k : kinds_)
        if (k.name == name)
            return &k;
    return nullptr;
}

} // namespace studio

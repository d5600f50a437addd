// Writes every kind's declaration as JSON: names, row, whether it is the form, properties with
// type, default and sentence, events and methods; then the services, their
// named constants and the rows' fields that are no property. The build runs
// it, and the studio reads the file instead of linking the runtime.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cstdio>

#include "kind.h"
#include "runtime.h"
#include "services_decl.h"

namespace {

using namespace forms::detail;

// Passes the length along because a string_view need not end in a zero byte; decoding as UTF-8
// keeps non-ASCII names whole.
QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Serves events and methods alike: any Decl with name, parameters and sentence will do. An empty
// span gives an empty array, so the key is still written.
template <class Decl>
QJsonArray Callables(std::span<const Decl> all) {
    QJsonArray out;
    for (const Decl& d : all)
        out.append(QJsonObject{{"name", Text(d.name)}, {"parameters", Text(d.parameters)}, {"sentence", Text(d.sentence)}});
    return out;
}

QJsonObject KindJson(const KindDecl& kind) {
    QJsonArray properties;
    for (const PropertyDecl& p : kind.properties)
        properties.append(QJsonObject{{"name", Text(p.name)},
                                      {"type", QString::fromLatin1(PropertyTypeName(p))},
                                      {"default", QString::fromStdString(DefaultShown(p))},
                                      {"defaultFixed", p.byDefault.fixed},
                                      {"sentence", Text(p.sentence)}});
    // A null build.core is what marks the form: such a kind gets "form": true, one with a core
    // gets false. QJsonObject sorts its keys, so the order here does not show in the file, while
    // the arrays keep declaration order.
    return {{"name", Text(kind.name)},         {"chinese", Text(kind.chinese)},
            {"row", Text(kind.row)},           {"form", kind.build.core == nullptr},
            {"properties", properties},        {"events", Callables(kind.events)},
            {"methods", Callables(kind.methods)}};
}

// The three lists stay flat: each entry carries its own group or kind, by which a reader can sort
// them.
QJsonObject Library() {
    QJsonArray services, constants, fields;
    for (const ServiceDecl& s : Services())
        services.append(QJsonObject{{"group", Text(s.group)}, {"name", Text(s.name)},
                                    {"signature", Text(s.signature)}, {"sentence", Text(s.sentence)}});
    for (const ConstantDecl& c : Constants())
        constants.append(QJsonObject{{"group", Text(c.group)}, {"name", Text(c.name)}, {"value", c.value},
                                     {"sentence", Text(c.sentence)}});
    for (const RowFieldDecl& f : RowOnlyFields())
        fields.append(QJsonObject{{"kind", Text(f.kind)}, {"name", Text(f.name)}, {"type", Text(f.type)},
                                  {"default", Text(f.byDefault)}, {"sentence", Text(f.sentence)}});
    return {{"services", services}, {"constants", constants}, {"rowOnlyFields", fields}};
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the output path. argc can be 0, and argv[0] is then null, hence the
    // fixed name in the usage line.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.json>\n", argc > 0 ? argv[0] : "forms_kinds_json");
        return 2;
    }
    QJsonArray kinds;
    for (const KindDecl* kind : Kinds()) kinds.append(KindJson(*kind));
    const QByteArray json = QJsonDocument(QJsonObject{{"kinds", kinds}, {"library", Library()}}).toJson(QJsonDocument::Indented);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed run
    // leaves an earlier file as it was.
    QSaveFile out(QString::fromLocal8Bit(argv[1]));
    // The order matters: a failed open or a short write skips the commit, and all three failures
    // exit with 1.
    if (!out.open(QIODevice::WriteOnly) || out.write(json) != json.size() || !out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

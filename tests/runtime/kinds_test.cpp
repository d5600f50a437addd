// Every kind's declaration: complete (each property, event and method says
// what it is in a sentence), the services likewise (every function the
// program's headers offer declared), and the JSON the studio reads holding
// exactly what the runtime declares.
#include <forms/forms.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "kind.h"
#include "runtime.h"
#include "services_decl.h"

using namespace forms;
using namespace forms::detail;

namespace {

// One sentence of the learner's language, ended as one.
bool isSentence(std::string_view s) { return s.size() > 3 && s.substr(s.size() - 3) == "。"; }

// Works for any declaration type with a name and a sentence. Decl is deduced from a
// std::span<const Decl>, so the argument must already be such a span; a vector would not convert
// here.
template <class Decl>
void expectNamedOnceWithASentence(std::span<const Decl> all, const std::string& kind, const char* what) {
    // Fresh for each call, so names are unique within one list only: a property and an event of
    // one kind may share a name without failing here.
    std::set<std::string_view> names;
    for (const Decl& d : all) {
        SCOPED_TRACE(kind + "." + std::string(d.name));
        EXPECT_FALSE(d.name.empty()) << what;
        // insert gives false when the name is already in the set, so the later of two equal names
        // is reported, under its own trace.
        EXPECT_TRUE(names.insert(d.name).second) << what << " declared twice";
        // The ideographic full stop takes three bytes in UTF-8 and isSentence asks for more than
        // three, so an empty text and a lone full stop both fail.
        EXPECT_TRUE(isSentence(d.sentence)) << what << " without a sentence: \"" << d.sentence << "\"";
    }
}

TEST(Kinds, EachKindIsNamedAndSaysWhatEachOfItsPartsIs) {
    std::set<std::string_view> names, chinese;
    // One declaration for each alternative of the Row variant: a row type added without its kind
    // changes one count and stops the test here. Only the counts are compared, not which kind
    // belongs to which row.
    ASSERT_EQ(Kinds().size(), std::variant_size_v<Row>);
    for (const KindDecl* kind : Kinds()) {
        const std::string name(kind->name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(kind->name).second) << "two kinds of one name";
        EXPECT_TRUE(chinese.insert(kind->chinese).second) << "two kinds of one Chinese name";
        EXPECT_FALSE(kind->chinese.empty());
        EXPECT_TRUE(kind->row.starts_with("row::")) << kind->row;
        // A kind must have at least one property, while its events and methods may be empty: the
        // helper passes an empty list.
        EXPECT_FALSE(kind->properties.empty());
        expectNamedOnceWithASentence(kind->properties, name, "property");
        expectNamedOnceWithASentence(kind->events, name, "event");
        expectNamedOnceWithASentence(kind->methods, name, "method");
        for (const PropertyDecl& p : kind->properties) {
            // A default that is not fixed depends on something else, and its text must say on
            // what. A fixed one may have an empty text, so it is not checked.
            if (!p.byDefault.fixed) {
                EXPECT_FALSE(p.byDefault.text.empty()) << p.name << ": what its default follows";
            }
        }
    }
}

// The length is passed because a string_view need not end in a null byte; the cast is there
// because Qt's sizes are signed.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Compares by position, so the file must keep the runtime's order as well as its contents. A
// failed ASSERT leaves only this helper; the calling test goes on with its next check.
template <class Decl>
void expectSameCallables(const QJsonArray& json, std::span<const Decl> declared) {
    ASSERT_EQ(json.size(), static_cast<qsizetype>(declared.size()));
    for (std::size_t i = 0; i < declared.size(); ++i) {
        const QJsonObject o = json[static_cast<qsizetype>(i)].toObject();
        // A missing key reads as an empty string, so it equals only an empty declared text.
        EXPECT_EQ(o["name"].toString(), text(declared[i].name));
        EXPECT_EQ(o["parameters"].toString(), text(declared[i].parameters));
        EXPECT_EQ(o["sentence"].toString(), text(declared[i].sentence));
    }
}

TEST(Kinds, TheStudiosFileHoldsEveryDeclarationAsTheRuntimeHasIt) {
    QFile file(QStringLiteral(FORMS_KINDS_JSON));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << FORMS_KINDS_JSON;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonArray kinds = doc.object()["kinds"].toArray();
    // A file without a "kinds" array reads as an empty one and stops here. With equal sizes, the
    // walk by index leaves no entry on either side uncompared.
    ASSERT_EQ(kinds.size(), static_cast<qsizetype>(Kinds().size()));
    for (std::size_t k = 0; k < Kinds().size(); ++k) {
        // A reference to the declaration itself, not a copy: the form's check below compares
        // addresses.
        const KindDecl& kind = *Kinds()[k];
        const QJsonObject o = kinds[static_cast<qsizetype>(k)].toObject();
        SCOPED_TRACE(std::string(kind.name));
        EXPECT_EQ(o["name"].toString(), text(kind.name));
        EXPECT_EQ(o["chinese"].toString(), text(kind.chinese));
        EXPECT_EQ(o["row"].toString(), text(kind.row));
        EXPECT_EQ(o["form"].toBool(), &kind == &KindOfRow(0)) << "the form's row is the table's first";
        const QJsonArray properties = o["properties"].toArray();
        ASSERT_EQ(properties.size(), static_cast<qsizetype>(kind.properties.size()));
        for (std::size_t i = 0; i < kind.properties.size(); ++i) {
            const PropertyDecl& p = kind.properties[i];
            const QJsonObject j = properties[static_cast<qsizetype>(i)].toObject();
            SCOPED_TRACE(std::string(p.name));
            EXPECT_EQ(j["name"].toString(), text(p.name));
            // The type and the default are compared with what PropertyTypeName and DefaultShown
            // return, so a change in either function's wording needs the JSON file renewed too.
            EXPECT_EQ(j["type"].toString(), QString::fromLatin1(PropertyTypeName(p)));
            EXPECT_EQ(j["default"].toString(), QString::fromStdString(DefaultShown(p)));
            EXPECT_EQ(j["defaultFixed"].toBool(), p.byDefault.fixed);
            EXPECT_EQ(j["sentence"].toString(), text(p.sentence));
        }
        expectSameCallables(o["events"].toArray(), kind.events);
        expectSameCallables(o["methods"].toArray(), kind.methods);
    }
}

TEST(Kinds, EachServiceConstantAndRowFieldSaysWhatItIs) {
    expectNamedOnceWithASentence(Services(), "service", "service");
    expectNamedOnceWithASentence(Constants(), "constant", "constant");
    for (const ServiceDecl& s : Services()) {
        EXPECT_FALSE(s.group.empty()) << s.name;
        // The name need only occur somewhere in the signature; its place is not checked.
        EXPECT_NE(s.signature.find(s.name), std::string_view::npos) << s.name << ": " << s.signature;
    }
    // The key is the pair of kind and name: "Name" may stand once for the empty kind and once more
    // for "Form", but not twice for either.
    std::set<std::pair<std::string_view, std::string_view>> fields;
    for (const RowFieldDecl& f : RowOnlyFields()) {
        SCOPED_TRACE(std::string(f.kind) + "." + std::string(f.name));
        EXPECT_TRUE(fields.insert({f.kind, f.name}).second) << "declared twice";
        EXPECT_TRUE(isSentence(f.sentence)) << f.sentence;
        EXPECT_FALSE(f.type.empty());
        EXPECT_FALSE(f.byDefault.empty());
        // A field of one kind's row is no property of that kind: else the property's sentence says it.
        if (!f.kind.empty()) {
            // begin and end come from separate calls, so Kinds() has to give the same table each
            // time.
            const auto kind = std::find_if(Kinds().begin(), Kinds().end(), [&](const KindDecl* k) { return k->name == f.kind; });
            // Must stop the test, since the next line dereferences the iterator.
            ASSERT_NE(kind, Kinds().end()) << "no such kind";
            for (const PropertyDecl& p : (*kind)->properties) EXPECT_NE(p.name, f.name) << "also a property";
        }
    }
    // The lookup falls back: "Label" has no "Name" of its own and gets the entry of the empty
    // kind, the same address. "Form" has its own entry, and a name found under neither gives null.
    EXPECT_EQ(RowOnlyField("Label", "Name"), RowOnlyField("", "Name"));
    EXPECT_NE(RowOnlyField("Form", "Name"), RowOnlyField("", "Name"));
    EXPECT_EQ(RowOnlyField("Label", "Nonesuch"), nullptr);
}

// What a program can call is read from the headers it includes: a function
// at the namespace's level in forms/services.h, forms/form.h and
// forms/controls.h. A new one without a declaration fails here.
TEST(Kinds, EveryFunctionOfTheProgramsHeadersIsADeclaredService) {
    std::set<std::string> declared;
    for (const ServiceDecl& s : Services()) declared.insert(std::string(s.name));
    // Written by FORMS_MAIN_FORM, which is declared; never called by a program.
    declared.insert("CreateMainForm");
    // Matches a return type at the very start of a line, then the name before the bracket: "const
    // std::string& Foo(int n);" captures "Foo". An indented line, such as a member's, does not
    // match.
    const QRegularExpression function(
        QStringLiteral(R"(^(?:\[\[noreturn\]\]\s+)?(?:inline\s+)?(?:const\s+)?[\w:]+(?:<[^>;]*>)?[&*]?\s+(\w+)\()"));
    int seen = 0;
    for (const char* header : {"services.h", "form.h", "controls.h"}) {
        QFile file(QStringLiteral(FORMS_SOURCE_DIR "/runtime/include/forms/") + QLatin1String(header));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << header;
        bool inDetail = false;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            // Follows the headers' text, not their braces: the namespace must close with exactly
            // the comment matched below, or all that follows it in that header is skipped.
            if (line.startsWith(QLatin1String("namespace detail"))) inDetail = true;
            if (line.startsWith(QLatin1String("}  // namespace detail"))) inDetail = false;
            const QRegularExpressionMatch m = function.match(line);
            // "return Foo(" at the start of a line would otherwise pass for a function whose type
            // is "return".
            if (inDetail || !m.hasMatch() || line.startsWith(QLatin1String("return"))) continue;
            ++seen;
            // Overloads each count as seen but share one name, so a single declaration covers
            // them.
            EXPECT_TRUE(declared.count(m.captured(1).toStdString())) << header << ": " << line.toStdString();
        }
    }
    // Guards the pattern itself: if it stopped matching, the loop would check nothing and the test
    // would pass.
    EXPECT_GT(seen, 30) << "the headers were not read as they are written";
}

TEST(Kinds, TheStudiosFileHoldsTheServicesAsTheRuntimeHasThem) {
    QFile file(QStringLiteral(FORMS_KINDS_JSON));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << FORMS_KINDS_JSON;
    // The parse error is not asked for: a file that does not parse gives empty arrays, which the
    // size checks below catch as long as the runtime declares something.
    const QJsonObject library = QJsonDocument::fromJson(file.readAll()).object()["library"].toObject();
    const QJsonArray services = library["services"].toArray();
    ASSERT_EQ(services.size(), static_cast<qsizetype>(Services().size()));
    for (std::size_t i = 0; i < Services().size(); ++i) {
        const QJsonObject o = services[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(o["group"].toString(), text(Services()[i].group));
        EXPECT_EQ(o["name"].toString(), text(Services()[i].name));
        EXPECT_EQ(o["signature"].toString(), text(Services()[i].signature));
        EXPECT_EQ(o["sentence"].toString(), text(Services()[i].sentence));
    }
    const QJsonArray constants = library["constants"].toArray();
    ASSERT_EQ(constants.size(), static_cast<qsizetype>(Constants().size()));
    for (std::size_t i = 0; i < Constants().size(); ++i) {
        const QJsonObject o = constants[static_cast<qsizetype>(i)].toObject();
        EXPECT_EQ(o["name"].toString(), text(Constants()[i].name));
        // toInt gives 0 for a value that is missing or no whole number, so such an entry differs
        // from every constant but one of value 0.
        EXPECT_EQ(o["value"].toInt(), Constants()[i].value);
        EXPECT_EQ(o["sentence"].toString(), text(Constants()[i].sentence));
    }
    const QJsonArray fields = library["rowOnlyFields"].toArray();
    ASSERT_EQ(fields.size(), static_cast<qsizetype>(RowOnlyFields().size()));
    for (std::size_t i = 0; i < RowOnlyFields().size(); ++i) {
        const QJsonObject o = fields[static_cast<qsizetype>(i)].toObject();
        // A field of no single kind has the empty string here, in the file as in the runtime.
        EXPECT_EQ(o["kind"].toString(), text(RowOnlyFields()[i].kind));
        EXPECT_EQ(o["name"].toString(), text(RowOnlyFields()[i].name));
        EXPECT_EQ(o["type"].toString(), text(RowOnlyFields()[i].type));
        EXPECT_EQ(o["default"].toString(), text(RowOnlyFields()[i].byDefault));
        EXPECT_EQ(o["sentence"].toString(), text(RowOnlyFields()[i].sentence));
    }
}

}  // namespace

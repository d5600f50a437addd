// Every kind's declaration: complete (each property, event and method says
// what it is in a sentence), and the JSON the studio reads holding exactly
// what the runtime declares.
#include <forms/forms.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "kind.h"
#include "runtime.h"

using namespace forms;
using namespace forms::detail;

namespace {

// One sentence of the learner's language, ended as one.
bool isSentence(std::string_view s) { return s.size() > 3 && s.substr(s.size() - 3) == "。"; }

template <class Decl>
void expectNamedOnceWithASentence(std::span<const Decl> all, const std::string& kind, const char* what) {
    std::set<std::string_view> names;
    for (const Decl& d : all) {
        SCOPED_TRACE(kind + "." + std::string(d.name));
        EXPECT_FALSE(d.name.empty()) << what;
        EXPECT_TRUE(names.insert(d.name).second) << what << " declared twice";
        EXPECT_TRUE(isSentence(d.sentence)) << what << " without a sentence: \"" << d.sentence << "\"";
    }
}

TEST(Kinds, EachKindIsNamedAndSaysWhatEachOfItsPartsIs) {
    std::set<std::string_view> names, chinese;
    ASSERT_EQ(Kinds().size(), std::variant_size_v<Row>);
    for (const KindDecl* kind : Kinds()) {
        const std::string name(kind->name);
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.insert(kind->name).second) << "two kinds of one name";
        EXPECT_TRUE(chinese.insert(kind->chinese).second) << "two kinds of one Chinese name";
        EXPECT_FALSE(kind->chinese.empty());
        EXPECT_TRUE(kind->row.starts_with("row::")) << kind->row;
        EXPECT_FALSE(kind->properties.empty());
        expectNamedOnceWithASentence(kind->properties, name, "property");
        expectNamedOnceWithASentence(kind->events, name, "event");
        expectNamedOnceWithASentence(kind->methods, name, "method");
        for (const PropertyDecl& p : kind->properties) {
            if (!p.byDefault.fixed) {
                EXPECT_FALSE(p.byDefault.text.empty()) << p.name << ": what its default follows";
            }
        }
    }
}

QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

template <class Decl>
void expectSameCallables(const QJsonArray& json, std::span<const Decl> declared) {
    ASSERT_EQ(json.size(), static_cast<qsizetype>(declared.size()));
    for (std::size_t i = 0; i < declared.size(); ++i) {
        const QJsonObject o = json[static_cast<qsizetype>(i)].toObject();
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
    ASSERT_EQ(kinds.size(), static_cast<qsizetype>(Kinds().size()));
    for (std::size_t k = 0; k < Kinds().size(); ++k) {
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
            EXPECT_EQ(j["type"].toString(), QString::fromLatin1(PropertyTypeName(p)));
            EXPECT_EQ(j["default"].toString(), QString::fromStdString(DefaultShown(p)));
            EXPECT_EQ(j["defaultFixed"].toBool(), p.byDefault.fixed);
            EXPECT_EQ(j["sentence"].toString(), text(p.sentence));
        }
        expectSameCallables(o["events"].toArray(), kind.events);
        expectSameCallables(o["methods"].toArray(), kind.methods);
    }
}

}  // namespace

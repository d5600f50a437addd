// Every kind's declaration: complete (each property, event and method says
// what it is in a sentence), each row building its own kind, and the JSON
// the studio reads holding exactly what the runtime declares.
#include <forms/forms.h>
#include <forms/testing.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "controls/control.h"
#include "form_impl.h"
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

class TableForm : public Form {
public:
    explicit TableForm(const FormTable& table) : Form(table) {}
};

// A row of each kind builds a control of that kind, with its handle; the form's own row is not a control.
TEST(Kinds, EachRowBuildsItsOwnKind) {
    const FormTable table = {
        row::Form{.Name = "Form1"},
        row::Menu{.Name = "mnuTitle", .Level = 0},
        row::CommandButton{.Name = "cmd"},
        row::Label{.Name = "lbl"},
        row::PictureBox{.Name = "pic"},
        row::Image{.Name = "img"},
        row::Line{.Name = "lin"},
        row::ShapeControl{.Name = "shp"},
        row::TimerControl{.Name = "tmr"},
        row::CheckBox{.Name = "chk"},
        row::ComboBox{.Name = "cbo"},
    };
    forms::testing::Driver d;
    d.Open(std::make_unique<TableForm>(table));
    const FormImpl& form = d.form().Impl();
    EXPECT_EQ(&form.Kind(), &KindOfRow(table[0].index()));
    EXPECT_EQ(KindOfRow(table[0].index()).build.core, nullptr);
    ASSERT_EQ(form.controls().size(), table.size() - 1);
    std::set<std::size_t> rows;
    for (std::size_t i = 1; i < table.size(); ++i) {
        const ControlCore& c = *form.controls()[i - 1];
        SCOPED_TRACE(c.name());
        rows.insert(table[i].index());
        EXPECT_EQ(&c.Kind(), &KindOfRow(table[i].index()));
        EXPECT_EQ(&c.handle().Core(), &c);
    }
    EXPECT_EQ(rows.size() + 1, std::variant_size_v<Row>) << "a row of every kind";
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

// The kinds the studio knows: the runtime's declarations as the studio reads
// them from what is compiled into it, and a file that is not such
// declarations refused with its reason.
#include <forms/channel.h>
#include <gtest/gtest.h>

#include "base/kinds.h"
#include "kind.h"
#include "runtime.h"
#include "services_decl.h"
#include "session/report.h"

#include <QString>

#include <span>
#include <string_view>

namespace {

using forms::detail::KindDecl;
using forms::detail::PropertyDecl;
using studio::Kinds;

// A string_view need not end in a null, so its length is passed along; the bytes are read as UTF-8
// because the declarations carry Chinese text.
QString text(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// One body serves both events and methods: Decl may be any declaration with a name, parameters and
// a sentence. The two lists are compared index by index, so a call out of order fails as surely as
// a missing one.
template <class Decl>
void expectSameCalls(const QList<studio::DeclaredCall>& read, std::span<const Decl> declared) {
    // This must stop the function, since the loop indexes read by declared's count and a shorter
    // list would be read past its end. It leaves only this helper: the calling test goes on to its
    // next comparison.
    ASSERT_EQ(read.size(), qsizetype(declared.size()));
    for (std::size_t i = 0; i < declared.size(); ++i) {
        EXPECT_EQ(read[qsizetype(i)].name, text(declared[i].name));
        EXPECT_EQ(read[qsizetype(i)].parameters, text(declared[i].parameters));
        EXPECT_EQ(read[qsizetype(i)].sentence, text(declared[i].sentence));
    }
}

TEST(StudioKinds, TheStudioKnowsEveryKindAsTheRuntimeDeclaresIt) {
    const auto declared = forms::detail::Kinds();
    // Held by reference, not copied, because the checks below compare addresses of its elements
    // with what find() returns.
    const QList<studio::KindDeclaration>& read = Kinds::runtime().all();
    ASSERT_EQ(read.size(), qsizetype(declared.size()));
    for (std::size_t k = 0; k < declared.size(); ++k) {
        const KindDecl& kind = *declared[k];
        const studio::KindDeclaration& known = read[qsizetype(k)];
        SCOPED_TRACE(std::string(kind.name));
        EXPECT_EQ(known.name, text(kind.name));
        EXPECT_EQ(known.chinese, text(kind.chinese));
        EXPECT_EQ(known.row, text(kind.row));
        // The form is told by the identity of its declaration, the same object that KindOfRow(0)
        // gives, and not by its name.
        EXPECT_EQ(known.form, &kind == &forms::detail::KindOfRow(0));
        // The lookup must give the very element of the list. A copy fails here, and so does an
        // earlier kind of the same name.
        EXPECT_EQ(Kinds::runtime().find(known.name), &known);
        EXPECT_TRUE(studio::isControlKind(known.name.toLatin1()));
        ASSERT_EQ(known.properties.size(), qsizetype(kind.properties.size()));
        for (std::size_t i = 0; i < kind.properties.size(); ++i) {
            const PropertyDecl& p = kind.properties[i];
            const studio::DeclaredProperty& q = known.properties[qsizetype(i)];
            SCOPED_TRACE(std::string(p.name));
            EXPECT_EQ(q.name, text(p.name));
            // The two sides hold a type differently, so they are compared by the name each gives
            // it.
            EXPECT_EQ(forms::channel::NameOf(q.type), forms::detail::PropertyTypeName(p));
            EXPECT_EQ(q.byDefault, QString::fromStdString(forms::detail::DefaultShown(p)));
            EXPECT_EQ(q.defaultFixed, p.byDefault.fixed);
            EXPECT_EQ(q.sentence, text(p.sentence));
            EXPECT_EQ(known.property(q.name), &q);
        }
        expectSameCalls(known.events, kind.events);
        expectSameCalls(known.methods, kind.methods);
    }
    // Near misses, to show that the match is exact: "form" differs from the kind only in case,
    // "Form1" only by a trailing digit, and "row::Form" is the row's spelling of it.
    for (const char* other : {"Window", "form", "", "Form1", "row::Form"}) {
        EXPECT_FALSE(studio::isControlKind(other)) << other;
        EXPECT_EQ(Kinds::runtime().find(QString::fromLatin1(other)), nullptr) << other;
    }
}

TEST(StudioKinds, AFileThatIsNotTheDeclarationsIsRefusedWithItsReason) {
    const QByteArray property = R"({"name": "Caption", "type": "Text", "default": "", "defaultFixed": true, "sentence": "字。"})";
    // The properties are spliced in as raw JSON, so an empty array gives a kind with none, and two
    // objects joined by a comma give two entries.
    const auto kind = [&](const QByteArray& name, bool form, const QByteArray& properties) {
        return "{\"name\": \"" + name + "\", \"chinese\": \"窗\", \"row\": \"row::" + name + "\", \"form\": " +
               (form ? "true" : "false") + ", \"properties\": [" + properties + "], \"events\": [], \"methods\": []}";
    };
    // Read first to prove the helper's own JSON acceptable; otherwise every refusal below could
    // come from a slip in the helper. It has no "library", which is therefore not required.
    const QByteArray good = "{\"kinds\": [" + kind("Form", true, property) + ", " + kind("Label", false, property) + "]}";
    const auto read = Kinds::fromJson(good);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->all().size(), 2);
    EXPECT_TRUE(read->all()[0].form);
    EXPECT_EQ(read->find(u"Label")->properties[0].type, forms::channel::ValueType::Text);

    // Each variant is a copy with one replacement, so property itself stays valid for the other
    // cases. The quotes in the pattern keep the match to the whole JSON string.
    QByteArray unknownType = property;
    unknownType.replace("\"Text\"", "\"Size\"");
    QByteArray unnamed = property;
    unnamed.replace("\"Caption\"", "\"Cap tion\"");
    QByteArray untyped = property;
    // Renames the key and leaves its value, so the object is still sound JSON but has no "type".
    untyped.replace("\"type\"", "\"kind\"");
    // Each case breaks one rule and keeps the others. "Two forms" uses different names, so the
    // names cannot be the cause; "two kinds of one name" marks the second as no form, so there is
    // still a single form.
    const struct {
        const char* what;
        QByteArray json;
    } bad[] = {
        {"not JSON", "{\"kinds\": ["},
        {"no list of kinds", "{\"controls\": []}"},
        {"no form", "{\"kinds\": [" + kind("Label", false, property) + "]}"},
        {"two forms", "{\"kinds\": [" + kind("Form", true, property) + ", " + kind("Dialog", true, property) + "]}"},
        {"two kinds of one name", "{\"kinds\": [" + kind("Form", true, property) + ", " + kind("Form", false, property) + "]}"},
        {"a kind that is not a name", "{\"kinds\": [" + kind("Form", true, property) + ", " + kind("Label 2", false, property) + "]}"},
        {"a type the channel does not know", "{\"kinds\": [" + kind("Form", true, unknownType) + "]}"},
        {"a property that is not a name", "{\"kinds\": [" + kind("Form", true, unnamed) + "]}"},
        {"a property without its type", "{\"kinds\": [" + kind("Form", true, untyped) + "]}"},
        {"a property declared twice", "{\"kinds\": [" + kind("Form", true, property + ", " + property) + "]}"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.what);
        // Fresh for each case, so a reason left by the one before cannot pass for this one's.
        QString why;
        EXPECT_FALSE(Kinds::fromJson(b.json, &why).has_value());
        EXPECT_FALSE(why.isEmpty()) << "says why";
    }
}

TEST(StudioKinds, TheStudioKnowsTheLibraryAsTheRuntimeDeclaresIt) {
    const Kinds& kinds = Kinds::runtime();
    const auto services = forms::detail::Services();
    ASSERT_EQ(kinds.services().size(), qsizetype(services.size()));
    for (std::size_t i = 0; i < services.size(); ++i) {
        const studio::DeclaredService& s = kinds.services()[qsizetype(i)];
        EXPECT_EQ(s.name, text(services[i].name));
        EXPECT_EQ(s.group, text(services[i].group));
        EXPECT_EQ(s.signature, text(services[i].signature));
        EXPECT_EQ(s.sentence, text(services[i].sentence));
        EXPECT_EQ(kinds.service(s.name), &s);
    }
    const auto constants = forms::detail::Constants();
    ASSERT_EQ(kinds.constants().size(), qsizetype(constants.size()));
    for (std::size_t i = 0; i < constants.size(); ++i) {
        // The name is checked through the lookup on the next line: it must lead from the runtime's
        // name back to the element at this same index.
        EXPECT_EQ(kinds.constants()[qsizetype(i)].value, constants[i].value);
        EXPECT_EQ(kinds.constant(text(constants[i].name)), &kinds.constants()[qsizetype(i)]);
    }
    // Only the count is compared for the whole list; the loop below looks up four sample pairs.
    ASSERT_EQ(kinds.rowOnlyFields().size(), qsizetype(forms::detail::RowOnlyFields().size()));
    // A kind's own field before every row's.
    for (const auto& [kind, name] : {std::pair{"Form", "Name"}, {"Label", "Name"}, {"Menu", "Level"}, {"Label", "Level"}}) {
        const forms::detail::RowFieldDecl* declared = forms::detail::RowOnlyField(kind, name);
        const studio::DeclaredRowField* read = kinds.rowOnlyField(QString::fromLatin1(kind), QString::fromLatin1(name));
        // The runtime's answer is the expected one, null included. Once both are known to be null
        // or not together, testing read alone also guards the use of declared.
        ASSERT_EQ(read == nullptr, declared == nullptr) << kind << "." << name;
        if (read) {
            EXPECT_EQ(read->sentence, text(declared->sentence)) << kind << "." << name;
        }
    }
    // An unknown name gives null, not an empty record.
    EXPECT_EQ(kinds.service(u"Nonesuch"), nullptr);
}

TEST(StudioKinds, ALibraryThatIsNotWholeIsRefused) {
    // A complete form, so that the library part alone decides whether the file is accepted.
    const QByteArray form = R"({"name": "Form", "chinese": "窗", "row": "row::Form", "form": true, "properties": [], "events": [], "methods": []})";
    const auto with = [&](const QByteArray& library) { return "{\"kinds\": [" + form + "], \"library\": " + library + "}"; };
    // Empty lists are enough, as long as all three are there.
    EXPECT_TRUE(Kinds::fromJson(with(R"({"services": [], "constants": [], "rowOnlyFields": []})")).has_value());
    // In turn: a list left out, a service with nothing but its name, a constant without a value,
    // and an array where an object belongs.
    for (const QByteArray& bad : {QByteArray(R"({"services": [], "constants": []})"),
                                  QByteArray(R"({"services": [{"name": "AskText"}], "constants": [], "rowOnlyFields": []})"),
                                  QByteArray(R"({"services": [], "constants": [{"group": "", "name": "B", "sentence": "。"}], "rowOnlyFields": []})"),
                                  QByteArray("[]")}) {
        QString why;
        EXPECT_FALSE(Kinds::fromJson(with(bad), &why).has_value()) << bad.constData();
        EXPECT_FALSE(why.isEmpty());
    }
}

} // namespace

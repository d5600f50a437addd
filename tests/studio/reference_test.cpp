// The reference: whole (every part of every kind, every row field and every
// service says what it is), its pages made from the declarations with the
// rows' fields in the order a row gives them, F1 on a word of a source
// finding its entry, and the pane beside the editor opened and closed.
#include "studio_fixture.h"
#include "base/kinds.h"
#include "build/row_fields.h"
#include "editor/code_editor.h"
#include "reference/reference.h"
#include "reference/reference_pane.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

namespace {

using studio::Reference;

QString readSource(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The anchors of a page, in the order they stand.
QStringList anchors(const QString& html) {
    QStringList out;
    static const QRegularExpression name(QStringLiteral("<a name=\"([^\"]+)\">"));
    for (auto it = name.globalMatch(html); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

TEST(Reference, EveryPartOfEveryKindAndEveryServiceSaysWhatItIs) {
    const Reference& reference = Reference::studio();
    EXPECT_EQ(reference.unsaid(), QStringList());
    for (const studio::KindDeclaration& k : studio::Kinds::runtime().all())
        EXPECT_FALSE(reference.rowFields(k).isEmpty()) << k.row.toStdString() << ": the row was not read";
}

// A declaration without its sentence, a row's field declared nowhere, a
// service that says nothing: each named.
TEST(Reference, WhatSaysNothingIsNamed) {
    const QByteArray json = R"json({"kinds": [
        {"name": "Form", "chinese": "窗体", "row": "row::Form", "form": true,
         "properties": [{"name": "Caption", "type": "Text", "default": "", "defaultFixed": true, "sentence": "标题。"}],
         "events": [{"name": "Load", "parameters": "", "sentence": ""}], "methods": []},
        {"name": "Label", "chinese": "标签", "row": "row::Label", "form": false,
         "properties": [{"name": "Caption", "type": "Text", "default": "", "defaultFixed": true, "sentence": "文字"}],
         "events": [], "methods": [{"name": "Move", "parameters": "左, 上", "sentence": "移动。"}]}],
      "library": {"services": [{"group": "程序", "name": "EndProgram", "signature": "void EndProgram()", "sentence": ""}],
                  "constants": [], "rowOnlyFields": [{"kind": "", "name": "Name", "type": "名字", "default": "", "sentence": "名字。"}]}})json";
    QString why;
    const std::optional<studio::Kinds> kinds = studio::Kinds::fromJson(json, &why);
    ASSERT_TRUE(kinds) << why.toStdString();
    studio::RowFields rows;
    rows.read(QStringLiteral("namespace row {\nstruct Form { std::string Name{}; std::string Caption{}; };\n"
                             "struct Label { std::string Name{}; std::string Caption{}; float Left = 0; };\n}\n"));
    const Reference reference(*kinds, rows);
    EXPECT_EQ(reference.unsaid(), QStringList({QStringLiteral("Form.Load"), QStringLiteral("Label.Caption"),
                                               QStringLiteral("Label.Left"), QStringLiteral("EndProgram")}));
}

// Each kind's page: its row's fields first, in the row's order, then the
// properties only code reaches, its events and its methods, each with an
// anchor F1 leads to, and every link leads to a page and an anchor there.
TEST(Reference, EachPageListsTheRowsFieldsInOrderAndItsLinksLead) {
    const Reference& reference = Reference::studio();
    QHash<QString, QStringList> anchorsOf;
    for (const QString& page : reference.pages()) {
        const QString html = reference.html(page);
        ASSERT_FALSE(html.isEmpty()) << page.toStdString();
        EXPECT_FALSE(reference.title(page).isEmpty());
        anchorsOf.insert(page, anchors(html));
    }
    EXPECT_TRUE(reference.html(QStringLiteral("Nonesuch.html")).isEmpty());
    for (const studio::KindDeclaration& k : studio::Kinds::runtime().all()) {
        SCOPED_TRACE(k.name.toStdString());
        const QStringList fields = reference.rowFields(k);
        const QStringList shown = anchorsOf.value(Reference::pageOf(k));
        ASSERT_GE(shown.size(), fields.size());
        EXPECT_EQ(shown.mid(0, fields.size()), fields);
        for (const studio::DeclaredProperty& p : k.properties)
            EXPECT_TRUE(shown.contains(p.name)) << p.name.toStdString();
        for (const studio::DeclaredCall& e : k.events)
            EXPECT_TRUE(shown.contains(QStringLiteral("event-") + e.name)) << e.name.toStdString();
        for (const studio::DeclaredCall& m : k.methods)
            EXPECT_TRUE(shown.contains(QStringLiteral("method-") + m.name)) << m.name.toStdString();
    }
    // The text box's row as a learner writes it.
    const QStringList textBox = reference.rowFields(*studio::Kinds::runtime().find(u"TextBox"));
    EXPECT_EQ(textBox.mid(0, 7), QStringList({"Name", "Index", "Text", "Left", "Top", "Width", "Height"}));
    EXPECT_EQ(textBox.mid(textBox.size() - 5), QStringList({"Font", "Enabled", "Visible", "TabIndex", "Container"}));
    for (const studio::DeclaredService& s : studio::Kinds::runtime().services())
        EXPECT_TRUE(anchorsOf.value(Reference::servicesPage()).contains(s.name)) << s.name.toStdString();
    for (const studio::DeclaredConstant& c : studio::Kinds::runtime().constants())
        EXPECT_TRUE(anchorsOf.value(Reference::servicesPage()).contains(c.name)) << c.name.toStdString();

    static const QRegularExpression link(QStringLiteral("<a href=\"([^\"#]*)(?:#([^\"]*))?\">"));
    int links = 0;
    for (const QString& page : reference.pages()) {
        for (auto it = link.globalMatch(reference.html(page)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            ++links;
            ASSERT_TRUE(anchorsOf.contains(m.captured(1))) << page.toStdString() << " → " << m.captured(0).toStdString();
            if (!m.captured(2).isEmpty()) {
                EXPECT_TRUE(anchorsOf.value(m.captured(1)).contains(m.captured(2))) << m.captured(0).toStdString();
            }
        }
    }
    EXPECT_GT(links, studio::Kinds::runtime().all().size() * 2);
}

// F1 on a word: which entry it opens, from where the cursor stands in a real program.
TEST(Reference, F1OnAWordFindsItsEntry) {
    const QString source = readSource(QStringLiteral(FORMS_SOURCE_DIR "/programs/examples/greeting/greeting.cpp"));
    ASSERT_FALSE(source.isEmpty());
    const struct {
        const char* near;  // text of the source
        int into;          // the cursor this far into it
        const char* entry;
    } cases[] = {
        {"row::TextBox{", 6, "TextBox.html"},
        {"row::TextBox{", 12, "TextBox.html"},        // just past the word
        {".MaxLength = 12", 3, "TextBox.html#MaxLength"},
        {".Default = true", 1, "CommandButton.html#Default"},  // a field of the row only
        {".TabIndex = 2}", 2, "ListBox.html#TabIndex"},
        {".StartUpPosition", 4, "Form.html#StartUpPosition"},
        {"Handle(txtName.Changed", 16, "TextBox.html#event-Changed"},
        {"Handle(cmdGreet.Click", 17, "CommandButton.html#event-Click"},
        {"void txtName_Changed()", 7, "TextBox.html#event-Changed"},
        {"void lstNames_Click()", 16, "ListBox.html#event-Click"},
        {"lstNames.AddItem(name)", 10, "ListBox.html#method-AddItem"},
        {"lstNames.ItemCount", 12, "ListBox.html#ItemCount"},
        {"lblGreeting.Caption = \"你好", 13, "Label.html#Caption"},
        {"Get<ListBox>", 6, "ListBox.html"},
        {"ListBox& lstNames", 2, "ListBox.html"},
        {"NumberToText(lstNames", 3, "services.html#NumberToText"},
        {"TextLength(txtName", 10, "services.html#TextLength"},
        {"EndProgram();", 0, "services.html#EndProgram"},
        {"FORMS_MAIN_FORM", 4, "services.html#FORMS_MAIN_FORM"},
        {"const std::string name", 20, ""},
        {"// Only a name", 5, ""},
        {"MaxLength = 12", 13, ""},  // a number
    };
    const Reference& reference = Reference::studio();
    for (const auto& c : cases) {
        const int at = int(source.indexOf(QString::fromUtf8(c.near)));
        ASSERT_GE(at, 0) << c.near;
        EXPECT_EQ(reference.entryAt(source, at + c.into), QString::fromUtf8(c.entry)) << c.near << " +" << c.into;
    }
    // A control of an array, and a property whose object the source never names.
    const QString array = QStringLiteral("lblDigit(2).Caption = \"x\"; picBoard.Left = 0; unknown.Interval = 5;");
    const QString withTable = QStringLiteral("const FormTable k = {row::Form{.Name = \"F\"}, row::Label{.Name = \"lblDigit\", .Index = 0}};\n") + array;
    EXPECT_EQ(reference.entryAt(withTable, int(withTable.indexOf(u"Caption"))), QStringLiteral("Label.html#Caption"));
    EXPECT_EQ(reference.entryAt(withTable, int(withTable.indexOf(u"Interval"))), QStringLiteral("Timer.html#Interval"));
    EXPECT_EQ(reference.entryAt(withTable, int(withTable.indexOf(u"Index"))), QStringLiteral("Label.html#Index"));
    EXPECT_EQ(reference.entryAt(QString(), 0), QString());
    EXPECT_EQ(reference.entryAt(QStringLiteral("AskText"), 99), QStringLiteral("services.html#AskText"));
}

using studio_test::StudioTest;

// In the studio: F1 on a word of the source opens its entry beside the
// editor, the focus staying in the source; a link leads on; F1 on the same
// word, or Esc, closes it; 帮助 opens the index.
TEST_F(StudioTest, F1OpensTheWordsEntryBesideTheSourceAndEscClosesIt) {
    choose(QStringLiteral("Hello"));
    studio::ReferencePane* pane = window->reference();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isHidden());
    studio::CodeEditor* editor = window->sourcePane()->text();
    const int width = editor->width();
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(int(editor->toPlainText().indexOf(QStringLiteral("row::CommandButton"))) + 8);
    editor->setTextCursor(cursor);
    QTest::keyClick(editor, Qt::Key_F1);
    ASSERT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->shownEntry(), QStringLiteral("CommandButton.html"));
    EXPECT_TRUE(pane->browser()->toPlainText().contains(QStringLiteral("按钮")));
    // Its title read by its text, as a screen reader reads it.
    EXPECT_EQ(pane->titleLine()->text(), QStringLiteral("参考：CommandButton（按钮）"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(pane->titleLine())->text(QAccessible::Name), pane->titleLine()->text());
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_EQ(editor->width(), width) << "the source kept its width";

    // A link on the page: to the services.
    pane->browser()->setSource(QUrl(QStringLiteral("services.html#AskText")));
    EXPECT_EQ(pane->shownEntry(), QStringLiteral("services.html#AskText"));
    EXPECT_EQ(pane->titleLine()->text(), QStringLiteral("参考：服务和常量"));
    EXPECT_TRUE(pane->browser()->toPlainText().contains(QStringLiteral("AskText")));
    QTest::mouseClick(pane->indexButton(), Qt::LeftButton);
    EXPECT_EQ(pane->shownEntry(), QStringLiteral("index.html"));

    // F1 on the word shown closes; Esc in the editor closes.
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_F1);
    EXPECT_EQ(pane->shownEntry(), QStringLiteral("CommandButton.html"));
    QTest::keyClick(editor, Qt::Key_F1);
    EXPECT_TRUE(pane->isHidden());
    QTest::keyClick(editor, Qt::Key_F1);
    ASSERT_TRUE(pane->isVisible());
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(pane->isHidden());

    // 帮助 opens the index; Esc in the pane closes it and gives the source the focus.
    auto* help = window->findChild<QPushButton*>(QStringLiteral("help"));
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_TRUE(pane->isVisible());
    EXPECT_EQ(pane->shownEntry(), QStringLiteral("index.html"));
    pane->browser()->setFocus();
    QTest::keyClick(pane->browser(), Qt::Key_Escape);
    EXPECT_TRUE(pane->isHidden());
    EXPECT_TRUE(editor->hasFocus());

    for (QWidget* w : {static_cast<QWidget*>(pane), static_cast<QWidget*>(pane->browser()), static_cast<QWidget*>(help)}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
}

} // namespace

#pragma once

// The reference a learner reads beside the source: a page per kind (its
// row's fields in the order a row gives them, with type, default and what
// each is; the properties only code reaches; its events with the handler's
// parameters; its methods), a page of the services and their constants,
// and an index. Everything on them comes from the runtime's declarations
// and the rows as the runtime's header declares them, so the pages in the
// package and those the studio shows are the same and never go stale.

#include <QList>
#include <QString>
#include <QStringList>

namespace studio {

class Kinds;
class RowFields;
struct KindDeclaration;

class Reference {
public:
    Reference(const Kinds& kinds, const RowFields& rows);

    // The studio's: its compiled-in declarations and the rows of the header
    // it was built with.
    static const Reference& studio();

    static QString indexPage() { return QStringLiteral("index.html"); }
    static QString servicesPage() { return QStringLiteral("services.html"); }
    static QString pageOf(const KindDeclaration& kind);

    // Every page's file name: the index, the services, then the kinds in the runtime's order.
    QStringList pages() const;
    // A page as a whole HTML document (UTF-8 when written out); empty for a name that is none.
    QString html(const QString& page) const;
    QString title(const QString& page) const;

    // What has nothing to say about itself: each declared property, event,
    // method, service, constant or row field without a sentence, and each
    // field of a row that is neither a property of its kind nor a declared
    // row field, as "Kind.Name". Empty when the reference is whole.
    QStringList unsaid() const;

    // The entry for the word over `position` in a program's source, as
    // "page#anchor" (or a page alone): a kind (TextBox, row::TextBox,
    // Get<TextBox>), a property, event or method (.Caption, Command1.Click,
    // cmdGo_Click, a row's field) of the kind it belongs to, or a service
    // or constant. Empty when the word is none of these.
    QString entryAt(const QString& source, int position) const;

    // The row's fields in order, as the header declares them.
    QStringList rowFields(const KindDeclaration& kind) const;

private:
    QString kindBody(const KindDeclaration& kind) const;
    QString servicesBody() const;
    QString indexBody() const;
    const KindDeclaration* kindNamed(const QString& word) const;
    QString memberEntry(const KindDeclaration& kind, const QString& member) const;

    const Kinds& kinds_;
    const RowFields& rows_;
};

} // namespace studio

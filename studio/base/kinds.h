#pragma once

// The control kinds as the runtime declares them, read from the declarations
// the build writes (forms-kinds.json, compiled into the studio). Everything
// in the studio that knows a kind by name, its Chinese name, its properties,
// events or methods reads it here; no kind is spelled in the studio itself.

#include <forms/channel.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace studio {

using ValueType = forms::channel::ValueType;

struct DeclaredProperty {
    QString name;         // Caption
    ValueType type = ValueType::Number;
    QString byDefault;    // as the inspector shows a value; for one that follows others, what it follows
    bool defaultFixed = true;
    QString sentence;     // what it is, in one Chinese sentence
};

// An event (its parameters as the handler takes them) or a method (as a program passes them).
struct DeclaredCall {
    QString name;
    QString parameters;
    QString sentence;
};

struct KindDeclaration {
    QString name;         // CommandButton: as the channel's records name it
    QString chinese;      // 按钮: as a learner reads it
    QString row;          // row::CommandButton: its row in a form table
    bool form = false;    // the form itself, not a control on it
    QList<DeclaredProperty> properties;  // in the order the kind declares them
    QList<DeclaredCall> events;
    QList<DeclaredCall> methods;

    const DeclaredProperty* property(QStringView name) const;
};

// A service of the program's library: a function, macro or type, its
// overloads one entry.
struct DeclaredService {
    QString group;      // the heading it stands under: 颜色, 随机数, …
    QString name;
    QString signature;  // how a program calls it
    QString sentence;
};

struct DeclaredConstant {
    QString group;
    QString name;
    int value = 0;
    QString sentence;
};

// A field of a row that is no property of its kind (Name, Index, Font, …);
// kind empty for every row that has it.
struct DeclaredRowField {
    QString kind;
    QString name;
    QString type;       // in the learner's words
    QString byDefault;
    QString sentence;
};

class Kinds {
public:
    // The runtime's kinds, as this studio was built with them.
    static const Kinds& runtime();
    // Kinds read from the declarations' JSON; nothing, with the reason in
    // `error`, when it is not such a file.
    static std::optional<Kinds> fromJson(const QByteArray& json, QString* error = nullptr);

    // In the runtime's order, the form's first.
    const QList<KindDeclaration>& all() const { return kinds_; }
    const KindDeclaration* find(QStringView name) const;

    // The library beside the kinds, in the runtime's order; none when the
    // declarations hold no library.
    const QList<DeclaredService>& services() const { return services_; }
    const QList<DeclaredConstant>& constants() const { return constants_; }
    const QList<DeclaredRowField>& rowOnlyFields() const { return rowFields_; }
    const DeclaredService* service(QStringView name) const;
    const DeclaredConstant* constant(QStringView name) const;
    // The field of that kind's row that is no property: the kind's own
    // declaration, else every row's; nullptr when there is none.
    const DeclaredRowField* rowOnlyField(QStringView kind, QStringView name) const;

private:
    QList<KindDeclaration> kinds_;
    QList<DeclaredService> services_;
    QList<DeclaredConstant> constants_;
    QList<DeclaredRowField> rowFields_;
};

} // namespace studio

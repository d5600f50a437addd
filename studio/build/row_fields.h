#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace studio {

// The fields of each form-table row in the order a row must give them, as
// the runtime's headers that a learner's program is compiled against
// declare them (struct row::Label { std::string Name{}; … }). Read with the
// lexer's tokens from forms/*.h under an include folder.
class RowFields {
public:
    RowFields() = default;
    // The rows declared in `headerText` (a header's whole text) added to these.
    void read(const QString& headerText);
    // Every header forms/*.h under includeDir, read once per folder and
    // read again when one of them changes.
    static RowFields ofIncludeDir(const QString& includeDir);

    // The row's fields in order (Label: Name, Index, Caption, …), or none.
    QStringList fields(const QString& kind) const { return fields_.value(kind); }
    bool empty() const { return fields_.isEmpty(); }

private:
    QHash<QString, QStringList> fields_;
};

}  // namespace studio

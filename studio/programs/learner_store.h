#pragma once

#include "programs/program_key.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace studio {

struct CatalogueEntry;

// The folder the studio keeps the learner's work in: $XDG_DATA_HOME/forms-studio,
// ~/.local/share/forms-studio without it. Read anew at each call.
QString studioDataDir();

// The longest name a program of one's own can have, in characters.
inline constexpr int kMaxNameLength = 32;

// Whether two names are one program's name: compared in their compatibility
// form (a full-width Ｈ is H, a decomposed é the composed one), without regard
// to case or to variation selectors.
bool sameName(const QString& a, const QString& b);

// Why name cannot be a new program's, in Chinese; empty when it can. taken
// holds the names already in use, compared by sameName. A name that holds a
// character that shows as nothing or turns the text around is refused.
QString whyNameRefused(const QString& name, const QStringList& taken);

// The source a new program called name starts from: a form with one button.
QString newProgramSource(const QString& name);

// A text file's contents as UTF-8, or nothing when it cannot be read.
std::optional<QString> readTextFile(const QString& path);
// A file's bytes, or nothing when it cannot be read.
std::optional<QByteArray> readBytes(const QString& path);
// Writes a new file beside the old one and renames it over it, so the old
// contents stay whole until the new ones are (writeFileWhole). The folder
// must be there. error gets what went wrong, in Chinese, with the folder.
bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);
bool writeTextFile(const QString& path, const QString& text, QString* error = nullptr);

// A source as read from its bytes: the text the editor holds (lines ended by
// '\n'), and what it takes to write it back byte for byte as it came: its
// line end and its byte order mark. A file that is not UTF-8 is refused.
struct SourceText {
    QString text;
    QByteArray lineEnd = "\n"; // the file's most common one: "\n", "\r\n" or "\r"
    bool bom = false;
    bool mixedLineEnds = false; // more than one kind; all are written as lineEnd
    QString refused;            // why it must not be changed, in Chinese; empty when it may

    // The bytes of an editor's text, as this file keeps them.
    QByteArray encode(const QString& editorText) const;
};
SourceText decodeSource(const QByteArray& bytes);

// The learner's own work: copies of the built-in programs they changed, under
// changed/<folder>/, and programs of their own, under own/<name>/<name>.cpp.
// The built-in programs themselves are never written.
class LearnerStore {
public:
    explicit LearnerStore(QString root = studioDataDir());
    const QString& root() const { return root_; }

    // A built-in program's copy: its folder and the source file in it.
    QString copyFolder(const CatalogueEntry& e) const;
    QString copySource(const CatalogueEntry& e) const;
    // Whether the learner has a copy of it, which is then what shows and runs.
    bool isChanged(const CatalogueEntry& e) const;
    // Copies the program's folder as built into the studio, source and
    // pictures. The source is written last: a copy with a source is whole.
    bool makeCopy(const CatalogueEntry& e, QString* error = nullptr) const;
    // Removes the copy, so the built-in program shows again.
    bool revert(const CatalogueEntry& e, QString* error = nullptr) const;

    // The programs of one's own, by name, in alphabetical order. A folder
    // whose name is a built-in program's or an earlier one's, or holds an
    // invisible character, is not among them: it is left out.
    QStringList ownPrograms() const;
    struct LeftOut {
        QString folder; // the folder's path
        QString why;    // in Chinese
    };
    QList<LeftOut> leftOutFolders() const;
    QString ownFolder(const QString& name) const;
    QString ownSource(const QString& name) const;
    bool isOwn(const QString& name) const;
    // The names a new program cannot have: the built-in ones and one's own.
    QStringList takenNames() const;
    QString whyRefused(const QString& name) const { return whyNameRefused(name, takenNames()); }
    // Makes own/<name>/<name>.cpp from the template, the name in its composed
    // form (NFC); refuses a name whyRefused refuses.
    bool create(const QString& name, QString* error = nullptr) const;
    bool remove(const QString& name, QString* error = nullptr) const;

    // The file a program's picture is in, by its file name: its learner's
    // copy or own program's folder, else the studio's resources; empty when
    // none has it.
    QString findPicture(const ProgramKey& program, const QString& picture) const;

private:
    // Every folder under own/ with its source, in alphabetical order, each
    // with why it is left out (empty when it is listed).
    QList<LeftOut> scanOwn() const;

    QString root_;
};

} // namespace studio

// What the designer's tests share: the programs' sources and a check that a
// change's edits stay inside the parts of the text it may touch.
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <ostream>

#include "designer/form_design.h"

namespace designer_test {

struct ProgramFile {
    QString path;
    QString name;  // its folder's name, or the template's
    QString text;
};

inline QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Every program under programs/ (the examples too, when there are some),
// and the new program a learner starts from.
inline QList<ProgramFile> programFiles() {
    const QString root = QStringLiteral(FORMS_SOURCE_DIR);
    QStringList paths;
    QDirIterator it(root + QStringLiteral("/programs"), {QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths.append(it.next());
    paths.sort();
    paths.append(root + QStringLiteral("/studio/programs/new_program.cpp"));
    QList<ProgramFile> files;
    for (const QString& p : paths)
        files.append({p, QFileInfo(p).dir().dirName(), readText(p)});
    return files;
}

// A test's parameter by its folder's name.
inline void PrintTo(const ProgramFile& p, std::ostream* os) { *os << p.name.toStdString(); }

// Lumidrome's table is made partly by functions: it stays read-only.
inline bool builtByFunctions(const ProgramFile& p) { return p.name == QStringLiteral("screen_demo"); }

} // namespace designer_test

#include "learner_store.h"

#include "catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace launcher {

namespace {

QString sourceName(const CatalogueEntry& e) {
    return QFileInfo(QString::fromUtf8(e.source)).fileName();
}

} // namespace

QString studioDataDir() {
    // Named for the studio, not for the executable that happens to run it.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/forms-studio"));
}

QString whyNameRefused(const QString& name, const QStringList& taken) {
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("名字里不能有控制字符（比如换行或制表符）。");
    if (name.trimmed().isEmpty())
        return QStringLiteral("名字不能是空的。");
    const auto length = name.toUcs4().size();
    if (length > kMaxNameLength)
        return QStringLiteral("名字太长了：最多 %1 个字符，这个有 %2 个。").arg(kMaxNameLength).arg(length);
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("名字里不能有斜杠 / 或反斜杠 \\。");
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("名字里不能有连着的两个点 ..。");
    if (name.startsWith(u'.'))
        return QStringLiteral("名字不能以点开头。");
    if (name != name.trimmed())
        return QStringLiteral("名字的开头和结尾不能是空格。");
    for (const QString& t : taken)
        if (name.compare(t, Qt::CaseInsensitive) == 0)
            return QStringLiteral("已经有叫“%1”的程序了（名字不分大小写）。").arg(t);
    return {};
}

QString newProgramSource(const QString& name) {
    QString text = readTextFile(QStringLiteral(":/studio/new_program.cpp")).value_or(QString());
    QString literal = name;
    literal.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    // The caption is a string in the source; the first line's comment takes the name as it is.
    text.replace(QStringLiteral("\"NewProgram\""), u'"' + literal + u'"');
    text.replace(QStringLiteral("NewProgram"), name);
    return text;
}

std::optional<QString> readTextFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(f.readAll());
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile f(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !f.open(QIODevice::WriteOnly) ||
        f.write(bytes) != bytes.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("无法保存 %1：%2").arg(path, f.errorString());
        return false;
    }
    return true;
}

bool writeTextFile(const QString& path, const QString& text, QString* error) {
    return writeFile(path, text.toUtf8(), error);
}

LearnerStore::LearnerStore(QString root) : root_(std::move(root)) {}

QString LearnerStore::copyFolder(const CatalogueEntry& e) const {
    return root_ + QStringLiteral("/changed/") + QString::fromUtf8(e.folder);
}

QString LearnerStore::copySource(const CatalogueEntry& e) const {
    return copyFolder(e) + u'/' + sourceName(e);
}

bool LearnerStore::isChanged(const CatalogueEntry& e) const {
    return QFileInfo(copySource(e)).isFile();
}

bool LearnerStore::makeCopy(const CatalogueEntry& e, QString* error) const {
    const QString from = QFileInfo(QString::fromUtf8(e.source)).absolutePath();
    const QString source = sourceName(e);
    const QDir built(from);
    for (const QString& file : built.entryList(QDir::Files)) {
        if (file == source)
            continue;
        QFile f(built.filePath(file));
        if (!f.open(QIODevice::ReadOnly) || !writeFile(copyFolder(e) + u'/' + file, f.readAll(), error))
            return false;
    }
    QFile f(QString::fromUtf8(e.source));
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("找不到 %1 的源程序。").arg(QString::fromUtf8(e.executable));
        return false;
    }
    return writeFile(copySource(e), f.readAll(), error);
}

bool LearnerStore::revert(const CatalogueEntry& e, QString* error) const {
    // The source first: without it the program is unchanged, whatever is left.
    if (QFileInfo::exists(copySource(e)) && !QFile::remove(copySource(e))) {
        if (error)
            *error = QStringLiteral("无法删除 %1。").arg(copySource(e));
        return false;
    }
    QDir(copyFolder(e)).removeRecursively();
    return true;
}

QStringList LearnerStore::ownPrograms() const {
    QStringList names;
    const QDir own(root_ + QStringLiteral("/own"));
    for (const QString& name : own.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(ownSource(name)).isFile())
            names.append(name);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

QString LearnerStore::ownFolder(const QString& name) const {
    return root_ + QStringLiteral("/own/") + name;
}

QString LearnerStore::ownSource(const QString& name) const {
    return ownFolder(name) + u'/' + name + QStringLiteral(".cpp");
}

bool LearnerStore::isOwn(const QString& name) const {
    return ownPrograms().contains(name);
}

QStringList LearnerStore::takenNames() const {
    QStringList names;
    for (const CatalogueEntry& e : catalogue)
        names << QString::fromUtf8(e.executable) << QString::fromUtf8(e.folder);
    return names + ownPrograms();
}

bool LearnerStore::create(const QString& name, QString* error) const {
    const QString why = whyRefused(name);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    return writeTextFile(ownSource(name), newProgramSource(name), error);
}

bool LearnerStore::remove(const QString& name, QString* error) const {
    // Only a program of one's own, found by its exact name: never a path.
    if (!isOwn(name)) {
        if (error)
            *error = QStringLiteral("没有叫“%1”的自己的程序。").arg(name);
        return false;
    }
    if (!QFile::remove(ownSource(name))) {
        if (error)
            *error = QStringLiteral("无法删除 %1。").arg(ownSource(name));
        return false;
    }
    QDir(ownFolder(name)).removeRecursively();
    return true;
}

} // namespace launcher

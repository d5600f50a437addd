/*
 * Keeps a learner's programs on disk under one root folder: changed copies of catalogue programs
 * below "changed", the learner's own below "own". There is no index; what exists or counts as
 * changed is read from the files each time, so the order in which files are written and removed
 * decides what a failure leaves behind. create() checks a name before it becomes a path, and
 * remove() takes only names that ownPrograms() lists. Apart from that, decodeSource() and
 * SourceText::encode() carry a file's byte order mark and line ends through an editor that knows
 * only \n.
 */
#include "learner_store.h"

#include "catalogue.h"
#include "file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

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
    // A relative XDG_DATA_HOME counts as unset, since it would move the data with the current
    // directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/forms-studio"));
}

// Gives the first reason against the name, or an empty string when it may be used. The order
// decides which reason is shown: a name of a single tab is reported as a control character, not as
// empty.
QString whyNameRefused(const QString& name, const QStringList& taken) {
    for (QChar c : name)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("名字里不能有控制字符（比如换行或制表符）。");
    if (name.trimmed().isEmpty())
        return QStringLiteral("名字不能是空的。");
    // Counted in code points, not UTF-16 units, so a character that QString stores as a surrogate
    // pair counts once.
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
    // Backslashes go first; done second, this would double the ones just added before the quotes.
    // The name a"b becomes a\"b.
    literal.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    // The caption is a string in the source; the first line's comment takes the name as it is.
    text.replace(QStringLiteral("\"NewProgram\""), u'"' + literal + u'"');
    // Must follow the quoted replacement: run first, it would put the unescaped name into the
    // caption too.
    text.replace(QStringLiteral("NewProgram"), name);
    return text;
}

// A file that cannot be opened gives nullopt, an empty one an empty string. Bytes that are not
// UTF-8 turn into replacement characters without notice; decodeSource() reports them.
std::optional<QString> readTextFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(f.readAll());
}

std::optional<QByteArray> readBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

bool writeFile(const QString& path, const QByteArray& bytes, QString* error) {
    WriteFailure failure;
    if (writeFileWhole(path, bytes, &failure))
        return true;
    if (error)
        *error = failure.message();
    return false;
}

bool writeTextFile(const QString& path, const QString& text, QString* error) {
    return writeFile(path, text.toUtf8(), error);
}

// Bad bytes do not stop the decoding: the text still comes back, and refused holds the reason not
// to edit or save it.
SourceText decodeSource(const QByteArray& raw) {
    SourceText s;
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        s.bom = true;
        bytes.remove(0, 3);
    }
    // Stateless makes a character cut off at the end of the bytes an error, instead of a state
    // waiting for more input.
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) {
        // A character never spans a line end, so the lines can be tried alone.
        int line = 1;
        // The count stops at the first line that fails: with a bad byte in the third line, two
        // good lines raise it from 1 to 3.
        for (const QByteArray& l : bytes.split('\n')) {
            QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = one(l);
            if (one.hasError())
                break;
            ++line;
        }
        s.refused = QStringLiteral("这个文件不是 UTF-8 编码的文字（第 %1 行有认不出的字节）。为了不弄坏它，这里只能看，不能改，也不会保存。")
                        .arg(line);
    }
    qsizetype crlf = 0, lf = 0, cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            // A pair counts once as CRLF; the extra step keeps its \n from being counted again as
            // a lone LF.
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text[i] == u'\n') {
            ++lf;
        }
    }
    // The commonest kind wins. With 3 CRLF and 1 LF the file is written back with CRLF and marked
    // as mixed; when CRLF and LF tie, the default line end stays.
    if (crlf > lf && crlf >= cr)
        s.lineEnd = "\r\n";
    else if (cr > lf && cr > crlf)
        s.lineEnd = "\r";
    s.mixedLineEnds = (crlf > 0) + (lf > 0) + (cr > 0) > 1;
    // Pairs first: replacing lone \r first would turn each CRLF into two line ends.
    if (crlf || cr)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    s.text = text;
    return s;
}

// Expects text with \n only, as decodeSource() returns it. Each \n gets the one recorded line end,
// so a file with mixed ends comes out uniform.
QByteArray SourceText::encode(const QString& editorText) const {
    QString text = editorText;
    if (lineEnd != "\n")
        text.replace(u'\n', QString::fromLatin1(lineEnd));
    QByteArray bytes = text.toUtf8();
    if (bom)
        bytes.prepend("\xEF\xBB\xBF");
    return bytes;
}

LearnerStore::LearnerStore(QString root) : root_(std::move(root)) {}

QString LearnerStore::copyFolder(const CatalogueEntry& e) const {
    return root_ + QStringLiteral("/changed/") + QString::fromUtf8(e.folder);
}

QString LearnerStore::copySource(const CatalogueEntry& e) const {
    return copyFolder(e) + u'/' + sourceName(e);
}

// The copied source file is itself the mark of a changed program; a folder without it does not
// count.
bool LearnerStore::isChanged(const CatalogueEntry& e) const {
    return QFileInfo(copySource(e)).isFile();
}

// Copies the files beside the source first and the source last. As isChanged() looks only for the
// source, a copy that fails halfway still leaves the program unchanged. Subfolders are not copied.
bool LearnerStore::makeCopy(const CatalogueEntry& e, QString* error) const {
    const QString from = QFileInfo(QString::fromUtf8(e.source)).absolutePath();
    const QString source = sourceName(e);
    const QDir built(from);
    WriteFailure failure;
    if (!makeFolder(copyFolder(e), &failure)) {
        if (error)
            *error = failure.message();
        return false;
    }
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

// Succeeds also when there is no copy to remove.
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

// A folder counts as a program only if it holds a source of the same name, such as
// own/calc/calc.cpp.
QStringList LearnerStore::ownPrograms() const {
    QStringList names;
    const QDir own(root_ + QStringLiteral("/own"));
    for (const QString& name : own.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(ownSource(name)).isFile())
            names.append(name);
    // Names equal but for case fall back to an exact comparison, which keeps the order the same on
    // each call: Apple, apple, Banana.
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

// Both executable and folder names of the catalogue are taken, as the two may differ.
QStringList LearnerStore::takenNames() const {
    QStringList names;
    for (const CatalogueEntry& e : catalogue)
        names << QString::fromUtf8(e.executable) << QString::fromUtf8(e.folder);
    return names + ownPrograms();
}

// The name is checked here as well as in the dialog, because the next step makes a folder from it.
bool LearnerStore::create(const QString& name, QString* error) const {
    const QString why = whyRefused(name);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    WriteFailure failure;
    if (!makeFolder(ownFolder(name), &failure)) {
        if (error)
            *error = failure.message();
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
    // Once the source is gone ownPrograms() no longer lists the program, even if part of its
    // folder stays.
    if (!QFile::remove(ownSource(name))) {
        if (error)
            *error = QStringLiteral("无法删除 %1。").arg(ownSource(name));
        return false;
    }
    QDir(ownFolder(name)).removeRecursively();
    return true;
}

} // namespace launcher

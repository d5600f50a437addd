/*
 * Keeps the learner's work as plain files under one root folder and decides which names new
 * programs may have. The disk is the only record: what is changed and what is own is looked up
 * there at each call, by whether a source file exists, so the order in which files are written and
 * removed matters. Names are checked for bad characters first and compared in a folded form with
 * those in use. A source comes in through decodeSource and goes back through SourceText::encode,
 * which needs the line end and byte order mark found on the way in.
 */
#include "programs/learner_store.h"
#include "base/product.h"

#include "programs/catalogue.h"
#include "base/file_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace studio {

namespace {

QString sourceName(const CatalogueEntry& e) {
    return QFileInfo(QString::fromUtf8(e.source)).fileName();
}

} // namespace

QString studioDataDir() {
    // Named for the studio, not for the executable that happens to run it.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative path is passed over like an unset one: it would name a different folder for each
    // working directory.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + u'/' + applicationName());
}

namespace {

// A name's characters one by one, a pair of surrogates as one; a lone
// surrogate stays what it is, so that it can be refused.
QList<char32_t> codePoints(const QString& s) {
    QList<char32_t> out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(c, s.at(i + 1)));
            ++i;
        } else {
            out.append(c.unicode());
        }
    }
    return out;
}

// These are marks by category, so isInvisible lets them through: a name may hold them, but
// comparable drops them, and two names that differ only here count as one.
bool isVariationSelector(char32_t c) {
    return (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) || (c >= 0x180B && c <= 0x180D) ||
           c == 0x180F;
}

// Shows as nothing, or changes how the text around it runs: format
// characters (zero widths, joiners, direction marks, overrides and
// isolates, the soft hyphen, the byte order mark), line and paragraph
// separators, private, unassigned and lone surrogate code points, and the
// letters that are drawn blank.
bool isInvisible(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    // Their categories are letter or mark, so the switch above does not catch them.
    for (char32_t blank : {0x034F, 0x115F, 0x1160, 0x17B4, 0x17B5, 0x3164, 0xFFA0})
        if (c == blank)
            return true;
    return false;
}

QString codePointText(char32_t c) {
    return QStringLiteral("U+%1").arg(QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'));
}

// Why the characters of name cannot be a name's; empty when they can.
QString whyCharactersRefused(const QString& name) {
    const QList<char32_t> points = codePoints(name);
    for (char32_t c : points)
        if (QChar::category(c) == QChar::Other_Control)
            return QStringLiteral("名字里不能有控制字符（比如换行或制表符）。");
    for (char32_t c : points)
        if (isInvisible(c))
            return QStringLiteral("名字里不能有看不见的字符或改变文字方向的字符（这里有 %1）。").arg(codePointText(c));
    return {};
}

QString whyTaken(const QString& name, const QStringList& taken) {
    for (const QString& t : taken)
        if (sameName(name, t))
            return QStringLiteral("已经有叫“%1”的程序了（名字不分大小写）。").arg(t);
    return {};
}

// The name as names are compared.
QString comparable(const QString& name) {
    // Selectors are dropped before normalizing, because one that stands between a letter and its
    // accent would keep the two from being composed. A full-width Ｈi ends as hi.
    QString kept;
    for (char32_t c : codePoints(name))
        if (!isVariationSelector(c))
            kept += QString::fromUcs4(&c, 1);
    // Folding case can undo the compatibility form (and the other way), so
    // both again after it.
    return kept.normalized(QString::NormalizationForm_KC).toCaseFolded().normalized(QString::NormalizationForm_KC);
}

} // namespace

bool sameName(const QString& a, const QString& b) {
    return comparable(a) == comparable(b);
}

QString whyNameRefused(const QString& name, const QStringList& taken) {
    if (const QString why = whyCharactersRefused(name); !why.isEmpty())
        return why;
    if (name.trimmed().isEmpty())
        return QStringLiteral("名字不能是空的。");
    // Counted as it is stored: a decomposed é is one character.
    const auto length = codePoints(name.normalized(QString::NormalizationForm_C)).size();
    if (length > kMaxNameLength)
        return QStringLiteral("名字太长了：最多 %1 个字符，这个有 %2 个。").arg(QString::number(kMaxNameLength), QString::number(length));
    if (name.contains(u'/') || name.contains(u'\\'))
        return QStringLiteral("名字里不能有斜杠 / 或反斜杠 \\。");
    if (name.contains(QStringLiteral("..")))
        return QStringLiteral("名字里不能有连着的两个点 ..。");
    // A folder that starts with a dot is hidden, and scanOwn's listing leaves hidden ones out: the
    // program would be made and then not be found.
    if (name.startsWith(u'.'))
        return QStringLiteral("名字不能以点开头。");
    if (name != name.trimmed())
        return QStringLiteral("名字的开头和结尾不能是空格。");
    return whyTaken(name, taken);
}

QString newProgramSource(const QString& name) {
    QString text = readTextFile(QStringLiteral(":/studio/new_program.cpp")).value_or(QString());
    QString literal = name;
    // Backslashes go first; the other way round, the ones put before quotes would be doubled. A
    // name a"b becomes a\"b inside the literal.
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
    // Bytes that are not UTF-8 turn into replacement characters here without a word; decodeSource
    // is the reader that reports them. An empty file gives an empty string, not nothing.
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

SourceText decodeSource(const QByteArray& raw) {
    SourceText s;
    QByteArray bytes = raw;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        s.bom = true;
        bytes.remove(0, 3);
    }
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (decode.hasError()) {
        // A character never spans a line end, so the lines can be tried alone.
        int line = 1;
        // Counts the good lines up to the first bad one: with a bad byte in the third, two pass,
        // line goes from 1 to 3 and the loop stops.
        for (const QByteArray& l : bytes.split('\n')) {
            QStringDecoder one(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString decoded = one(l);
            if (one.hasError())
                break;
            ++line;
        }
        // Refused, but not returned early: the text below is still filled in, with replacement
        // characters, so that it can be looked at.
        s.refused = QStringLiteral("这个文件不是 UTF-8 编码的文字（第 %1 行有认不出的字节）。为了不弄坏它，这里只能看，不能改，也不会保存。")
                        .arg(line);
    }
    qsizetype crlf = 0, lf = 0, cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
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
    // With two kinds equally common, "\n" wins over both others and "\r\n" over "\r"; a text
    // without line ends keeps "\n". One "\r\n" and one "\n" thus give "\n", and mixedLineEnds is
    // set.
    if (crlf > lf && crlf >= cr)
        s.lineEnd = "\r\n";
    else if (cr > lf && cr > crlf)
        s.lineEnd = "\r";
    s.mixedLineEnds = (crlf > 0) + (lf > 0) + (cr > 0) > 1;
    // Pairs first: replaced singly, the '\r' of a pair would leave two line ends where there was
    // one.
    if (crlf || cr)
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    s.text = text;
    return s;
}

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

bool LearnerStore::isChanged(const CatalogueEntry& e) const {
    // The source file alone decides: a copy folder that holds only pictures counts as unchanged,
    // which makeCopy and revert rely on when they stop halfway.
    return QFileInfo(copySource(e)).isFile();
}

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

bool LearnerStore::revert(const CatalogueEntry& e, QString* error) const {
    // The source first: without it the program is unchanged, whatever is left.
    if (QFileInfo::exists(copySource(e)) && !QFile::remove(copySource(e))) {
        if (error)
            *error = QStringLiteral("无法删除 %1。").arg(copySource(e));
        return false;
    }
    // The result is not asked for: files left behind without the source do not count as a copy. A
    // program that had no copy gets here too and counts as reverted.
    QDir(copyFolder(e)).removeRecursively();
    return true;
}

QList<LearnerStore::LeftOut> LearnerStore::scanOwn() const {
    QStringList names;
    const QDir own(root_ + QStringLiteral("/own"));
    for (const QString& name : own.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFileInfo(ownSource(name)).isFile())
            names.append(name);
    // Names equal but for case are ordered by code unit, so which one is kept does not hang on the
    // order the disk gives: of Game and game, Game comes first and game is left out.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    // A folder made by hand can hold a name the studio would never give:
    // listed, it would stand as a second program of one name.
    QStringList taken;
    for (const CatalogueEntry& e : catalogue)
        taken << QString::fromUtf8(e.executable) << QString::fromUtf8(e.folder);
    QList<LeftOut> found;
    for (const QString& name : names) {
        QString why = whyCharactersRefused(name);
        if (why.isEmpty())
            why = whyTaken(name, taken);
        if (why.isEmpty())
            taken.append(name);
        found.append({ownFolder(name), why});
    }
    return found;
}

QStringList LearnerStore::ownPrograms() const {
    QStringList names;
    for (const LeftOut& f : scanOwn())
        if (f.why.isEmpty())
            names.append(QFileInfo(f.folder).fileName());
    return names;
}

QList<LearnerStore::LeftOut> LearnerStore::leftOutFolders() const {
    QList<LeftOut> left;
    for (const LeftOut& f : scanOwn())
        if (!f.why.isEmpty())
            left.append(f);
    return left;
}

QString LearnerStore::ownFolder(const QString& name) const {
    // Joins without checking. create asks whyRefused before it comes here, and remove and
    // findPicture ask isOwn, so a name with a slash gets no further than them.
    return root_ + QStringLiteral("/own/") + name;
}

QString LearnerStore::ownSource(const QString& name) const {
    return ownFolder(name) + u'/' + name + QStringLiteral(".cpp");
}

bool LearnerStore::isOwn(const QString& name) const {
    // An exact match, case included, unlike sameName, and a fresh look at the disk each time. A
    // left-out folder is not own, so remove will not touch it.
    return ownPrograms().contains(name);
}

QString LearnerStore::findPicture(const ProgramKey& program, const QString& picture) const {
    // A bare file name only: "../a.png" has the file name "a.png", which differs, so it is turned
    // down before it is joined to a folder.
    if (picture.isEmpty() || QFileInfo(picture).fileName() != picture)
        return QString();
    // A valid entry settles the matter, and program.own is then not looked at. A picture lacking
    // in the learner's copy is still looked for in the resources.
    if (program.entry >= 0 && std::size_t(program.entry) < catalogue.size()) {
        const CatalogueEntry& e = catalogue[std::size_t(program.entry)];
        if (isChanged(e)) {
            const QString copy = QDir(copyFolder(e)).filePath(picture);
            if (QFileInfo(copy).isFile())
                return copy;
        }
        const QString built = QStringLiteral(":/programs/%1/%2").arg(QString::fromUtf8(e.folder), picture);
        return QFile::exists(built) ? built : QString();
    }
    if (!program.own.isEmpty() && isOwn(program.own)) {
        const QString own = QDir(ownFolder(program.own)).filePath(picture);
        if (QFileInfo(own).isFile())
            return own;
    }
    return QString();
}

QStringList LearnerStore::takenNames() const {
    QStringList names;
    for (const CatalogueEntry& e : catalogue)
        names << QString::fromUtf8(e.executable) << QString::fromUtf8(e.folder);
    // Left-out folders need no place here: such a name clashes with one in the list or holds
    // refused characters, so it is refused anyway.
    return names + ownPrograms();
}

bool LearnerStore::create(const QString& given, QString* error) const {
    const QString why = whyRefused(given);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    const QString name = given.normalized(QString::NormalizationForm_C);
    WriteFailure failure;
    if (!makeFolder(ownFolder(name), &failure)) {
        if (error)
            *error = failure.message();
        return false;
    }
    // If this fails the folder stays without a source; scanOwn passes over it, so the name is
    // still free for another try.
    return writeTextFile(ownSource(name), newProgramSource(name), error);
}

bool LearnerStore::remove(const QString& name, QString* error) const {
    // Only a program of one's own, found by its exact name: never a path.
    if (!isOwn(name)) {
        if (error)
            *error = QStringLiteral("没有叫“%1”的自己的程序。").arg(name);
        return false;
    }
    // The source goes first: if it cannot be removed, the rest of the folder is untouched and the
    // program stays listed. Once it is gone the program is off the list, whatever the clearing
    // below leaves.
    if (!QFile::remove(ownSource(name))) {
        if (error)
            *error = QStringLiteral("无法删除 %1。").arg(ownSource(name));
        return false;
    }
    QDir(ownFolder(name)).removeRecursively();
    return true;
}

} // namespace studio

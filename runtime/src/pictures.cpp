// Pictures compiled into the program, fonts and text conversions.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <QResource>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "decoded_picture.h"
#include "toolkit.h"

namespace forms::detail {

QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string FromQString(const QString& s) { return s.toUtf8().toStdString(); }

namespace {

// The picture as decoded when the program was built, or a null image when the
// program holds no such decoded copy.
QImage DecodedPicture(const std::string& name) {
    const QResource resource(":/decoded/" + ToQString(name));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression) return {};
    const uchar* data = resource.data();
    decoded::Header h{};
    if (!decoded::Read(data, static_cast<std::size_t>(resource.size()), h)) return {};
    const uchar* pixels = data + sizeof h;
    // The image reads the program's own read-only copy in place; a change
    // to it copies first. Pixels off a word boundary are copied at once.
    const QImage inPlace(pixels, static_cast<int>(h.width), static_cast<int>(h.height),
                         static_cast<qsizetype>(h.width) * 4, QImage::Format_ARGB32);
    if (reinterpret_cast<std::uintptr_t>(pixels) % alignof(std::uint32_t) == 0) return inPlace;
    return inPlace.copy();
}

// A picture that is not compiled in, from the folder FORMS_PICTURES names:
// the studio starts a learner's program with the folder its source and
// pictures lie in. A bare file name only, so nothing outside that folder.
QString PictureInFolder(const std::string& name) {
    const QString dir = qEnvironmentVariable("FORMS_PICTURES");
    const QString file = ToQString(name);
    if (dir.isEmpty() || file.isEmpty() || file == u"." || file == u".." || file.contains(u'/') ||
        file.contains(u'\\') || file.contains(QChar(0)))
        return {};
    const QString path = QDir(dir).filePath(file);
    return QFile::exists(path) ? path : QString();
}

// Why a picture could not be read, in the learner's words.
std::string WhyUnread(QImageReader::ImageReaderError error) {
    switch (error) {
        case QImageReader::FileNotFoundError: return "找不到这个文件";
        case QImageReader::DeviceError: return "读文件时出错";
        case QImageReader::UnsupportedFormatError: return "认不出它的图片格式";
        case QImageReader::InvalidDataError: return "图片里的数据坏了";
        default: return "原因不明";
    }
}

}  // namespace

forms::Picture LoadPicture(const std::string& name) {
    QImage image = DecodedPicture(name);
    if (image.isNull()) {
        QString path = ":/pictures/" + ToQString(name);
        if (!QFile::exists(path)) path = PictureInFolder(name);
        if (path.isEmpty()) throw std::runtime_error("图片“" + name + "”不在程序里");
        QImageReader reader(path);
        image = reader.read();
        if (image.isNull())
            throw std::runtime_error("图片“" + name + "”读不出来：" + WhyUnread(reader.error()));
        image.convertTo(QImage::Format_ARGB32);
    }
    auto data = std::make_shared<PictureData>();
    data->name = name;
    data->image = std::move(image);
    return forms::Picture(std::move(data));
}

const QImage& ImageOf(const forms::Picture& p) {
    static const QImage none;
    return p.Empty() ? none : p.Data()->image;
}

// The Chinese font names the form tables use, by the free fonts installed for them.
static QString Substitute(const std::string& family) {
    if (family == "宋体") return QStringLiteral("AR PL UMing CN");
    if (family == "隶书") return QStringLiteral("AR PL UKai CN");
    return ToQString(family);
}

QFont ToQFont(const forms::Font& f) {
    QFont font;
    font.setFamilies({Substitute(f.Name), ToQString(f.Name)});
    // Points at 96 dpi, whatever the screen says: 9 pt is 12 pixels.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(f.Size * 96.0 / 72.0))));
    font.setBold(f.Bold);
    font.setItalic(f.Italic);
    return font;
}

}  // namespace forms::detail

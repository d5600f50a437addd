// Pictures compiled into the program, fonts and text conversions.
#include <QFile>
#include <QFontDatabase>
#include <QImageReader>
#include <cmath>
#include <stdexcept>

#include "impl.h"

namespace forms::detail {

QString ToQString(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
std::string FromQString(const QString& s) { return s.toUtf8().toStdString(); }

forms::Picture LoadPicture(const std::string& name) {
    const QString path = ":/pictures/" + ToQString(name);
    if (!QFile::exists(path)) throw std::runtime_error("picture \"" + name + "\" is not part of the program");
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("picture \"" + name + "\" cannot be read: " + FromQString(reader.errorString()));
    auto data = std::make_shared<PictureData>();
    data->name = name;
    data->image = image.convertToFormat(QImage::Format_ARGB32);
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

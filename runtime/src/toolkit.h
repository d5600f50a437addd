// The runtime's values in the toolkit's terms: texts, fonts and the pictures
// compiled into the program.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <string>

#include "forms/property.h"
#include "forms/table.h"

namespace forms::detail {

struct PictureData {
    std::string name;
    QImage image;
};
// A picture compiled into the program; throws with the picture's name when
// it is missing or cannot be decoded.
forms::Picture LoadPicture(const std::string& name);
const QImage& ImageOf(const forms::Picture& p);  // a null image for an empty picture

QFont ToQFont(const forms::Font& font);
QString ToQString(const std::string& s);
std::string FromQString(const QString& s);

}  // namespace forms::detail

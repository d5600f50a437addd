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

// Texts count characters, not the toolkit's UTF-16 units: the characters in
// the first `units` units of s, and the units the first `characters` take.
inline int CharactersIn(const QString& s, qsizetype units) {
    int n = 0;
    for (qsizetype i = 0; i < units && i < s.size(); ++i)
        if (!s.at(i).isLowSurrogate()) ++n;
    return n;
}
inline int CharactersIn(const QString& s) { return CharactersIn(s, s.size()); }
inline qsizetype UnitsFor(const QString& s, int characters) {
    qsizetype i = 0;
    for (int n = 0; n < characters && i < s.size(); ++n) i += s.at(i).isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
    return i;
}

}  // namespace forms::detail

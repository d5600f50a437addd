#pragma once

// Literals as a form table writes them, read and written back.

#include <QString>
#include <QStringView>

namespace studio {

// A number literal as C++ reads it (1'000, 0x00FF00FF, 9.75, 15.0f, 0755):
// its value, and whether it is a whole-number literal. False when it is not one.
bool readNumberLiteral(QStringView spelled, double* value, bool* integral);

// A string literal token ("a\"b", R"(x)"): its text. False for one the
// row's std::string does not take as it is (u8"", L"", u"", U"") or one left open.
bool readStringLiteral(QStringView token, QString* text);

// A text as a string literal: quotes, backslashes and control characters
// escaped, everything else as it is.
QString spellText(const QString& text);

// A number as a table writes it: whole numbers without a point, others in
// the fewest digits that read back as the same float (or double).
QString spellNumber(double value, bool asFloat);

// A colour as the programs write it: 0x00BBGGRR.
QString spellColour(double value);

// How many columns the text takes in a monospaced editor: the wide
// characters of Chinese, Japanese and Korean take two.
int displayWidth(QStringView text);

} // namespace studio

#pragma once

#include <QString>

namespace studio {

// The text with every control, format and direction character shown as
// <U+XXXX>, and a tab as a blank, so that nothing in it can reverse or hide
// the line it is shown on.
QString visibleText(const QString& text);

} // namespace studio

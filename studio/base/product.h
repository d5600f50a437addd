#pragma once

// The studio's names, said once: what it is installed and started as (and
// so the folders of its data, cache, settings and socket), and what its
// window and its desktop entry are titled.

#include <QString>

namespace studio {

inline constexpr char kApplicationName[] = FORMS_STUDIO_NAME;

inline QString applicationName() { return QString::fromUtf8(kApplicationName); }
// The window's title: a studio for writing programs.
inline QString studioTitle() { return QStringLiteral(FORMS_STUDIO_TITLE); }

} // namespace studio

#pragma once

#include <QKeySequence>
#include <QString>

class QPushButton;
class QWidget;

namespace studio {

// A button whose text, tip and shortcut are said once: the tip names the
// shortcut, a screen reader hears the tip as the button's description, and
// the shortcut, anywhere in the window, does what a click does.
QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, const QString& tip,
                        const QKeySequence& shortcut = {});

} // namespace studio

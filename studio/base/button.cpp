#include "base/button.h"

#include <QPushButton>
#include <QShortcut>

namespace studio {

QPushButton* makeButton(QWidget* parent, const QString& name, const QString& text, const QString& tip,
                        const QKeySequence& shortcut) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    const QString said =
        shortcut.isEmpty() ? tip : QStringLiteral("%1 (%2)").arg(tip, shortcut.toString(QKeySequence::NativeText));
    button->setToolTip(said);
    button->setAccessibleDescription(said);
    if (!shortcut.isEmpty()) {
        // On the parent, and straight to clicked: a disabled button's shortcut
        // would do nothing, and the action itself says whether there is anything to do.
        auto* key = new QShortcut(shortcut, parent);
        QObject::connect(key, &QShortcut::activated, button, [button] { emit button->clicked(false); });
    }
    return button;
}

} // namespace studio

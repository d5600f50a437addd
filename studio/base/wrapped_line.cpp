#include "base/wrapped_line.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace studio {

namespace {

// The text laid out at `width`: the start and length of each line.
QList<std::pair<int, int>> laidOut(const QString& text, const QFont& font, int width) {
    QList<std::pair<int, int>> out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        out.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return out;
}

} // namespace

WrappedLine::WrappedLine(int lines, QWidget* parent) : QLabel(parent), lines_(std::max(1, lines)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Any width: it wraps and cuts, and never widens what holds it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    fitHeight();
}

void WrappedLine::setText(const QString& text) {
    QLabel::setText(text);
    setToolTip(text);
    update();
}

int WrappedLine::linesNeeded() const {
    return text().isEmpty() ? 0 : int(laidOut(text(), font(), contentsRect().width()).size());
}

QSize WrappedLine::sizeHint() const {
    return {QLabel::sizeHint().width(), height()};
}

QSize WrappedLine::minimumSizeHint() const {
    return {0, height()};
}

void WrappedLine::fitHeight() {
    const QMargins m = contentsMargins();
    setFixedHeight(lines_ * fontMetrics().lineSpacing() + m.top() + m.bottom() + 2 * margin());
}

void WrappedLine::changeEvent(QEvent* e) {
    QLabel::changeEvent(e);
    if (e->type() == QEvent::FontChange)
        fitHeight();
}

void WrappedLine::paintEvent(QPaintEvent* e) {
    // What fits is drawn as any label draws it; only a cut is drawn here.
    if (linesNeeded() <= lines_) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString all = text();
    const QFontMetrics fm(font());
    const QList<std::pair<int, int>> lines = laidOut(all, font(), r.width());
    const int shown = std::min<int>(lines_, int(lines.size()));
    // The lines stand in the middle of the height, as one line in a row of buttons does.
    int y = r.top() + (r.height() - shown * fm.lineSpacing()) / 2;
    p.setPen(palette().color(foregroundRole()));
    for (int i = 0; i < shown; ++i, y += fm.lineSpacing()) {
        QString line = all.mid(lines[i].first, lines[i].second);
        if (i == shown - 1 && shown < lines.size())
            line = fm.elidedText(all.mid(lines[i].first).replace(u'\n', u' '), Qt::ElideRight, r.width());
        while (line.endsWith(u' ') || line.endsWith(u'\n'))
            line.chop(1);
        p.drawText(QRect(r.left(), y, r.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
    }
}

} // namespace studio

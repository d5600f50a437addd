#pragma once

#include <QLabel>

namespace studio {

// A line of plain text that wraps to at most a few lines at its width; what
// would need more is cut at the last one's end with "…". Its text (text(),
// what a screen reader hears) and its tooltip stay whole. Always as tall as
// its lines, so that the layout round it never jumps.
class WrappedLine : public QLabel {
public:
    explicit WrappedLine(int lines, QWidget* parent = nullptr);

    void setText(const QString& text);
    int lines() const { return lines_; }
    // How many lines the text takes at the width shown, before any is cut.
    int linesNeeded() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void fitHeight();

    int lines_;
};

} // namespace studio

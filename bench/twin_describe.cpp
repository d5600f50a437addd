// Writes, for every program, a description of its window as it stands once
// shown: the window's size and caption, and each widget the runtime made of
// the form table with its place, text, font and colours. What the runtime
// paints itself (the drawing surfaces, pictures, shapes) is kept as a
// picture in the layout of the programs' decoded pictures (they are decoded
// when built, so the twin decodes none either), or as a fill when it is all
// one colour.
// startup_twin builds the same window from bare toolkit widgets, so start-up
// and memory can be set beside the toolkit doing the same work.
//
//   twin_describe DIR     writes DIR/<program>.twin and DIR/<program>.<n>.pixels
//
// The format, a line per item, fields separated by tabs (tabs, line ends and
// backslashes in texts written \t, \n, \\):
//   window  W H caption [icon.pixels]
//   <kind>  x y w h visible enabled families pixels bold italic fore back filled  <kind's fields>
//   menu    title      (then one "item text" or "separator" per entry)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <fstream>

#include "decoded_picture.h"
#include "storm.h"

namespace {

std::string Escaped(const QString& text) {
    std::string out;
    for (char c : text.toStdString()) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// A look of one colour is painted as a fill, not decoded from a picture.
std::optional<QRgb> Uniform(const QImage& image) {
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        if (!std::all_of(row, row + image.width(), [&](QRgb p) { return p == first; })) return std::nullopt;
    }
    return first;
}

std::string Colour(const QColor& c) { return c.name(QColor::HexArgb).toStdString(); }

class Writer {
public:
    Writer(const QString& dir, const std::string& program)
        : dir_(dir), program_(program), out_((dir + "/" + QString::fromStdString(program) + ".twin").toStdString()) {}

    bool ok() const { return bool(out_); }

    void window(QWidget* w) {
        out_ << "window\t" << w->width() << '\t' << w->height() << '\t' << Escaped(w->windowTitle());
        const QIcon icon = w->windowIcon();
        if (!icon.isNull() && !icon.availableSizes().isEmpty())
            out_ << '\t' << picture(icon.pixmap(icon.availableSizes().constLast()).toImage());
        out_ << '\n';
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) widget(child, w);
    }

private:
    // Standard widgets are described and not entered: their inner widgets
    // are their own. Any other widget is a picture of itself, without its
    // children, which are described in turn.
    void widget(QWidget* w, QWidget* window) {
        if (w->isWindow()) return;
        if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            common("menubar", w, window);
            out_ << '\n';
            for (QAction* a : bar->actions()) {
                if (!a->menu()) continue;
                out_ << "menu\t" << Escaped(a->text()) << '\n';
                for (QAction* item : a->menu()->actions())
                    out_ << (item->isSeparator() ? std::string("separator") : "item\t" + Escaped(item->text())) << '\n';
            }
            return;
        }
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            common("button", w, window);
            out_ << '\t' << Escaped(b->text()) << '\n';
            return;
        }
        if (auto* c = qobject_cast<QCheckBox*>(w)) {
            common("check", w, window);
            out_ << '\t' << Escaped(c->text()) << '\t' << c->isChecked() << '\n';
            return;
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            common("combo", w, window);
            out_ << '\t' << c->isEditable() << '\t' << c->currentIndex() << '\t' << Escaped(c->currentText());
            for (int i = 0; i < c->count(); ++i) out_ << '\t' << Escaped(c->itemText(i));
            out_ << '\n';
            return;
        }
        if (auto* l = qobject_cast<QLabel*>(w)) {
            common("label", w, window);
            out_ << '\t' << Escaped(l->text()) << '\t' << int(l->alignment()) << '\t' << l->wordWrap() << '\t'
                 << int(l->frameShape()) << '\t' << int(l->frameShadow()) << '\t' << l->lineWidth() << '\n';
            return;
        }
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            common("edit", w, window);
            out_ << '\t' << Escaped(e->text()) << '\t' << int(e->alignment()) << '\t' << e->hasFrame() << '\n';
            return;
        }
        if (w->width() > 0 && w->height() > 0) {
            QImage look(w->size(), QImage::Format_ARGB32_Premultiplied);
            look.fill(Qt::transparent);
            w->render(&look, QPoint(), QRegion(), QWidget::DrawWindowBackground);
            if (const auto colour = Uniform(look)) {
                common("fill", w, window);
                out_ << '\t' << Colour(QColor::fromRgba(*colour)) << '\n';
            } else {
                common("picture", w, window);
                out_ << '\t' << picture(look) << '\n';
            }
        }
        for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) widget(child, window);
    }

    void common(const char* kind, QWidget* w, QWidget* window) {
        const QPoint at = w->mapTo(window, QPoint());
        const QFont f = w->font();
        const QPalette& p = w->palette();
        out_ << kind << '\t' << at.x() << '\t' << at.y() << '\t' << w->width() << '\t' << w->height() << '\t'
             << w->isVisibleTo(window) << '\t' << w->isEnabled() << '\t' << Escaped(f.families().join(',')) << '\t'
             << f.pixelSize() << '\t' << f.bold() << '\t' << f.italic() << '\t'
             << Colour(p.color(w->foregroundRole())) << '\t' << Colour(p.color(w->backgroundRole())) << '\t'
             << w->autoFillBackground();
    }

    // In the layout the programs' decoded pictures have (decoded_picture.h).
    std::string picture(const QImage& image) {
        const std::string name = program_ + "." + std::to_string(++pictures_) + ".pixels";
        const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
        std::ofstream file((dir_ + "/" + QString::fromStdString(name)).toStdString(), std::ios::binary);
        const auto h = forms::detail::decoded::HeaderOf(static_cast<std::uint32_t>(pixels.width()),
                                                        static_cast<std::uint32_t>(pixels.height()));
        file.write(reinterpret_cast<const char*>(&h), sizeof h);
        for (int y = 0; y < pixels.height(); ++y)
            file.write(reinterpret_cast<const char*>(pixels.constScanLine(y)), pixels.width() * 4);
        return name;
    }

    QString dir_;
    std::string program_;
    std::ofstream out_;
    int pictures_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc != 2) {
        std::fprintf(stderr, "usage: twin_describe DIR\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    int failures = 0;
    for (const auto& p : storm::Programs()) {
        forms::testing::Driver d;
        d.Open(p.create());
        QApplication::processEvents();
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) window = w;
        Writer out(dir, p.name);
        if (!window || !out.ok()) {
            std::fprintf(stderr, "twin_describe: %s: no window, or %s cannot be written\n", p.name.c_str(),
                         argv[1]);
            ++failures;
            continue;
        }
        out.window(window);
    }
    return failures == 0 ? 0 : 1;
}

// A program's window built from bare toolkit widgets, after the description
// twin_describe wrote of it: the yardstick for the start-up and memory of
// that program doing its own work (its texts in its fonts, its widgets, its
// pictures, its window's size), beside the minimal one of startup_reference.
//
//   startup_twin FILE.twin
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>

#include <cstdio>

#include "decoded_picture.h"

namespace {

QString Unescaped(const QString& field) {
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        const QChar c = field[++i];
        out += c == 't' ? QChar('\t') : c == 'n' ? QChar('\n') : c;
    }
    return out;
}

// Pixels as twin_describe keeps them, in the layout of the programs' decoded
// pictures (decoded_picture.h).
QImage ReadPixels(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    const QByteArray bytes = file.readAll();
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    forms::detail::decoded::Header h{};
    if (!forms::detail::decoded::Read(data, std::size_t(bytes.size()), h)) return QImage();
    return QImage(data + sizeof h, int(h.width), int(h.height), qsizetype(h.width) * 4, QImage::Format_ARGB32)
        .copy();
}

class Picture : public QWidget {
public:
    Picture(const QString& file, QWidget* parent) : QWidget(parent), image_(ReadPixels(file)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, image_);
    }

private:
    QImage image_;
};

// The fields every widget line has first; the kind's own follow from 14.
void Place(QWidget* w, const QStringList& f) {
    w->setGeometry(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
    QFont font;
    font.setFamilies(Unescaped(f[7]).split(','));
    if (f[8].toInt() > 0) font.setPixelSize(f[8].toInt());
    font.setBold(f[9] == "1");
    font.setItalic(f[10] == "1");
    w->setFont(font);
    QPalette p = w->palette();
    p.setColor(w->foregroundRole(), QColor(f[11]));
    p.setColor(w->backgroundRole(), QColor(f[12]));
    w->setPalette(p);
    w->setAutoFillBackground(f[13] == "1");
    w->setEnabled(f[6] == "1");
    if (f[5] != "1") w->hide();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_twin FILE.twin\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "startup_twin: cannot read %s\n", argv[1]);
        return 2;
    }
    const QString dir = QFileInfo(file).absolutePath() + "/";
    QWidget window;
    QMenuBar* bar = nullptr;
    QMenu* menu = nullptr;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.split('\t');
        const QString& kind = f[0];
        if (kind == "window") {
            window.resize(f[1].toInt(), f[2].toInt());
            window.setWindowTitle(Unescaped(f[3]));
            if (f.size() > 4) window.setWindowIcon(QIcon(QPixmap::fromImage(ReadPixels(dir + f[4]))));
        } else if (kind == "menu" && bar) {
            menu = bar->addMenu(Unescaped(f[1]));
        } else if (kind == "item" && menu) {
            menu->addAction(Unescaped(f[1]));
        } else if (kind == "separator" && menu) {
            menu->addSeparator();
        } else if (f.size() >= 14) {
            // Each widget takes its font before its text, so no text is laid
            // out first in the default font (which sends the toolkit looking
            // for Chinese glyphs in a font of its own choosing).
            if (kind == "menubar") {
                bar = new QMenuBar(&window);
                Place(bar, f);
            } else if (kind == "button") {
                auto* b = new QPushButton(&window);
                Place(b, f);
                b->setText(Unescaped(f[14]));
            } else if (kind == "check") {
                auto* c = new QCheckBox(&window);
                Place(c, f);
                c->setText(Unescaped(f[14]));
                c->setChecked(f[15] == "1");
            } else if (kind == "combo") {
                auto* c = new QComboBox(&window);
                Place(c, f);
                c->setEditable(f[14] == "1");
                for (qsizetype i = 17; i < f.size(); ++i) c->addItem(Unescaped(f[i]));
                c->setCurrentIndex(f[15].toInt());
                if (c->isEditable()) c->setEditText(Unescaped(f[16]));
            } else if (kind == "label") {
                auto* l = new QLabel(&window);
                Place(l, f);
                l->setAlignment(Qt::Alignment(f[15].toInt()));
                l->setWordWrap(f[16] == "1");
                l->setFrameShape(QFrame::Shape(f[17].toInt()));
                l->setFrameShadow(QFrame::Shadow(f[18].toInt()));
                l->setLineWidth(f[19].toInt());
                l->setText(Unescaped(f[14]));
            } else if (kind == "edit") {
                auto* e = new QLineEdit(&window);
                Place(e, f);
                e->setAlignment(Qt::Alignment(f[15].toInt()));
                e->setFrame(f[16] == "1");
                e->setText(Unescaped(f[14]));
            } else if (kind == "fill") {
                auto* w = new QWidget(&window);
                Place(w, f);
                QPalette p = w->palette();
                p.setColor(QPalette::Window, QColor(f[14]));
                w->setPalette(p);
                w->setAutoFillBackground(true);
            } else if (kind == "picture") {
                Place(new Picture(dir + f[14], &window), f);
            }
        }
    }
    window.show();
    return app.exec();
}

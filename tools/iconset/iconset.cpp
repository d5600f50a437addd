// Writes the desktop icons of the studio and of every program in the
// catalogue as PNGs, laid out as an icon theme: <dir>/<N>x<N>/apps/<name>.png.
//
//   iconset <dir> <size>...
//
// A program's own picture is scaled from its largest image; a program without
// one gets the same drawn icon the studio shows, drawn at each size.
#include "programs/catalogue.h"
#include "programs/program_list.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>

#include <cstdio>

namespace {

QImage iconImage(const studio::CatalogueEntry& entry, int size) {
    if (!entry.icon)
        return studio::drawnIcon(entry, size).toImage();
    const QIcon icon = studio::programIcon(entry);
    QSize largest;
    for (const QSize& s : icon.availableSizes())
        if (s.width() * s.height() > largest.width() * largest.height())
            largest = s;
    const QImage image = icon.pixmap(largest).toImage();
    if (image.size() == QSize(size, size))
        return image;
    return image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: iconset <dir> <size>...\n");
        return 2;
    }
    // The studio's own icon, drawn like those of the programs: forms-studio.png.
    const studio::CatalogueEntry studioEntry{FORMS_STUDIO_TITLE, "studio", "", nullptr, 0x455a64, "", false};
    QList<const studio::CatalogueEntry*> entries{&studioEntry};
    for (const studio::CatalogueEntry& e : studio::catalogue)
        entries.append(&e);

    for (qsizetype i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args[i].toInt(&ok);
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "iconset: %s is not a size in pixels\n", qPrintable(args[i]));
            return 2;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[1]).arg(size);
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "iconset: cannot make %s\n", qPrintable(dir));
            return 1;
        }
        for (const studio::CatalogueEntry* e : entries) {
            const QString file = QStringLiteral("%1/forms-%2.png").arg(dir, QString::fromUtf8(e->folder));
            const QImage image = iconImage(*e, size);
            if (image.size() != QSize(size, size) || !image.save(file, "PNG")) {
                std::fprintf(stderr, "iconset: cannot write %s\n", qPrintable(file));
                return 1;
            }
        }
    }
    return 0;
}

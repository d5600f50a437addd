// Writes the reference's pages as HTML files into a folder, for the package
// (share/doc/forms-studio/reference/): the same pages the studio shows.
//
//   forms_reference_pages <folder>
#include "reference/reference.h"

#include "base/file_write.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

// Exits with 2 for a wrong argument count, 1 when the folder, the completeness check or a write
// fails, and 0 once every page is written.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argc > 0 ? argv[0] : "forms_reference_pages");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    studio::WriteFailure failure;
    if (!studio::makeFolder(folder, &failure)) {
        std::fprintf(stderr, "%s\n", failure.message().toUtf8().constData());
        return 1;
    }
    const studio::Reference& reference = studio::Reference::studio();
    // Checked before the first write, so a declaration without its sentence leaves the pages
    // already in the folder as they were.
    const QStringList unsaid = reference.unsaid();
    if (!unsaid.isEmpty()) {
        std::fprintf(stderr, "the reference says nothing of: %s\n", qPrintable(unsaid.join(QStringLiteral(", "))));
        return 1;
    }
    for (const QString& page : reference.pages()) {
        // The first failed write ends the run; pages written before it stay, so after a 1 the
        // folder can hold new and old pages together.
        if (!studio::writeFileWhole(QDir(folder).filePath(page), reference.html(page).toUtf8(), &failure)) {
            std::fprintf(stderr, "%s\n", failure.message().toUtf8().constData());
            return 1;
        }
    }
    return 0;
}

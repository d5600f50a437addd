// A studio that does nothing but change Hello and save it, over and over,
// telling each save on stdout; the editor test kills it in the middle.
#include "programs/catalogue.h"
#include "editor_versions.h"
#include "editor/source_pane.h"

#include <QApplication>
#include <QTextCursor>
#include <QTimer>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const studio::CatalogueEntry* hello = nullptr;
    for (const studio::CatalogueEntry& e : studio::catalogue)
        if (std::strcmp(e.executable, "Hello") == 0)
            hello = &e;
    studio::LearnerStore store;
    studio::SourcePane pane(store);
    pane.setAutosaveDelay(1);
    pane.showProgram(hello);
    int version = 0;
    // The whole text once, then only its last line: each save writes it all.
    auto next = [&] {
        QTextCursor c(pane.text()->document());
        if (version == 0) {
            c.select(QTextCursor::Document);
        } else {
            c.movePosition(QTextCursor::End);
            c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
        }
        ++version;
        c.insertText(version == 1 ? versionText(version) : versionLine(version)); // an edit, as typing is
    };
    pane.onSaved = [&](const QString&) {
        std::printf("saved %d\n", version);
        std::fflush(stdout);
        QTimer::singleShot(0, next);
    };
    QTimer::singleShot(0, next);
    return app.exec();
}

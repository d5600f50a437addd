// A studio that a signal ends: it opens on the folder given, shows the
// program of one's own named, changes its text size, types a line long
// before the autosave would come, says "typed" on stdout and waits. The
// editor test sends the signal and reads what was saved.
#include "studio_window.h"
#include "programs/program_list.h"
#include "editor/source_pane.h"
#include "studio_signals.h"

#include <QApplication>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: studio_end_child <programs folder> <program of one's own>\n");
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[2]);
    int status = 0;
    {
        studio::StudioWindow window(QString::fromLocal8Bit(argv[1]));
        // As the studio's main does.
        studio::endOnSignals([&window] { window.saveAll(); });
        window.show();
        QTreeWidget* list = window.programList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->data(0, studio::OwnNameRole).toString() == name)
                list->setCurrentItem(list->topLevelItem(i));
        studio::SourcePane* pane = window.sourcePane();
        if (pane->ownProgram() != name) {
            std::fprintf(stderr, "studio_end_child: no program %s\n", argv[2]);
            return 2;
        }
        pane->setAutosaveDelay(600'000);
        pane->setTextSize(17);
        pane->text()->moveCursor(QTextCursor::Start);
        QTest::keyClicks(pane->text(), QStringLiteral("// typed just before the end"));
        QTest::keyClick(pane->text(), Qt::Key_Return);
        std::printf("typed\n");
        std::fflush(stdout);
        status = app.exec();
    }
    if (const int signal = studio::endingSignal()) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return status;
}

// The studio on whatever screen the environment gives it (the offscreen
// platform's configfile, QT_SCALE_FACTOR): opens on the folder given, shows
// Hello and then Lumidrome, and prints one line per thing that does not fit:
// a control outside the screen, a handler's name cut in its strip, a status
// line that wraps. Ends with "hello-row whole" or "hello-row cut", then exits
// with status 1 if anything did not fit. The studio test reads it.
#include "studio_window.h"
#include "editor/source_pane.h"
#include "build/build_pane.h"
#include "build/program_build.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <cstdio>

namespace {

QString nameOf(const QWidget* w) {
    QString path;
    for (const QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
        path.prepend(QStringLiteral("/%1(%2)").arg(p->objectName(), QString::fromUtf8(p->metaObject()->className())));
    return path;
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

bool choose(studio::StudioWindow& window, const QString& name) {
    const auto found = window.programList()->findItems(name, Qt::MatchExactly, 0);
    if (found.isEmpty())
        return false;
    window.programList()->setCurrentItem(found.first());
    QApplication::processEvents();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: studio_fit_child <programs folder>\n");
        return 2;
    }
    int misfits = 0;
    auto misfit = [&](const QString& what) {
        std::printf("%s\n", what.toUtf8().constData());
        ++misfits;
    };

    studio::StudioWindow window(QString::fromLocal8Bit(argv[1]));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 2;
    QTest::qWait(50);
    const QScreen* screen = window.screen();
    const QRect avail = screen->availableGeometry();
    std::printf("screen %s window %s\n", rectText(avail).toUtf8().constData(),
                rectText(window.frameGeometry()).toUtf8().constData());
    const QList<int> panes = window.panes()->sizes();
    std::printf("panes");
    for (int i = 0; i < panes.size(); ++i)
        std::printf(" %d (least %d)", panes[i], window.panes()->widget(i)->minimumSizeHint().width());
    std::printf("\n");
    if (!avail.contains(window.frameGeometry()))
        misfit(QStringLiteral("window %1 outside %2").arg(rectText(window.frameGeometry()), rectText(avail)));

    // A long state wraps to two lines, then cuts; it never widens the window.
    const QSize before = window.size();
    window.statusLine()->setText(QStringLiteral("一个名字很长很长的程序 已结束，退出状态 0，而且这一行还要再长一些才够 ") +
                                 QString(200, u'长'));
    QApplication::processEvents();
    if (window.size() != before)
        misfit(QStringLiteral("a long status line resized the window to %1x%2").arg(window.width()).arg(window.height()));
    if (window.statusLine()->height() >= 3 * window.statusLine()->fontMetrics().height())
        misfit(QStringLiteral("the status line is %1 pixels high: more than two lines").arg(window.statusLine()->height()));
    if (window.statusLine()->height() < 2 * window.statusLine()->fontMetrics().height())
        misfit(QStringLiteral("the status line is %1 pixels high: less than two lines").arg(window.statusLine()->height()));

    for (const QString& program : {QStringLiteral("Hello"), QStringLiteral("Lumidrome")}) {
        if (!choose(window, program)) {
            misfit(QStringLiteral("%1 is not listed").arg(program));
            continue;
        }
        // Every control shown lies inside the screen, at least its minimum size.
        for (QWidget* w : window.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&window) || w->isWindow())
                continue;
            const QRect r(w->mapToGlobal(QPoint(0, 0)), w->size());
            if (!avail.contains(r))
                misfit(QStringLiteral("%1 at %2 is outside the screen").arg(nameOf(w), rectText(r)));
            // The least a layout gives it: its minimum size where set, else
            // its hint, unless its policy lets it go below that.
            auto least = [](int set, int hint, QSizePolicy::Policy p) {
                return set > 0 ? set : p == QSizePolicy::Ignored ? 0 : std::max(hint, 0);
            };
            const QSizePolicy p = w->sizePolicy();
            const int leastWidth = least(w->minimumWidth(), w->minimumSizeHint().width(), p.horizontalPolicy());
            const int leastHeight = least(w->minimumHeight(), w->minimumSizeHint().height(), p.verticalPolicy());
            if (w->parentWidget()->layout() && (w->width() < leastWidth || w->height() < leastHeight))
                misfit(QStringLiteral("%1 is %2, under its least %3x%4").arg(nameOf(w), rectText(r)).arg(leastWidth).arg(leastHeight));
        }
        // Every handler's name shows whole in its strip: those in view at
        // once, the others once scrolled to (the strip scrolls by whole rows).
        QListWidget* strip = window.sourcePane()->handlerList();
        for (int i = 0; i < strip->count(); ++i) {
            QRect r = strip->visualItemRect(strip->item(i));
            if (r.intersects(strip->viewport()->rect()) && !strip->viewport()->rect().contains(r))
                misfit(QStringLiteral("%1: %2 shows cut in the strip (%3 in %4)")
                           .arg(program, strip->item(i)->text(), rectText(r), rectText(strip->viewport()->rect())));
            strip->scrollToItem(strip->item(i));
            r = strip->visualItemRect(strip->item(i));
            if (!strip->viewport()->rect().contains(r))
                misfit(QStringLiteral("%1: %2 shows cut in the strip (%3 in %4)")
                           .arg(program, strip->item(i)->text(), rectText(r), rectText(strip->viewport()->rect())));
        }
        strip->scrollToTop();
    }

    // Hello's longest line, its window's form-table row, whole in the source view.
    choose(window, QStringLiteral("Hello"));
    QPlainTextEdit* text = window.sourcePane()->text();
    QTextBlock longest;
    for (QTextBlock b = text->document()->begin(); b.isValid(); b = b.next())
        if (!longest.isValid() || b.length() > longest.length())
            longest = b;
    QTextCursor end(longest);
    end.movePosition(QTextCursor::EndOfBlock);
    text->setTextCursor(end);
    text->ensureCursorVisible();
    QApplication::processEvents();
    // Whole: never scrolled sideways, each of its lines inside the view, and
    // the view itself on the screen.
    QTextCursor start(longest);
    const QRect first = text->cursorRect(start), last = text->cursorRect(end);
    bool whole = text->horizontalScrollBar()->value() == 0 && first.top() >= 0 &&
                 last.bottom() <= text->viewport()->height() && last.right() < text->viewport()->width() &&
                 avail.contains(QRect(text->viewport()->mapToGlobal(QPoint(0, 0)), text->viewport()->size()));
    for (int i = 0; i < longest.layout()->lineCount(); ++i)
        whole = whole && longest.layout()->lineAt(i).naturalTextWidth() <= text->viewport()->width();
    std::printf("Hello's longest line: %d columns on %d lines\n", longest.length() - 1, longest.layout()->lineCount());

    // A failed build's errors: each one's message and hint whole in the list, on the screen.
    studio::BuildResult failed;
    failed.source = window.sourcePane()->shownFile();
    for (int i = 0; i < 3; ++i)
        failed.diagnostics.append({studio::Diagnostic::Kind::Error, failed.source, 10 + i, 5,
                                   QStringLiteral("expected ';' after class definition, and a message as long as a compiler's usually is"),
                                   QStringLiteral("这一行的末尾少了一个分号“;”：每个成员和每条语句都要用分号结束。"
                                                  "在第 %1 行最后加上“;”，再按 F5 试一次。").arg(10 + i),
                                   QString(), false, false});
    window.buildPane()->showResult(failed);
    QApplication::processEvents();
    QTreeWidget* list = window.buildPane()->diagnosticList();
    const QRect listOnScreen(list->viewport()->mapToGlobal(QPoint(0, 0)), list->viewport()->size());
    int hints = 0;
    for (QTreeWidgetItemIterator it(list); *it; ++it) {
        if (studio::BuildPane::hintOf(*it).isEmpty())
            continue;
        ++hints;
        list->scrollToItem(*it);
        QApplication::processEvents();
        const QRect hint = window.buildPane()->hintRect(*it);
        const QRect message = window.buildPane()->messageRect(*it);
        if (!list->isVisibleTo(&window) || !avail.contains(listOnScreen) || hint.isEmpty() ||
            !list->viewport()->rect().contains(hint) || !list->viewport()->rect().contains(message))
            misfit(QStringLiteral("a hint is not whole on the screen: %1 and %2 in %3 at %4")
                       .arg(rectText(message), rectText(hint), rectText(list->viewport()->rect()), rectText(listOnScreen)));
    }
    if (hints != 3)
        misfit(QStringLiteral("%1 hints listed, not 3").arg(hints));
    std::printf("hello-row %s\n", whole ? "whole" : "cut");
    std::fflush(stdout);
    return misfits ? 1 : 0;
}

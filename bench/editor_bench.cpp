// Typing in a 2,000-line source: the studio's editor (coloured by kind,
// brackets matched, indentation kept) beside a bare QPlainTextEdit typing the
// same keys, both shown, in one process. Each key is pressed through the key
// path and the loop runs until it is painted. Also the lex that finds the
// handlers once typing stops, beside splitting the same text into lines.
// Prints figures, asserts nothing.
//
//     editor_bench [runs]      # 5 unless given; medians
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "editor/code_editor.h"
#include "editor/highlighter.h"
#include "editor/source_pane.h"
#include "programs/catalogue.h"

namespace {

constexpr int kLines = 2000;

// The built-in programs' sources one after another, to kLines lines.
QString longSource() {
    QStringList lines;
    while (lines.size() < kLines) {
        for (const studio::CatalogueEntry& e : studio::catalogue) {
            QFile f(QString::fromUtf8(e.source));
            if (f.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(f.readAll()).split(u'\n');
        }
    }
    return lines.mid(0, kLines).join(u'\n');
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// A key typed: a character, or a key such as Backspace.
struct Key {
    char c;
    Qt::Key key;
};

std::vector<Key> keysOf(const char* text) {
    std::vector<Key> out;
    for (const char* p = text; *p; ++p)
        out.push_back({*p, Qt::Key_unknown});
    return out;
}

// Milliseconds per key, typed at the start of the middle line of text.
std::vector<double> typed(QPlainTextEdit& editor, const QString& text, const std::vector<Key>& keys) {
    editor.setPlainText(text);
    settle();
    QTextCursor c(editor.document()->findBlockByNumber(kLines / 2));
    editor.setTextCursor(c);
    editor.centerCursor();
    settle();
    std::vector<double> out;
    for (const Key& k : keys) {
        QElapsedTimer t;
        t.start();
        if (k.key != Qt::Key_unknown)
            QTest::keyClick(&editor, k.key);
        else
            QTest::keyClick(&editor, k.c);
        QCoreApplication::processEvents();
        out.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return out;
}

double loaded(QPlainTextEdit& editor, const QString& text) {
    editor.clear();
    settle();
    QElapsedTimer t;
    t.start();
    editor.setPlainText(text);
    // The highlighter's first pass over a new text waits for the loop.
    settle();
    return double(t.nsecsElapsed()) / 1e6;
}

void row(const char* figure, double studio, double bare, const char* unit) {
    std::printf("| %s | %.3f %s | %.3f %s | %.2f |\n", figure, studio, unit, bare, unit, bare > 0 ? studio / bare : 0);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString text = longSource();

    studio::CodeEditor studioEditor;
    new studio::SourceHighlighter(studioEditor.document());
    QPlainTextEdit bare;
    bare.setLineWrapMode(QPlainTextEdit::NoWrap);
    for (QPlainTextEdit* e : {static_cast<QPlainTextEdit*>(&studioEditor), &bare}) {
        e->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 10));
        e->resize(900, 700);
        e->show();
    }
    settle();

    std::vector<Key> comment = {{'/', Qt::Key_unknown}, {'*', Qt::Key_unknown},
                                {0, Qt::Key_Backspace}, {0, Qt::Key_Backspace}};
    const struct {
        const char* figure;
        std::vector<Key> keys;
    } cases[] = {
        {"typing a statement, per key", keysOf("count = count + 1; ")},
        {"typing brackets, per key", keysOf("f(a[i], (b)); ")},
        {"opening and closing a comment above 1,000 lines, per key", comment},
    };
    std::printf("%d lines, %lld characters, medians of %d runs\n", kLines, static_cast<long long>(text.size()), runs);
    for (const auto& c : cases) {
        std::vector<double> mine, theirs;
        for (int r = 0; r < runs; ++r) {
            const auto a = typed(studioEditor, text, c.keys);
            const auto b = typed(bare, text, c.keys);
            mine.insert(mine.end(), a.begin(), a.end());
            theirs.insert(theirs.end(), b.begin(), b.end());
        }
        row(c.figure, median(mine), median(theirs), "ms");
    }
    {
        std::vector<double> mine, theirs;
        for (int r = 0; r < runs; ++r) {
            mine.push_back(loaded(studioEditor, text));
            theirs.push_back(loaded(bare, text));
        }
        row("a 2,000-line source shown", median(mine), median(theirs), "ms");
    }
    {
        std::vector<double> mine, theirs;
        for (int r = 0; r < runs * 20; ++r) {
            QElapsedTimer t;
            t.start();
            const auto spans = studio::findHandlers(text);
            mine.push_back(double(t.nsecsElapsed()) / 1e6);
            t.start();
            const QStringList lines = text.split(u'\n');
            theirs.push_back(double(t.nsecsElapsed()) / 1e6);
            if (spans.isEmpty() || lines.isEmpty())
                return 1;
        }
        row("handlers found in 2,000 lines (bare: split into lines)", median(mine), median(theirs), "ms");
    }
    return 0;
}

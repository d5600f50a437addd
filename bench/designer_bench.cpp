// Reading and rewriting 计算器's form table as the designer does on every
// change: the source read (lexed, its rows and fields, its form class), a
// button moved one grid step (the change made on the text, the edits between
// the texts, the new text read again), a control placed, and a rename that
// goes through the form class. Beside each, bare Qt on the same text: split
// into lines, and one row's text replaced and split again. The aim is well
// under a frame (16.7 ms). Prints figures, asserts nothing.
//
//     designer_bench [runs]      # 51 unless given; medians
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "designer/form_design.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timed(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

void row(const char* figure, double designer, double bare) {
    std::printf("| %s | %.3f ms | %.3f ms | %.2f |\n", figure, designer, bare, bare > 0 ? designer / bare : 0);
}

volatile qsizetype sink = 0;  // keeps the bare work from being optimised away

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 51;
    QFile file(QStringLiteral(FORMS_SOURCE_DIR "/programs/calculator/calculator.cpp"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
        return 1;
    }
    const QString text = QString::fromUtf8(file.readAll());
    studio::FormDesign design(text);
    if (design.readOnly()) {
        std::fprintf(stderr, "计算器's table does not read: %s\n", qPrintable(design.readOnlyReason()));
        return 1;
    }
    const int seven = design.rowOf({QStringLiteral("Number"), 7});
    const int readout = design.rowOf({QStringLiteral("Readout"), -1});
    const studio::FormRow& r = design.table().rows[seven];
    const QString rowText = text.mid(r.start, r.end - r.start);
    QString movedRow = rowText;
    movedRow.replace(QStringLiteral(".Left = 120"), QStringLiteral(".Left = 240"));

    // A change as the view makes it: the edits, the new text, the model read from it.
    auto change = [&](const std::function<studio::DesignChange(const studio::FormDesign&)>& make) {
        studio::FormDesign d(text);
        return timed([&] {
            const studio::DesignChange c = make(d);
            d.apply(c);
            sink = sink + d.table().rows.size();
        });
    };
    auto bareChange = [&] {
        return timed([&] {
            QString t = text;
            t.replace(rowText, movedRow);
            sink = sink + t.split(u'\n').size();
        });
    };
    const struct {
        const char* figure;
        std::function<double()> designer, bare;
    } cases[] = {
        {"计算器's table read from its source (bare: split into lines)",
         [&] { return timed([&] { sink = sink + studio::FormTable::read(text).rows.size(); }); },
         [&] { return timed([&] { sink = sink + text.split(u'\n').size(); }); }},
        {"a button of 计算器 moved one step, the table read again (bare: its row replaced, split)",
         [&] { return change([&](const studio::FormDesign& d) { return d.moveBy({seven}, 1, 0); }); }, bareChange},
        {"a label placed on 计算器, with its member (bare: a row replaced, split)",
         [&] { return change([&](const studio::FormDesign& d) { return d.place(QStringLiteral("Label"), {600, 600}); }); },
         bareChange},
        {"计算器's readout renamed through its form class (bare: a row replaced, split)",
         [&] { return change([&](const studio::FormDesign& d) { return d.rename(readout, QStringLiteral("Display")); }); },
         bareChange},
    };
    std::printf("计算器: %lld characters, %lld rows; medians of %d runs; aim: well under a frame (16.7 ms)\n",
                static_cast<long long>(text.size()), static_cast<long long>(design.table().rows.size()), runs);
    std::printf("| figure | designer | bare Qt | ratio |\n|---|---|---|---|\n");
    for (const auto& c : cases) {
        std::vector<double> mine, theirs;
        for (int i = 0; i < runs; ++i) {
            mine.push_back(c.designer());
            theirs.push_back(c.bare());
        }
        row(c.figure, median(mine), median(theirs));
    }
    return 0;
}

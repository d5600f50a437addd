// One frame of a drag in the designer, with 100 controls on the form: a
// mouse move over the drawn form and its paint (the chosen control's pixels
// carried by the pointer over the runtime's picture), beside bare Qt moving
// one of 100 child widgets by the same steps and painting its parent. The
// aim is a ratio of at most 1.2. Prints figures, asserts nothing.
//
//     designer_drag_bench [frames]      # 200 unless given; medians
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "designer/design_view.h"
#include "editor/code_editor.h"
#include "editor/source_pane.h"
#include "programs/learner_store.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void moveTo(QWidget* w, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    QTemporaryDir tmp;
    studio::LearnerStore store(tmp.path());
    if (!store.create(QStringLiteral("Drag"))) {
        std::fprintf(stderr, "cannot make a program in %s\n", qPrintable(tmp.path()));
        return 1;
    }
    studio::SourcePane pane(store);
    pane.showOwnProgram(QStringLiteral("Drag"));
    // The new program's form made 640 x 480 pixels, with 99 labels beside its button.
    studio::FormDesign d(pane.text()->toPlainText());
    d.apply(d.setPlaces({{0, QRectF(0, 0, 9600, 7200)}}));
    for (int n = 0; d.table().rows.size() < 101; ++n)
        d.apply(d.place(QStringLiteral("Label"), QPointF(120 + (n % 10) * 930, 120 + (n / 10) * 690)));
    pane.text()->setPlainText(d.text());

    studio::DesignView view(pane);
    view.resize(1000, 700);
    view.show();
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && (view.drawing() || view.picture().isNull()))
        QTest::qWait(10);
    if (view.picture().isNull()) {
        std::fprintf(stderr, "the form was not drawn: %s\n", qPrintable(view.status()->text()));
        return 1;
    }
    QWidget* canvas = view.canvas();
    const studio::ControlId chosen{QStringLiteral("Label50"), -1};
    const QPoint from = view.pixelsOf(chosen).center() + QPoint(studio::DesignView::kCanvasMargin, studio::DesignView::kCanvasMargin);
    QTest::mousePress(canvas, Qt::LeftButton, {}, from);

    std::vector<double> designer, bare;
    QElapsedTimer t;
    for (int i = 1; i <= frames; ++i) {
        t.start();
        moveTo(canvas, from + QPoint(i % 40, i % 30));
        canvas->repaint();
        designer.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    // Let go where it started: nothing changes in the source.
    moveTo(canvas, from);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, from);

    // Bare Qt: 100 labels on a widget of the same size, one moved by the same steps.
    QWidget form;
    form.resize(view.picture().size());
    std::vector<QLabel*> labels;
    for (int n = 0; n < 100; ++n) {
        auto* l = new QLabel(QStringLiteral("Label%1").arg(n), &form);
        l->setGeometry(8 + (n % 10) * 62, 8 + (n / 10) * 46, 60, 30);
        labels.push_back(l);
    }
    form.show();
    QTest::qWaitForWindowExposed(&form);
    const QPoint start = labels[50]->pos();
    for (int i = 1; i <= frames; ++i) {
        t.start();
        labels[50]->move(start + QPoint(i % 40, i % 30));
        form.repaint();
        bare.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double a = median(designer), b = median(bare);
    std::printf("A drag frame with %lld controls on a %d x %d form; medians of %d frames; aim: ratio at most 1.2\n",
                static_cast<long long>(view.design().table().rows.size() - 1), view.picture().width(),
                view.picture().height(), frames);
    std::printf("| figure | designer | bare Qt | ratio |\n|---|---|---|---|\n");
    std::printf("| one drag frame | %.3f ms | %.3f ms | %.2f |\n", a, b, b > 0 ? a / b : 0);
    return 0;
}

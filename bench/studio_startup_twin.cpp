// The studio's window built from bare toolkit widgets, for studio_startup_bench:
// a tree of the programs with their icons, the source in a plain text edit,
// the build's tabs below it, the events' table and the form's two trees on
// the right, in the same splitters. It does none of the studio's work.
//
//   studio_startup_twin SOURCE ICON...   (ICON: a picture file, or - for a drawn one)
//
// When its list has been painted it prints the monotonic clock's seconds and ends.
#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// Says when the list's first paint has reached the screen, then ends.
class FirstFrame : public QObject {
public:
    explicit FirstFrame(QWidget* painted) : painted_(painted) { qApp->installEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == painted_ && e->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            // After the paint, once the backing store is flushed.
            QTimer::singleShot(0, [] {
                std::printf("%.6f\n", now());
                std::fflush(stdout);
                ::_exit(0);
            });
        }
        return false;
    }

private:
    QWidget* painted_;
    bool seen_ = false;
};

QIcon drawn(int n) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x546e7a));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, QString(QChar(u'A' + n % 26)));
    return QIcon(pm);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWidget window;
    window.setWindowTitle(QStringLiteral("twin"));

    auto* list = new QTreeWidget;
    list->setColumnCount(2);
    list->setHeaderLabels({QStringLiteral("程序"), QStringLiteral("说明")});
    list->setRootIsDecorated(false);
    list->setIconSize(QSize(32, 32));
    for (int i = 2; i < argc; ++i) {
        auto* row = new QTreeWidgetItem(list);
        row->setText(0, QStringLiteral("程序 %1").arg(i - 1));
        row->setText(1, QStringLiteral("一行说明"));
        row->setIcon(0, QString::fromUtf8(argv[i]) == u"-" ? drawn(i) : QIcon(QString::fromUtf8(argv[i])));
    }
    list->setCurrentItem(list->topLevelItem(0));
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(list);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("状态")), 1);
    buttons->addWidget(new QPushButton(QStringLiteral("启动")));
    leftLayout->addLayout(buttons);

    QFile file(QString::fromLocal8Bit(argv[1]));
    file.open(QIODevice::ReadOnly);
    auto* source = new QPlainTextEdit;
    source->setPlainText(QString::fromUtf8(file.readAll()));
    auto* tabs = new QTabWidget;
    tabs->addTab(new QTreeWidget, QStringLiteral("错误"));
    tabs->addTab(new QPlainTextEdit, QStringLiteral("编译输出"));
    auto* editorSplit = new QSplitter(Qt::Vertical);
    editorSplit->addWidget(source);
    editorSplit->addWidget(tabs);

    auto* events = new QTableWidget(0, 4);
    events->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("控件"), QStringLiteral("事件"), QStringLiteral("说明")});
    QStandardItemModel controls, properties;
    auto* controlsView = new QTreeView;
    controlsView->setModel(&controls);
    auto* propertiesView = new QTreeView;
    propertiesView->setModel(&properties);
    auto* form = new QSplitter(Qt::Horizontal);
    form->addWidget(controlsView);
    form->addWidget(propertiesView);
    auto* eventSplit = new QSplitter(Qt::Vertical);
    eventSplit->addWidget(events);
    eventSplit->addWidget(form);

    auto* panes = new QSplitter(Qt::Horizontal);
    panes->addWidget(left);
    panes->addWidget(editorSplit);
    panes->addWidget(eventSplit);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(panes);
    window.resize(1200, 800);

    FirstFrame first(list->viewport());
    window.show();
    return app.exec();
}

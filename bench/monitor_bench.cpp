// The studio's event monitor taking in reports: at 10 rows and at 10,000,
// beside a bare toolkit tree view appending a row per report the same way,
// and with several programs sending at full speed, how many reports a
// second it takes in and how late the window answers meanwhile.
#include <forms/channel.h>

#include "monitor/event_model.h"
#include "monitor/event_monitor.h"
#include "programs/learner_store.h"
#include "session/session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLocalSocket>
#include <QProcess>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The greeting a program sends first, as the runtime writes it.
QByteArray greeting(std::string_view program) {
    return QByteArray::fromStdString(
        forms::channel::Line(forms::channel::Greeting{QCoreApplication::applicationPid(), program}));
}

constexpr int kChunk = 1000;
constexpr int kChunks = 10;

QByteArray reports(qint64 first, int count, bool fold) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        const qint64 n = first + i;
        // Two seconds apart: a row each; a millisecond apart: one row for all.
        const double ms = fold ? 30'000'000.0 + double(n) : double(n) * 2000.0;
        bytes += "E\t" + QByteArray::number(ms, 'f', 3) + "\tCommand1\t\tClick\tCommand1_Click\t5\n";
    }
    return bytes;
}

// A program: sends `count` reports as fast as the socket takes them, then ends.
int Send(qint64 count, bool fold) {
    QLocalSocket s;
    s.connectToServer(qEnvironmentVariable(forms::channel::kSocketVariable));
    if (!s.waitForConnected(5000))
        return 1;
    s.write(greeting("Lumidrome"));
    for (qint64 sent = 0; sent < count; sent += kChunk) {
        s.write(reports(sent, kChunk, fold));
        while (s.bytesToWrite() > 0)
            s.waitForBytesWritten(1000);
    }
    s.disconnectFromServer();
    return 0;
}

// Per-report time of each chunk of new rows, through the real monitor.
std::vector<double> MonitorChunks(const QString& folder) {
    const studio::LearnerStore store;
    studio::Session session(store, folder);
    studio::EventMonitor monitor(&session);
    monitor.resize(700, 500);
    monitor.show();
    monitor.rowLimit()->setValue(kChunk * kChunks);
    session.expectProcess(QCoreApplication::applicationPid(), QStringLiteral("Hello"));
    QLocalSocket program;
    program.connectToServer(session.serverName());
    program.waitForConnected(5000);
    program.write(greeting("Hello"));
    std::vector<double> out;
    for (int c = 0; c < 2 * kChunks; ++c) {
        const QByteArray bytes = reports(qint64(c) * kChunk, kChunk, c >= kChunks);
        QElapsedTimer t;
        t.start();
        program.write(bytes);
        program.flush();
        while (monitor.model()->taken() < qint64(c + 1) * kChunk)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        monitor.flushNow();
        QCoreApplication::processEvents();
        out.push_back(double(t.nsecsElapsed()) / kChunk);
    }
    return out;
}

// The same through bare toolkit classes: a standard item model in a tree
// view, a row appended for each report, the view scrolled to the newest.
// Its columns keep their widths: sized to their contents, the view measures
// every row again for each changed one, and a fold at 10,000 rows takes
// about as long as those 10,000 rows.
std::vector<double> BareChunks() {
    QStandardItemModel model;
    model.setColumnCount(7);
    QTreeView view;
    view.setModel(&model);
    view.setUniformRowHeights(true);
    view.resize(700, 500);
    view.show();
    std::vector<double> out;
    QList<QStandardItem*> folded;
    for (int c = 0; c < 2 * kChunks; ++c) {
        const QByteArray bytes = reports(qint64(c) * kChunk, kChunk, c >= kChunks);
        QElapsedTimer t;
        t.start();
        for (const QByteArray& line : bytes.split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> f = line.split('\t');
            if (c >= kChunks && !folded.isEmpty()) {
                folded[0]->setText(QString::fromLatin1(f[1]));
                continue;
            }
            QList<QStandardItem*> row;
            for (int i = 1; i < 7; ++i)
                row.append(new QStandardItem(QString::fromLatin1(f[i])));
            model.appendRow(row);
            if (c >= kChunks)
                folded = row;
        }
        view.scrollToBottom();
        QCoreApplication::processEvents();
        out.push_back(double(t.nsecsElapsed()) / kChunk);
    }
    return out;
}

double Best(const std::vector<std::vector<double>>& runs, int chunk) {
    double best = 1e18;
    for (const auto& r : runs)
        best = std::min(best, r[std::size_t(chunk)]);
    return best;
}

// Several programs at once, each sending at full speed: reports taken in a
// second, the window's worst lateness meanwhile (a timer due every 20 ms),
// and how long the window takes to close while they still send.
void Flood(const QString& folder, int programs, qint64 each) {
    // The session and its view, as the window has them.
    struct Watching {
        const studio::LearnerStore store;
        studio::Session session;
        studio::EventMonitor view{&session};
        explicit Watching(const QString& folder) : session(store, folder) {}
    };
    auto watching = std::make_unique<Watching>(folder);
    studio::EventMonitor* monitor = &watching->view;
    monitor->resize(700, 500);
    monitor->show();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(forms::channel::kSocketVariable), watching->session.serverName());
    std::vector<std::unique_ptr<QProcess>> senders;
    auto startSenders = [&](qint64 count, const char* how) {
        senders.clear();
        for (int i = 0; i < programs; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedChannels);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--send"), QString::number(count), QString::fromLatin1(how)});
            p->waitForStarted(5000);
            watching->session.expectProcess(p->processId(), QStringLiteral("Lumidrome"));
            senders.push_back(std::move(p));
        }
    };
    startSenders(each, "fold");
    QElapsedTimer clock;
    clock.start();
    qint64 worst = 0;
    qint64 due = 20;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(20);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worst = std::max(worst, clock.elapsed() - due);
        due = clock.elapsed() + 20;
    });
    tick.start();
    const qint64 total = programs * each;
    while (monitor->model()->taken() < total && clock.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = clock.elapsed() / 1000.0;
    tick.stop();
    for (auto& p : senders)
        p->waitForFinished(5000);
    std::printf("%d programs at full speed: %.0f reports/s taken in, the window at most %lld ms late meanwhile\n",
                programs, double(monitor->model()->taken()) / seconds, static_cast<long long>(worst));

    // Programs sending new rows as fast as they can while the window closes.
    startSenders(each * 20, "new");
    while (monitor->model()->taken() < total + 20'000 && clock.elapsed() < 240'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer closing;
    closing.start();
    watching.reset();
    std::printf("closing the monitor while %d programs send: %.1f ms\n", programs, closing.nsecsElapsed() / 1e6);
    for (auto& p : senders)
        p->waitForFinished(10000);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 3 && std::string_view(argv[1]) == "--send")
        return Send(QByteArray(argv[2]).toLongLong(), std::string_view(argv[3]) == "fold");
    QTemporaryDir folder;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("platform: %s\n", qPrintable(QApplication::platformName()));
    std::printf("figure | runtime | bare toolkit | ratio\n");
    // The quickest of three runs a side, alternated.
    std::vector<std::vector<double>> monitor, bare;
    for (int run = 0; run < 3; ++run) {
        monitor.push_back(MonitorChunks(folder.path()));
        bare.push_back(BareChunks());
    }
    const struct {
        const char* name;
        int chunk;
    } rows[] = {
        {"monitor, new rows, at 10 rows", 0},
        {"monitor, new rows, at 10,000 rows", kChunks - 1},
        {"monitor, folded reports, at 10,000 rows", 2 * kChunks - 1},
    };
    for (const auto& r : rows) {
        const double m = 1e9 / Best(monitor, r.chunk), b = 1e9 / Best(bare, r.chunk);
        std::printf("%s | %.0f reports/s | %.0f reports/s | %.2f\n", r.name, m, b, m / b);
    }
    Flood(folder.path(), 4, 50'000);
    return 0;
}

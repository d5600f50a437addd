// What the studio's monitor costs to take in a program's lines, beside bare Qt
// reading and splitting the same bytes from a local socket: events without
// and with the inspector following the program, and the values of the
// control inspected (which update in place; here shown as often as the loop
// turns, the worst case). Prints figures, asserts nothing.
//
//     inspector_bench [lines]      # 200000 unless given; medians of 5 runs
#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <forms/channel.h>

#include "monitor/event_model.h"
#include "monitor/event_monitor.h"
#include "inspector/inspector.h"
#include "programs/learner_store.h"
#include "session/session.h"

namespace {

QByteArray greeting() {
    return QByteArray::fromStdString(
        forms::channel::Line(forms::channel::Greeting{QCoreApplication::applicationPid(), "Bench"}));
}

QByteArray events(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += "E\t" + QByteArray::number(1 + i) + ".000\tNumber\t" + QByteArray::number(i % 10) +
               "\tClick\tNumber_Click\t5\n";
    return out;
}

QByteArray values(int n) {
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += "P\tLabel1\t\tLeft\tPosition\t" + QByteArray::number(i * 15) + "\t" + QByteArray::number(i) + "\n";
    return out;
}

// Writes all of bytes, running the loop meanwhile, then waits until done() says so.
double timed(QLocalSocket& s, const QByteArray& bytes, const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    s.write(bytes);
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Bare Qt: a local server that reads the same bytes and splits them into lines.
double bare(const QString& folder, const QByteArray& bytes, qint64 lines) {
    QLocalServer server;
    server.listen(folder + "/bare.sock");
    QLocalSocket client;
    client.connectToServer(server.serverName());
    client.waitForConnected(5000);
    server.waitForNewConnection(5000);
    QLocalSocket* peer = server.nextPendingConnection();
    qint64 seen = 0;
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [&] {
        while (peer->canReadLine()) {
            const QByteArray line = peer->readLine();
            seen += line.split('\t').size() > 0;
        }
    });
    return timed(client, bytes, [&] { return seen >= lines; });
}

struct Studio {
    const studio::LearnerStore store;
    studio::Session session;
    studio::EventMonitor monitor{&session};
    std::unique_ptr<studio::Inspector> inspector;
    QLocalSocket program;

    Studio(const QString& folder, bool inspect) : session(store, folder) {
        if (inspect)
            inspector = std::make_unique<studio::Inspector>(&session, store);
        session.expectProcess(QCoreApplication::applicationPid(), QStringLiteral("Bench"));
        program.connectToServer(session.serverName());
        program.waitForConnected(5000);
        program.write(greeting() + "F\tForm1\t\tForm\nF\tLabel1\t\tLabel\nF\tNumber\t0\tCommandButton\n");
        if (inspector) {
            (void)QTest::qWaitFor([&] { return inspector->itemOf("Label1") != nullptr; }, 5000);
            inspector->inspect("Label1");
        }
        QTest::qWait(50);
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 200000;
    QTemporaryDir dir;
    const QByteArray e = events(n), p = values(n);
    std::vector<double> floor, alone, with, props;
    for (int run = 0; run < 5; ++run) {
        floor.push_back(bare(dir.path(), e, n));
        {
            Studio s(dir.path(), false);
            alone.push_back(timed(s.program, e, [&] { return s.monitor.model()->taken() >= n; }));
        }
        {
            Studio s(dir.path(), true);
            with.push_back(timed(s.program, e, [&] { return s.monitor.model()->taken() >= n; }));
        }
        {
            Studio s(dir.path(), true);
            const QString last = QStringLiteral("%1 twips · %2 px").arg((n - 1) * 15).arg(n - 1);
            props.push_back(timed(s.program, p, [&] {
                s.inspector->flushNow();
                const QTreeWidgetItem* item = s.inspector->propertyItem("Left");
                return item && item->text(1) == last;
            }));
        }
    }
    const double f = median(floor);
    std::printf("%d lines, medians of 5 runs (ms, and against bare Qt reading the same lines)\n", n);
    std::printf("  bare Qt, a local socket split into lines   %8.1f  1.00\n", f);
    std::printf("  events, the monitor alone                  %8.1f  %.2f\n", median(alone), median(alone) / f);
    std::printf("  events, with the inspector following       %8.1f  %.2f\n", median(with), median(with) / f);
    std::printf("  values of the control inspected            %8.1f  %.2f\n", median(props), median(props) / f);
    return 0;
}

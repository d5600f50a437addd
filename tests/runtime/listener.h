// A studio's end of the monitor channel, inside the test: it keeps every
// line a program sends and sends it commands.
#pragma once

#include <forms/channel.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTest>
#include <functional>

struct Listener {
    QLocalServer server;
    QLocalSocket* peer = nullptr;
    QByteArray received;

    explicit Listener(const QString& tag = QStringLiteral("test")) {
        server.listen(QStringLiteral("forms-monitor-%1-%2").arg(tag).arg(QCoreApplication::applicationPid()));
        QObject::connect(&server, &QLocalServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            QObject::connect(peer, &QLocalSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }
    std::string name() const { return server.fullServerName().toStdString(); }

    // Every line, split into its fields; or only those whose first field is one of kinds.
    QList<QList<QByteArray>> all(std::initializer_list<const char*> kinds = {}) const {
        QList<QList<QByteArray>> out;
        for (const QByteArray& l : received.split('\n')) {
            if (l.isEmpty()) continue;
            QList<QByteArray> f = l.split('\t');
            bool wanted = kinds.size() == 0;
            for (const char* k : kinds) wanted = wanted || f[0] == k;
            if (wanted) out.append(f);
        }
        return out;
    }
    // The greeting and the event reports (B, E, X), as a studio lists them.
    QList<QList<QByteArray>> lines() const {
        QList<QList<QByteArray>> out;
        for (auto& f : all())
            if (f[0] == QByteArrayView(forms::channel::kGreeting) || f[0] == "B" || f[0] == "E" || f[0] == "X") out.append(f);
        return out;
    }
    bool waitForLines(int n) {
        return QTest::qWaitFor([&] { return lines().size() >= n; }, 5000);
    }
    bool waitFor(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }
    // How many handlers of this name have started.
    int started(const QByteArray& handler) const {
        int n = 0;
        for (auto& f : all({"B"}))
            if (f.size() == 6 && f[5] == handler) ++n;
        return n;
    }
    int states(const QByteArray& state) const {
        int n = 0;
        for (auto& f : all({"S"}))
            if (f.size() == 2 && f[1] == state) ++n;
        return n;
    }
    // Sends raw bytes, as the studio writes them.
    bool send(const QByteArray& bytes) {
        if (!peer && !QTest::qWaitFor([&] { return peer != nullptr; }, 5000)) return false;
        peer->write(bytes);
        return peer->flush() || peer->bytesToWrite() == 0;
    }
    // Sends one command and waits until the program has taken it: its state line, if it makes one.
    bool pause() { return send("pause\n") && waitFor([&] { return states("paused") > pausedSeen(); }) && (++paused_, true); }
    bool resume() { return send("continue\n") && waitFor([&] { return states("running") > runningSeen(); }) && (++running_, true); }

private:
    int paused_ = 0, running_ = 0;
    int pausedSeen() const { return paused_; }
    int runningSeen() const { return running_; }
};

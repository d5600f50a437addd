// What the studio's driver tests share: folders of their own for what the
// studio writes, stand-in programs, and dialogs answered as they open.
#pragma once

#include <gtest/gtest.h>

#include <forms/channel.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

namespace studio_support {

// Environment variables set for one test and put back when it ends.
class Environment {
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            qputenv(it->first, it->second);
    }
    void set(const char* name, const QByteArray& value) {
        saved_.emplace_back(name, qgetenv(name));
        qputenv(name, value);
    }

private:
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

// A runtime folder of the test's own under `dir` (so that tests running side
// by side never meet), private as the monitor wants it, and a data folder
// for the learner's copies, never the real one.
inline void useOwnFolders(Environment& env, const QString& dir) {
    const QString run = QDir(dir).filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    ASSERT_TRUE(QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(run));
    env.set("XDG_DATA_HOME", QFile::encodeName(QDir(dir).filePath(QStringLiteral("data"))));
}

// The program `name` in `dir`: a shell script.
inline void writeStandIn(const QString& dir, const QString& name, const QString& script) {
    QFile f(QDir(dir).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(("#!/bin/sh\n" + script + "\n").toUtf8());
    f.close();
    ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
}

// The greeting a program sends first, as the runtime writes it (its line end included).
inline QByteArray greeting(qint64 pid, const QByteArray& program) {
    const std::string line = forms::channel::Line(
        forms::channel::Greeting{pid, std::string_view(program.constData(), size_t(program.size()))});
    return QByteArray(line.data(), qsizetype(line.size()));
}

// The next modal dialog, once it shows, is handed to act.
inline void whenDialogShows(std::function<void(QWidget*)> act) {
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            poll->stop();
            poll->deleteLater();
            act(dialog);
        }
    });
    poll->start();
}

} // namespace studio_support

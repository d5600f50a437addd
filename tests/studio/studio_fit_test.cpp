// The studio's window on small and doubled screens, and what it keeps
// between runs: its size, its panes' sizes and the text's size.
#include "studio_window.h"
#include "editor/source_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Stand-ins for the programs in a folder: only their names matter here.
void standIns(const QString& dir) {
    for (const char* name : {"Hello", "Lumidrome"}) {
        QFile f(QDir(dir).filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\nexit 0\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(f.permissions() | QFile::ExeOwner));
    }
}

} // namespace

// The studio opened by a child process on a screen of each size, at each
// scale: every control lies within the screen at no less than its least
// size, every handler's name shows whole, the status line takes two lines,
// and Hello's longest form-table row and each error's hint show whole on the
// screen (wrapped where the source is narrow, never scrolled sideways).
TEST(StudioFit, EveryControlIsOnScreenAtEachSizeAndScale) {
    const struct {
        int width, height;
        const char* scale;
        bool helloRowWhole;
    } screens[] = {
        {1024, 768, "1", true},
        {800, 600, "1", true},
        {1920, 1080, "2", true},
        {1280, 800, "1.5", true},
        {1920, 1080, "1", true},
    };
    for (const auto& s : screens) {
        SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " at scale " << s.scale);
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        standIns(tmp.path());
        const QString config = QDir(tmp.path()).filePath(QStringLiteral("screen.json"));
        QFile json(config);
        ASSERT_TRUE(json.open(QIODevice::WriteOnly));
        json.write(QStringLiteral(R"({"screens": [{"name": "one", "x": 0, "y": 0, "width": %1, "height": %2, "logicalDpi": 96}]})")
                       .arg(s.width)
                       .arg(s.height)
                       .toUtf8());
        json.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromUtf8(s.scale));
        for (const char* folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
            const QString path = QDir(tmp.path()).filePath(QString::fromUtf8(folder));
            ASSERT_TRUE(QDir().mkpath(path));
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env.insert(QString::fromUtf8(folder), path);
        }
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(STUDIO_FIT_CHILD), {tmp.path()});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        if (s.helloRowWhole) {
            EXPECT_TRUE(out.contains(QStringLiteral("hello-row whole"))) << out.toStdString();
        }
        // Nothing saved yet: the window took no more than nine tenths of the screen.
        const QString window = out.section(QStringLiteral("window "), 1).section(u'\n', 0, 0);
        const QSize size(window.section(u' ', 1).section(u'x', 0, 0).toInt(), window.section(u'x', 1).toInt());
        const double scale = QString::fromUtf8(s.scale).toDouble();
        EXPECT_LE(size.width(), s.width / scale * 0.9 + 20) << window.toStdString();
        EXPECT_LE(size.height(), s.height / scale * 0.9 + 40) << window.toStdString();
    }
}

class StudioLayout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        standIns(tmp.path());
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QDir(tmp.path()).filePath(QStringLiteral("config")).toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", saved); }

    std::unique_ptr<studio::StudioWindow> open() {
        auto w = std::make_unique<studio::StudioWindow>(tmp.path());
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    QTemporaryDir tmp;
    QByteArray saved;
};

// Closed and opened again, the studio has the size, the panes and the text
// size it was left with; the file is in the user's configuration folder.
TEST_F(StudioLayout, SizePanesAndTextSizeSurviveARestart) {
    QList<int> panes;
    int points = 0;
    {
        auto first = open();
        // The first time: nine tenths of the screen at most, the source widest.
        const QRect avail = first->screen()->availableGeometry();
        EXPECT_LE(first->width(), avail.width() * 9 / 10 + 1);
        EXPECT_LE(first->height(), avail.height() * 9 / 10 + 1);
        const QList<int> fitted = first->panes()->sizes();
        ASSERT_EQ(fitted.size(), 3);
        EXPECT_GT(fitted[1], fitted[0]);
        EXPECT_GT(fitted[1], fitted[2]);

        first->resize(860, 560);
        QApplication::processEvents();
        QList<int> sizes = first->panes()->sizes();
        const int total = sizes[0] + sizes[1] + sizes[2];
        first->panes()->setSizes({total / 4, total / 2, total - total / 4 - total / 2});
        panes = first->panes()->sizes();
        points = first->sourcePane()->textSize() + 3;
        first->sourcePane()->setTextSize(points);
    }
    const QString file = QDir(tmp.path()).filePath(QStringLiteral("config/forms-studio/studio.conf"));
    EXPECT_EQ(studio::StudioWindow::settingsFile(), file);
    ASSERT_TRUE(QFile::exists(file));

    auto second = open();
    QApplication::processEvents();
    EXPECT_EQ(second->size(), QSize(860, 560));
    EXPECT_EQ(second->panes()->sizes(), panes);
    EXPECT_EQ(second->sourcePane()->textSize(), points);
}

// A saved size larger than the screen (another, larger screen last time)
// opens no larger than this one, and a broken file opens as the first time.
TEST_F(StudioLayout, ASavedSizeNeverOutgrowsTheScreen) {
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QVariant& size : {QVariant(QSize(avail.width() * 3, avail.height() * 3)), QVariant(QStringLiteral("nonsense"))}) {
        SCOPED_TRACE(size.toString().toStdString());
        {
            QDir().mkpath(QDir(tmp.path()).filePath(QStringLiteral("config/forms-studio")));
            QSettings s(studio::StudioWindow::settingsFile(), QSettings::IniFormat);
            s.setValue(QStringLiteral("window/size"), size);
            s.setValue(QStringLiteral("window/panes"), QByteArray("garbage"));
            s.setValue(QStringLiteral("source/textSize"), QStringLiteral("big"));
        }
        auto w = studio::StudioWindow(tmp.path()).size();
        EXPECT_LE(w.width(), avail.width());
        EXPECT_LE(w.height(), avail.height());
    }
}

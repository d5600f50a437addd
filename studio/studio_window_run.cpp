// The studio's F5 and Shift+F5: a learner's program saved, built by the
// studio's builder and started under the monitor, and stopped again.
#include "studio_window.h"

#include "build/build_pane.h"
#include "monitor/event_monitor.h"
#include "session/process_status.h"
#include "build/program_build.h"
#include "programs/program_list.h"
#include "editor/source_pane.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <csignal>

namespace studio {

namespace {

// How long a program asked to close has before it is killed.
constexpr int kStopGraceMs = 2000;

// The executable under the program's own name, so that its reports, its
// messages and the monitor's rows carry the name the list shows: a copy of
// Hello builds as welcome, and starts as Hello.
QString underName(const QString& executable, const QString& name) {
    const QFileInfo exe(executable);
    if (exe.fileName() == name)
        return executable;
    const QString link = exe.absoluteDir().filePath(name);
    QFile::remove(link);
    return QFile::link(exe.fileName(), link) ? link : executable;
}

} // namespace

QWidget* StudioWindow::editorColumn() {
    auto* column = new QWidget(this);
    run_ = new QPushButton(QStringLiteral("运行"), column);
    stop_ = new QPushButton(QStringLiteral("停止"), column);
    run_->setObjectName(QStringLiteral("run"));
    stop_->setObjectName(QStringLiteral("stop"));
    run_->setToolTip(QStringLiteral("保存、构建并运行这个程序 (F5)"));
    stop_->setToolTip(QStringLiteral("结束最后从这里运行的这个程序 (Shift+F5)"));
    auto* bar = new QHBoxLayout;
    bar->addWidget(run_);
    bar->addWidget(stop_);
    bar->addStretch(1);

    build_ = new BuildPane(column);
    editorSplit_ = new QSplitter(Qt::Vertical, column);
    editorSplit_->addWidget(source_);
    editorSplit_->addWidget(build_);
    editorSplit_->setStretchFactor(0, 4);
    editorSplit_->setStretchFactor(1, 1);
    editorSplit_->setCollapsible(0, false);
    editorSplit_->setSizes({560, 140});

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(editorSplit_, 1);

    connect(run_, &QPushButton::clicked, this, [this] { buildAndRun(); });
    connect(stop_, &QPushButton::clicked, this, [this] { stopProgram(); });
    connect(new QShortcut(QKeySequence(Qt::Key_F5), this), &QShortcut::activated, this, [this] { buildAndRun(); });
    connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F5), this), &QShortcut::activated, this,
            [this] { stopProgram(); });
    build_->onJump = [this](int line, int column) {
        source_->text()->jumpTo(line, column);
        source_->text()->setFocus();
    };
    return column;
}

void StudioWindow::connectLearnerButtons() {
    source_->onChangedState = [this] { refresh(); };
    learner_->onCreated = [this](const QString& name) {
        refresh();
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            if (list_->topLevelItem(i)->data(0, OwnNameRole).toString() == name)
                list_->setCurrentItem(list_->topLevelItem(i));
        source_->text()->setFocus();
    };
    // A program of one's own that goes stops first: nothing is left running that no row can stop.
    learner_->onDeleting = [this](const QString& name) { stopAll(ProgramKey::ownProgram(name)); };
    learner_->onDeleted = [this](const QString&) { refresh(); };
    learner_->onReverted = [this] { refresh(); };
}

void StudioWindow::setToolchain(const Toolchain& toolchain) {
    delete builder_;
    builder_ = new ProgramBuilder(toolchain, this);
    builder_->onFinished = [this](const BuildResult& r) { buildFinished(r); };
}

ProgramBuilder* StudioWindow::builder() {
    if (!builder_)
        setToolchain(Toolchain::load(Toolchain::defaultFile()));
    return builder_;
}

bool StudioWindow::building() const {
    return builder_ && builder_->running();
}

bool StudioWindow::buildAndRun() {
    QTreeWidgetItem* item = list_->currentItem();
    if (!canStart(item))
        return false;
    const QString name = item->text(0);
    const ProgramKey key = keyOf(item);
    // The pane shows the chosen program; what runs is what it shows. A
    // change on disk not yet seen is seen first, and the text saved.
    source_->checkDisk();
    const bool saved = source_->save();
    if (!needsBuild(item)) {
        // A built-in program whose first change could not be copied out
        // has nothing of the learner's to build yet.
        if (!saved) {
            setState(key, QStringLiteral("%1 没有保存：%2").arg(name, source_->lastError()));
            return false;
        }
        return startItem(item);
    }
    const QString file = source_->shownFile();
    // The builder builds one program at a time: this build replaces one of
    // another program still under way (or finished but not yet reported),
    // and that one's line says it will not start.
    if (!pending_.key.isNull() && !(pending_.key == key))
        setState(pending_.key, QStringLiteral("%1 的构建已取消：开始构建 %2 了").arg(pending_.name, name));
    pending_ = {key, name, source_->text()->toPlainText()};
    setState(key, QStringLiteral("正在构建 %1 …").arg(name));
    build_->building(name);
    // Exactly the text shown, saved or not.
    builder()->build(file, ProgramBuilder::defaultOutputDir(file), source_->shownBytes());
    return true;
}

void StudioWindow::buildFinished(const BuildResult& r) {
    if (onBuildFinished)
        onBuildFinished(r);
    // A newer build replaced it, or 停止 ended it: that one reports.
    if (r.outcome == BuildResult::Outcome::Cancelled)
        return;
    const Pending done = std::exchange(pending_, {});
    const QList<CodeEditor::Diagnostic> marks = build_->showResult(r);
    // Marks that stay until the next build; they move with the text as it is mended.
    if (QFileInfo(source_->shownFile()).absoluteFilePath() == r.source)
        source_->text()->setDiagnostics(marks);
    if (!r.ready()) {
        const auto errors = std::count_if(r.diagnostics.begin(), r.diagnostics.end(),
                                          [](const Diagnostic& d) { return d.kind == Diagnostic::Kind::Error; });
        setState(done.key, QStringLiteral("%1 没有构建成功：%2 个错误").arg(done.name, QString::number(errors)));
        // The list of errors shows, even when its pane was folded away.
        const QList<int> sizes = editorSplit_->sizes();
        if (sizes.size() == 2 && sizes[1] < 60)
            editorSplit_->setSizes({sizes[0] + sizes[1] - 140, 140});
        return;
    }
    monitor_->addNote(r.outcome == BuildResult::Outcome::Cached
                          ? QStringLiteral("—— %1 没有改动，不用重新构建 ——").arg(done.name)
                          : QStringLiteral("—— %1 构建好了，用了 %2 秒 ——").arg(done.name, QString::number(r.milliseconds / 1000.0, 'f', 1)));
    startExecutable(done.key, done.name, underName(r.executable, done.name), r.environment(), r.pictureFolder,
                    done.text);
}

bool StudioWindow::stopProgram() {
    const QTreeWidgetItem* item = list_->currentItem();
    const ProgramKey key = keyOf(item);
    if (key.isNull())
        return false;
    const QString name = item->text(0);
    if (building() && pending_.key == key) {
        builder_->cancel();
        pending_ = {};
        build_->output()->appendPlainText(QStringLiteral("构建已取消。"));
        setState(key, QStringLiteral("%1 的构建已取消").arg(name));
        return true;
    }
    for (auto it = running_.rbegin(); it != running_.rend(); ++it) {
        if (it->key != key)
            continue;
        stop(*it);
        return true;
    }
    return false;
}

void StudioWindow::stop(Started& s) {
    s.stopping = true;
    QProcess* process = s.process;
    // A close request first, as the window's close box would send it.
    process->terminate();
    // Then the whole group, itself and all it started, if it is still there.
    QTimer::singleShot(kStopGraceMs, process, [this, process] {
        const auto it = std::find_if(running_.begin(), running_.end(), [&](const Started& r) { return r.process == process; });
        if (it == running_.end() || process->state() == QProcess::NotRunning)
            return;
        for (const qint64 pid : groupMembers(it->pid))
            if (pid != it->pid)
                it->killed.insert(pid);
        ::kill(pid_t(-it->pid), SIGKILL);
    });
    setRunState(s, QStringLiteral("正在停止 %1 …").arg(s.name));
}

void StudioWindow::stopAll(const ProgramKey& key) {
    if (building() && pending_.key == key) {
        builder_->cancel();
        pending_ = {};
    }
    for (Started& s : running_)
        if (s.key == key && !s.stopping)
            stop(s);
}

} // namespace studio

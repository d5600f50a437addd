#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>

#include "build/diagnostics.h"

class QProcess;

namespace studio {

// What a learner's program is built with: the compiler, the runtime's public
// headers, its precompiled forms/forms.h and its libraries, as the build (or
// the install) wrote them into forms-toolchain.conf.
struct Toolchain {
    QString file;        // where it was read from
    QString compiler;
    QString includeDir;  // forms/forms.h and the rest
    QString pchDir;      // forms/forms.h.gch; searched before includeDir
    QString libDir;      // libforms.so and libforms_main.a
    QStringList flags;   // the precompiled header's own, so GCC takes it
    QStringList linkFlags;
    // The debugger's build: its flags and its own precompiled forms/forms.h.
    QStringList debugFlags;
    QString debugPchDir;
    QString error;       // why it cannot be used; empty when it can

    bool usable() const { return error.isEmpty(); }
    // key=value lines; a relative folder is relative to the file's folder.
    static Toolchain load(const QString& file);
    // The build's forms-toolchain.conf beside the studio, else the
    // install's, at its place relative to the studio (share/forms-studio/).
    static QString defaultFile();
    // The one compiler call: source to executable.
    QStringList arguments(const QString& source, const QString& executable) const;
    // Changes when anything the executable depends on besides its source does.
    QByteArray fingerprint() const;
    // The same toolchain building for the debugger (-O0 -g, with the
    // precompiled header made with those flags).
    Toolchain forDebugging() const;
};

struct BuildResult {
    enum class Outcome { Built, Cached, Failed, Cancelled };
    Outcome outcome = Outcome::Failed;
    QString source;          // the file built
    QString executable;      // set when it is ready to start (Built or Cached)
    QString pictureFolder;   // the source's folder: where the program finds its pictures
    QString compilerOutput;  // all the compiler wrote, kept whole (of the last real build when Cached)
    QList<Diagnostic> diagnostics;  // the studio's errors found before compiling, the compiler's and the linker's, then the studio's warnings
    QStringList command;     // the compiler and its arguments
    qint64 milliseconds = 0;
    // When the compiler was seen to start and to end, on the steady clock in
    // nanoseconds (0 when no compiler ran): what a build spends around it.
    qint64 compilerStarted = 0;
    qint64 compilerEnded = 0;

    bool ready() const { return outcome == Outcome::Built || outcome == Outcome::Cached; }
    bool hasErrors() const;
    // What the program is started with: base plus FORMS_PICTURES.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;
};

// Builds one learner's program at a time without blocking the thread it
// lives on; onFinished is called on that thread's event loop once per build,
// never from inside build() or cancel().
class ProgramBuilder : public QObject {
public:
    explicit ProgramBuilder(Toolchain toolchain, QObject* parent = nullptr);
    ~ProgramBuilder() override;  // a running build ends unreported

    std::function<void(const BuildResult&)> onFinished;

    // Builds source into outputDir/<source's base name>, or takes the
    // executable there when source, pictures and toolchain are those of its
    // last successful build and the file is still, by size and hash, the one
    // that build made. A build still running is cancelled first.
    void build(const QString& source, const QString& outputDir);
    // The same, for text as source's contents, whatever the file holds now
    // (an editor's text that could not be saved): errors are placed in
    // source, the program finds its pictures beside it.
    void build(const QString& source, const QString& outputDir, const QByteArray& text);
    // Ends the running build (reported Cancelled); no executable is left.
    void cancel();
    bool running() const;

    const Toolchain& toolchain() const { return toolchain_; }
    // Where build() puts a source's executable when the caller has no
    // folder of its own: under the user's cache folder, one per source path.
    static QString defaultOutputDir(const QString& source);
    // The same for a debugger's build: apart from the one F5 runs.
    static QString defaultDebugOutputDir(const QString& source);

private:
    struct Job;
    void finish(BuildResult result);
    void processEnded(int exitCode, bool crashed);
    void stopProcess();

    Toolchain toolchain_;
    QProcess* process_ = nullptr;
    Job* job_ = nullptr;
    quint64 generation_ = 0;  // a queued report of an older build is dropped
};

}  // namespace studio

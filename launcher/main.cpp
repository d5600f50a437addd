#include "launcher.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("launcher"));
    // The programs are those installed or built beside the launcher.
    const QString dir = QCoreApplication::applicationDirPath();
    // --list prints the programs the window would list, one path a line.
    if (QCoreApplication::arguments().contains(QStringLiteral("--list"))) {
        for (const launcher::BuiltProgram& p : launcher::builtPrograms(dir))
            std::printf("%s\n", p.path.toLocal8Bit().constData());
        return 0;
    }
    launcher::LauncherWindow window(dir);
    window.show();
    return app.exec();
}

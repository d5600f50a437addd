#include "launcher.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("launcher"));
    launcher::LauncherWindow window(QCoreApplication::applicationDirPath());
    window.show();
    return app.exec();
}

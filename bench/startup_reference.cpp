// The yardstick for start-up: the least a toolkit program does to show a
// window of Hello's size (312 x 213 pixels) with one button in it.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("reference");
    window.resize(312, 213);
    QPushButton button("Quit", &window);
    button.setGeometry(192, 144, 105, 41);
    QObject::connect(&button, &QPushButton::clicked, &app, &QApplication::quit);
    window.show();
    return app.exec();
}

// The yardstick for start-up: the least a toolkit program does to show a
// window of Hello's size (312 x 213 pixels) with one button in it. Built a
// second time with HELLO_TEXT, it shows Hello's Chinese text in Hello's font
// instead, which tells the cost of that text from the cost of the runtime.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("reference");
    window.resize(312, 213);
#ifdef HELLO_TEXT
    QFont font;
    font.setFamilies({"AR PL UMing CN"});
    font.setPixelSize(12);
    window.setFont(font);
    QPushButton button(QString::fromUtf8("退出"), &window);
    QLabel label(QString::fromUtf8("你好，欢迎学习程序设计！"), &window);
    label.setGeometry(24, 40, 201, 41);
#else
    QPushButton button("Quit", &window);
#endif
    button.setGeometry(192, 144, 105, 41);
    QObject::connect(&button, &QPushButton::clicked, &app, &QApplication::quit);
    window.show();
    return app.exec();
}

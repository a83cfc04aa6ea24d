// The comparison for the start-up benchmark: an empty Qt Widgets window, linked with QtWidgets only.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 300);
    window.show();
    return app.exec();
}

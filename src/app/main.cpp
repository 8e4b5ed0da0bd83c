#include <QApplication>

#include "wndInkbloom.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    wndInkbloom window;
    window.show();
    return QApplication::exec();
}

#pragma once

#include <QMainWindow>

class wndInkbloom : public QMainWindow {
    Q_OBJECT
public:
    wndInkbloom();
};

#pragma once

#include "MenuBar.h"

class AppleMenuItem;
class QuitMenuItem;

// The program's one menu bar: File, the standard Edit menu, View, List and Watermark. The
// application object and the main window hold the same instance; the window answers the items.
class MenuBar1 : public MenuBar {
    Q_OBJECT
  public:
    // The single instance, built on the first request.
    static MenuBar1& shared();
    // How many times the tree has been built; it must be once.
    static int constructions();

    MenuBar1();
};

#pragma once

#include "MenuItem.h"

// The item that quits the application; platforms that have an application menu show it there.
class QuitMenuItem : public MenuItem {
    Q_OBJECT
  public:
    explicit QuitMenuItem(QObject* parent = nullptr);
};

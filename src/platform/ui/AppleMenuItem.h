#pragma once

#include "MenuItem.h"

// An item that platforms with an application menu show there (the About item).
class AppleMenuItem : public MenuItem {
    Q_OBJECT
  public:
    explicit AppleMenuItem(QObject* parent = nullptr);
};

#include "QuitMenuItem.h"

#include <QCoreApplication>

QuitMenuItem::QuitMenuItem(QObject* parent) : MenuItem(parent) {
    setMenuRole(QAction::QuitRole);
    // Queued, so quitting waits until the triggering event has been fully handled.
    connect(this, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

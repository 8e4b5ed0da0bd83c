/*
 * The About role lets Qt move this item into the application menu on macOS.
 */
#include "AppleMenuItem.h"

AppleMenuItem::AppleMenuItem(QObject* parent) : MenuItem(parent) {
    setMenuRole(QAction::AboutRole);
}

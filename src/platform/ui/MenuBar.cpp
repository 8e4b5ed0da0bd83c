/*
 * Keeps the top-level menus and walks the whole item tree breadth-first through each item's
 * items(). Just before any top-level menu opens, update sets each AutoEnable item from
 * StandardEditing, then emits menusUpdating for the rest.
 */
#include "MenuBar.h"

#include <QMenu>
#include <QMenuBar>

#include "MenuItem.h"
#include "StandardEditing.h"

MenuBar::MenuBar(QObject* parent) : QObject(parent) {}

void MenuBar::Append(MenuItem* menu) {
    menu->setParent(this);
    menus_.append(menu);
    // Asking for the submenu creates it if the menu had none, so every appended menu has one whose
    // opening can be watched.
    connect(menu->submenu(), &QMenu::aboutToShow, this, &MenuBar::update);
}

MenuItem* MenuBar::Child(const QString& name) const {
    QList<MenuItem*> pending = menus_;
    while (!pending.isEmpty()) {
        MenuItem* item = pending.takeFirst();
        if (item->Name() == name) {
            return item;
        }
        pending.append(item->items());
    }
    return nullptr;
}

void MenuBar::attachTo(QMenuBar* bar) {
    for (MenuItem* menu : menus_) {
        bar->addAction(menu);
    }
}

void MenuBar::update() {
    QList<MenuItem*> pending = menus_;
    while (!pending.isEmpty()) {
        MenuItem* item = pending.takeFirst();
        if (item->AutoEnable()) {
            item->setEnabled(StandardEditing::applies(item->Name()));
        }
        pending.append(item->items());
    }
    emit menusUpdating();
}

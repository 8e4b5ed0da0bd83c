#include "MenuItem.h"

#include <QKeySequence>
#include <QMenu>

MenuItem::MenuItem(QObject* parent) : QAction(parent) {}

MenuItem::~MenuItem() {
    delete menu_;
}

void MenuItem::setItemText(const QString& text) {
    text_ = text;
    const bool separator = text == QLatin1String("-");
    setSeparator(separator);
    // Styles draw a separator's text as a section heading, which would show a stray "-".
    setText(separator ? QString() : text);
}

void MenuItem::setKeyboardShortcut(const QString& shortcut) {
    shortcut_ = shortcut;
    QString keys = shortcut;
    // Qt's "Ctrl" is the command key on macOS and Control elsewhere, which is what Cmd means.
    keys.replace(QLatin1String("Cmd+"), QLatin1String("Ctrl+"));
    setShortcut(QKeySequence(keys));
}

QMenu* MenuItem::submenu() {
    if (menu_ == nullptr) {
        menu_ = new QMenu();
        menu_->setTitle(text());
        setMenu(menu_);
    }
    return menu_;
}

void MenuItem::Append(MenuItem* item) {
    item->setParent(this);
    submenu()->addAction(item);
}

QList<MenuItem*> MenuItem::items() const {
    QList<MenuItem*> result;
    if (menu_ != nullptr) {
        for (QAction* a : menu_->actions()) {
            if (auto* item = qobject_cast<MenuItem*>(a)) {
                result << item;
            }
        }
    }
    return result;
}

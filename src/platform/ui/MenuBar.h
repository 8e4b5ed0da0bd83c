#pragma once

#include <QList>
#include <QObject>

class MenuItem;
class QMenuBar;

// A tree of menus that windows show. It owns its menus and items, so a window that shows it can
// be closed without taking the items with it, and several owners can hold the same items.
class MenuBar : public QObject {
    Q_OBJECT
  public:
    explicit MenuBar(QObject* parent = nullptr);

    void Append(MenuItem* menu);
    const QList<MenuItem*>& menus() const { return menus_; }
    // The item with that name at any depth, or null.
    MenuItem* Child(const QString& name) const;

    // Shows the menus in a window's menu bar.
    void attachTo(QMenuBar* bar);

    // Brings enabled states up to date: AutoEnable items by the platform's rules, then whatever
    // listens to menusUpdating. Runs whenever a menu is about to show.
    void update();

  signals:
    void menusUpdating();

  private:
    QList<MenuItem*> menus_;
};

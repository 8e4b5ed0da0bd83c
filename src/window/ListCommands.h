#pragma once

#include <QObject>
#include <functional>

class MenuItem;
class QTreeWidget;

// The commands that take rows off the image list: Delete or Backspace while the list has the
// focus and the List menu's "Remove from List" take the selected row, "Clear List" takes them
// all. Each menu item is enabled only while it has something to act on. After either, no row is
// selected, and `emptied` lets the owner forget the file the selection stood for.
class ListCommands : public QObject {
    Q_OBJECT
  public:
    ListCommands(QTreeWidget* list, MenuItem* remove, MenuItem* clear,
                 std::function<void()> emptied);

    void removeSelected();
    void clearAll();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void updateItems();

    QTreeWidget* list_;
    MenuItem* remove_;
    MenuItem* clear_;
    std::function<void()> emptied_;
};

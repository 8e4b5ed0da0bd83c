#pragma once

#include <QAction>
#include <QString>

class QMenu;

// A menu, a menu item or a separator. Items are found by Name; a Text of "-" makes a separator;
// "&" in a Text marks the access key; a KeyboardShortcut is written "Cmd+<key>" (Cmd is the
// platform's command key: Ctrl here, Command on macOS). With AutoEnable the platform decides at
// every menu update whether the item is enabled.
class MenuItem : public QAction {
    Q_OBJECT
  public:
    explicit MenuItem(QObject* parent = nullptr);
    ~MenuItem() override;

    QString Name() const { return objectName(); }
    void setName(const QString& name) { setObjectName(name); }
    bool AutoEnable() const { return autoEnable_; }
    void setAutoEnable(bool on) { autoEnable_ = on; }
    QString Text() const { return text_; }
    void setItemText(const QString& text);
    QString KeyboardShortcut() const { return shortcut_; }
    void setKeyboardShortcut(const QString& shortcut);

    // The item's own submenu, made on first use; a top-level menu appends its items here.
    void Append(MenuItem* item);
    QMenu* submenu();
    QList<MenuItem*> items() const;

  private:
    bool autoEnable_ = true;
    QString text_;
    QString shortcut_;
    QMenu* menu_ = nullptr;
};

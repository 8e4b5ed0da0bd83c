#pragma once

#include <QHash>
#include <QObject>
#include <functional>

class AppleMenuItem;
class MenuBar1;

// The application object. It holds the shared menu bar, enables the About item at every menu
// update and answers the About command; everything else lives in the main window.
class App : public QObject {
    Q_OBJECT
  public:
    App();
    ~App() override;

    MenuBar1* MenuBar() const { return menuBar_; }
    void setMenuBar(MenuBar1& bar);

    void EnableMenuItems();
    bool _FileAboutInkbloom_Action();

    // Menu handlers by item name; an item with a handler runs it when chosen.
    void _AddMenuHandler(const QString& itemName, std::function<bool()> handler);
    bool hasMenuHandler(const QString& itemName) const { return handlers_.contains(itemName); }

    // The registered application object, or null before start-up made it.
    static App* instance();
    static void registerInstance(App* app);

    // The About box's message, its lines joined by carriage returns.
    static QString aboutMessage();

  private:
    void menuChosen(const QString& itemName);

    MenuBar1* menuBar_ = nullptr;
    QHash<QString, std::function<bool()>> handlers_;
};

// The About item of the application's menu bar.
AppleMenuItem* FileAboutInkbloom();

/*
 * Keeps one registered application object and routes menu choices to handlers by item name.
 * setMenuBar connects every item of the bar, submenus included, to menuChosen, and connects the
 * bar's update signal to EnableMenuItems. Handlers are looked up only when an item is chosen, so
 * they may be added before or after the bar is set.
 */
#include "App.h"

#include "AppleMenuItem.h"
#include "DialogService.h"
#include "MenuBar1.h"
#include "MenuItem.h"

namespace {
App* registered = nullptr;
}

App::App() = default;

App::~App() {
    // Clears the registration only while it still names this object, so deleting a replaced App
    // leaves its successor registered.
    if (registered == this) {
        registered = nullptr;
    }
}

App* App::instance() {
    return registered;
}

void App::registerInstance(App* app) {
    registered = app;
}

void App::setMenuBar(MenuBar1& bar) {
    menuBar_ = &bar;
    connect(&bar, &MenuBar::menusUpdating, this, &App::EnableMenuItems);
    QList<MenuItem*> pending = bar.menus();
    // Breadth-first over the menus: each item's submenu items are queued behind it, and its name
    // is copied into its own slot.
    while (!pending.isEmpty()) {
        MenuItem* item = pending.takeFirst();
        const QString name = item->Name();
        connect(item, &QAction::triggered, this, [this, name] { menuChosen(name); });
        pending.append(item->items());
    }
}

void App::_AddMenuHandler(const QString& itemName, std::function<bool()> handler) {
    handlers_.insert(itemName, std::move(handler));
}

void App::menuChosen(const QString& itemName) {
    const auto it = handlers_.constFind(itemName);
    // A name without a handler is ignored, and a handler's result is discarded.
    if (it != handlers_.cend()) {
        (*it)();
    }
}

void App::EnableMenuItems() {
    if (AppleMenuItem* about = FileAboutInkbloom()) {
        about->setEnabled(true);
    }
}

QString App::aboutMessage() {
    const QChar cr(13);
    return QStringLiteral("Inkbloom") + cr +
           QStringLiteral("Stamps a visible watermark onto your pictures.") + cr +
           QStringLiteral("Copyright \u00A9 2026 the Inkbloom developers");
}

bool App::_FileAboutInkbloom_Action() {
    DialogService::current().showMessage(QStringLiteral("About Inkbloom"), aboutMessage(),
                                         QStringLiteral("Okely Dokely"));
    return false;
}

AppleMenuItem* FileAboutInkbloom() {
    App* app = App::instance();
    // Null before start-up registers an App or gives it a bar, and EnableMenuItems then does
    // nothing.
    if (app == nullptr || app->MenuBar() == nullptr) {
        return nullptr;
    }
    return qobject_cast<AppleMenuItem*>(app->MenuBar()->Child(QStringLiteral("FileAboutInkbloom")));
}

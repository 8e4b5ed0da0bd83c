/*
 * Builds the program's single menu bar from a fixed table. Each row makes an item of the row's
 * class and sets its name, auto-enable, text and shortcut. The item is then appended either to the
 * bar itself or to the menu the row names. shared() creates the one instance on its first call.
 * constructions() reports how many times the constructor has run. Once every row is in place, the
 * standard editing actions are connected to the finished bar.
 */
#include "MenuBar1.h"

#include "AppleMenuItem.h"
#include "MenuItem.h"
#include "QuitMenuItem.h"
#include "StandardEditing.h"

namespace {

// Raised by each run of the constructor and read back by constructions().
int builtCount = 0;

enum class ItemClass { Item, Quit, Apple };

struct Entry {
    const char* menu;  // nullptr: a top-level menu
    const char* name;
    ItemClass kind;
    const char* text;
    const char* shortcut;  // nullptr: left as created (separators)
    bool autoEnable;
};

// Each item row names its menu by the name of an earlier top-level row, so that menu is already on
// the bar when Child is asked for it.
const Entry kTree[] = {
    {nullptr, "FileMenu", ItemClass::Item, "&File", "", true},
    {"FileMenu", "FileQuit", ItemClass::Quit, "&Quit", "Cmd+Q", true},
    {"FileMenu", "FileAboutInkbloom", ItemClass::Apple, "About Inkbloom", "", false},
    {nullptr, "EditMenu", ItemClass::Item, "&Edit", "", true},
    {"EditMenu", "EditUndo", ItemClass::Item, "&Undo", "Cmd+Z", true},
    {"EditMenu", "UntitledMenu1", ItemClass::Item, "-", nullptr, true},
    {"EditMenu", "EditCut", ItemClass::Item, "Cu&t", "Cmd+X", true},
    {"EditMenu", "EditCopy", ItemClass::Item, "&Copy", "Cmd+C", true},
    {"EditMenu", "EditPaste", ItemClass::Item, "&Paste", "Cmd+V", true},
    {"EditMenu", "EditClear", ItemClass::Item, "&Delete", "", true},
    {"EditMenu", "UntitledMenu0", ItemClass::Item, "-", nullptr, true},
    {"EditMenu", "EditSelectAll", ItemClass::Item, "Select &All", "Cmd+A", true},
};

// Item, and any value other than Quit or Apple, falls through to a plain MenuItem.
MenuItem* make(ItemClass kind) {
    switch (kind) {
        case ItemClass::Quit:
            return new QuitMenuItem();
        case ItemClass::Apple:
            return new AppleMenuItem();
        case ItemClass::Item:
            break;
    }
    return new MenuItem();
}

}  // namespace

MenuBar1& MenuBar1::shared() {
    // Lives until the process ends, beyond every window that shows it.
    static MenuBar1* instance = new MenuBar1();
    return *instance;
}

int MenuBar1::constructions() {
    return builtCount;
}

MenuBar1::MenuBar1() {
    ++builtCount;
    for (const Entry& e : kTree) {
        MenuItem* item = make(e.kind);
        item->setName(QString::fromLatin1(e.name));
        item->setAutoEnable(e.autoEnable);
        item->setItemText(QString::fromLatin1(e.text));
        // A null shortcut (the separator rows) leaves the item's shortcut untouched, while an
        // empty string is still set.
        if (e.shortcut != nullptr) {
            item->setKeyboardShortcut(QString::fromLatin1(e.shortcut));
        }
        if (e.menu == nullptr) {
            Append(item);
        } else {
            Child(QString::fromLatin1(e.menu))->Append(item);
        }
    }
    // Runs after every row is appended, so all the items it may look for exist.
    StandardEditing::connectTo(*this);
}

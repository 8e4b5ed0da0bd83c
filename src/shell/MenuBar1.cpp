/*
 * Builds the program's menu tree from a fixed table. Each row makes an item of the right class and
 * sets its name, auto-enable flag, text, checkability and shortcut. The row is then appended
 * either as a top-level menu or under the already built menu it names. Once the whole tree exists,
 * the standard Edit commands are wired to it. One shared instance is made on first request and
 * never deleted, and a counter records each construction.
 */
#include "MenuBar1.h"

#include "AppleMenuItem.h"
#include "MenuItem.h"
#include "QuitMenuItem.h"
#include "StandardEditing.h"

namespace {

// Incremented by every constructor run, so constructions() can show whether more than the one
// shared bar was built.
int builtCount = 0;

enum class ItemClass { Item, Quit, Apple };

struct Entry {
    const char* menu;  // nullptr: a top-level menu
    const char* name;
    ItemClass kind;
    const char* text;
    const char* shortcut;  // nullptr: left as created (separators)
    bool autoEnable;
    // Only the two Watermark rows set this; every other row takes the default.
    bool checkable = false;
};

// Items without AutoEnable are enabled by whoever answers them, when the menus update.
const Entry kTree[] = {
    {nullptr, "FileMenu", ItemClass::Item, "&File", "", true},
    {"FileMenu", "FileOpenDesign", ItemClass::Item, "&Open Design...", "Cmd+O", true},
    {"FileMenu", "FileSaveDesign", ItemClass::Item, "Save &Design...", "", true},
    {"FileMenu", "UntitledMenu2", ItemClass::Item, "-", nullptr, true},
    {"FileMenu", "FileWatermarkAll", ItemClass::Item, "&Watermark All...", "Cmd+Shift+S", false},
    {"FileMenu", "UntitledMenu3", ItemClass::Item, "-", nullptr, true},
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
    {nullptr, "ViewMenu", ItemClass::Item, "&View", "", true},
    {"ViewMenu", "ViewFitInWindow", ItemClass::Item, "&Fit in Window", "Cmd+0", false},
    {"ViewMenu", "ViewActualSize", ItemClass::Item, "&Actual Size", "Cmd+1", false},
    {"ViewMenu", "ViewZoomIn", ItemClass::Item, "Zoom &In", "Cmd++", false},
    {"ViewMenu", "ViewZoomOut", ItemClass::Item, "Zoom &Out", "Cmd+-", false},
    {nullptr, "ListMenu", ItemClass::Item, "&List", "", true},
    {"ListMenu", "ListRemove", ItemClass::Item, "&Remove from List", "", false},
    {"ListMenu", "ListClear", ItemClass::Item, "&Clear List", "", false},
    {nullptr, "WatermarkMenu", ItemClass::Item, "&Watermark", "", true},
    {"WatermarkMenu", "WatermarkScaleToPicture", ItemClass::Item, "&Scale to Picture", "", false,
     true},
    {"WatermarkMenu", "WatermarkOwnPlacement", ItemClass::Item, "&Own Placement for This Picture",
     "", false, true},
};

// Quit and Apple rows get their own subclasses; every other row is a plain MenuItem.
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
        item->setCheckable(e.checkable);
        // An empty string still goes through and gives an empty key sequence; only a null pointer
        // leaves the shortcut as created.
        if (e.shortcut != nullptr) {
            item->setKeyboardShortcut(QString::fromLatin1(e.shortcut));
        }
        if (e.menu == nullptr) {
            Append(item);
        } else {
            // A row's parent menu must appear earlier in kTree than the row itself; otherwise
            // Child returns null here.
            Child(QString::fromLatin1(e.menu))->Append(item);
        }
    }
    // Last, because connectTo wires only the items already in the tree.
    StandardEditing::connectTo(*this);
}

/*
 * Maps an item's name to one edit command, checks whether it fits the focused line edit's state,
 * and carries it out there. connectTo wires a bar's edit items to perform and reruns the bar's
 * update on each focus change.
 */
#include "StandardEditing.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

#include "MenuBar.h"
#include "MenuItem.h"

namespace {

enum class Command { None, Undo, Cut, Copy, Paste, Clear, SelectAll };

// Exact, case-sensitive match against the six Edit item names; any other name, such as
// "FileOpenDesign", gives None.
Command commandOf(const QString& name) {
    static const struct {
        const char* name;
        Command command;
    } kCommands[] = {{"EditUndo", Command::Undo},   {"EditCut", Command::Cut},
                     {"EditCopy", Command::Copy},   {"EditPaste", Command::Paste},
                     {"EditClear", Command::Clear}, {"EditSelectAll", Command::SelectAll}};
    for (const auto& c : kCommands) {
        if (name == QLatin1String(c.name)) {
            return c.command;
        }
    }
    return Command::None;
}

QLineEdit* focusedField() {
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

// None is always allowed, so non-edit AutoEnable items stay enabled; every real command needs a
// focused QLineEdit, so with focus elsewhere all edit items are off.
bool canAct(Command command, const QLineEdit* field) {
    if (command == Command::None) {
        return true;
    }
    if (field == nullptr) {
        return false;
    }
    const bool editable = !field->isReadOnly();
    const bool selected = field->hasSelectedText();
    switch (command) {
        case Command::Undo:
            return editable && field->isUndoAvailable();
        case Command::Cut:
        case Command::Clear:
            return editable && selected;
        case Command::Copy:
            // Copy is refused outside Normal echo mode, so a password-style field never copies its
            // text.
            return selected && field->echoMode() == QLineEdit::Normal;
        case Command::Paste:
            return editable && !QApplication::clipboard()->text().isEmpty();
        case Command::SelectAll:
            return !field->text().isEmpty();
        case Command::None:
            break;
    }
    return true;
}

}  // namespace

bool StandardEditing::applies(const QString& itemName) {
    return canAct(commandOf(itemName), focusedField());
}

void StandardEditing::perform(const QString& itemName) {
    const Command command = commandOf(itemName);
    QLineEdit* field = focusedField();
    // Checked again here because a shortcut can fire without a menu opening, so the enabled state
    // may be stale.
    if (!canAct(command, field) || field == nullptr) {
        return;
    }
    switch (command) {
        case Command::Undo:
            field->undo();
            break;
        case Command::Cut:
            field->cut();
            break;
        case Command::Copy:
            field->copy();
            break;
        case Command::Paste:
            field->paste();
            break;
        case Command::Clear:
            field->del();
            break;
        case Command::SelectAll:
            field->selectAll();
            break;
        case Command::None:
            break;
    }
}

void StandardEditing::connectTo(MenuBar& bar) {
    // Walks the tree once, so only items already in the bar are wired; items appended later get no
    // edit action.
    QList<MenuItem*> pending = bar.menus();
    while (!pending.isEmpty()) {
        MenuItem* item = pending.takeFirst();
        if (commandOf(item->Name()) != Command::None) {
            const QString name = item->Name();
            // The name is captured by value and the item is the context, so the connection ends
            // with the item.
            QObject::connect(item, &QAction::triggered, item, [name] { perform(name); });
        }
        pending.append(item->items());
    }
    QObject::connect(qApp, &QApplication::focusChanged, &bar, [&bar] { bar.update(); });
}

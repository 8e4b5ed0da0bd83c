#pragma once

#include <QString>

class MenuBar;

// The platform's standard Edit commands, acting on the focused text field: Undo, Cut, Copy,
// Paste, Delete (clear the selection) and Select All, known by the items' names.
namespace StandardEditing {

// Whether the item of that name can act now. Items that are no edit command always can.
bool applies(const QString& itemName);
// Carries out the command of that name on the focused text field, if it applies.
void perform(const QString& itemName);
// Makes the edit items of the menu bar act when chosen and keeps their enabled states current
// as the focus moves.
void connectTo(MenuBar& bar);

}  // namespace StandardEditing

#pragma once

#include <QStringList>

class wndInkbloom;

// The files and folders named on the program's command line ("Open With" from a file manager,
// or `inkbloom *.jpg`), added to the list at start as Add File and Add Folder add them.
namespace StartupFiles {

// The paths among the process's arguments, once the Qt application has taken its own.
QStringList fromArguments(int argc, const char* const* argv);

void addTo(wndInkbloom& window, const QStringList& paths);

}  // namespace StartupFiles

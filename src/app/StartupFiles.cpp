/*
 * Turns the process's arguments into paths and adds each to the window's list, folders through
 * addFolder and every other path through addFile.
 */
#include "StartupFiles.h"

#include "FolderItem.h"
#include "wndInkbloom.h"

QStringList StartupFiles::fromArguments(int argc, const char* const* argv) {
    QStringList paths;
    // Index 0 is the program itself, so the paths start at index 1.
    for (int i = 1; i < argc; ++i) {
        paths << QString::fromLocal8Bit(argv[i]);
    }
    return paths;
}

void StartupFiles::addTo(wndInkbloom& window, const QStringList& paths) {
    for (const QString& path : paths) {
        if (FolderItem(path).Directory()) {
            window.addFolder(path);
        } else {
            window.addFile(path);
        }
    }
}

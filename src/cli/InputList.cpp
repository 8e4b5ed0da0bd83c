/*
 * Turns the command-line arguments into one sorted list of distinct files, and splits that list
 * into shares. expand reads folders through FolderFiles, cleans each path, sorts, and drops later
 * paths that resolve to a canonical file already seen. share numbers each distinct base name in
 * order of first appearance. It keeps the files whose number, modulo count, equals index minus
 * one.
 */
#include "InputList.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <algorithm>

#include "FolderFiles.h"
#include "FolderItem.h"

InputList::Expanded InputList::expand(const QStringList& arguments) {
    Expanded result;
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
        // One missing argument empties the whole list and stops the expansion.
        if (!info.exists()) {
            result.files.clear();
            result.reason = QStringLiteral("\"%1\" is neither a file nor a folder").arg(argument);
            return result;
        }
        if (info.isDir()) {
            for (const auto& file : FolderFiles::of(FolderItem(argument))) {
                result.files << QDir::cleanPath(file->path());
            }
        } else {
            result.files << QDir::cleanPath(argument);
        }
    }
    std::sort(result.files.begin(), result.files.end());
    // A file named twice, or once by itself and once through its folder, is done once.
    QSet<QString> seen;
    QStringList once;
    for (const QString& file : result.files) {
        // The canonical path resolves links and relative parts. Because the list is sorted first,
        // the copy kept is the first by cleaned path.
        const QString canonical = QFileInfo(file).canonicalFilePath();
        if (!seen.contains(canonical)) {
            seen.insert(canonical);
            once << file;
        }
    }
    result.files = once;
    return result;
}

QStringList InputList::share(const QStringList& sorted, int index, int count) {
    // With one share or fewer, everything is returned and index is ignored.
    if (count <= 1) {
        return sorted;
    }
    QHash<QString, int> groupOf;
    QStringList mine;
    for (const QString& file : sorted) {
        const QString name = QFileInfo(file).completeBaseName();
        auto it = groupOf.find(name);
        if (it == groupOf.end()) {
            // Example with count 2: for a/beach.jpg, b/beach.png and c/dune.jpg, "beach" gets 0
            // and "dune" gets 1. Share 1 then takes both beach files, and share 2 takes dune.
            it = groupOf.insert(name, static_cast<int>(groupOf.size()));
        }
        if (it.value() % count == index - 1) {
            mine << file;
        }
    }
    return mine;
}

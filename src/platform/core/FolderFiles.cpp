/*
 * Walks a folder's items through Item's 1-based index and keeps, in that order, only the visible
 * items that are not directories and whose names do not start with a dot.
 */
#include "FolderFiles.h"

QList<std::shared_ptr<FolderItem>> FolderFiles::of(const FolderItem& folder) {
    QList<std::shared_ptr<FolderItem>> files;
    for (int i = 1; i <= folder.Count(); ++i) {
        std::shared_ptr<FolderItem> item = folder.Item(i);
        if (item->Name().startsWith(QLatin1Char('.'))) {
            continue;
        }
        if (!item->Visible()) {
            continue;
        }
        if (item->Directory()) {
            continue;
        }
        files.append(item);
    }
    return files;
}

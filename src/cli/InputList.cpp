#include "InputList.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

#include "FolderFiles.h"
#include "FolderItem.h"

InputList::Expanded InputList::expand(const QStringList& arguments) {
    Expanded result;
    for (const QString& argument : arguments) {
        const QFileInfo info(argument);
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
    result.files.erase(std::unique(result.files.begin(), result.files.end()), result.files.end());
    return result;
}

QStringList InputList::share(const QStringList& sorted, int index, int count) {
    if (count <= 1) {
        return sorted;
    }
    QHash<QString, int> groupOf;
    QStringList mine;
    for (const QString& file : sorted) {
        const QString name = QFileInfo(file).completeBaseName();
        auto it = groupOf.find(name);
        if (it == groupOf.end()) {
            it = groupOf.insert(name, static_cast<int>(groupOf.size()));
        }
        if (it.value() % count == index - 1) {
            mine << file;
        }
    }
    return mine;
}

/*
 * Represents a path whose name, visibility and kind are read from QFileInfo on demand, unless the
 * private constructor fixed the last two when a folder was listed. list fills the child cache
 * once, including hidden and system entries. Count and Item both call it first, so the folder is
 * read on first use and never again.
 */
#include "FolderItem.h"

#include <QDirIterator>
#include <QFileInfo>

FolderItem::FolderItem(QString path) : path_(std::move(path)) {}

FolderItem::FolderItem(QString path, bool directory, bool hidden)
    : path_(std::move(path)), directory_(directory), hidden_(hidden) {}

QString FolderItem::Name() const {
    return QFileInfo(path_).fileName();
}

QString FolderItem::DisplayName() const {
    return QFileInfo(path_).fileName();
}

bool FolderItem::Visible() const {
    return !(hidden_ ? *hidden_ : QFileInfo(path_).isHidden());
}

bool FolderItem::Directory() const {
    return directory_ ? *directory_ : QFileInfo(path_).isDir();
}

void FolderItem::list() const {
    if (items_) {
        return;
    }
    items_.emplace();
    QDirIterator it(path_, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        // The iterator's file info carries the type that came with the name, so this asks the
        // file system nothing more per item.
        const QFileInfo info = it.fileInfo();
        items_->append(std::shared_ptr<FolderItem>(
            new FolderItem(info.filePath(), info.isDir(), info.isHidden())));
    }
}

int FolderItem::Count() const {
    list();
    return static_cast<int>(items_->size());
}

std::shared_ptr<FolderItem> FolderItem::Item(int index) const {
    list();
    // Indices run from 1, so index 1 maps to the list's element 0.
    if (index < 1 || index > items_->size()) {
        return nullptr;
    }
    return (*items_)[index - 1];
}

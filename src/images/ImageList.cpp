/*
 * Presents a QTreeWidget as a flat list of files. Each top-level row holds its FolderItem in
 * Qt::UserRole and the file's normalised absolute path in kPathRole. That path is both the tooltip
 * and the key for spotting duplicates. addRows and rowOf(path) compare stored keys, rowOf(file)
 * compares tagged pointers, and setPixelSize rebuilds the tooltip from the stored path.
 */
#include "ImageList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTreeWidget>

#include "FolderFiles.h"

int ImageList::LastIndex() const {
    return list_->topLevelItemCount() - 1;
}

int ImageList::ListIndex() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    // Only the first selected item counts. With nothing selected the result is -1, even if the
    // widget has a current item.
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

void ImageList::setListIndex(int row) {
    // A row out of range, including -1, gives a null item and clears the selection instead.
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        list_->setCurrentItem(item);
        item->setSelected(true);
    } else {
        list_->clearSelection();
    }
}

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
static_assert(kPathRole < ImageList::kFreeRole);

// Files are told apart by their absolute paths, worked out from the names alone: comparing must
// stay cheap for a folder of ten thousand files, so nothing is looked up on disk.
QString key(const QString& path) {
    // Symbolic links are not resolved, so two names that reach one file through a link count as
    // different files.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString pathTip(const QTreeWidgetItem* item) {
    return QDir::toNativeSeparators(item->data(0, kPathRole).toString());
}

QTreeWidgetItem* rowFor(const std::shared_ptr<FolderItem>& file, const QString& path) {
    auto* item = new QTreeWidgetItem(QStringList{file->Name()});
    item->setData(0, Qt::UserRole, QVariant::fromValue(file));
    item->setData(0, kPathRole, path);
    item->setToolTip(0, pathTip(item));
    return item;
}

}  // namespace

void ImageList::addRow(const std::shared_ptr<FolderItem>& file) {
    list_->addTopLevelItem(rowFor(file, key(file->path())));
}

void ImageList::addRows(const QList<std::shared_ptr<FolderItem>>& files) {
    QSet<QString> listed;
    // The set starts with the rows already listed and grows as files are accepted, so a path
    // repeated within files keeps only its first occurrence.
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        listed.insert(list_->topLevelItem(i)->data(0, kPathRole).toString());
    }
    QList<QTreeWidgetItem*> rows;
    rows.reserve(files.size());
    for (const auto& file : files) {
        const QString path = key(file->path());
        if (!listed.contains(path)) {
            listed.insert(path);
            rows.append(rowFor(file, path));
        }
    }
    list_->addTopLevelItems(rows);
}

int ImageList::rowOf(const QString& path) const {
    const QString wanted = key(path);
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        if (list_->topLevelItem(i)->data(0, kPathRole).toString() == wanted) {
            return i;
        }
    }
    return -1;
}

int ImageList::rowOf(const std::shared_ptr<FolderItem>& file) const {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        // This compares shared_ptr identity, so a different FolderItem object for the same path is
        // not found.
        if (CellTag(i) == file) {
            return i;
        }
    }
    return -1;
}

void ImageList::removeRow(int row) {
    delete list_->takeTopLevelItem(row);
}

void ImageList::removeAllRows() {
    list_->clear();
}

void ImageList::setPixelSize(int row, QSize size) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        // The tooltip is rebuilt from the stored path each time, so a second call replaces the
        // size line rather than adding another.
        item->setToolTip(0, QStringLiteral("%1\n%2 \u00D7 %3 pixels")
                                .arg(pathTip(item))
                                .arg(size.width())
                                .arg(size.height()));
    }
}

std::shared_ptr<FolderItem> ImageList::CellTag(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item != nullptr ? item->data(0, Qt::UserRole).value<std::shared_ptr<FolderItem>>()
                           : nullptr;
}

QList<std::shared_ptr<FolderItem>> ImageList::qualifyingFiles(const FolderItem& folder) {
    return FolderFiles::of(folder);
}

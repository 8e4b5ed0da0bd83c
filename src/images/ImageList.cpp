#include "ImageList.h"

#include <QTreeWidget>

#include "FolderFiles.h"

int ImageList::LastIndex() const {
    return list_->topLevelItemCount() - 1;
}

int ImageList::ListIndex() const {
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

void ImageList::setListIndex(int row) {
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        list_->setCurrentItem(item);
        item->setSelected(true);
    } else {
        list_->clearSelection();
    }
}

namespace {
QTreeWidgetItem* rowFor(const std::shared_ptr<FolderItem>& file) {
    auto* item = new QTreeWidgetItem(QStringList{file->Name()});
    item->setData(0, Qt::UserRole, QVariant::fromValue(file));
    return item;
}
}  // namespace

void ImageList::addRow(const std::shared_ptr<FolderItem>& file) {
    list_->addTopLevelItem(rowFor(file));
}

void ImageList::addRows(const QList<std::shared_ptr<FolderItem>>& files) {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(files.size());
    for (const auto& file : files) {
        rows.append(rowFor(file));
    }
    list_->addTopLevelItems(rows);
}

std::shared_ptr<FolderItem> ImageList::CellTag(int row) const {
    const QTreeWidgetItem* item = list_->topLevelItem(row);
    return item != nullptr ? item->data(0, Qt::UserRole).value<std::shared_ptr<FolderItem>>()
                           : nullptr;
}

QList<std::shared_ptr<FolderItem>> ImageList::qualifyingFiles(const FolderItem& folder) {
    return FolderFiles::of(folder);
}

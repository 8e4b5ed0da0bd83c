#pragma once

#include <QList>
#include <memory>

#include "FolderItem.h"

class QTreeWidget;

// The list of gathered image files: one row per file, showing its name, with the file itself
// kept in the row's cell tag. Rows are only ever appended.
class ImageList {
  public:
    explicit ImageList(QTreeWidget* list) : list_(list) {}

    // Index of the last row, -1 when empty.
    int LastIndex() const;
    // The selected row, -1 when none.
    int ListIndex() const;
    // Selects a row; the list's change handler runs at once.
    void setListIndex(int row);

    void addRow(const std::shared_ptr<FolderItem>& file);
    void addRows(const QList<std::shared_ptr<FolderItem>>& files);
    std::shared_ptr<FolderItem> CellTag(int row) const;

    // A folder's files as Add Folder lists them: one level, in the file system's order, leaving
    // out names that begin with a dot, hidden items and subfolders. Nothing is opened.
    static QList<std::shared_ptr<FolderItem>> qualifyingFiles(const FolderItem& folder);

  private:
    QTreeWidget* list_;
};

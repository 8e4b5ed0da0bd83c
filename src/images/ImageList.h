#pragma once

#include <QtCore/qnamespace.h>
#include <QList>
#include <QSize>
#include <memory>

#include "FolderItem.h"

class QTreeWidget;

// The list of gathered image files: one row per file, showing its name, with the file itself
// kept in the row's cell tag and its full path (and pixel size, once known) in the row's tooltip.
// A file is listed once: the same path again finds its row instead of adding one.
class ImageList {
  public:
    // The first data role of a row's cell left to others: the list keeps the file in
    // Qt::UserRole and its path in the role after, and a role shared would lose one or the other.
    static constexpr int kFreeRole = Qt::UserRole + 2;

    explicit ImageList(QTreeWidget* list) : list_(list) {}

    // Index of the last row, -1 when empty.
    int LastIndex() const;
    // The selected row, -1 when none.
    int ListIndex() const;
    // Selects a row; the list's change handler runs at once.
    void setListIndex(int row);

    // Appends a row for the file, which the caller has made sure is not listed yet.
    void addRow(const std::shared_ptr<FolderItem>& file);
    // Appends a row for each file not listed yet, in order.
    void addRows(const QList<std::shared_ptr<FolderItem>>& files);
    std::shared_ptr<FolderItem> CellTag(int row) const;
    // The row listing the file at that path, -1 when none does.
    int rowOf(const QString& path) const;
    // The row whose tag is that very file, -1 when none is.
    int rowOf(const std::shared_ptr<FolderItem>& file) const;

    void removeRow(int row);
    void removeAllRows();
    // Adds the picture's pixel size to the row's tooltip.
    void setPixelSize(int row, QSize size);

    // A folder's files as Add Folder lists them: one level, in the file system's order, leaving
    // out names that begin with a dot, hidden items and subfolders. Nothing is opened.
    static QList<std::shared_ptr<FolderItem>> qualifyingFiles(const FolderItem& folder);

  private:
    QTreeWidget* list_;
};

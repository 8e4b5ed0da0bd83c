#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <memory>
#include <optional>

// A reference to a file or folder by its path. It does not keep the file open, so the file may be
// gone by the time it is read; readers report that as an unreadable file.
class FolderItem {
  public:
    explicit FolderItem(QString path);

    const QString& path() const { return path_; }
    // The file's name with its extension, without the folder.
    QString Name() const;
    // The name as a file manager shows it.
    QString DisplayName() const;
    bool Visible() const;
    bool Directory() const;

    // A folder's items in the order the file system gives them, not sorted; read once, on first
    // use, from the names and types alone (nothing is opened or even stat'ed where the file
    // system reports types with the names).
    int Count() const;
    // The index-th item, counted from 1; null outside 1..Count().
    std::shared_ptr<FolderItem> Item(int index) const;

  private:
    FolderItem(QString path, bool directory, bool hidden);
    void list() const;

    QString path_;
    std::optional<bool> directory_;
    std::optional<bool> hidden_;
    mutable std::optional<QList<std::shared_ptr<FolderItem>>> items_;
};

Q_DECLARE_METATYPE(std::shared_ptr<FolderItem>)

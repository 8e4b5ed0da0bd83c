#pragma once

#include <QString>

// A reference to a file or folder by its path. It does not keep the file open, so the file may be
// gone by the time it is read; readers report that as an unreadable file.
class FolderItem {
  public:
    explicit FolderItem(QString path) : path_(std::move(path)) {}

    const QString& path() const { return path_; }
    // The file's name with its extension, without the folder.
    QString Name() const;
    // The name as a file manager shows it.
    QString DisplayName() const;

  private:
    QString path_;
};

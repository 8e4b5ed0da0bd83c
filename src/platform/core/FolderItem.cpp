#include "FolderItem.h"

#include <QFileInfo>

QString FolderItem::Name() const {
    return QFileInfo(path_).fileName();
}

QString FolderItem::DisplayName() const {
    return QFileInfo(path_).fileName();
}

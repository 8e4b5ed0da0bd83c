#pragma once

#include <QList>
#include <memory>

#include "FolderItem.h"

// The files of a folder that a user means when they hand over the folder: one level, in the file
// system's order, leaving out names that begin with a dot, hidden items and subfolders. Nothing is
// opened. Add Folder and the command line both read folders this way.
namespace FolderFiles {

QList<std::shared_ptr<FolderItem>> of(const FolderItem& folder);

}  // namespace FolderFiles

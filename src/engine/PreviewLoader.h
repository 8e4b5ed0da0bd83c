#pragma once

#include <QString>
#include <memory>

#include "FolderItem.h"
#include "Picture.h"

// An image file made ready to watermark: the clean source picture and an equally large picture
// for the composition, or neither when the file cannot be read or the memory cannot be had.
struct LoadedPicture {
    std::shared_ptr<Picture> orig;
    std::shared_ptr<Picture> marked;
};

class PreviewLoader {
  public:
    static LoadedPicture load(const FolderItem& file);
};

#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

#include "FolderItem.h"
#include "Picture.h"

// An image file made ready to watermark: the clean source picture and an equally large picture
// for the composition, which starts as an exact copy of the source, or neither and the reason in
// plain words, fit for a message after the file's name, when the file cannot be read or the memory
// cannot be had.
struct LoadedPicture {
    std::shared_ptr<Picture> orig;
    std::shared_ptr<Picture> marked;
    QString reason;
};

class PreviewLoader {
  public:
    // Reads the file. Safe on any thread. Once abandoned() answers true the load stops at its
    // next step and gives nothing, so a picture nobody waits for takes no more memory.
    static LoadedPicture load(const FolderItem& file, const std::function<bool()>& abandoned = {});

    // A JPEG file decoded at a reduced size that still covers fitInto, turned upright; a null
    // image for any other file or when the JPEG cannot be read that way. Safe on any thread.
    static QImage reducedJpeg(const FolderItem& file, QSize fitInto);
};

#pragma once

#include <QString>
#include <memory>

#include "Picture.h"

// What opening a picture file gave: the picture, or no picture and the reason in plain words
// ("the file is empty"), fit for a log line or a message after the file's name.
struct ReadResult {
    std::shared_ptr<Picture> picture;
    QString reason;
};

class ImageReader {
  public:
    // Reads any picture file Inkbloom supports into a Picture, upright (its EXIF orientation
    // applied), its transparency as the mask. The format is taken from the file's content, never
    // from its name: Qt's readers come first (JPEG, PNG, BMP, GIF, TIFF, WebP, ICO, PNM, TGA...),
    // ImageMagick reads PSD, SGI and the Targa files Qt cannot. Pictures of up to 500 megapixels
    // open; anything larger, damaged, truncated or unreadable gives no picture and a reason.
    // Safe to call from several threads at once.
    static ReadResult OpenAsPicture(const QString& path);
};

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "WriterResult.h"

// The formats Qt cannot write go through ImageMagick: the picture is encoded into a blob in
// memory, and the blob is saved like any other bytes.
namespace WriterMagick {

struct Coder {
    const char* magick;  // ImageMagick's name for the coder, e.g. "TGA" or "BMP3"
    bool runLength = false;
    // BMP only: ImageMagick writes a version 5 header when the image has a rendering intent and
    // a version 4 header when it has none.
    bool withRenderingIntent = true;
    // PSD only: the file holds the picture twice, as the merged composite every reader shows and
    // as a layer. Photoshop stores the composite of a transparent picture matted onto white, and
    // readers (ImageMagick's among them) take the white back out; the layer keeps the colours as
    // they are.
    bool compositeOverWhite = false;
    // An ICC profile to embed (BMP version 5 and PSD hold one); empty for none.
    QByteArray iccProfile = {};
};

struct Encoded {
    QByteArray bytes;
    QString error;  // empty when bytes hold a complete file
};

// The picture encoded into a file in memory.
Encoded encode(const QImage& image, bool withAlpha, const Coder& coder, const QString& formatName);

// `image` is Format_ARGB32 or Format_RGB32; its alpha is written only when `withAlpha` is set.
WriteResult write(const QString& path, const QImage& image, bool withAlpha, const Coder& coder,
                  const QString& formatName);

}  // namespace WriterMagick

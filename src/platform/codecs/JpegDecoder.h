#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>

// JPEG straight into the program's picture layout with libjpeg-turbo: the decoder writes
// blue-green-red-alpha, which is ARGB32 in memory, into memory made for a full-size picture, so
// a photo is decoded in one pass with no conversion and no second full-size copy. This is what
// makes showing a large photo about as fast as libjpeg-turbo's own djpeg.
namespace JpegDecoder {

enum class Outcome {
    Decoded,
    Unsupported,  // a colour model it does not turn into RGB (CMYK): use another reader
    TooLarge,     // over the pixel limit, by its header: nothing was allocated
    Failed,       // damaged or truncated: no picture
};

struct Result {
    Outcome outcome = Outcome::Failed;
    QImage image;  // Format_ARGB32, opaque, not yet turned upright
    QString reason;
    qint64 width = 0;  // as the header gives them
    qint64 height = 0;
};

// Decodes the JPEG file held in data; a picture over maxPixels is refused from its header.
Result decode(QByteArrayView data, qint64 maxPixels);

}  // namespace JpegDecoder

#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

#include "ImageReader.h"

class QIODevice;

// JPEG straight into the program's picture layout with libjpeg-turbo: the decoder writes
// blue-green-red-alpha, which is ARGB32 in memory, into memory made for a full-size picture, so
// a photo is decoded in one pass with no conversion and no second full-size copy. This is what
// makes showing a large photo about as fast as libjpeg-turbo's own djpeg.
//
// The file is read in chunks as the decoder asks for them, never mapped: a file cut short or
// rewritten by another program while it is decoded is a failed load, not a crash. Whatever the
// file claims, the work stays in proportion to the picture: the data read, the number of scans
// and the passes over the picture are all bounded, and damaged data gives no picture.
namespace JpegDecoder {

enum class Outcome {
    Decoded,
    Unsupported,  // a colour model it does not turn into RGB: use another reader
    TooLarge,     // over the pixel limit, by its header: nothing was allocated
    Failed,       // damaged or truncated: no picture
};

struct Result {
    Outcome outcome = Outcome::Failed;
    QImage image;  // Format_ARGB32, opaque, not yet turned upright
    QString reason;
    qint64 width = 0;  // as the header gives them
    qint64 height = 0;
    int orientation = 1;  // from the EXIF data: 1 upright to 8, as the EXIF standard numbers them
};

// Progressive files with more scans than this are refused, as libjpeg-turbo's own tools do.
inline constexpr int kMaxScans = 500;

// Decodes the JPEG data read from device, which is positioned at its start; a picture over
// maxPixels is refused from its header. With a valid fitInto, the picture is decoded at the
// smallest of 1/1, 1/2, 1/4 or 1/8 of its size whose upright picture (by its EXIF orientation)
// still covers fitInto in both directions (1/8 when even that does), which libjpeg does far
// faster than a full decode.
Result decode(QIODevice& device, qint64 maxPixels, QSize fitInto = {});

// Told, on the decoding thread, of each band of rows of a full-size upright picture as soon as
// it is decoded (first, then count rows of image): a caller can copy a band while it is still in
// the processor's cache instead of going over the whole picture again afterwards.
using RowsDecoded = std::function<void(const QImage& image, int first, int count)>;

// Sets the calling thread's listener for the decodes it runs from now on (empty: none).
void listen(RowsDecoded listener);

// Opens a JPEG file for a preview: decoded at the smallest of 1/1, 1/2, 1/4 or 1/8 of its size
// whose upright picture still covers fitInto (1/8 when even that does), then turned upright by
// its EXIF orientation as ImageReader::OpenAsPicture() does. Files that are not JPEG, or whose
// colour model libjpeg-turbo does not turn into RGB, are read in full by ImageReader.
ReadResult decodeReduced(const QString& path, QSize fitInto);

}  // namespace JpegDecoder

#pragma once

#include <QImage>
#include <QString>

#include <memory>

#include "SourceMetadata.h"
#include "WriterResult.h"

class Picture;

// Writes a picture to a file, one function per format, each with that format's options.
//
// Every function saves safely (see SafeFile): the encoded file replaces the destination only once
// it is complete on disk, so a failure leaves an existing file byte-for-byte as it was. Saving
// onto the file the picture was read from is fine, since the pixels are in memory.
//
// Formats that can carry transparency (PNG, SGI, TGA, PSD) keep the picture's mask as their alpha
// channel; JPEG and BMP have none, so the picture is flattened onto white first. A picture without
// any transparency is written without an alpha channel, which is smaller and reads back the same.
//
// JPEG, PNG and PSD carry on the source file's tags (see SourceMetadata) and its colour profile;
// a version 5 BMP carries the profile only; SGI and TGA carry neither. The pixels are written as
// they are, in the source's colour space, which the kept profile describes.
namespace ImageWriter {

// What of the source file a saved picture carries; nothing when `source` is null.
struct Carried {
    std::shared_ptr<const SourceMetadata> source;
    SourceMetadata::Choice choice;
};

struct JpegOptions {
    // libjpeg's 0..100 scale (0 encodes like 1, its lowest).
    int quality = 75;
    // An upper bound on the file size in bytes, 0 for none. The file is written at the highest
    // quality not above `quality` that fits; when even the lowest quality does not fit, at the
    // lowest quality, with a note saying so. Without a bound the picture is encoded once.
    qint64 targetBytes = 0;
};

// zlib effort 0..9. The default level (6) takes several seconds on a camera-sized photo for a file
// only a few percent smaller than the fast level, so the fast level is the default.
inline constexpr int kFastPngEffort = 1;
inline constexpr int kMaxPngEffort = 9;
struct PngOptions {
    int effort = kFastPngEffort;
};

// The kind of information header in a BMP file. Version 3 (BITMAPINFOHEADER, 40 bytes) is the one
// every reader understands; versions 4 and 5 add colour-space fields some programs want.
enum class BmpHeader { V3, V4, V5 };
struct BmpOptions {
    BmpHeader header = BmpHeader::V3;
};

// SGI, TGA and PSD can each store their pixels plain or run-length compressed.
struct RleOptions {
    bool runLength = true;
};

WriteResult writeJpeg(const QString& path, const Picture& picture, const JpegOptions& options = {},
                      const Carried& carried = {});
WriteResult writePng(const QString& path, const Picture& picture, const PngOptions& options = {},
                     const Carried& carried = {});
WriteResult writeBmp(const QString& path, const Picture& picture, const BmpOptions& options = {},
                     const Carried& carried = {});
WriteResult writeSgi(const QString& path, const Picture& picture, const RleOptions& options = {});
WriteResult writeTga(const QString& path, const Picture& picture, const RleOptions& options = {});
WriteResult writePsd(const QString& path, const Picture& picture, const RleOptions& options = {},
                     const Carried& carried = {});

// True when no pixel of the picture is at all transparent.
bool isOpaque(const QImage& argb32);
bool isOpaqueRow(const QRgb* row, int width);

// One row of non-premultiplied ARGB32 pixels composited over white, into opaque pixels.
void flattenRowOntoWhite(const QRgb* src, QRgb* dst, int width);

// The picture composited over white, as an opaque Format_RGB32 image. An opaque picture is
// returned without copying: the result then shares the picture's pixels and must not outlive it.
QImage flattenOntoWhite(const QImage& argb32);

}  // namespace ImageWriter

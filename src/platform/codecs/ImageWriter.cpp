#include "ImageWriter.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <algorithm>

#include "Picture.h"
#include "SafeFile.h"
#include "WriterJpeg.h"
#include "WriterMagick.h"

namespace {

constexpr int kJpegMaxSide = 65500;  // libjpeg's limit

struct Encoded {
    QByteArray bytes;
    QString error;
};

// A whole picture encoded by Qt into memory. The file is written by SafeFile, which knows the
// system's reason when the disk fails; Qt's encoders would only say "Unknown error" (and its PNG
// encoder leaks when libpng gives up half-way).
Encoded encodeWithQt(const QImage& image, const char* format, const QString& formatName,
                     int quality) {
    Encoded result;
    QBuffer buffer(&result.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        result.error = QStringLiteral("Cannot encode the picture as %1: %2")
                           .arg(formatName, writer.errorString());
        result.bytes = QByteArray();
    }
    return result;
}

WriteResult writeWithQt(const QString& path, const QImage& image, const char* format,
                        const QString& formatName, int quality) {
    const Encoded encoded = encodeWithQt(image, format, formatName, quality);
    if (!encoded.error.isEmpty()) {
        return WriteResult::failure(encoded.error);
    }
    return SafeFile::saveBytes(path, encoded.bytes);
}

// PNG chunks end with the CRC-32 of their type and data.
quint32 pngCrc(const char* data, qsizetype size) {
    quint32 crc = 0xffffffffu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= static_cast<quint8>(data[i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// The profile as an iCCP chunk right after the header, where PNG wants it (before the image
// data). Qt would write one only for a profile it can parse, and rebuilt rather than as it was.
void insertIccChunk(QByteArray& png, const QByteArray& icc) {
    constexpr qsizetype kAfterHeader = 8 + 25;  // signature, then IHDR's length, type, 13, CRC
    if (icc.isEmpty() || png.size() < kAfterHeader) {
        return;
    }
    QByteArray chunk("iCCP");
    chunk += "ICC profile";
    chunk += '\0';
    chunk += '\0';                   // deflate, the only method there is
    chunk += qCompress(icc).mid(4);  // qCompress puts the length in front of the zlib stream
    QByteArray framed;
    auto putWord = [&framed](quint32 word) {  // big-endian
        for (int shift = 24; shift >= 0; shift -= 8) {
            framed += static_cast<char>(word >> shift);
        }
    };
    putWord(static_cast<quint32>(chunk.size() - 4));
    framed += chunk;
    putWord(pngCrc(chunk.constData(), chunk.size()));
    png.insert(kAfterHeader, framed);
}

// The print resolution the source's tags give, in dots per inch; empty when there is none or the
// tags are not to be kept.
QSizeF resolutionOf(const ImageWriter::Carried& carried) {
    if (!carried.source || !carried.choice.keepTags) {
        return {};
    }
    return carried.source->dotsPerInch();
}

// JFIF's own density fields say the resolution too, and some programs read only those: they
// should agree with the EXIF tags, not say "no unit".
void setJfifDensity(QByteArray& jpeg, QSizeF dpi) {
    // SOI, then APP0: length (2), "JFIF\0", version (2), units, X density (2), Y density (2).
    if (dpi.isEmpty() || jpeg.size() < 18 || jpeg.mid(6, 5) != QByteArray("JFIF\0", 5)) {
        return;
    }
    auto put = [&jpeg](qsizetype at, double value) {
        const auto v = static_cast<quint16>(std::clamp(qRound(value), 1, 65535));
        jpeg[at] = static_cast<char>(v >> 8);
        jpeg[at + 1] = static_cast<char>(v & 0xff);
    };
    jpeg[13] = 1;  // dots per inch
    put(14, dpi.width());
    put(16, dpi.height());
}

QByteArray profileOf(const ImageWriter::Carried& carried) {
    return carried.source ? carried.source->iccProfile() : QByteArray();
}

// The source's tags put into an encoded file; a note when they could not be, since the picture
// itself is worth saving all the same.
QString embed(QByteArray& file, const QImage& image, const ImageWriter::Carried& carried) {
    if (!carried.source) {
        return {};
    }
    const QString problem =
        carried.source->embedInto(file, image.width(), image.height(), carried.choice);
    if (problem.isEmpty()) {
        return {};
    }
    return QStringLiteral("The picture was saved without the original's metadata: %1").arg(problem);
}

WriteResult saveWithNote(const QString& path, const QByteArray& bytes, const QString& note) {
    WriteResult result = SafeFile::saveBytes(path, bytes);
    if (result.ok) {
        result.note = note;
    }
    return result;
}

// The picture's pixels as Format_RGB32 when it is opaque (shared, not copied), so that writers
// leave out the alpha channel; otherwise unchanged.
QImage withoutUnusedAlpha(const QImage& argb32, bool opaque) {
    if (!opaque) {
        return argb32;
    }
    return QImage(argb32.constBits(), argb32.width(), argb32.height(), argb32.bytesPerLine(),
                  QImage::Format_RGB32);
}

// Qt's PNG writer takes a 0..100 quality and turns it into the zlib level (100 - q) * 9 / 91;
// this is the quality that gives exactly `effort`.
int pngQualityFor(int effort) {
    const int level = std::clamp(effort, 0, ImageWriter::kMaxPngEffort);
    return 100 - (91 * level + 8) / 9;
}

// The picture's pixels in the one format the writers handle (a shallow copy when they are in it
// already, as they are unless someone replaced the picture's image).
QImage argbPixels(const Picture& picture) {
    const QImage& image = picture.image();
    return image.format() == QImage::Format_ARGB32 ? image
                                                   : image.convertToFormat(QImage::Format_ARGB32);
}

WriteResult emptyPicture(const QString& path) {
    return WriteResult::failure(QStringLiteral("Cannot save %1: the picture has no pixels.")
                                    .arg(QDir::toNativeSeparators(path)));
}

WriteResult writeWithMagick(const QString& path, const Picture& picture,
                            const WriterMagick::Coder& coder, const QString& formatName) {
    const QImage image = argbPixels(picture);
    if (image.isNull()) {
        return emptyPicture(path);
    }
    return WriterMagick::write(path, image, !ImageWriter::isOpaque(image), coder, formatName);
}

}  // namespace

bool ImageWriter::isOpaqueRow(const QRgb* row, int width) {
    // AND-ing a whole row vectorises; one branch per row is enough.
    QRgb all = 0xffffffffu;
    for (int x = 0; x < width; ++x) {
        all &= row[x];
    }
    return qAlpha(all) == 255;
}

bool ImageWriter::isOpaque(const QImage& argb32) {
    if (!argb32.hasAlphaChannel()) {
        return true;
    }
    // QImage's accessors are out-of-line calls, so the sizes are read once, outside the loops.
    const int width = argb32.width();
    const int height = argb32.height();
    for (int y = 0; y < height; ++y) {
        if (!isOpaqueRow(reinterpret_cast<const QRgb*>(argb32.constScanLine(y)), width)) {
            return false;
        }
    }
    return true;
}

void ImageWriter::flattenRowOntoWhite(const QRgb* src, QRgb* dst, int width) {
    for (int x = 0; x < width; ++x) {
        const QRgb p = src[x];
        const auto a = static_cast<unsigned>(qAlpha(p));
        const unsigned white = 255u * (255u - a);
        // (c * a + 255 * (255 - a)) / 255, rounded, without a division.
        auto blend = [&](unsigned c) {
            const unsigned v = c * a + white + 128u;
            return (v + (v >> 8)) >> 8;
        };
        dst[x] = 0xff000000u | blend((p >> 16) & 0xffu) << 16 | blend((p >> 8) & 0xffu) << 8 |
                 blend(p & 0xffu);
    }
}

QImage ImageWriter::flattenOntoWhite(const QImage& argb32) {
    if (isOpaque(argb32)) {
        return withoutUnusedAlpha(argb32, true);
    }
    const int width = argb32.width();
    const int height = argb32.height();
    QImage flat(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        flattenRowOntoWhite(reinterpret_cast<const QRgb*>(argb32.constScanLine(y)),
                            reinterpret_cast<QRgb*>(flat.scanLine(y)), width);
    }
    return flat;
}

WriteResult ImageWriter::writeJpeg(const QString& path, const Picture& picture,
                                   const JpegOptions& options, const Carried& carried) {
    const QImage image = argbPixels(picture);
    if (image.isNull()) {
        return emptyPicture(path);
    }
    if (std::max(image.width(), image.height()) > kJpegMaxSide) {
        return WriteResult::failure(
            QStringLiteral("Cannot save %1 as JPEG: the picture is %2 x %3 pixels, and JPEG holds "
                           "at most %4 pixels across and down.")
                .arg(QDir::toNativeSeparators(path))
                .arg(image.width())
                .arg(image.height())
                .arg(kJpegMaxSide));
    }
    // The encoder flattens transparent rows as it goes: no flattened copy of the whole picture,
    // and no separate pass to find out whether one is needed.
    const QByteArray icc = profileOf(carried);
    WriterJpeg::Encoded encoded = WriterJpeg::encode(image, options.quality, icc);
    if (!encoded.error.isEmpty()) {
        return WriteResult::failure(
            QStringLiteral("Cannot encode the picture as JPEG: %1").arg(encoded.error));
    }
    const QSizeF dpi = resolutionOf(carried);
    QByteArray file = encoded.bytes;
    setJfifDensity(file, dpi);
    QString note = embed(file, image, carried);
    const qint64 target = options.targetBytes;
    if (target > 0 && file.size() > target) {
        // The tags take the same room at every quality, so the pixels get what is left of the
        // limit.
        const qint64 tags = file.size() - encoded.bytes.size();
        encoded = WriterJpeg::searchBelow(image, std::move(encoded),
                                          std::max<qint64>(1, target - tags), icc);
        if (!encoded.error.isEmpty()) {
            return WriteResult::failure(
                QStringLiteral("Cannot encode the picture as JPEG: %1").arg(encoded.error));
        }
        file = encoded.bytes;
        setJfifDensity(file, dpi);
        note = embed(file, image, carried);
        if (file.size() > target) {
            const QString limit =
                QStringLiteral(
                    "The file size limit of %1 bytes could not be met: even at the "
                    "lowest quality the file takes %2 bytes.")
                    .arg(target)
                    .arg(file.size());
            note = note.isEmpty() ? limit : limit + QLatin1Char(' ') + note;
        }
    }
    return saveWithNote(path, file, note);
}

WriteResult ImageWriter::writePng(const QString& path, const Picture& picture,
                                  const PngOptions& options, const Carried& carried) {
    const QImage image = argbPixels(picture);
    if (image.isNull()) {
        return emptyPicture(path);
    }
    QImage pixels = withoutUnusedAlpha(image, isOpaque(image));
    if (const QSizeF dpi = resolutionOf(carried); !dpi.isEmpty()) {
        // Only the image's header changes, not its pixels: PNG's pHYs then says the same as EXIF.
        constexpr double kInchesPerMetre = 1 / 0.0254;
        pixels.setDotsPerMeterX(qRound(dpi.width() * kInchesPerMetre));
        pixels.setDotsPerMeterY(qRound(dpi.height() * kInchesPerMetre));
    }
    Encoded encoded =
        encodeWithQt(pixels, "png", QStringLiteral("PNG"), pngQualityFor(options.effort));
    if (!encoded.error.isEmpty()) {
        return WriteResult::failure(encoded.error);
    }
    insertIccChunk(encoded.bytes, profileOf(carried));
    const QString note = embed(encoded.bytes, image, carried);
    return saveWithNote(path, encoded.bytes, note);
}

WriteResult ImageWriter::writeBmp(const QString& path, const Picture& picture,
                                  const BmpOptions& options, const Carried& carried) {
    const QImage image = argbPixels(picture);
    if (image.isNull()) {
        return emptyPicture(path);
    }
    const QImage flat = flattenOntoWhite(image);
    switch (options.header) {
        case BmpHeader::V3:
            // Qt writes version 3 headers only, and faster than ImageMagick.
            return writeWithQt(path, flat, "bmp", QStringLiteral("BMP"), -1);
        case BmpHeader::V4:
            return WriterMagick::write(path, flat, false, {"BMP", false, false},
                                       QStringLiteral("BMP"));
        case BmpHeader::V5:
            // Only the version 5 header has room for a colour profile.
            return WriterMagick::write(path, flat, false,
                                       {"BMP", false, true, false, profileOf(carried)},
                                       QStringLiteral("BMP"));
    }
    return WriteResult::failure(QStringLiteral("Unknown BMP header kind."));
}

WriteResult ImageWriter::writeSgi(const QString& path, const Picture& picture,
                                  const RleOptions& options) {
    return writeWithMagick(path, picture, {"SGI", options.runLength, true}, QStringLiteral("SGI"));
}

WriteResult ImageWriter::writeTga(const QString& path, const Picture& picture,
                                  const RleOptions& options) {
    return writeWithMagick(path, picture, {"TGA", options.runLength, true}, QStringLiteral("TGA"));
}

WriteResult ImageWriter::writePsd(const QString& path, const Picture& picture,
                                  const RleOptions& options, const Carried& carried) {
    const QImage image = argbPixels(picture);
    if (image.isNull()) {
        return emptyPicture(path);
    }
    WriterMagick::Encoded encoded = WriterMagick::encode(
        image, !isOpaque(image), {"PSD", options.runLength, true, true, profileOf(carried)},
        QStringLiteral("PSD"));
    if (!encoded.error.isEmpty()) {
        return WriteResult::failure(encoded.error);
    }
    const QString note = embed(encoded.bytes, image, carried);
    return saveWithNote(path, encoded.bytes, note);
}

#include "MagickReader.h"

#include <Magick++.h>

#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include <unistd.h>

#include "MagickRuntime.h"

namespace reader {

namespace {

namespace mc = MagickCore;

struct ImageInfoDeleter {
    void operator()(mc::ImageInfo* info) const {
        info->file = nullptr;  // ours, closed by its own owner
        mc::DestroyImageInfo(info);
    }
};
struct ImageDeleter {
    void operator()(mc::Image* image) const { mc::DestroyImageList(image); }
};
struct ExceptionDeleter {
    void operator()(mc::ExceptionInfo* exception) const { mc::DestroyExceptionInfo(exception); }
};
struct StreamCloser {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using ImagePtr = std::unique_ptr<mc::Image, ImageDeleter>;

// QImage's ARGB32 is one 32-bit word a pixel, so its bytes in memory depend on the byte order.
constexpr const char* kPixelOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? "BGRA" : "ARGB";

// A corrupt-image warning means ImageMagick made up pixels where the file had none.
bool failed(const mc::ExceptionInfo& exception) {
    return exception.severity >= mc::ErrorException ||
           exception.severity == mc::CorruptImageWarning;
}

ReadResult failure(const char* coder, const mc::ExceptionInfo& exception) {
    QString detail = QString::fromUtf8(exception.reason ? exception.reason : "unknown error");
    if (exception.description != nullptr && *exception.description != '\0') {
        detail += QStringLiteral(": ") + QString::fromUtf8(exception.description);
    }
    return reader::failure(
        QStringLiteral("the %1 file could not be decoded (%2)").arg(QLatin1String(coder), detail));
}

QString truncatedFile(const char* format) {
    return QStringLiteral("the %1 file ends before its pixel data does: it is truncated")
        .arg(QLatin1String(format));
}

// ImageMagick's SGI reader makes up what a run-length file lacks without a word; every row the
// offset tables list has to lie inside the file.
QString sgiShortfall(const Head& head, QFile& file) {
    constexpr qint64 headerSize = 512;
    const QString truncated = truncatedFile("SGI");
    const bool runLength = head.u8(2) == 1;
    const qint64 bytesPerChannel = head.u8(3);
    const quint16 dimensions = head.be16(4);
    const qint64 width = head.be16(6);
    const qint64 rows = dimensions >= 2 ? head.be16(8) : 1;
    const qint64 channels = dimensions >= 3 ? head.be16(10) : 1;
    if (exceedsLimit(width, rows)) {
        return tooLarge(width, rows);
    }
    const qint64 fileSize = file.size();
    if (!runLength) {
        return fileSize >= headerSize + width * rows * channels * bytesPerChannel ? QString()
                                                                                  : truncated;
    }
    // A table of where each row of each channel starts, then one of how long it is.
    const qint64 count = rows * channels;
    if (fileSize < headerSize + 8 * count) {
        return truncated;
    }
    constexpr qint64 batch = 16384;  // rows at a time, however many the header claims
    for (qint64 first = 0; first < count; first += batch) {
        const qint64 n = std::min(batch, count - first);
        QByteArray starts;
        QByteArray lengths;
        if (file.seek(headerSize + 4 * first)) {
            starts = file.read(4 * n);
        }
        if (file.seek(headerSize + 4 * (count + first))) {
            lengths = file.read(4 * n);
        }
        if (starts.size() != 4 * n || lengths.size() != 4 * n) {
            return truncated;
        }
        for (qint64 i = 0; i < n; ++i) {
            const qint64 start = qFromBigEndian<quint32>(starts.constData() + 4 * i);
            const qint64 length = qFromBigEndian<quint32>(lengths.constData() + 4 * i);
            if (start + length > fileSize) {
                return truncated;
            }
        }
    }
    return {};
}

// A big-endian number of the given width at offset at, or -1 past the end of the file.
qint64 bigEndianAt(QFile& file, qint64 at, int bytes) {
    char buffer[8];
    if (!file.seek(at) || file.read(buffer, bytes) != bytes) {
        return -1;
    }
    quint64 value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = value << 8 | static_cast<quint8>(buffer[i]);
    }
    return value > quint64{std::numeric_limits<qint64>::max()} ? -1 : qint64(value);
}

// The most deflate can pack into one byte: a run of 258 bytes takes at least two bits.
constexpr qint64 kDeflateRatio = 1032;

// The flattened picture is stored raw, PackBits- or ZIP-compressed; PackBits needs at least two
// bytes for every 128 of a row, after a table of the rows' lengths. ImageMagick would allocate the
// whole picture from the header before finding out the data is not there (and when it is cut, it
// puts the picture together from the layers, if they happen to be whole).
QString psdShortfall(const Head& head, QFile& file) {
    const bool large = head.be16(4) == 2;  // PSB: some lengths take 8 bytes
    const qint64 channels = head.be16(12);
    const qint64 rows = head.be32(14);
    const qint64 columns = head.be32(18);
    const qint64 depth = head.be16(22);
    if (exceedsLimit(columns, rows)) {
        return tooLarge(columns, rows);
    }
    qint64 at = 26;
    for (const int lengthBytes : {4, 4, large ? 8 : 4}) {  // colour mode, resources, layers
        const qint64 length = bigEndianAt(file, at, lengthBytes);
        if (length < 0 || length > file.size()) {
            return truncatedFile("PSD");
        }
        at += lengthBytes + length;
    }
    const qint64 compression = bigEndianAt(file, at, 2);
    at += 2;
    const qint64 rowBytes = (columns * depth + 7) / 8;
    qint64 needed = 0;
    if (compression == 0) {
        needed = channels * rows * rowBytes;
    } else if (compression == 1) {
        needed = channels * rows * ((large ? 4 : 2) + 2 * ((rowBytes + 127) / 128));
    } else if (compression == 2 || compression == 3) {
        // ZIP, without or with prediction: deflate packs at most about 1032 bytes into one, so a
        // file with less data than that cannot hold the picture its header claims.
        needed = (channels * rows * rowBytes + kDeflateRatio - 1) / kDeflateRatio;
    } else if (compression < 0) {
        return truncatedFile("PSD");
    }
    return file.size() - at >= needed ? QString() : truncatedFile("PSD");
}

// A run-length packet covers at most 128 pixels and takes a byte more than one pixel.
QString targaShortfall(const Head& head, QFile& file) {
    const qint64 width = head.le16(12);
    const qint64 height = head.le16(14);
    if (exceedsLimit(width, height)) {
        return tooLarge(width, height);
    }
    const qint64 bytesPerPixel = (head.u8(16) + 7) / 8;
    const qint64 mapBytes = head.u8(1) == 1 ? qint64{head.le16(5)} * ((head.u8(7) + 7) / 8) : 0;
    const qint64 dataStart = 18 + head.u8(0) + mapBytes;
    const qint64 pixels = width * height;
    const qint64 needed =
        head.u8(2) >= 9 ? (pixels + 127) / 128 * (1 + bytesPerPixel) : pixels * bytesPerPixel;
    return file.size() - dataStart >= needed ? QString() : truncatedFile("TGA");
}

// What the header alone tells about a file for ImageMagick: that the picture is too large, or
// that the file is too short to hold it. Empty when neither.
QString checkBeforeDecoding(OpenFile& in, const char* coder) {
    if (std::strcmp(coder, "PSD") == 0) {
        return psdShortfall(in.head, in.file);
    }
    if (std::strcmp(coder, "SGI") == 0) {
        return sgiShortfall(in.head, in.file);
    }
    return targaShortfall(in.head, in.file);
}

bool exportable(mc::ColorspaceType colorspace) {
    return colorspace == mc::UndefinedColorspace || colorspace == mc::sRGBColorspace ||
           colorspace == mc::RGBColorspace || colorspace == mc::GRAYColorspace ||
           colorspace == mc::TransparentColorspace;
}

}  // namespace

ReadResult readWithMagick(OpenFile& in, const char* coder) {
    if (!MagickRuntime::policyInForce()) {
        return reader::failure(MagickRuntime::unavailableReason(coder));
    }
    if (!MagickRuntime::mayRead(coder)) {
        return reader::failure(
            QStringLiteral("ImageMagick's settings on this computer refuse to read %1 files")
                .arg(QLatin1String(coder)));
    }
    // ImageMagick reads from a stream of its own on the file we have open, never from the path:
    // it reads the very file we looked at, and nothing in a name ("[0]", "%d", a leading "@") can
    // be taken for an instruction.
    const int fd = ::dup(in.file.handle());
    std::unique_ptr<std::FILE, StreamCloser> stream(fd < 0 ? nullptr : ::fdopen(fd, "rb"));
    if (!stream) {
        if (fd >= 0) {
            ::close(fd);
        }
        return reader::failure(QStringLiteral("the file could not be read again"));
    }
    std::unique_ptr<mc::ImageInfo, ImageInfoDeleter> info(mc::AcquireImageInfo());
    std::unique_ptr<mc::ExceptionInfo, ExceptionDeleter> exception(mc::AcquireExceptionInfo());
    info->file = stream.get();
    std::snprintf(info->filename, sizeof info->filename, "%s:", coder);
    // The first scene only: for a PSD that is the flattened picture, and the layers are skipped.
    info->scene = 0;
    info->number_scenes = 1;

    const QString early = checkBeforeDecoding(in, coder);
    if (!early.isEmpty()) {
        return reader::failure(early);
    }
    std::rewind(stream.get());  // the stream shares its position with the file checked above
    ImagePtr image(mc::PingImage(info.get(), exception.get()));
    if (!image || failed(*exception)) {
        return failure(coder, *exception);
    }
    if (exceedsLimit(qint64(image->columns), qint64(image->rows))) {
        return reader::failure(tooLarge(qint64(image->columns), qint64(image->rows)));
    }
    image.reset();
    mc::ClearMagickException(exception.get());
    std::rewind(stream.get());
    image.reset(mc::ReadImage(info.get(), exception.get()));
    if (!image || failed(*exception)) {
        return failure(coder, *exception);
    }
    if (mc::Image* rest = mc::SplitImageList(image.get())) {
        mc::DestroyImageList(rest);
    }
    // The header that was checked is the one that was decoded, but the size decides the
    // allocation below, so it is checked where it is used.
    if (exceedsLimit(qint64(image->columns), qint64(image->rows))) {
        return reader::failure(tooLarge(qint64(image->columns), qint64(image->rows)));
    }
    // CMYK and Lab PSDs keep their channels as they are; what goes into a QImage is sRGB.
    if (!exportable(image->colorspace) &&
        mc::TransformImageColorspace(image.get(), mc::sRGBColorspace) == mc::MagickFalse) {
        return failure(coder, image->exception);
    }
    // The Targa reader already puts rows and columns in place and records where the file's
    // origin was as the orientation; turning by it would undo the work.
    if (std::strcmp(coder, "TGA") != 0 && image->orientation != mc::UndefinedOrientation &&
        image->orientation != mc::TopLeftOrientation) {
        ImagePtr upright(mc::AutoOrientImage(image.get(), image->orientation, exception.get()));
        if (!upright || failed(*exception)) {
            return failure(coder, *exception);
        }
        image = std::move(upright);
    }
    const auto width = static_cast<int>(image->columns);
    const auto height = static_cast<int>(image->rows);
    QImage pixels(width, height, QImage::Format_ARGB32);
    if (pixels.isNull()) {
        return reader::failure(QStringLiteral("there is not enough memory for the picture"));
    }
    // ARGB32 rows are whole 32-bit words with no padding, so one export fills the image.
    if (mc::ExportImagePixels(image.get(), 0, 0, image->columns, image->rows, kPixelOrder,
                              mc::CharPixel, pixels.bits(), exception.get()) == mc::MagickFalse) {
        return failure(coder, *exception);
    }
    // Readers of images without alpha (the Targa one, for one) may leave the pixel cache's
    // opacity as the memory happened to hold, and the export hands it out all the same.
    const bool hasAlpha = image->matte != mc::MagickFalse;
    image.reset();
    if (!hasAlpha) {
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            for (int x = 0; x < width; ++x) {
                row[x] |= 0xFF000000u;
            }
        }
    }
    return {std::make_shared<Picture>(pixels), {}};
}

}  // namespace reader

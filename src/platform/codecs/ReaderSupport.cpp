#include "ReaderSupport.h"

#include "CmykJpeg.h"
#include "JpegDecoder.h"
#include "PixelBuffer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTransform>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace reader {

namespace {

#ifdef Q_OS_UNIX
QString openError(int error) {
    switch (error) {
        case ENOENT:
            return QStringLiteral("the file does not exist (it may have been moved or deleted)");
        case EACCES:
        case EPERM:
            return QStringLiteral("there is no permission to read the file");
        case ENOTDIR:
            return QStringLiteral("a folder on the way to the file is not a folder");
        default:
            return QStringLiteral("the file could not be opened (%1)")
                .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}
#endif

// Qt refuses, by default, any picture over 256 MB while decoding; ours go up to kMaxPixels at four
// bytes a pixel. Process-wide, so set once.
void raiseQtAllocationLimit() {
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr qint64 megabyte = 1 << 20;
        constexpr qint64 limit = (kMaxPixels * 4 + megabyte - 1) / megabyte;
        QImageReader::setAllocationLimit(int{limit});
    });
}

// Qt's BMP reader stops at the end of the file and returns the rows it has as a whole picture; the
// header tells how much pixel data there must be, so a short file is caught beforehand. Gives the
// reason when the file is too short (or the picture too large), an empty string otherwise or when
// the header does not say.
QString bmpShortfall(const Head& head, qint64 fileSize) {
    if (head.size() < 38) {
        return {};
    }
    const qint64 dataOffset = head.le32(10);
    const quint32 headerSize = head.le32(14);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    quint32 imageSize = 0;
    if (headerSize == 12) {
        width = head.le16(18);
        height = head.le16(20);
        bitsPerPixel = head.le16(24);
    } else if (headerSize >= 40) {
        width = static_cast<qint32>(head.le32(18));
        height = static_cast<qint32>(head.le32(22));
        bitsPerPixel = head.le16(28);
        compression = head.le32(30);
        imageSize = head.le32(34);
    } else {
        return {};
    }
    if (exceedsLimit(width, height < 0 ? -height : height)) {
        return tooLarge(width, height < 0 ? -height : height);
    }
    qint64 needed = 0;
    constexpr quint32 rgb = 0;
    constexpr quint32 rle8 = 1;
    constexpr quint32 rle4 = 2;
    constexpr quint32 bitfields = 3;
    constexpr quint32 alphaBitfields = 6;
    if (compression == rgb || compression == bitfields || compression == alphaBitfields) {
        if (width <= 0 || bitsPerPixel <= 0 || height == 0) {
            return {};
        }
        const qint64 rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        needed = dataOffset + rowBytes * (height < 0 ? -height : height);
    } else if (compression == rle8 || compression == rle4) {
        needed = dataOffset + imageSize;
    } else {
        return {};
    }
    if (fileSize >= needed) {
        return {};
    }
    return QStringLiteral("the BMP file ends before its pixel data does: it is truncated");
}

// Qt's readers fill an image handed to them when it has the size and format they would have
// allocated, so a large picture is decoded straight into memory from the picture pool.
QImage preallocated(QSize size, QImage::Format format) {
    if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32) || !size.isValid()) {
        return {};
    }
    return PixelBuffer::scratchImage(size.width(), size.height(), format);
}

bool skipBytes(QFile& file, qint64 count) {
    const qint64 to = file.pos() + count;
    return to <= file.size() && file.seek(to);
}

// GIF data comes in sub-blocks of up to 255 bytes, the last one empty. Counts the data bytes.
bool skipSubBlocks(QFile& file, qint64* bytes = nullptr) {
    for (;;) {
        char length = 0;
        if (!file.getChar(&length)) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        if (!skipBytes(file, static_cast<quint8>(length))) {
            return false;
        }
        if (bytes != nullptr) {
            *bytes += static_cast<quint8>(length);
        }
    }
}

// The most pixels one byte of LZW data can stand for: a code of 12 bits stands for at most the
// 3839 pixels of the longest string its table can hold.
constexpr qint64 kLzwPixelsPerByte = 2560;

// Qt's GIF reader returns what it decoded of a frame when the file ends inside it, as if it were
// the picture. Walking the blocks up to the end of the first image tells whether it is all there.
bool gifHasWholeFirstImage(QFile& file) {
    constexpr int headerSize = 13;  // signature, version, logical screen descriptor
    char header[headerSize];
    if (!file.seek(0) || file.read(header, headerSize) != headerSize) {
        return false;
    }
    const auto tableBytes = [](quint8 flags) -> qint64 {
        return (flags & 0x80) != 0 ? qint64{3} << ((flags & 0x07) + 1) : 0;
    };
    if (!skipBytes(file, tableBytes(static_cast<quint8>(header[10])))) {
        return false;
    }
    for (;;) {
        char block = 0;
        if (!file.getChar(&block)) {
            return false;
        }
        if (static_cast<quint8>(block) == 0x21) {  // extension: its label, then sub-blocks
            if (!skipBytes(file, 1) || !skipSubBlocks(file)) {
                return false;
            }
        } else if (static_cast<quint8>(block) == 0x2C) {  // image descriptor
            constexpr int descriptorSize = 9;
            char descriptor[descriptorSize];
            if (file.read(descriptor, descriptorSize) != descriptorSize) {
                return false;
            }
            // The local colour table, then the LZW code size, then the image data, which has to
            // be enough for the frame: Qt's reader allocates it before decoding.
            const auto le16 = [&](int at) {
                return qint64{static_cast<quint8>(descriptor[at])} |
                       qint64{static_cast<quint8>(descriptor[at + 1])} << 8;
            };
            qint64 data = 0;
            return skipBytes(file, tableBytes(static_cast<quint8>(descriptor[8])) + 1) &&
                   skipSubBlocks(file, &data) && data >= le16(4) * le16(6) / kLzwPixelsPerByte;
        } else {
            return false;  // the trailer before any image, or not a GIF block at all
        }
    }
}

// Qt's PNG reader allocates the picture from the header and returns the rows it managed to decode;
// the image data, deflate-compressed, has to be at least a 1032nd of the rows it stands for.
QString pngShortfall(QFile& file) {
    constexpr qint64 kDeflateRatio = 1032;
    const QString truncated =
        QStringLiteral("the PNG file holds too little image data for its size: it is truncated");
    qint64 at = 8;  // past the signature
    qint64 needed = -1;
    qint64 data = 0;
    // A file of millions of empty chunks would make the walk itself slow; past this many, libpng
    // is left to read it as it would any other.
    constexpr int kChunksWalked = 1'000'000;
    for (int chunk = 0; chunk < kChunksWalked; ++chunk) {
        char header[8];
        if (!file.seek(at) || file.read(header, 8) != 8) {
            return needed < 0 || data >= needed ? QString() : truncated;
        }
        const qint64 length = qFromBigEndian<quint32>(header);
        const QByteArray type(header + 4, 4);
        if (type == "IHDR" && length >= 13) {
            char fields[13];
            if (file.read(fields, 13) != 13) {
                return truncated;
            }
            const qint64 width = qFromBigEndian<quint32>(fields);
            const qint64 height = qFromBigEndian<quint32>(fields + 4);
            const qint64 depth = static_cast<quint8>(fields[8]);
            const int colourType = static_cast<quint8>(fields[9]);
            const qint64 channels = colourType == 2   ? 3
                                    : colourType == 4 ? 2
                                    : colourType == 6 ? 4
                                                      : 1;
            if (exceedsLimit(width, height)) {
                return tooLarge(width, height);
            }
            needed = height * ((width * channels * depth + 7) / 8 + 1) / kDeflateRatio;
        } else if (type == "IDAT") {
            data += length;
            if (needed >= 0 && data >= needed) {
                return {};
            }
        } else if (type == "IEND") {
            return needed < 0 || data >= needed ? QString() : truncated;
        }
        at += 12 + length;  // length, type, data, CRC
    }
    return {};
}

// Qt's XBM reader fills the rows the file has and leaves the rest of the picture as it found it.
// The data is a C array of hexadecimal numbers, one byte of eight pixels each (two bytes in the
// old X10 form), so a whole file holds as many numbers as the rows need, and a closing brace.
QString xbmShortfall(QFile& file) {
    const QString truncated =
        QStringLiteral("the XBM file ends before its pixel data does: it is truncated");
    // The size, from the "#define NAME_width 16" and "#define NAME_height 16" lines before the
    // data; without them Qt's reader refuses the file itself.
    const QByteArray start = file.peek(4096);
    const auto defined = [&](const char* suffix) -> qint64 {
        const qsizetype at = start.indexOf(suffix);
        if (at < 0) {
            return -1;
        }
        bool ok = false;
        const qint64 value = start.mid(at + qsizetype(std::strlen(suffix)), 12)
                                 .trimmed()
                                 .split('\n')
                                 .value(0)
                                 .trimmed()
                                 .toLongLong(&ok);
        return ok ? value : -1;
    };
    const qint64 width = defined("_width");
    const qint64 height = defined("_height");
    if (width <= 0 || height <= 0) {
        return {};
    }
    // Under Qt's allocation limit, so never more than a few hundred megabytes of text.
    qint64 numbers = 0;
    bool opened = false;
    bool closed = false;
    char previous = '\0';
    constexpr qint64 chunk = qint64{1} << 20;
    QByteArray data;
    while (!closed && !(data = file.read(chunk)).isEmpty()) {
        for (const char c : std::as_const(data)) {
            if (c == '{') {
                opened = true;
            } else if (c == '}' && opened) {
                closed = true;
                break;
            } else if (opened && previous == '0' && (c == 'x' || c == 'X')) {
                ++numbers;
            }
            previous = c;
        }
    }
    const qint64 bytesPerRow = (width + 7) / 8;
    const qint64 shortsPerRow = (width + 15) / 16;
    const qint64 rows = height;
    return closed && (numbers >= bytesPerRow * rows || numbers == shortsPerRow * rows) ? QString()
                                                                                       : truncated;
}

// libjpeg meets the end of a truncated file as if an end marker were there, and Qt returns the
// picture, its missing part grey. At the end of a decode Qt's JPEG reader leaves the file right
// after the last byte libjpeg used, which for a whole picture is its end marker, FF D9.
bool endsAtJpegEndMarker(QFile& file) {
    const qint64 end = file.pos();
    char marker[2];
    return end >= 4 && file.seek(end - 2) && file.read(marker, 2) == 2 &&
           static_cast<quint8>(marker[0]) == 0xFF && static_cast<quint8>(marker[1]) == 0xD9;
}

QImageIOHandler::Transformations fromExif(int orientation) {
    switch (orientation) {
        case 2:
            return QImageIOHandler::TransformationMirror;
        case 3:
            return QImageIOHandler::TransformationRotate180;
        case 4:
            return QImageIOHandler::TransformationFlip;
        case 5:
            return QImageIOHandler::TransformationFlipAndRotate90;
        case 6:
            return QImageIOHandler::TransformationRotate90;
        case 7:
            return QImageIOHandler::TransformationMirrorAndRotate90;
        case 8:
            return QImageIOHandler::TransformationRotate270;
        default:
            return QImageIOHandler::TransformationNone;
    }
}

}  // namespace

QString tooBig(qint64 bytes) {
    return QStringLiteral("the file is %1 GB, more than any picture Inkbloom can open takes up")
        .arg(double(bytes) / 1e9, 0, 'f', 1);
}

Head::Head(const char* data, qsizetype size) : size_(std::clamp<qsizetype>(size, 0, kSize)) {
    std::memcpy(bytes_.data(), data, size_t(size_));
}

bool Head::startsWith(const char* magic, qsizetype length) const {
    return length <= size_ && std::memcmp(bytes_.data(), magic, size_t(length)) == 0;
}

Signature sniff(const Head& head) {
    // The start marker alone, as Qt's JPEG reader has it: libjpeg skips whatever comes before the
    // next marker, so every file either reader would take is read with our bounds.
    if (head.startsWith("\xFF\xD8", 2)) {
        return Signature::Jpeg;
    }
    if (head.startsWith("\x89PNG\r\n\x1A\n", 8)) {
        return Signature::Png;
    }
    if (head.startsWith("GIF87a", 6) || head.startsWith("GIF89a", 6)) {
        return Signature::Gif;
    }
    if (head.startsWith("BM", 2) && head.size() >= 18) {
        const quint32 headerSize = head.le32(14);
        if (headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
            headerSize == 64 || headerSize == 108 || headerSize == 124) {
            return Signature::Bmp;
        }
    }
    if (head.startsWith("II*\0", 4) || head.startsWith("MM\0*", 4) || head.startsWith("II+\0", 4) ||
        head.startsWith("MM\0+", 4)) {
        return Signature::Tiff;
    }
    if (head.startsWith("RIFF", 4) && head.u8(8) == 'W' && head.u8(9) == 'E' &&
        head.u8(10) == 'B' && head.u8(11) == 'P') {
        return Signature::WebP;
    }
    // Version 1 is PSD, version 2 the large-document variant, which the same coder reads.
    if (head.startsWith("8BPS\0\1", 6) || head.startsWith("8BPS\0\2", 6)) {
        return Signature::Psd;
    }
    // The magic number, then the storage (verbatim or RLE) and the bytes per channel.
    if (head.startsWith("\x01\xDA", 2) && head.size() >= 4 && head.u8(2) <= 1 &&
        (head.u8(3) == 1 || head.u8(3) == 2)) {
        return Signature::Sgi;
    }
    if (head.startsWith("\x8AMNG\r\n\x1A\n", 8) || head.startsWith("icns", 4)) {
        return Signature::OtherImage;
    }
    return Signature::None;
}

bool plausibleTarga(const Head& head, qint64 fileSize) {
    constexpr int headerSize = 18;
    if (head.size() < headerSize) {
        return false;
    }
    const quint8 idLength = head.u8(0);
    const quint8 mapType = head.u8(1);
    const quint8 imageType = head.u8(2);
    const quint16 mapFirst = head.le16(3);
    const quint16 mapLength = head.le16(5);
    const quint8 mapEntryBits = head.u8(7);
    const quint16 width = head.le16(12);
    const quint16 height = head.le16(14);
    const quint8 bitsPerPixel = head.u8(16);
    const quint8 descriptor = head.u8(17);

    // Types 1-3 are colour-mapped, true-colour and greyscale, 9-11 the same run-length encoded.
    const bool mapped = imageType == 1 || imageType == 9;
    const bool trueColour = imageType == 2 || imageType == 10;
    const bool grey = imageType == 3 || imageType == 11;
    if (!mapped && !trueColour && !grey) {
        return false;
    }
    if (mapType == 1) {
        if (mapLength == 0 || (mapEntryBits != 15 && mapEntryBits != 16 && mapEntryBits != 24 &&
                               mapEntryBits != 32)) {
            return false;
        }
    } else if (mapType != 0 || mapped || mapFirst != 0 || mapLength != 0 || mapEntryBits != 0) {
        // An image without a colour map has its colour map fields zero.
        return false;
    }
    if (width == 0 || height == 0) {
        return false;
    }
    const bool depthFits = trueColour ? (bitsPerPixel == 15 || bitsPerPixel == 16 ||
                                         bitsPerPixel == 24 || bitsPerPixel == 32)
                                      : (bitsPerPixel == 8 || bitsPerPixel == 16);
    // The two top descriptor bits (interleaving) are unused; at most 8 alpha bits.
    if (!depthFits || (descriptor & 0xC0) != 0 || (descriptor & 0x0F) > 8) {
        return false;
    }
    const qint64 mapBytes = mapType == 1 ? qint64{mapLength} * ((mapEntryBits + 7) / 8) : 0;
    return fileSize > headerSize + idLength + mapBytes;
}

ReadResult failure(const QString& reason) {
    return {nullptr, reason};
}

bool exceedsLimit(qint64 width, qint64 height) {
    // Divided rather than multiplied: headers can claim sizes whose product overflows.
    return width > 0 && height > 0 && width > kMaxPixels / height;
}

QString tooLarge(qint64 width, qint64 height) {
    return QStringLiteral(
               "the picture is %1 × %2 pixels, more than the %3 megapixels Inkbloom can open")
        .arg(width)
        .arg(height)
        .arg(kMaxPixels / 1'000'000);
}

void open(const QString& path, OpenFile& out) {
#ifdef Q_OS_UNIX
    // Not blocking: a pipe opens at once instead of waiting for a writer, and is then refused.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        out.reason = openError(errno);
        return;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size == 0) {
        out.reason = S_ISDIR(status.st_mode)   ? QStringLiteral("it is a folder, not a file")
                     : S_ISREG(status.st_mode) ? QStringLiteral("the file is empty")
                                               : QStringLiteral("it is not a regular file");
        ::close(fd);
        return;
    }
    if (status.st_size > kMaxFileBytes) {
        out.reason = tooBig(status.st_size);
        ::close(fd);
        return;
    }
    // O_NONBLOCK means nothing for a regular file, so it can stay.
    if (!out.file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        out.reason =
            QStringLiteral("the file could not be opened (%1)").arg(out.file.errorString());
        ::close(fd);
        return;
    }
#else
    const QFileInfo info(path);
    if (info.isDir()) {
        out.reason = QStringLiteral("it is a folder, not a file");
        return;
    }
    out.file.setFileName(path);
    if (!out.file.open(QIODevice::ReadOnly)) {
        out.reason =
            QStringLiteral("the file could not be opened (%1)").arg(out.file.errorString());
        return;
    }
    if (out.file.size() == 0) {
        out.file.close();
        out.reason = QStringLiteral("the file is empty");
        return;
    }
    if (out.file.size() > kMaxFileBytes) {
        out.file.close();
        out.reason = tooBig(out.file.size());
        return;
    }
#endif
    char head[Head::kSize];
    out.head = Head(head, std::max<qint64>(out.file.peek(head, Head::kSize), 0));
    out.size = out.file.size();
    out.modified = out.file.fileTime(QFileDevice::FileModificationTime);
}

bool changedSinceOpened(OpenFile& in) {
    return in.file.size() != in.size ||
           in.file.fileTime(QFileDevice::FileModificationTime) != in.modified;
}

QString changedWhileRead() {
    return QStringLiteral("the file changed while it was being read");
}

ReadResult decodeWithQt(QImageReader& reader, OpenFile& in, Signature signature) {
    raiseQtAllocationLimit();
    if (signature == Signature::Gif) {
        const bool whole = gifHasWholeFirstImage(in.file);
        if (!in.file.seek(0)) {
            return failure(QStringLiteral("the file could not be read again"));
        }
        if (!whole) {
            return failure(QStringLiteral("the GIF file ends inside its picture: it is truncated"));
        }
    }
    // These look at the whole file, so they come before the reader reads its header.
    QString shortfall;
    if (signature == Signature::Png) {
        shortfall = pngShortfall(in.file);
    } else if (reader.format() == "xbm") {
        shortfall = xbmShortfall(in.file);
    }
    if (!in.file.seek(0)) {
        return failure(QStringLiteral("the file could not be read again"));
    }
    if (!shortfall.isEmpty()) {
        return failure(shortfall);
    }
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && exceedsLimit(size.width(), size.height())) {
        return failure(tooLarge(size.width(), size.height()));
    }
    if (signature == Signature::Bmp) {
        shortfall = bmpShortfall(in.head, in.file.size());
        if (!shortfall.isEmpty()) {
            return failure(shortfall);
        }
    }
    QImage image = preallocated(size, reader.imageFormat());
    if (!reader.read(&image) || image.isNull()) {
        return failure(QStringLiteral("the picture could not be decoded (%1)")
                           .arg(reader.errorString().toLower()));
    }
    if (signature == Signature::Jpeg && !endsAtJpegEndMarker(in.file)) {
        return failure(QStringLiteral(
            "the JPEG data stops before the end of the picture: the file is truncated or damaged"));
    }
    // For the few readers that cannot tell the size beforehand; Qt's allocation limit has kept
    // what they allocated within bounds.
    if (exceedsLimit(image.width(), image.height())) {
        return failure(tooLarge(image.width(), image.height()));
    }
    // RGB32 is ARGB32 with every alpha 0xFF, so it only needs relabelling, which unlike
    // convertTo() also works on a buffer of our own. Other formats convert in place where the
    // layout allows; otherwise the decoded image goes as soon as its conversion exists.
    if (image.format() == QImage::Format_RGB32) {
        image.reinterpretAsFormat(QImage::Format_ARGB32);
    } else {
        image.convertTo(QImage::Format_ARGB32);
    }
    if (image.isNull()) {
        return failure(QStringLiteral("there is not enough memory for the picture"));
    }
    return {std::make_shared<Picture>(image), {}};
}

std::optional<ReadResult> decodeJpeg(OpenFile& in, QSize fitInto) {
    JpegDecoder::Result decoded;
    if (const std::optional<QSize> frame = CmykJpeg::profiledCmykFrame(in.file)) {
        // CMYK through its own profile: rare, print work, and read whole since the profile must be
        // in hand before the first row. Even at the best quality such a file stays well under
        // twice its raw ink samples, so a larger one is refused before it is read.
        const qint64 pixels = qint64{frame->width()} * frame->height();
        if (pixels > kMaxPixels) {
            return failure(tooLarge(frame->width(), frame->height()));
        }
        if (in.file.size() > pixels * 8 + (qint64{16} << 20)) {
            return failure(QStringLiteral("the file is larger than its picture can be"));
        }
        if (!in.file.seek(0)) {
            return failure(QStringLiteral("the file could not be read"));
        }
        const QByteArray data = in.file.readAll();
        decoded = CmykJpeg::decode(data, kMaxPixels);
    } else if (!in.file.seek(0)) {
        return failure(QStringLiteral("the file could not be read"));
    } else {
        decoded = JpegDecoder::decode(in.file, kMaxPixels, fitInto);
    }
    if (decoded.outcome == JpegDecoder::Outcome::Unsupported) {
        in.file.seek(0);
        return std::nullopt;
    }
    if (decoded.outcome == JpegDecoder::Outcome::TooLarge) {
        return failure(tooLarge(decoded.width, decoded.height));
    }
    if (decoded.outcome == JpegDecoder::Outcome::Failed) {
        return failure(decoded.reason);
    }
    if (changedSinceOpened(in)) {
        return failure(changedWhileRead());
    }
    // The orientation applied as Qt applies it: mirror and flip first, then a quarter turn
    // clockwise.
    const QImageIOHandler::Transformations turn = fromExif(decoded.orientation);
    QImage image = std::move(decoded.image);
    if (turn == QImageIOHandler::TransformationRotate270) {
        image = image.transformed(QTransform().rotate(270));
    } else if (turn != QImageIOHandler::TransformationNone) {
        image = std::move(image).mirrored(turn & QImageIOHandler::TransformationMirror,
                                          turn & QImageIOHandler::TransformationFlip);
        if (turn & QImageIOHandler::TransformationRotate90) {
            image = image.transformed(QTransform().rotate(90));
        }
    }
    return ReadResult{std::make_shared<Picture>(image), {}};
}

}  // namespace reader

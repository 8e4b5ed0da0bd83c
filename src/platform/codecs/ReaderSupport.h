#pragma once

// What the readers share: opening a file safely, recognising formats by their first bytes, the
// size limit, and decoding with Qt. Internal to the codecs.

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QString>
#include <array>
#include <optional>

#include "ImageReader.h"

class QImageReader;

namespace reader {

// The largest picture we open. At four bytes a pixel it stays under 2 GB, which a QImage can hold.
inline constexpr qint64 kMaxPixels = 500'000'000;

// The largest file we read. A picture at the limit takes 16 bytes a pixel even with four channels
// of 32 bits and no compression; a larger file is refused before anything of it is read (a
// picture signature followed by gigabytes of nothing would otherwise be read through).
inline constexpr qint64 kMaxFileBytes = kMaxPixels * 16;

// Formats told apart by their first bytes. Targa has no signature and is never among them.
enum class Signature { None, Jpeg, Png, Gif, Bmp, Tiff, WebP, Psd, Sgi, OtherImage };

// The first bytes of a file, enough for every header we look at, read field by field; bytes past
// the end of a shorter file read as zero.
class Head {
  public:
    static constexpr qsizetype kSize = 64;

    Head() = default;
    Head(const char* data, qsizetype size);

    qsizetype size() const { return size_; }
    quint8 u8(qsizetype at) const { return at >= 0 && at < kSize ? bytes_[size_t(at)] : 0; }
    quint16 le16(qsizetype at) const { return quint16(u8(at) | u8(at + 1) << 8); }
    quint32 le32(qsizetype at) const { return quint32(le16(at)) | quint32(le16(at + 2)) << 16; }
    quint16 be16(qsizetype at) const { return quint16(u8(at) << 8 | u8(at + 1)); }
    quint32 be32(qsizetype at) const { return quint32(be16(at)) << 16 | quint32(be16(at + 2)); }
    bool startsWith(const char* magic, qsizetype length) const;

  private:
    std::array<quint8, kSize> bytes_{};
    qsizetype size_ = 0;
};

Signature sniff(const Head& head);

// Whether the 18-byte Targa header at the start of a file of fileSize bytes describes an image
// ImageMagick's Targa reader could read.
bool plausibleTarga(const Head& head, qint64 fileSize);

ReadResult failure(const QString& reason);
bool exceedsLimit(qint64 width, qint64 height);
QString tooLarge(qint64 width, qint64 height);
QString tooBig(qint64 fileBytes);

// An open file and its first bytes, or the reason it could not be opened.
struct OpenFile {
    QFile file;
    Head head;
    QString reason;
    qint64 size = 0;     // when it was opened
    QDateTime modified;  // when it was opened
    bool isOpen() const { return file.isOpen(); }
};

// Whether the open file was cut, extended or rewritten since it was opened: what was decoded may
// then be part old, part new, and is no picture.
bool changedSinceOpened(OpenFile& in);
QString changedWhileRead();

// Opens path when it is a non-empty regular file. Folders, devices and pipes are refused
// without being read: opening a pipe for reading would otherwise wait for a writer.
void open(const QString& path, OpenFile& out);

// Decodes with the reader, which reads from file (positioned at its start) and whose format is
// either decided from the content or set: the size is checked before anything is allocated, a
// truncated file is refused even where Qt would return the part it managed to decode, and the
// picture comes back as ARGB32, converted in place where the layout allows.
ReadResult decodeWithQt(QImageReader& reader, OpenFile& in, Signature signature);

// Decodes a JPEG file with libjpeg-turbo straight into the picture's memory and turns it upright
// by its EXIF orientation. With a valid fitInto, decoded reduced as JpegDecoder::decode() does,
// so that the upright picture covers fitInto. Nothing when libjpeg cannot turn the file's colour
// model into RGB.
std::optional<ReadResult> decodeJpeg(OpenFile& in, QSize fitInto = {});

}  // namespace reader

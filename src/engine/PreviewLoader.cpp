#include "PreviewLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cstring>
#include <thread>

#include "ImageReader.h"
#include "JpegDecoder.h"
#include "PixelBuffer.h"

namespace {

// Photos bigger than this per byte of file are taken for what they are: damaged or crafted
// headers, whose memory is not readied ahead of the decoder.
constexpr qint64 kMaxPixelsPerFileByte = 1000;

// The memory of the source and the composed picture, readied while the file decodes: a picture
// of a size not seen before would otherwise fault its memory in page by page, which costs a
// large part of the decode again.
// The picture's size by its header, when it is believable.
QSize prepareMemory(const QString& path) {
    QImageReader probe(path);
    const QSize size = probe.size();
    const qint64 pixels = qint64{size.width()} * size.height();
    if (!size.isValid() || pixels > QFileInfo(path).size() * kMaxPixelsPerFileByte) {
        return {};
    }
    PixelBuffer::prepare(size.width(), size.height(), 2);
    return size;
}

// Copies each band of a JPEG's rows into the composed picture as it is decoded, while the band
// is still in the processor's cache: far cheaper than a copy of the whole picture afterwards.
// Whether every row arrived in order is known at the end; otherwise the copy is made then.
class CopyWhileDecoding {
  public:
    explicit CopyWhileDecoding(QImage& target) : target_(target) {
        if (!target_.isNull()) {
            bits_ = target_.bits();
            JpegDecoder::listen([this](const QImage& image, int first, int count) {
                take(image, first, count);
            });
        }
    }
    ~CopyWhileDecoding() { JpegDecoder::listen({}); }
    CopyWhileDecoding(const CopyWhileDecoding&) = delete;
    CopyWhileDecoding& operator=(const CopyWhileDecoding&) = delete;

    // Whether the target holds a copy of all of picture.
    bool copied(const QImage& picture) const {
        return !target_.isNull() && whole_ && next_ == target_.height() &&
               picture.constBits() == source_ && picture.size() == target_.size();
    }

  private:
    void take(const QImage& image, int first, int count) {
        if (image.size() != target_.size() || first != next_) {
            whole_ = false;
            return;
        }
        source_ = image.constBits();
        const auto rowBytes = static_cast<size_t>(image.width()) * sizeof(QRgb);
        for (int y = first; y < first + count; ++y) {
            std::memcpy(bits_ + y * target_.bytesPerLine(), image.constScanLine(y), rowBytes);
        }
        next_ = first + count;
    }

    QImage& target_;
    uchar* bits_ = nullptr;
    const uchar* source_ = nullptr;
    int next_ = 0;
    bool whole_ = true;
};

// The composed picture starts as a copy of the source, made here rather than by the first
// composition on the window's thread; two threads share the copy of a photo's tens of megabytes.
void copyInHalves(const Picture& from, Picture& to) {
    // Taken once, before the threads: asking a QImage for writable bits is not thread-safe.
    uchar* target = to.image().bits();
    const uchar* source = from.image().constBits();
    const qsizetype toStride = to.image().bytesPerLine();
    const qsizetype fromStride = from.image().bytesPerLine();
    const auto rowBytes = static_cast<size_t>(from.Width()) * sizeof(QRgb);
    const auto copyRows = [=](int first, int end) {
        for (qsizetype y = first; y < end; ++y) {
            std::memcpy(target + y * toStride, source + y * fromStride, rowBytes);
        }
    };
    const int half = from.Height() / 2;
    std::thread top(copyRows, 0, half);
    copyRows(half, from.Height());
    top.join();
}

LoadedPicture read(const FolderItem& file, const std::function<bool()>& abandoned) {
    const QSize size = prepareMemory(file.path());
    // The composed picture is made first, so that a JPEG's rows go into it as they are decoded.
    QImage composed = size.isValid()
                          ? PixelBuffer::scratchImage(size.width(), size.height(),
                                                      QImage::Format_ARGB32)
                          : QImage();
    ReadResult read;
    bool copied = false;
    {
        const CopyWhileDecoding copy(composed);
        read = ImageReader::OpenAsPicture(file.path());
        copied = read.picture && copy.copied(read.picture->image());
    }
    if (!read.picture) {
        return {nullptr, nullptr, read.reason};
    }
    if (abandoned && abandoned()) {
        return {};
    }
    // The source is the file's picture drawn onto a new, fully transparent 32-bit picture of its
    // size. Drawing onto full transparency reproduces the drawn picture exactly, so the decoded
    // picture is taken as it is: one full-size copy and one full-size pass fewer, and the file's
    // own picture is gone the moment the source exists.
    std::shared_ptr<Picture> orig = std::move(read.picture);
    if (composed.size() != orig->image().size()) {
        composed = PixelBuffer::scratchImage(orig->Width(), orig->Height(), QImage::Format_ARGB32);
    }
    if (composed.isNull()) {
        return {nullptr, nullptr, QStringLiteral("there is not enough memory for the picture")};
    }
    auto marked = std::make_shared<Picture>(composed);
    composed = QImage();
    if (!copied) {
        copyInHalves(*orig, *marked);
    }
    return {std::move(orig), std::move(marked), {}};
}

}  // namespace

LoadedPicture PreviewLoader::load(const FolderItem& file, const std::function<bool()>& abandoned) {
    LoadedPicture loaded = read(file, abandoned);
    // Memory the previous pictures gave back and this one did not reuse goes back to the system.
    PixelBuffer::trim();
    return loaded;
}

QImage PreviewLoader::reducedJpeg(const FolderItem& file, QSize fitInto) {
    if (!fitInto.isValid() || fitInto.isEmpty()) {
        return {};
    }
    // Only a JPEG decodes at a fraction of its size for a fraction of the time; any other file
    // would be read in full here and again for the picture itself.
    QFile in(file.path());
    char magic[3] = {};
    if (!in.open(QIODevice::ReadOnly) || in.read(magic, 3) != 3 ||
        QByteArray(magic, 3) != QByteArray("\xFF\xD8\xFF", 3)) {
        return {};
    }
    in.close();
    const ReadResult reduced = JpegDecoder::decodeReduced(file.path(), fitInto);
    if (!reduced.picture) {
        return {};
    }
    // A JPEG the fast decoder cannot take comes back at full size: too large to be scaled for
    // the screen on the way, and the full load shows it soon enough.
    const QImage& image = reduced.picture->image();
    if (qint64{image.width()} * image.height() > 16 * qint64{fitInto.width()} * fitInto.height()) {
        return {};
    }
    return image;
}

#include "PreviewLoader.h"

#include <QFile>

#include "ImageReader.h"
#include "JpegDecoder.h"
#include "PixelBuffer.h"

namespace {

LoadedPicture read(const FolderItem& file, const std::function<bool()>& abandoned) {
    ReadResult read = ImageReader::OpenAsPicture(file.path());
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
    // The composition that follows at once writes every pixel of the composed picture, so its
    // memory needs no clearing first.
    QImage composed =
        PixelBuffer::scratchImage(orig->Width(), orig->Height(), QImage::Format_ARGB32);
    if (composed.isNull()) {
        return {nullptr, nullptr, QStringLiteral("there is not enough memory for the picture")};
    }
    return {std::move(orig), std::make_shared<Picture>(composed), {}};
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

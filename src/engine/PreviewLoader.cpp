#include "PreviewLoader.h"

#include "ImageReader.h"
#include "PixelBuffer.h"

namespace {

LoadedPicture read(const FolderItem& file) {
    ReadResult read = ImageReader::OpenAsPicture(file.path());
    if (!read.picture) {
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
        return {};
    }
    return {std::move(orig), std::make_shared<Picture>(composed)};
}

}  // namespace

LoadedPicture PreviewLoader::load(const FolderItem& file) {
    LoadedPicture loaded = read(file);
    // Memory the previous pictures gave back and this one did not reuse goes back to the system.
    PixelBuffer::trim();
    return loaded;
}

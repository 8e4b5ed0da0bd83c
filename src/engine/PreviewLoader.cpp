#include "PreviewLoader.h"

#include "ImageReader.h"
#include "PixelBuffer.h"

LoadedPicture PreviewLoader::load(const FolderItem& file) {
    ReadResult read = ImageReader::OpenAsPicture(file.path());
    if (!read.picture) {
        return {nullptr, nullptr, read.reason};
    }
    LoadedPicture loaded;
    // The source is the file's picture drawn onto a new, fully transparent 32-bit picture of its
    // size. Drawing onto full transparency reproduces the drawn picture exactly, so the decoded
    // picture is taken as it is: one full-size copy and one full-size pass fewer, and the file's
    // own picture is gone the moment the source exists.
    loaded.orig = std::move(read.picture);
    // The composition that follows at once writes every pixel of the composed picture, so its
    // memory needs no clearing first.
    loaded.marked = std::make_shared<Picture>(PixelBuffer::scratchImage(
        loaded.orig->Width(), loaded.orig->Height(), QImage::Format_ARGB32));
    return loaded;
}

#include "Picture.h"

#include <algorithm>
#include <cstring>

#include "Graphics.h"
#include "PixelBuffer.h"

QRect clipTo(const QRect& bounds, qint64 x, qint64 y, qint64 width, qint64 height) {
    const qint64 left = std::max<qint64>(x, bounds.left());
    const qint64 top = std::max<qint64>(y, bounds.top());
    const qint64 right = std::min<qint64>(x + width, qint64{bounds.right()} + 1);
    const qint64 bottom = std::min<qint64>(y + height, qint64{bounds.bottom()} + 1);
    if (right <= left || bottom <= top) {
        return {};
    }
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

Picture::Picture(int width, int height) : image_(PixelBuffer::transparentImage(width, height)) {}

Picture::Picture(const QImage& image) : image_(image.convertToFormat(QImage::Format_ARGB32)) {}

::Graphics Picture::Graphics() {
    return ::Graphics(image_, false);
}

PictureMask Picture::Mask() {
    return PictureMask(*this);
}

::Graphics PictureMask::Graphics() {
    return ::Graphics(owner_->image(), true);
}

QImage Picture::maskImage() const {
    QImage mask(image_.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < image_.height(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        uchar* dst = mask.scanLine(y);
        for (int x = 0; x < image_.width(); ++x) {
            dst[x] = static_cast<uchar>(255 - qAlpha(src[x]));
        }
    }
    return mask;
}

void Picture::copyFrom(const Picture& src, const QRect& area) {
    const QRect r = area & image_.rect() & src.image_.rect();
    if (r.isEmpty() || &src == this) {
        return;
    }
    // Writing may first detach this picture's pixels into a buffer of its own, laid out afresh;
    // so take the buffer before looking at how its rows are laid out.
    uchar* to = image_.bits();
    const uchar* from = src.image_.constBits();
    const qsizetype toStride = image_.bytesPerLine();
    const qsizetype fromStride = src.image_.bytesPerLine();
    // One memcpy only when the rows line up: an image laid over someone else's memory may pad
    // its rows differently.
    if (r == image_.rect() && image_.size() == src.image_.size() && toStride == fromStride) {
        std::memcpy(to, from, static_cast<size_t>(image_.sizeInBytes()));
        return;
    }
    const auto rowBytes = static_cast<size_t>(r.width()) * sizeof(QRgb);
    const auto left = static_cast<qsizetype>(r.left()) * qsizetype{sizeof(QRgb)};
    for (qsizetype y = r.top(); y <= r.bottom(); ++y) {
        std::memcpy(to + y * toStride + left, from + y * fromStride + left, rowBytes);
    }
}

#include "DisplayCache.h"

#include <cstdint>
#include <vector>

void DisplayCache::rebuild(const QImage& picture, QSize size) {
    pictureSize_ = picture.size();
    image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (image_.isNull()) {
        pictureSize_ = QSize();
        return;
    }
    scale(picture, image_.rect());
    pictureKey_ = picture.cacheKey();
}

void DisplayCache::clear() {
    image_ = QImage();
    pictureSize_ = QSize();
    pictureKey_ = 0;
}

QRect DisplayCache::update(const QImage& picture, const QRect& area) {
    if (image_.isNull() || picture.size() != pictureSize_) {
        return {};
    }
    const QRect inside = area & picture.rect();
    if (inside.isEmpty()) {
        return {};
    }
    const qint64 pw = pictureSize_.width();
    const qint64 ph = pictureSize_.height();
    const qint64 sw = image_.width();
    const qint64 sh = image_.height();
    const auto left = static_cast<int>(shownPixel(inside.left(), pw, sw));
    const auto top = static_cast<int>(shownPixel(inside.top(), ph, sh));
    const auto right = static_cast<int>(shownPixel(inside.right(), pw, sw));
    const auto bottom = static_cast<int>(shownPixel(inside.bottom(), ph, sh));
    const QRect shown(QPoint(left, top), QPoint(right, bottom));
    // Pixels unchanged since the whole cache was built from them (a new picture is shown, then
    // refreshed whole) need no second scaling.
    if (picture.cacheKey() != pictureKey_) {
        scale(picture, shown);
    }
    return shown;
}

QImage DisplayCache::scaledPart(const QImage& picture, QSize size, const QRect& area) {
    QImage part(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (!part.isNull()) {
        scaleInto(picture, size, area, part, -area.topLeft());
    }
    return part;
}

void DisplayCache::scale(const QImage& picture, const QRect& area) {
    scaleInto(picture, image_.size(), area, image_, QPoint(0, 0));
}

void DisplayCache::scaleInto(const QImage& picture, QSize size, const QRect& area, QImage& out,
                             QPoint shift) {
    const qint64 pw = picture.width();
    const qint64 ph = picture.height();
    const qint64 sw = size.width();
    const qint64 sh = size.height();
    const int columns = area.width();

    // The picture columns each shown column covers: from first[c] up to first[c + 1].
    std::vector<int> first(static_cast<size_t>(columns) + 1);
    for (int c = 0; c <= columns; ++c) {
        first[static_cast<size_t>(c)] = static_cast<int>(firstCovered(area.left() + c, pw, sw));
    }
    const int x0 = first.front();
    const int span = first.back() - x0;

    // Two passes per shown row: the picture rows it covers are added up column by column, byte
    // by byte in the pixels' own channel order (a plain loop the compiler runs on many bytes at
    // once), then each shown pixel adds up its columns. Only see-through pixels need weighing
    // by their opacity first.
    std::vector<std::uint32_t> down(static_cast<size_t>(span) * 4);
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const auto y0 = static_cast<int>(firstCovered(row, ph, sh));
        const auto y1 = static_cast<int>(firstCovered(row + 1, ph, sh));
        std::fill(down.begin(), down.end(), 0u);
        for (int y = y0; y < y1; ++y) {
            const auto* pixels = reinterpret_cast<const QRgb*>(picture.constScanLine(y)) + x0;
            QRgb all = 0xFFFFFFFFu;
            for (int x = 0; x < span; ++x) {
                all &= pixels[x];
            }
            std::uint32_t* d = down.data();
            if (qAlpha(all) == 255) {
                const auto* bytes = reinterpret_cast<const uchar*>(pixels);
                for (int i = 0; i < span * 4; ++i) {
                    d[i] += bytes[i];
                }
                continue;
            }
            for (int x = 0; x < span; ++x, d += 4) {
                const QRgb v = qPremultiply(pixels[x]);
                const auto* bytes = reinterpret_cast<const uchar*>(&v);
                for (int k = 0; k < 4; ++k) {
                    d[k] += bytes[k];
                }
            }
        }
        const auto rows = static_cast<std::uint64_t>(y1 - y0);
        auto* written =
            reinterpret_cast<QRgb*>(out.scanLine(row + shift.y())) + area.left() + shift.x();
        for (int c = 0; c < columns; ++c) {
            const int from = first[static_cast<size_t>(c)] - x0;
            const int to = first[static_cast<size_t>(c) + 1] - x0;
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (int x = from; x < to; ++x) {
                for (int k = 0; k < 4; ++k) {
                    sum[k] += down[static_cast<size_t>(x) * 4 + static_cast<size_t>(k)];
                }
            }
            const std::uint64_t n = rows * static_cast<std::uint64_t>(to - from);
            QRgb averaged = 0;
            auto* bytes = reinterpret_cast<uchar*>(&averaged);
            for (int k = 0; k < 4; ++k) {
                bytes[k] = static_cast<uchar>((sum[k] + n / 2) / n);
            }
            written[c] = averaged;
        }
    }
}

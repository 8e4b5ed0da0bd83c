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

void DisplayCache::scale(const QImage& picture, const QRect& area) {
    const qint64 pw = pictureSize_.width();
    const qint64 ph = pictureSize_.height();
    const qint64 sw = image_.width();
    const qint64 sh = image_.height();
    const int columns = area.width();

    // The picture columns each shown column covers: from first[c] up to first[c + 1].
    std::vector<int> first(static_cast<size_t>(columns) + 1);
    for (int c = 0; c <= columns; ++c) {
        first[static_cast<size_t>(c)] = static_cast<int>(firstCovered(area.left() + c, pw, sw));
    }

    // Sums per shown column and channel, 64-bit: a huge picture fitted to a small canvas puts
    // millions of pixels in one shown pixel. Each run of one picture row is summed in registers
    // first, which keeps a drag step's rescaling at a few cycles a pixel.
    std::vector<std::uint64_t> sums(static_cast<size_t>(columns) * 4);
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const auto y0 = static_cast<int>(firstCovered(row, ph, sh));
        const auto y1 = static_cast<int>(firstCovered(row + 1, ph, sh));
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = y0; y < y1; ++y) {
            const auto* p = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            std::uint64_t* s = sums.data();
            for (int c = 0; c < columns; ++c, s += 4) {
                std::uint32_t a = 0;
                std::uint32_t r = 0;
                std::uint32_t g = 0;
                std::uint32_t b = 0;
                const int to = first[static_cast<size_t>(c) + 1];
                for (int x = first[static_cast<size_t>(c)]; x < to; ++x) {
                    QRgb v = p[x];
                    if (qAlpha(v) != 255) {
                        v = qPremultiply(v);
                    }
                    a += v >> 24;
                    r += (v >> 16) & 0xFFu;
                    g += (v >> 8) & 0xFFu;
                    b += v & 0xFFu;
                }
                s[0] += a;
                s[1] += r;
                s[2] += g;
                s[3] += b;
            }
        }
        const auto rows = static_cast<std::uint64_t>(y1 - y0);
        auto* out = reinterpret_cast<QRgb*>(image_.scanLine(row)) + area.left();
        for (int c = 0; c < columns; ++c) {
            const auto runWidth = static_cast<std::uint64_t>(first[static_cast<size_t>(c) + 1] -
                                                             first[static_cast<size_t>(c)]);
            const std::uint64_t n = rows * runWidth;
            const std::uint64_t* s = &sums[static_cast<size_t>(c) * 4];
            const auto avg = [n](std::uint64_t v) { return static_cast<int>((v + n / 2) / n); };
            out[c] = qRgba(avg(s[1]), avg(s[2]), avg(s[3]), avg(s[0]));
        }
    }
}

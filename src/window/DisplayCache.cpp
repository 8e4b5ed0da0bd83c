#include "DisplayCache.h"

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define INKBLOOM_AVX2_SCALE 1
#endif

namespace {

// Sums of this many picture rows of 8-bit channels still fit 16 bits.
constexpr int kMaxRowsIn16Bits = 65535 / 255;

// (sum + n / 2) / n, rounded to nearest, without a division: a dragged watermark's area of a
// fitted photo has tens of thousands of shown pixels, four channels each.
class Average {
  public:
    explicit Average(std::uint64_t n)
        : n_(std::max<std::uint64_t>(n, 1)), inverse_(1.0 / static_cast<double>(n_)) {}
    std::uint64_t operator()(std::uint64_t sum) const {
        const std::uint64_t x = sum + n_ / 2;
        auto q = static_cast<std::uint64_t>(static_cast<double>(x) * inverse_);
        // The floating-point quotient is off by one at most; the integers settle it.
        if (q * n_ > x) {
            --q;
        } else if ((q + 1) * n_ <= x) {
            ++q;
        }
        return q;
    }

  private:
    std::uint64_t n_;
    double inverse_;
};

// Each shown pixel of a row from the column sums in down (four channels a picture column):
// written[c] averages the columns first[c] - x0 up to first[c + 1] - x0.
template <typename Sum>
void averageColumns(const Sum* down, const std::vector<int>& first, std::uint32_t rows,
                    QRgb* written) {
    const int x0 = first.front();
    const auto columns = static_cast<int>(first.size()) - 1;
    // Runs are one of two widths at most; their averages are made once a row.
    int widest = 0;
    for (int c = 0; c < columns; ++c) {
        widest =
            std::max(widest, first[static_cast<size_t>(c) + 1] - first[static_cast<size_t>(c)]);
    }
    std::vector<Average> averages;
    averages.reserve(static_cast<size_t>(widest) + 1);
    for (int w = 0; w <= widest; ++w) {
        averages.emplace_back(std::uint64_t{rows} * static_cast<std::uint64_t>(w));
    }
    for (int c = 0; c < columns; ++c) {
        const int from = first[static_cast<size_t>(c)] - x0;
        const int to = first[static_cast<size_t>(c) + 1] - x0;
        std::uint64_t sum[4] = {0, 0, 0, 0};
        for (int x = from; x < to; ++x) {
            for (int k = 0; k < 4; ++k) {
                sum[k] += down[static_cast<size_t>(x) * 4 + static_cast<size_t>(k)];
            }
        }
        const Average& average = averages[static_cast<size_t>(to - from)];
        QRgb averaged = 0;
        auto* bytes = reinterpret_cast<uchar*>(&averaged);
        for (int k = 0; k < 4; ++k) {
            bytes[k] = static_cast<uchar>(average(sum[k]));
        }
        written[c] = averaged;
    }
}

// Picture rows to scale: rows of span pixels, the first at top, each stride bytes after the
// last.
struct Band {
    const uchar* top;
    qsizetype stride;
    int rows;
    int span;
};

// The column sums of a band in the general way: see-through pixels weigh by their opacity.
void sumRows(const Band& band, std::vector<std::uint32_t>& down) {
    std::fill(down.begin(), down.end(), 0u);
    const int span = band.span;
    for (int r = 0; r < band.rows; ++r) {
        const auto* pixels = reinterpret_cast<const QRgb*>(band.top + r * band.stride);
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
}

#if defined(INKBLOOM_AVX2_SCALE)
// The column sums of a band of at most kMaxRowsIn16Bits rows when every pixel there is opaque,
// as photos are: all the rows at once, eight pixels at a time, in 16 bits. False, with down
// undefined, when a pixel is see-through.
__attribute__((target("avx2"))) bool sumOpaqueRowsAvx2(const Band& band,
                                                       std::vector<std::uint16_t>& down) {
    const qsizetype stride = band.stride;
    const uchar* top = band.top;
    const int bytes = band.span * 4;
    const int rows = band.rows;
    __m256i all = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 32 <= bytes; i += 32) {
        __m256i low = _mm256_setzero_si256();
        __m256i high = _mm256_setzero_si256();
        const uchar* at = top + i;
        for (int r = 0; r < rows; ++r, at += stride) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            all = _mm256_and_si256(all, v);
            low = _mm256_add_epi16(low, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v)));
            high = _mm256_add_epi16(high, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v, 1)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(down.data() + i), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(down.data() + i + 16), high);
    }
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    bool opaque =
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(all, alpha), alpha)) == -1;
    for (; i < bytes; i += 4) {
        std::uint16_t sum[4] = {0, 0, 0, 0};
        const uchar* at = top + i;
        for (int r = 0; r < rows; ++r, at += stride) {
            opaque = opaque && at[3] == 255;
            for (int k = 0; k < 4; ++k) {
                sum[k] = static_cast<std::uint16_t>(sum[k] + at[k]);
            }
        }
        std::copy(sum, sum + 4, down.begin() + i);
    }
    return opaque;
}
#endif

}  // namespace

void DisplayCache::rebuild(const QImage& picture, QSize size) {
    pictureSize_ = picture.size();
    image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (image_.isNull()) {
        pictureSize_ = QSize();
        return;
    }
    scale(picture, image_.rect(), {});
    pictureKey_ = picture.cacheKey();
}

void DisplayCache::clear() {
    image_ = QImage();
    pictureSize_ = QSize();
    pictureKey_ = 0;
}

QRect DisplayCache::update(const QImage& picture, const QRect& area) {
    return update(picture, area, {});
}

QRect DisplayCache::update(const QImage& picture, const QRect& area, const RowSource& rows) {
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
    if (rows || picture.cacheKey() != pictureKey_) {
        scale(picture, shown, rows);
    }
    return shown;
}

QImage DisplayCache::scaledPart(const QImage& picture, QSize size, const QRect& area) {
    QImage part(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (!part.isNull()) {
        scaleInto(picture, size, area, part.bits(), part.bytesPerLine(), -area.topLeft(), {});
    }
    return part;
}

void DisplayCache::scale(const QImage& picture, const QRect& area, const RowSource& rows) {
    // A whole photo's worth of picture rows (a picture just opened, a new zoom) is shared with a
    // second thread, top half and bottom half; a drag step's few rows are not worth a thread.
    const qint64 covered =
        qint64{picture.width()} * picture.height() * area.height() / std::max(image_.height(), 1);
    if (rows || area.height() < 2 || covered < kThreadedPixels ||
        std::thread::hardware_concurrency() < 2) {
        scaleInto(picture, image_.size(), area, image_.bits(), image_.bytesPerLine(), QPoint(0, 0),
                  rows);
        return;
    }
    // Rows of the cache are written by one thread each, through memory taken once: asking a
    // QImage for writable rows is not safe from two threads.
    uchar* bits = image_.bits();
    const qsizetype stride = image_.bytesPerLine();
    const QSize size = image_.size();
    const int half = area.top() + area.height() / 2;
    const QRect top(area.left(), area.top(), area.width(), half - area.top());
    const QRect bottom(area.left(), half, area.width(), area.bottom() + 1 - half);
    std::thread upper([&] { scaleInto(picture, size, top, bits, stride, QPoint(0, 0), {}); });
    scaleInto(picture, size, bottom, bits, stride, QPoint(0, 0), {});
    upper.join();
}

void DisplayCache::scaleInto(const QImage& picture, QSize size, const QRect& area, uchar* out,
                             qsizetype outStride, QPoint shift, const RowSource& rows) {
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
    // by byte in the pixels' own channel order, then each shown pixel adds up its columns.
#if defined(INKBLOOM_AVX2_SCALE)
    static const bool avx2 = __builtin_cpu_supports("avx2");
#else
    constexpr bool avx2 = false;
#endif
    std::vector<std::uint32_t> down;
    std::vector<std::uint16_t> down16(avx2 ? static_cast<size_t>(span) * 4 : 0);
    // Rows that are composed as they are read go through a band of their own.
    std::vector<QRgb> composed;
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const auto y0 = static_cast<int>(firstCovered(row, ph, sh));
        const auto y1 = static_cast<int>(firstCovered(row + 1, ph, sh));
        const auto count = static_cast<std::uint32_t>(y1 - y0);
        auto* written =
            reinterpret_cast<QRgb*>(out + (row + shift.y()) * outStride) + area.left() + shift.x();
        Band band{picture.constBits() + y0 * picture.bytesPerLine() + qsizetype{x0} * 4,
                  picture.bytesPerLine(), y1 - y0, span};
        if (rows) {
            composed.resize(static_cast<size_t>(span) * count);
            for (int y = y0; y < y1; ++y) {
                rows(y, x0, span, composed.data() + static_cast<size_t>(y - y0) * span);
            }
            band.top = reinterpret_cast<const uchar*>(composed.data());
            band.stride = qsizetype{span} * 4;
        }
#if defined(INKBLOOM_AVX2_SCALE)
        if (avx2 && y1 - y0 <= kMaxRowsIn16Bits && sumOpaqueRowsAvx2(band, down16)) {
            averageColumns(down16.data(), first, count, written);
            continue;
        }
#endif
        down.resize(static_cast<size_t>(span) * 4);
        sumRows(band, down);
        averageColumns(down.data(), first, count, written);
    }
}

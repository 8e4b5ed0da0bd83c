#include "Graphics.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "BasicFunctions.h"
#include "Picture.h"

namespace {

// x * y / 255, rounded to nearest, for x, y in 0..255.
inline int mul255(int x, int y) {
    const int t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

inline int grey(QRgb c) {
    return (qRed(c) * 11 + qGreen(c) * 16 + qBlue(c) * 5) / 32;
}

// Source-over of one non-premultiplied pixel of opacity a (0..255) onto another.
inline QRgb over(QRgb dst, QRgb src, int a) {
    if (a == 255) {
        return src | 0xFF000000u;
    }
    if (a == 0) {
        return dst;
    }
    const int ad = qAlpha(dst);
    if (ad == 255) {
        const int na = 255 - a;
        return qRgba((qRed(src) * a + qRed(dst) * na + 127) / 255,
                     (qGreen(src) * a + qGreen(dst) * na + 127) / 255,
                     (qBlue(src) * a + qBlue(dst) * na + 127) / 255, 255);
    }
    // General case: weights in 1/255^2 units; the result colour is divided by the result alpha.
    const int wd = ad * (255 - a);  // destination weight * 255
    const int ws = a * 255;         // source weight * 255
    const int ao255 = ws + wd;      // result alpha * 255
    const auto mix = [&](int s, int d) { return (s * ws + d * wd + ao255 / 2) / ao255; };
    return qRgba(mix(qRed(src), qRed(dst)), mix(qGreen(src), qGreen(dst)),
                 mix(qBlue(src), qBlue(dst)), (ao255 + 127) / 255);
}

// t / 255 for t in 0..65152 (255 * 255 + 127), in each 16-bit lane at once: no lane carries into
// the next.
inline quint32 div255Lanes(quint32 t) {
    return ((t + 0x00010001u + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

// `over` onto an opaque pixel: the result is opaque and each channel is
// (s * a + u * (255 - a) + 127) / 255, as `over` rounds it, with red and blue in one word.
inline QRgb overOpaque(QRgb under, QRgb src) {
    const quint32 a = src >> 24;
    const quint32 na = 255 - a;
    const quint32 rb = (src & 0x00FF00FFu) * a + (under & 0x00FF00FFu) * na + 0x007F007Fu;
    const quint32 g = ((src >> 8) & 0xFFu) * a + ((under >> 8) & 0xFFu) * na + 0x7Fu;
    return 0xFF000000u | div255Lanes(rb) | (div255Lanes(g) << 8);
}

#if defined(__SSE2__)
// overOpaque for two pixels widened to eight 16-bit lanes: every product and sum stays under
// 65536, so 16 bits hold them exactly.
inline __m128i overOpaqueLanes(__m128i s, __m128i u) {
    __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
    a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
    const __m128i t = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(u, na)),
                                    _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_set1_epi16(1)), _mm_srli_epi16(t, 8)),
                          8);
}
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define INKBLOOM_AVX2_BLEND 1
// The opaque part of overRow, eight pixels at a time; returns how many pixels it did. Each
// channel is s * a + u * (255 - a) in one multiply-add of byte pairs: biased by -128 to fit a
// signed byte, s and u weigh in without overflow, and 128 * 255 puts the bias back. Unpacking and
// packing work within each half of the register, so the pixels come back in their order.
__attribute__((target("avx2"))) int overRowAvx2(QRgb* d, const QRgb* under, const QRgb* s, int n,
                                                const QRgb* nextUnder, const QRgb* nextS) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i full = _mm256_set1_epi8(static_cast<char>(0xFF));
    // Each pixel's opacity byte into all four of its bytes.
    const __m256i spread = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
                                            3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i unbiasAndRound = _mm256_set1_epi16(128 * 255 + 127);
    // t / 255 is (t * 0x8081) >> 23 for every 16-bit t.
    const __m256i by255 = _mm256_set1_epi16(static_cast<short>(0x8081));
    // Pixels ahead to prefetch: eight cache lines. A prefetch past the row's end does no harm.
    constexpr int kAhead = 128;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        if ((i & 15) == 0) {
            // A few lines ahead in this row: the processor's own prefetching stops at every 4 KB
            // page, a thousand pixels, and a blend waits on memory without it.
            _mm_prefetch(reinterpret_cast<const char*>(s + i + kAhead), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(under + i + kAhead), _MM_HINT_T0);
            if (nextS != nullptr) {
                // The next row, one cache line for each line of this one: each row starts a
                // new stream, which the processor would otherwise only notice after several
                // misses.
                _mm_prefetch(reinterpret_cast<const char*>(nextS + i), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char*>(nextUnder + i), _MM_HINT_T0);
            }
        }
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i uv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(under + i));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(uv, alpha), alpha)) != -1) {
            for (int k = i; k < i + 8; ++k) {
                d[k] = over(under[k], s[k], qAlpha(s[k]));
            }
            continue;
        }
        const __m256i a = _mm256_shuffle_epi8(sv, spread);
        const __m256i na = _mm256_xor_si256(a, full);
        const __m256i sb = _mm256_xor_si256(sv, bias);
        const __m256i ub = _mm256_xor_si256(uv, bias);
        const __m256i lo = _mm256_add_epi16(
            _mm256_maddubs_epi16(_mm256_unpacklo_epi8(a, na), _mm256_unpacklo_epi8(sb, ub)),
            unbiasAndRound);
        const __m256i hi = _mm256_add_epi16(
            _mm256_maddubs_epi16(_mm256_unpackhi_epi8(a, na), _mm256_unpackhi_epi8(sb, ub)),
            unbiasAndRound);
        const __m256i qlo = _mm256_srli_epi16(_mm256_mulhi_epu16(lo, by255), 7);
        const __m256i qhi = _mm256_srli_epi16(_mm256_mulhi_epu16(hi, by255), 7);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_or_si256(_mm256_packus_epi16(qlo, qhi), alpha));
    }
    return i;
}
#endif

// A row of src blended over the pixels `under`, written to d (which may be under itself). Photos
// are opaque: several such pixels at a time where the processor allows; a see-through one takes
// the general blend.
void overRow(QRgb* d, const QRgb* under, const QRgb* s, int n, const QRgb* nextUnder = nullptr,
             const QRgb* nextS = nullptr) {
    int i = 0;
#if defined(INKBLOOM_AVX2_BLEND)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        i = overRowAvx2(d, under, s, n, nextUnder, nextS);
    }
#endif
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i uv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(under + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(uv, alpha), alpha)) != 0xFFFF) {
            for (int k = i; k < i + 4; ++k) {
                d[k] = over(under[k], s[k], qAlpha(s[k]));
            }
            continue;
        }
        const __m128i lo =
            overOpaqueLanes(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(uv, zero));
        const __m128i hi =
            overOpaqueLanes(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(uv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                         _mm_or_si128(_mm_packus_epi16(lo, hi), alpha));
    }
#endif
    for (; i < n; ++i) {
        d[i] = qAlpha(under[i]) == 255 ? overOpaque(under[i], s[i])
                                       : over(under[i], s[i], qAlpha(s[i]));
    }
}

// Where one unwrapped line of text can put ink, relative to its baseline origin. The font's line
// box is not enough: accents stacked on a letter rise above the ascent (and below the descent), and
// only the laid-out glyphs, marks at their shaped offsets, tell how far.
QRectF lineReach(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return {};
    }
    line.setNumColumns(static_cast<int>(text.size()));
    layout.endLayout();
    QRectF reach = line.naturalTextRect();
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont raw = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            reach |= raw.boundingRect(glyphs[i]).translated(positions[i]);
        }
    }
    return reach.translated(0, -line.ascent()) | QFontMetricsF(font).boundingRect(text);
}

}  // namespace

Graphics::Graphics(QImage& target, bool maskChannel)
    : image_(&target), mask_(maskChannel), width_(target.width()), height_(target.height()) {}

Graphics::Graphics(QPainter& painter, int width, int height)
    : painter_(&painter), width_(width), height_(height) {}

QFont Graphics::font() const {
    QFont f(TextFont);
    // Pixel sizes keep text independent of the screen's resolution.
    f.setPixelSize(std::max(TextSize, 1));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

int Graphics::StringWidth(const QString& text) const {
    return toInt(std::ceil(QFontMetricsF(font()).horizontalAdvance(text)));
}

int Graphics::StringHeight(const QString& text, int wrapWidth) const {
    const QFont f = font();
    const QFontMetricsF fm(f);
    if (text.isEmpty() || wrapWidth <= 0) {
        return toInt(std::ceil(fm.height()));
    }
    QTextLayout layout(text, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrapWidth);
        ++lines;
    }
    layout.endLayout();
    lines = std::max(lines, 1);
    return toInt(std::ceil(fm.height() + (lines - 1) * fm.lineSpacing()));
}

void Graphics::FillRect(int x, int y, int width, int height) {
    if (image_ == nullptr && painter_ == nullptr) {
        return;
    }
    if (painter_ != nullptr) {
        painter_->fillRect(clipTo(QRect(0, 0, width_, height_), x, y, width, height),
                           QColor::fromRgb(ForeColor));
        return;
    }
    const QRect r = clipTo(image_->rect(), x, y, width, height);
    if (r.isEmpty()) {
        return;
    }
    const QRgb opaque = ForeColor | 0xFF000000u;
    const int alpha = 255 - grey(ForeColor);
    for (int row = r.top(); row <= r.bottom(); ++row) {
        auto* p = reinterpret_cast<QRgb*>(image_->scanLine(row)) + r.left();
        if (mask_) {
            for (int i = 0; i < r.width(); ++i) {
                p[i] = (p[i] & 0x00FFFFFFu) | (static_cast<QRgb>(alpha) << 24);
            }
        } else {
            std::fill(p, p + r.width(), opaque);
        }
    }
}

void Graphics::DrawRect(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // Clipped one pixel beyond this graphics, so edges outside it stay outside.
    const QRect r = clipTo(QRect(-1, -1, width_ + 2, height_ + 2), x, y, width, height);
    if (r.isEmpty()) {
        return;
    }
    FillRect(r.left(), r.top(), r.width(), 1);
    FillRect(r.left(), r.bottom(), r.width(), 1);
    FillRect(r.left(), r.top(), 1, r.height());
    FillRect(r.right(), r.top(), 1, r.height());
}

void Graphics::DrawString(const QString& text, int x, int y) {
    const QFont f = font();
    if (image_ == nullptr && painter_ == nullptr) {
        return;
    }
    if (painter_ != nullptr) {
        painter_->setFont(f);
        painter_->setPen(QColor::fromRgb(ForeColor));
        painter_->drawText(QPointF(x, y), text);
        return;
    }
    if (text.isEmpty()) {
        return;
    }
    // Render the glyph coverage only where the text can land on this picture: for a very long
    // line that is a small part of its length.
    const QFontMetricsF fm(f);
    const QRectF reach = lineReach(text, f).adjusted(-fm.height(), -2, fm.height(), 2);
    const QRect area = reach.translated(x, y).intersected(QRectF(image_->rect())).toAlignedRect();
    if (area.isEmpty()) {
        return;
    }
    QImage coverage(area.size(), QImage::Format_Alpha8);
    coverage.fill(0);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(f);
        p.setPen(QColor(0, 0, 0, 255));
        p.drawText(QPointF(x - area.left(), y - area.top()), text);
    }
    const QRgb colour = ForeColor | 0xFF000000u;
    const int target = 255 - grey(ForeColor);
    for (int row = 0; row < area.height(); ++row) {
        const uchar* cov = coverage.constScanLine(row);
        auto* p = reinterpret_cast<QRgb*>(image_->scanLine(area.top() + row)) + area.left();
        for (int i = 0; i < area.width(); ++i) {
            const int c = cov[i];
            if (c == 0) {
                continue;
            }
            if (mask_) {
                const int a = qAlpha(p[i]);
                const int na = a + mul255(target - a, c);
                p[i] = (p[i] & 0x00FFFFFFu) | (static_cast<QRgb>(na) << 24);
            } else {
                p[i] = over(p[i], colour, c);
            }
        }
    }
}

void Graphics::DrawPicture(const Picture& picture, int x, int y) {
    if (painter_ != nullptr) {
        painter_->drawImage(QPoint(x, y), picture.image());
        return;
    }
    blendPicture(picture, x, y, nullptr, image_ != nullptr ? image_->rect() : QRect());
}

void Graphics::DrawPictureOver(const Picture& picture, int x, int y, const Picture& under) {
    if (painter_ != nullptr || image_ == nullptr || under.image().size() != image_->size()) {
        DrawPicture(picture, x, y);
        return;
    }
    blendPicture(picture, x, y, &under.image(), image_->rect());
}

void Graphics::DrawPictureOver(const Picture& picture, int x, int y, const Picture& under,
                               const QRect& clip) {
    if (painter_ != nullptr || image_ == nullptr || under.image().size() != image_->size()) {
        return;
    }
    blendPicture(picture, x, y, &under.image(), clip & image_->rect());
}

void Graphics::BlendRow(QRgb* d, const QRgb* under, const QRgb* picture, int n,
                        const QRgb* nextUnder, const QRgb* nextPicture) {
    overRow(d, under, picture, n, nextPicture != nullptr ? nextUnder : nullptr, nextPicture);
}

void Graphics::blendPicture(const Picture& picture, int x, int y, const QImage* under,
                            const QRect& clip) {
    if (image_ == nullptr || mask_) {
        // Nothing draws pictures into a mask; a mask is shaped with fills and text only.
        return;
    }
    const QRect r = clipTo(clip, x, y, picture.Width(), picture.Height());
    if (r.isEmpty()) {
        return;
    }
    const QImage& src = picture.image();
    for (int row = r.top(); row <= r.bottom(); ++row) {
        const auto* s = reinterpret_cast<const QRgb*>(src.constScanLine(row - y)) + (r.left() - x);
        auto* d = reinterpret_cast<QRgb*>(image_->scanLine(row)) + r.left();
        const QRgb* u = under != nullptr
                            ? reinterpret_cast<const QRgb*>(under->constScanLine(row)) + r.left()
                            : d;
        const bool last = row == r.bottom();
        const QRgb* nextS =
            last ? nullptr
                 : reinterpret_cast<const QRgb*>(src.constScanLine(row + 1 - y)) + (r.left() - x);
        const QRgb* nextU = last
                                ? nullptr
                                : reinterpret_cast<const QRgb*>(
                                      (under != nullptr ? under : image_)->constScanLine(row + 1)) +
                                      r.left();
        overRow(d, u, s, r.width(), nextU, nextS);
    }
}

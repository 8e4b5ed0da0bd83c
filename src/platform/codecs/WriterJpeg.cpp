#include "WriterJpeg.h"

#include "ImageWriter.h"

#include <QSysInfo>
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#include "JpegErrorManager.h"

namespace {

constexpr int kMcu = 16;  // a 4:2:0 block: one encoding unit of luma and chroma
// One row of blocks in this many goes into the sample.
constexpr int kSampleEvery = 16;
// Fewer rows than this in the sample would not stand for the picture.
constexpr int kFewestStrips = 4;
// Below this many blocks a full encode is cheap enough to search exactly.
constexpr qint64 kSampleFromBlocks = 8192;  // 2 megapixels
// Rounds of full encodes (after the first) after which a fitting result is accepted as it is.
constexpr int kRoundBudget = 2;

bool fits(const WriterJpeg::Encoded& e, qint64 target) {
    return e.error.isEmpty() && e.bytes.size() <= target;
}

// Every kSampleEvery-th row of blocks, full width, stacked into one image. Whole rows keep each
// block's neighbours (and so its DC steps) as they are in the picture, except at the start of a
// row, so the sample's size follows the picture's closely at every quality.
QImage makeSample(const QImage& image) {
    const int width = image.width();
    const int blockRows = image.height() / kMcu;
    const int strips = blockRows / kSampleEvery;
    QImage sample(width, strips * kMcu, image.format());
    const auto rowBytes = static_cast<size_t>(width) * 4;
    for (int s = 0; s < strips; ++s) {
        const int from = (s * kSampleEvery + kSampleEvery / 2) * kMcu;
        for (int y = 0; y < kMcu; ++y) {
            std::memcpy(sample.scanLine(s * kMcu + y), image.constScanLine(from + y), rowBytes);
        }
    }
    return sample;
}

WriterJpeg::Encoded bisect(const QImage& image, int below, qint64 target, const QByteArray& icc) {
    WriterJpeg::Encoded best;
    WriterJpeg::Encoded lowest;
    int lo = WriterJpeg::kLowestQuality;
    int hi = below - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        WriterJpeg::Encoded e = WriterJpeg::encode(image, mid, icc);
        if (!e.error.isEmpty()) {
            return e;
        }
        if (fits(e, target)) {
            best = std::move(e);
            lo = mid + 1;
        } else {
            if (mid == WriterJpeg::kLowestQuality) {
                lowest = std::move(e);
            }
            hi = mid - 1;
        }
    }
    return best.bytes.isEmpty() ? lowest : best;
}

class SizeModel {
  public:
    explicit SizeModel(const QImage& image) : sample_(makeSample(image)) {}

    bool usable() const { return sample_.height() >= kFewestStrips * kMcu; }

    void addFullSize(int quality, qint64 size) {
        ratio_[quality] = static_cast<double>(size) / static_cast<double>(sampleSize(quality));
    }

    double predict(int quality) {
        // The sample-to-picture ratio drifts slowly with quality; interpolate it between the
        // qualities where the whole picture was encoded.
        auto above = ratio_.lower_bound(quality);
        double ratio = 0;
        if (above == ratio_.end()) {
            ratio = std::prev(above)->second;
        } else if (above->first == quality || above == ratio_.begin()) {
            ratio = above->second;
        } else {
            const auto below = std::prev(above);
            const double t = static_cast<double>(quality - below->first) /
                             static_cast<double>(above->first - below->first);
            ratio = below->second + t * (above->second - below->second);
        }
        return ratio * static_cast<double>(sampleSize(quality));
    }

    // The highest quality in [lo, hi] predicted to fit the target, lo - 1 when none is. Sizes
    // fall off close to a power of libjpeg's table scale, so a secant through log size against
    // log scale lands on the answer in two or three sample encodes where bisection takes seven.
    int highestFitting(int lo, int hi, double target) {
        int fitting = lo - 1;  // the highest quality known to fit (or below the range)
        int failing = hi + 1;  // the lowest known not to (or above the range)
        int guess = -1;
        for (int step = 0; failing - fitting > 1; ++step) {
            if (guess < 0 || step >= kSecantSteps) {
                guess = fitting + (failing - fitting) / 2;
            }
            guess = std::clamp(guess, fitting + 1, failing - 1);
            if (predict(guess) <= target) {
                fitting = guess;
            } else {
                failing = guess;
            }
            guess = secantGuess(fitting, failing, target);
        }
        return fitting;
    }

  private:
    static constexpr int kSecantSteps = 4;  // then plain bisection, in case the curve misleads
    // d(log size) / d(log table scale), about the same for most photographs.
    static constexpr double kTypicalSlope = -0.6;

    // libjpeg's scale of its quantisation tables for a quality, in percent.
    static double tableScale(int quality) {
        const int q = std::clamp(quality, 1, 99);
        return q < 50 ? 5000.0 / q : 200.0 - 2.0 * q;
    }

    // Where log size crosses log target on the line through the bracket's ends (or through its
    // upper end with a photograph's usual slope, when only that one has been encoded), as the
    // highest quality on the fitting side; -1 when neither end has been encoded.
    int secantGuess(int fitting, int failing, double target) {
        auto known = [&](int q) { return sampleSizes_.count(q) != 0; };
        if (!known(failing)) {
            return -1;
        }
        const double xb = std::log(tableScale(failing));
        const double yb = std::log(predict(failing));
        double slope = kTypicalSlope;
        if (known(fitting)) {
            const double xa = std::log(tableScale(fitting));
            const double ya = std::log(predict(fitting));
            if (xa == xb || ya == yb) {
                return -1;
            }
            slope = (yb - ya) / (xb - xa);
        }
        const double x = xb + (std::log(target) - yb) / slope;
        // Back from scale to quality; the scale falls as quality rises.
        const double scale = std::exp(x);
        const double quality = scale > 100.0 ? 5000.0 / scale : (200.0 - scale) / 2.0;
        return static_cast<int>(std::floor(quality));
    }

    qint64 sampleSize(int quality) {
        auto it = sampleSizes_.find(quality);
        if (it == sampleSizes_.end()) {
            const qint64 size =
                std::max<qint64>(1, WriterJpeg::encode(sample_, quality).bytes.size());
            it = sampleSizes_.emplace(quality, size).first;
        }
        return it->second;
    }

    QImage sample_;
    std::map<int, qint64> sampleSizes_;
    std::map<int, double> ratio_;
};

}  // namespace

namespace {

using ErrorManager = JpegErrorManager;

// The compressed data grows in one buffer owned by the caller: no copy of the finished file, and
// the buffer's size at the end is the file's size.
struct Destination {
    jpeg_destination_mgr pub;
    QByteArray* bytes;
    bool outOfMemory;
};

void startDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->bytes->data());
    dest->pub.free_in_buffer = static_cast<size_t>(dest->bytes->size());
}

boolean growDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    // libjpeg calls this only when the buffer is full; doubling keeps the copies few.
    const qsizetype used = dest->bytes->size();
    const qsizetype grown = std::max<qsizetype>(used * 2, 65536);
    dest->bytes->resize(grown);
    if (dest->bytes->size() != grown) {
        dest->outOfMemory = true;
        ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    dest->pub.next_output_byte = reinterpret_cast<JOCTET*>(dest->bytes->data() + used);
    dest->pub.free_in_buffer = static_cast<size_t>(grown - used);
    return TRUE;
}

void finishDestination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->bytes->resize(dest->bytes->size() - static_cast<qsizetype>(dest->pub.free_in_buffer));
}

constexpr JDIMENSION kBatch = 16;  // rows handed to libjpeg at once: one 4:2:0 block row

// The byte order of a Format_RGB32 pixel in memory, as libjpeg names it: rows go to the encoder
// straight from the picture, without a converted copy.
constexpr J_COLOR_SPACE kPixelLayout =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Everything libjpeg's longjmp can cross is plain data or lives in the caller's frame, so leaving
// by an error destroys nothing half-made.
bool compress(jpeg_compress_struct& cinfo, ErrorManager& errors, Destination& dest,
              const QImage& image, int quality, const QByteArray& iccProfile,
              std::vector<QRgb>& scratch) {
    if (setjmp(errors.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&cinfo);
    cinfo.dest = &dest.pub;  // jpeg_create_compress clears every field but the error handler
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    cinfo.input_components = 4;
    cinfo.in_color_space = kPixelLayout;
    // The defaults are cjpeg's: JFIF header, 4:2:0 chroma, standard Huffman tables, the
    // accurate integer transform.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    if (!iccProfile.isEmpty()) {
        jpeg_write_icc_profile(&cinfo, reinterpret_cast<const JOCTET*>(iccProfile.constData()),
                               static_cast<unsigned int>(iccProfile.size()));
    }
    const int width = image.width();
    const bool mayBeTransparent = image.hasAlphaChannel();
    JSAMPROW rows[kBatch];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min(kBatch, cinfo.image_height - first);
        for (JDIMENSION i = 0; i < count; ++i) {
            const auto* row =
                reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(first + i)));
            if (mayBeTransparent && !ImageWriter::isOpaqueRow(row, width)) {
                // JPEG has no alpha: a row with transparency goes matted onto white.
                QRgb* flat = scratch.data() + static_cast<size_t>(i) * static_cast<size_t>(width);
                ImageWriter::flattenRowOntoWhite(row, flat, width);
                row = flat;
            }
            // libjpeg takes rows as non-const but only reads them.
            rows[i] = reinterpret_cast<JSAMPROW>(const_cast<QRgb*>(row));
        }
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

}  // namespace

WriterJpeg::Encoded WriterJpeg::encode(const QImage& image, int quality,
                                       const QByteArray& iccProfile) {
    Encoded result;
    result.quality = std::clamp(quality, 0, 100);
    if (image.isNull() || image.depth() != 32) {
        result.error = QStringLiteral("the picture has no 32-bit pixels");
        return result;
    }
    // A first guess at the file's size that most photographs stay under at the usual qualities.
    const qint64 pixels = qint64{image.width()} * image.height();
    result.bytes.resize(static_cast<qsizetype>(std::clamp<qint64>(pixels / 2, 4096, 64 << 20)));
    jpeg_compress_struct cinfo{};
    ErrorManager errors{};
    cinfo.err = errors.install();
    Destination dest{};
    dest.bytes = &result.bytes;
    dest.pub.init_destination = startDestination;
    dest.pub.empty_output_buffer = growDestination;
    dest.pub.term_destination = finishDestination;
    // Rows that need flattening are matted here, a batch at a time.
    std::vector<QRgb> scratch(image.hasAlphaChannel()
                                  ? static_cast<size_t>(kBatch) * static_cast<size_t>(image.width())
                                  : 0);
    const bool ok = compress(cinfo, errors, dest, image, result.quality, iccProfile, scratch);
    jpeg_destroy_compress(&cinfo);
    if (!ok) {
        result.error = dest.outOfMemory
                           ? QStringLiteral("there is not enough memory for the encoded file")
                           : QString::fromLocal8Bit(errors.message);
        result.bytes = QByteArray();
    }
    return result;
}

WriterJpeg::Encoded WriterJpeg::encodeWithin(const QImage& opaque, int quality, qint64 targetBytes,
                                             const QByteArray& iccProfile) {
    return searchBelow(opaque, encode(opaque, quality, iccProfile), targetBytes, iccProfile);
}

WriterJpeg::Encoded WriterJpeg::searchBelow(const QImage& opaque, Encoded first, qint64 targetBytes,
                                            const QByteArray& iccProfile) {
    if (!first.error.isEmpty() || targetBytes <= 0 || fits(first, targetBytes) ||
        first.quality <= kLowestQuality) {
        return first;
    }
    const qint64 blocks = qint64{opaque.width() / kMcu} * (opaque.height() / kMcu);
    if (blocks < kSampleFromBlocks) {
        return bisect(opaque, first.quality, targetBytes, iccProfile);
    }
    SizeModel model(opaque);
    if (!model.usable()) {
        return bisect(opaque, first.quality, targetBytes, iccProfile);
    }
    model.addFullSize(first.quality, first.bytes.size());

    // After one round the prediction is usually exact, the picture now measured next to the
    // quality predicted; a further round is needed only when that says the quality above fits too.
    Encoded best;                 // the highest fitting encode so far
    int failing = first.quality;  // the lowest quality known not to fit
    for (int round = 1;; ++round) {
        const int lo = best.bytes.isEmpty() ? kLowestQuality : best.quality + 1;
        const int hi = failing - 1;
        if (lo > hi || (round > kRoundBudget && !best.bytes.isEmpty())) {
            break;  // neighbours (the answer is exact), or enough spent
        }
        int predicted = model.highestFitting(lo, hi, static_cast<double>(targetBytes));
        if (predicted < lo) {
            if (!best.bytes.isEmpty()) {
                break;  // nothing in the bracket is expected to fit
            }
            predicted = kLowestQuality;
        }
        Encoded e = encode(opaque, predicted, iccProfile);
        if (!e.error.isEmpty()) {
            return e;
        }
        model.addFullSize(e.quality, e.bytes.size());
        if (fits(e, targetBytes)) {
            best = std::move(e);
        } else if (e.quality == kLowestQuality) {
            return e;  // nothing fits: the lowest quality is the closest
        } else {
            failing = e.quality;
        }
    }
    return best;
}

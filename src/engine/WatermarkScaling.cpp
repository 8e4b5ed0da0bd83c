/*
 * Scales a watermark design to one picture. factor compares the picture's shorter side with the
 * 1000-pixel reference. apply multiplies the settings by that factor. scaledSize and resample size
 * and filter a PNG watermark. ScaledWatermarkCache::get sits in front of resample and keeps one
 * copy, keyed by the original's cache key and the target size.
 */
#include "WatermarkScaling.h"

#include <algorithm>
#include <cmath>

#include "BasicFunctions.h"

namespace WatermarkScaling {

double factor(int width, int height) {
    const int shorter = std::min(width, height);
    // A 3000 × 2000 picture gives 2000 / 1000 = 2.0, while a side of zero or less gives 1, so the
    // design stays unchanged.
    return shorter > 0 ? shorter / kReferenceSide : 1.0;
}

WatermarkSettings apply(const WatermarkSettings& settings, double factor) {
    if (factor == 1.0) {
        return settings;
    }
    WatermarkSettings scaled = settings;
    // Rounded rather than truncated: the text's width follows its size, and rounding keeps two
    // pictures' watermarks closest to the same relative size.
    scaled.fontSize =
        std::max(1, toInt(std::round(static_cast<double>(settings.fontSize) * factor)));
    // Offsets stay numeric text: an offset of "30" at factor 0.5 is read as 30 and written back as
    // the text of 15.
    scaled.offsetX = Str(Val(settings.offsetX) * factor);
    scaled.offsetY = Str(Val(settings.offsetY) * factor);
    scaled.wrapWidth =
        std::max(1, toInt(std::round(static_cast<double>(settings.wrapWidth) * factor)));
    return scaled;
}

QSize scaledSize(QSize size, double factor) {
    const auto side = [factor](int n) {
        // Rounding can reach zero, so each side is raised to at least 1: a 3 × 200 PNG at factor
        // 0.1 gives 1 × 20.
        return std::max(1, toInt(std::round(static_cast<double>(n) * factor)));
    };
    return {side(size.width()), side(size.height())};
}

std::shared_ptr<const Picture> resample(const Picture& picture, double factor) {
    const QSize to = scaledSize(picture.image().size(), factor);
    // Filtering a non-premultiplied picture would bleed the colour of transparent pixels into
    // the edges; premultiplied, a transparent pixel weighs nothing.
    const QImage scaled = picture.image()
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(to, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32);
    if (scaled.isNull()) {
        return nullptr;
    }
    return std::make_shared<const Picture>(scaled);
}

}  // namespace WatermarkScaling

std::shared_ptr<const Picture> ScaledWatermarkCache::get(
    const std::shared_ptr<const Picture>& original, double factor) {
    if (!original || factor == 1.0) {
        return original;
    }
    const QSize size = WatermarkScaling::scaledSize(original->image().size(), factor);
    if (size == original->image().size()) {
        return original;
    }
    const qint64 key = original->image().cacheKey();
    // There is one slot: another picture or size replaces it. A failed resample leaves scaled_
    // null, so the next call tries again.
    if (!scaled_ || key != key_ || size != size_) {
        scaled_ = WatermarkScaling::resample(*original, factor);
        key_ = key;
        size_ = size;
    }
    return scaled_;
}

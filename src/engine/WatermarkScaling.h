#pragma once

#include <QSize>
#include <memory>

#include "Picture.h"
#include "WatermarkSettings.h"

// "Scale to Picture": the design's font size, PNG watermark size and offsets are taken to mean
// pixels on a picture whose shorter side is 1000 pixels, so that pictures of any size carry a
// watermark of the same size relative to their shorter side, at the same relative margin.
namespace WatermarkScaling {

inline constexpr double kReferenceSide = 1000.0;

// The factor for a picture: its shorter side / 1000 (1 for an empty picture).
double factor(int width, int height);

// The settings as they apply to a picture with that factor: the font size (rounded, at least one
// pixel), both offsets and the width the text's height is measured at multiplied by it. A factor of
// 1 gives the settings unchanged.
WatermarkSettings apply(const WatermarkSettings& settings, double factor);

// The size of a PNG watermark of the given size once scaled (each side rounded, at least 1).
QSize scaledSize(QSize size, double factor);

// The PNG watermark resampled with area averaging (downscaling) or bilinear filtering
// (upscaling), its transparency weighted correctly. Null when the memory cannot be had.
std::shared_ptr<const Picture> resample(const Picture& picture, double factor);

}  // namespace WatermarkScaling

// Keeps the last resampled PNG watermark, so that a drag or a typed offset on one picture, or a
// run of same-sized photos in a batch, resamples once. Not shared between threads: a batch worker
// keeps its own.
class ScaledWatermarkCache {
  public:
    // The picture to draw for the factor: the original itself at factor 1, otherwise its
    // resampled copy, made anew only when the picture or the scaled size changed.
    std::shared_ptr<const Picture> get(const std::shared_ptr<const Picture>& original,
                                       double factor);

  private:
    qint64 key_ = 0;
    QSize size_;
    std::shared_ptr<const Picture> scaled_;
};

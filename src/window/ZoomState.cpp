#include "ZoomState.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr std::array<double, 18> kSteps = {
    1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6,
    1.0 / 4,  1.0 / 3,  1.0 / 2,  2.0 / 3,  1.0,     2.0,
    3.0,      4.0,      6.0,      8.0,      12.0,    ZoomState::kLargest};

// Two scales closer than this are the same step: a shown size rounded to whole pixels is
// never exactly its step.
constexpr double kSame = 1e-3;

int roundedLength(int length, double scale) {
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(length) * scale)));
}

}  // namespace

void ZoomState::setScale(double scale) {
    fitted_ = false;
    scale_ = std::clamp(scale, kSteps.front() / 1024, kLargest);
    if (scale_ > 1) {
        // Enlarged, every picture pixel is a whole block of screen pixels.
        scale_ = std::round(scale_);
    }
}

QSize ZoomState::fittedSize(QSize picture, QSize canvas) {
    const qint64 pw = std::max(picture.width(), 1);
    const qint64 ph = std::max(picture.height(), 1);
    const qint64 cw = std::max(canvas.width(), 1);
    const qint64 ch = std::max(canvas.height(), 1);
    if (pw <= cw && ph <= ch) {
        return {static_cast<int>(pw), static_cast<int>(ph)};
    }
    // Whole-number arithmetic, so the side that binds fills the canvas exactly.
    if (pw * ch >= ph * cw) {
        return {static_cast<int>(cw),
                static_cast<int>(std::max<qint64>(1, (ph * cw + pw / 2) / pw))};
    }
    return {static_cast<int>(std::max<qint64>(1, (pw * ch + ph / 2) / ph)), static_cast<int>(ch)};
}

QSize ZoomState::scaledSize(QSize picture, double scale) {
    return {roundedLength(picture.width(), scale), roundedLength(picture.height(), scale)};
}

QSize ZoomState::shownSize(QSize picture, QSize canvas) const {
    return fitted_ ? fittedSize(picture, canvas) : scaledSize(picture, scale_);
}

double ZoomState::stepIn(double shown) {
    for (const double step : kSteps) {
        if (step > shown * (1 + kSame)) {
            return step;
        }
    }
    return kLargest;
}

double ZoomState::stepOut(double shown, double fittedScale) {
    const double smallest = std::min(kSteps.front(), fittedScale);
    for (auto it = kSteps.rbegin(); it != kSteps.rend(); ++it) {
        if (*it < shown * (1 - kSame)) {
            return std::max(*it, smallest);
        }
    }
    return std::min(shown, smallest);
}

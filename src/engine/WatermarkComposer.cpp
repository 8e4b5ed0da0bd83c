#include "WatermarkComposer.h"

#include <QRegion>
#include <algorithm>
#include <limits>

#include "BasicFunctions.h"
#include "Graphics.h"

namespace {

const QString kLeft = QStringLiteral("Left");
const QString kRight = QStringLiteral("Right");
const QString kTop = QStringLiteral("Top");
const QString kBottom = QStringLiteral("Bottom");

std::int32_t saturate(qint64 v) {
    return static_cast<std::int32_t>(std::clamp<qint64>(v, std::numeric_limits<std::int32_t>::min(),
                                                        std::numeric_limits<std::int32_t>::max()));
}

// The anchor's position along one axis: at the near edge, the far edge, or centred.
qint64 anchorPosition(const QString& anchor, const QString& nearWord, const QString& farWord,
                      qint64 pictureSize, qint64 watermarkSize) {
    if (InStr(anchor, nearWord) > 0) {
        return 0;
    }
    if (InStr(anchor, farWord) > 0) {
        return pictureSize - watermarkSize;
    }
    return toInt(static_cast<double>(pictureSize - watermarkSize) / 2.0);
}

}  // namespace

WatermarkComposer::TextPlan WatermarkComposer::planText(const WatermarkSettings& settings) {
    Graphics measure;
    measure.TextFont = settings.fontName;
    measure.TextSize = settings.fontSize;
    const qint64 tw = measure.StringWidth(settings.text);
    const int th = measure.StringHeight(settings.text, settings.wrapWidth);
    return {tw + 8, toInt(th * 1.25)};
}

std::shared_ptr<Picture> WatermarkComposer::buildText(const WatermarkSettings& settings,
                                                      const TextPlan& plan,
                                                      const QRect& part) const {
    // part is the piece of the watermark, in its own coordinates, that gets pixels; everything
    // is drawn shifted by its top-left corner, so the piece looks exactly like that region of
    // the whole watermark.
    auto picture = std::make_shared<Picture>(part.width(), part.height());
    Graphics g = picture->Graphics();
    g.ForeColor = settings.color;
    g.FillRect(0, 0, g.Width(), g.Height());

    Graphics m = picture->Mask().Graphics();
    m.TextFont = settings.fontName;
    m.TextSize = settings.fontSize;
    m.ForeColor = RGB(255, 255, 255);
    m.FillRect(0, 0, m.Width(), m.Height());
    const int level = toInt(255.0 - settings.opacity * 2.55);
    m.ForeColor = RGB(level, level, level);
    m.DrawString(settings.text, 4 - part.left(),
                 toInt(static_cast<double>(plan.height) * 0.8) - part.top());
    return picture;
}

Composition WatermarkComposer::compose(const Picture& orig, Picture& marked,
                                       const Picture* fileWatermark,
                                       const WatermarkSettings& settings) {
    // Not owned: held only for the length of the call.
    std::shared_ptr<const Picture> file(fileWatermark, [](const Picture*) {});
    Composition result = composeAny(orig, marked, std::move(file), settings, false);
    drawnPicture_.reset();
    return result;
}

Composition WatermarkComposer::composeLater(const Picture& orig, Picture& marked,
                                            std::shared_ptr<const Picture> fileWatermark,
                                            const WatermarkSettings& settings) {
    return composeAny(orig, marked, std::move(fileWatermark), settings, true);
}

Composition WatermarkComposer::composeAny(const Picture& orig, Picture& marked,
                                          std::shared_ptr<const Picture> fileWatermark,
                                          const WatermarkSettings& settings, bool later) {
    Composition result;
    const bool fileMode = settings.useFile && fileWatermark != nullptr;

    // The same settings on the same pictures give the same result, already in the target: a drag
    // step reaches here up to three times (each offset field's validation, then the step itself).
    const Inputs inputs{settings, fileMode ? fileWatermark.get() : nullptr,
                        fileMode ? fileWatermark->image().cacheKey() : 0, maxWholePixels_};
    if (last_ && last_->inputs == inputs && orig.image().cacheKey() == origKey_ &&
        marked.image().cacheKey() == markedKey_) {
        result = last_->result;
        result.changed = QRect();
        if (!later) {
            complete(orig, marked);
        }
        return result;
    }

    TextPlan plan;
    if (fileMode) {
        plan = {fileWatermark->Width(), fileWatermark->Height()};
    } else {
        plan = planText(settings);
    }

    const qint64 pw = marked.Width();
    const qint64 ph = marked.Height();
    const qint64 ax = anchorPosition(settings.anchor, kLeft, kRight, pw, plan.width);
    const qint64 ay = anchorPosition(settings.anchor, kTop, kBottom, ph, plan.height);
    const std::int32_t x = toInt(static_cast<double>(ax) + Val(settings.offsetX));
    const std::int32_t y = toInt(static_cast<double>(ay) + Val(settings.offsetY));

    std::shared_ptr<const Picture> drawnPicture = fileWatermark;
    QPoint drawAt(x, y);
    if (!fileMode) {
        // A text picture of a few thousand characters in a big font would take gigabytes; such a
        // watermark is built only over the part of the picture it covers, which is all that can
        // be seen. Its bounds are still those of the whole watermark.
        QRect part(0, 0, saturate(plan.width), saturate(plan.height));
        if (plan.width * plan.height > maxWholePixels_) {
            // The visible part in the watermark's own coordinates, worked out in 64 bits: x and
            // y may be as far out as the ends of int, where negating them overflows.
            const QRect visible = clipTo(marked.image().rect(), x, y, plan.width, plan.height);
            part = visible.isEmpty() ? QRect()
                                     : QRect(saturate(visible.left() - qint64{x}),
                                             saturate(visible.top() - qint64{y}), visible.width(),
                                             visible.height());
            drawAt = visible.topLeft();
        }
        result.watermark = buildText(settings, plan, part);
        drawnPicture = result.watermark;
    }

    // Restore the source where the last watermark was, or everywhere when the target may hold
    // anything else; then draw the new watermark.
    const QRect all = marked.image().rect();
    const bool incremental = orig.image().cacheKey() == origKey_ &&
                             marked.image().cacheKey() == markedKey_ &&
                             orig.image().size() == marked.image().size();
    const QRect restore = incremental ? drawn_ : all;
    const QRect placed =
        clipTo(all, drawAt.x(), drawAt.y(), drawnPicture->Width(), drawnPicture->Height());
    // The new watermark's place is written by the blend, straight from the source; only the rest
    // is copied back. A drag step then touches each pixel under the watermark once.
    const bool sameSize = orig.image().size() == marked.image().size();
    drawnPicture_ = std::move(drawnPicture);
    drawAt_ = drawAt;
    drawn_ = placed;
    if (later && sameSize && incremental) {
        waiting_ += restore;
        waiting_ += placed;
    } else {
        // Whatever waited is rewritten now, with the rest.
        const QRegion rewrite = QRegion(restore).united(waiting_.intersected(all));
        waiting_ = QRegion();
        for (const QRect& part : rewrite.subtracted(QRegion(sameSize ? placed : QRect()))) {
            marked.copyFrom(orig, part);
        }
        if (!placed.isEmpty()) {
            marked.Graphics().DrawPictureOver(*drawnPicture_, drawAt.x(), drawAt.y(), orig);
        }
        result.changed = rewrite.boundingRect();
    }

    result.bounds = Rect(x, y, saturate(plan.width), saturate(plan.height));
    result.changed |= restore | placed;
    origKey_ = orig.image().cacheKey();
    markedKey_ = marked.image().cacheKey();
    last_ = Last{inputs, result};
    return result;
}

void WatermarkComposer::complete(const Picture& orig, Picture& marked) {
    complete(orig, marked, marked.image().rect());
}

void WatermarkComposer::complete(const Picture& orig, Picture& marked, const QRect& area) {
    if (waiting_.isEmpty()) {
        return;
    }
    if (orig.image().cacheKey() != origKey_ || marked.image().cacheKey() != markedKey_) {
        // Not the pictures the waiting pixels belong to: the next composition starts over.
        forget();
        return;
    }
    const QRegion now = waiting_.intersected(area & marked.image().rect());
    if (now.isEmpty()) {
        return;
    }
    waiting_ -= now;
    for (const QRect& part : now.subtracted(QRegion(drawn_))) {
        marked.copyFrom(orig, part);
    }
    if (drawnPicture_) {
        Graphics g = marked.Graphics();
        for (const QRect& part : now.intersected(drawn_)) {
            g.DrawPictureOver(*drawnPicture_, drawAt_.x(), drawAt_.y(), orig, part);
        }
    }
    markedKey_ = marked.image().cacheKey();
}

void WatermarkComposer::composedRow(const Picture& orig, int y, int x0, int n, QRgb* out) const {
    const auto* source = reinterpret_cast<const QRgb*>(orig.image().constScanLine(y)) + x0;
    const QRect row = drawn_ & QRect(x0, y, n, 1);
    if (!drawnPicture_ || row.isEmpty()) {
        std::copy(source, source + n, out);
        return;
    }
    // The source on either side, and the watermark blended straight from it in between.
    const int left = row.left() - x0;
    const int right = left + row.width();
    std::copy(source, source + left, out);
    std::copy(source + right, source + n, out + right);
    const QImage& markImage = drawnPicture_->image();
    const auto* mark = reinterpret_cast<const QRgb*>(markImage.constScanLine(y - drawAt_.y())) +
                       (row.left() - drawAt_.x());
    // Rows are asked for from the top down: the next one is fetched while this one blends.
    const bool next = y + 1 <= drawn_.bottom();
    Graphics::BlendRow(
        out + left, source + left, mark, row.width(),
        next ? reinterpret_cast<const QRgb*>(orig.image().constScanLine(y + 1)) + x0 + left
             : nullptr,
        next ? reinterpret_cast<const QRgb*>(markImage.constScanLine(y + 1 - drawAt_.y())) +
                   (row.left() - drawAt_.x())
             : nullptr);
}

void WatermarkComposer::adoptCopy(const Picture& orig, const Picture& marked) {
    // Nothing of an earlier composition holds for the new pair, but the copy itself.
    forget();
    origKey_ = orig.image().cacheKey();
    markedKey_ = marked.image().cacheKey();
}

void WatermarkComposer::forget() {
    origKey_ = 0;
    markedKey_ = 0;
    drawn_ = QRect();
    drawnPicture_.reset();
    waiting_ = QRegion();
    last_.reset();
}

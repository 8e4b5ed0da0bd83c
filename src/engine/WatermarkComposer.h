#pragma once

#include <QRect>
#include <QRegion>
#include <memory>
#include <optional>

#include "Picture.h"
#include "Rect.h"
#include "WatermarkSettings.h"

// What one composition produced.
struct Composition {
    // The text watermark built by this run; null in file mode, where the PNG picture is drawn.
    std::shared_ptr<Picture> watermark;
    // Where the whole watermark lies on the composed picture, unclipped.
    Rect bounds{0, 0, 0, 0};
    // The pixels of the composed picture that this run rewrote.
    QRect changed;
};

// Stamps the watermark described by the settings onto a copy of the source picture.
//
// The result is always what a composition from scratch gives: the source copied whole, then the
// watermark drawn over it. After the first run on a picture, though, only the old and the new
// watermark rectangles are rewritten, which makes dragging and typing on a big photo cheap. The
// composer knows that its target still holds its last result by the QImage cache keys of source
// and target: any other write to either changes them and brings back a full copy.
class WatermarkComposer {
  public:
    Composition compose(const Picture& orig, Picture& marked, const Picture* fileWatermark,
                        const WatermarkSettings& settings);

    // The same composition with its pixels left waiting: marked keeps what it holds, and what
    // compose would have rewritten (result.changed) waits for complete(). While a watermark is
    // dragged, only the part on screen needs its pixels at each step. The watermark picture is
    // kept until then.
    Composition composeLater(const Picture& orig, Picture& marked,
                             std::shared_ptr<const Picture> fileWatermark,
                             const WatermarkSettings& settings);
    // Writes the waiting pixels of marked that lie in area, or all of them.
    void complete(const Picture& orig, Picture& marked, const QRect& area);
    void complete(const Picture& orig, Picture& marked);
    bool pending() const { return !waiting_.isEmpty(); }
    // The composed pixels x0 up to x0 + n of row y, waiting or not, into out: what marked holds
    // there once complete.
    void composedRow(const Picture& orig, int y, int x0, int n, QRgb* out) const;

    // Makes the next composition start from scratch.
    void forget();

    // Takes marked as an exact copy of orig that the caller has just made (on a worker thread,
    // while loading), so the next composition only draws the watermark onto it.
    void adoptCopy(const Picture& orig, const Picture& marked);

    // Largest text watermark, in pixels, that is built whole. A larger one (a long text in a big
    // font) is built only where it covers the picture.
    void setMaxWholeWatermarkPixels(qint64 pixels) { maxWholePixels_ = pixels; }

  private:
    // The size of a text watermark: the measured text plus 4 pixels on either side, and 1.25
    // times the text's height when wrapped at 1000 pixels.
    struct TextPlan {
        qint64 width = 0;   // measured text width + 8
        qint64 height = 0;  // int(measured height * 1.25)
    };
    static TextPlan planText(const WatermarkSettings& settings);

    Composition composeAny(const Picture& orig, Picture& marked,
                           std::shared_ptr<const Picture> fileWatermark,
                           const WatermarkSettings& settings, bool later);

    std::shared_ptr<Picture> buildText(const WatermarkSettings& settings, const TextPlan& plan,
                                       const QRect& part) const;

    // Everything a composition depends on besides the pixels of source and target.
    struct Inputs {
        WatermarkSettings settings;
        const Picture* file = nullptr;
        qint64 fileKey = 0;
        qint64 maxWholePixels = 0;
        bool operator==(const Inputs&) const = default;
    };
    struct Last {
        Inputs inputs;
        Composition result;
    };

    qint64 maxWholePixels_ = qint64{1} << 24;
    std::optional<Last> last_;
    qint64 origKey_ = 0;
    qint64 markedKey_ = 0;
    QRect drawn_;  // where the target differs from the source after the last run
    // The watermark of the last run and where it is drawn from.
    std::shared_ptr<const Picture> drawnPicture_;
    QPoint drawAt_;
    QRegion waiting_;  // pixels of the target that do not hold the last run's result yet
};

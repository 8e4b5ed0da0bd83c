#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>

// The previewed picture scaled down to the size it shows at, kept between paints, so that a
// change to a few picture pixels (a drag step) rescales only the screen pixels they fall in
// instead of the whole picture.
//
// Each shown pixel is the average of the picture pixels it covers, weighted by their opacity (it
// is kept premultiplied, as the screen wants it). It depends on those pixels alone, so the cache
// after any number of partial updates is exactly what scaling the whole picture gives.
class DisplayCache {
  public:
    // Where picture rows come from when the picture itself does not hold them yet: fills out with
    // the n pixels of row y from x0.
    using RowSource = std::function<void(int y, int x0, int n, QRgb* out)>;

    // Scales the whole picture (Format_ARGB32) to size, which is no larger than the picture.
    void rebuild(const QImage& picture, QSize size);
    // Rescales the shown pixels that the picture's area falls in and returns them, in the
    // cache's own coordinates. Nothing happens (and an empty rectangle comes back) without a
    // cache for a picture of this size.
    QRect update(const QImage& picture, const QRect& area);
    QRect update(const QImage& picture, const QRect& area, const RowSource& rows);
    void clear();
    // The shown pixels in area of the picture scaled to size, without keeping anything: the same
    // pixels a cache would hold.
    static QImage scaledPart(const QImage& picture, QSize size, const QRect& area);

    const QImage& image() const { return image_; }
    bool isNull() const { return image_.isNull(); }
    // The picture size this cache was built from.
    QSize pictureSize() const { return pictureSize_; }

    // The first picture pixel of the run that shown pixel `shown` covers, along one axis with
    // `pictureLength` picture pixels shown on `shownLength` screen pixels.
    static qint64 firstCovered(qint64 shown, qint64 pictureLength, qint64 shownLength) {
        return shown * pictureLength / shownLength;
    }
    // The shown pixel that picture pixel `pixel` falls in.
    static qint64 shownPixel(qint64 pixel, qint64 pictureLength, qint64 shownLength) {
        return ((pixel + 1) * shownLength - 1) / pictureLength;
    }

  private:
    // Recomputes the shown pixels in area (cache coordinates).
    void scale(const QImage& picture, const QRect& area, const RowSource& rows);
    // Computes the shown pixels in area of the picture scaled to size into the rows at out,
    // outStride bytes apart, moved by shift.
    static void scaleInto(const QImage& picture, QSize size, const QRect& area, uchar* out,
                          qsizetype outStride, QPoint shift, const RowSource& rows);

    // Scaling that reads this many picture pixels or more runs on two threads.
    static constexpr qint64 kThreadedPixels = qint64{4} << 20;

    QImage image_;
    QSize pictureSize_;
    // The picture's pixels when the whole cache was built: while the key stays, the cache is
    // current.
    qint64 pictureKey_ = 0;
};

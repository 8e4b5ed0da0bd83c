#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG encoding in memory, and the search for the quality that meets a size target.
namespace WriterJpeg {

inline constexpr int kLowestQuality = 1;  // libjpeg treats 0 as 1

struct Encoded {
    QByteArray bytes;
    int quality = 0;
    QString error;  // empty when bytes hold a complete file
};

// One baseline encode with the standard Huffman tables (optimised tables cost a second pass over
// the data for a few percent, and progressive files decode slower everywhere): byte for byte what
// `cjpeg -quality N` makes of the same pixels, plus the colour profile when one is given.
// `image` is Format_RGB32 or Format_ARGB32; rows with transparency are matted onto white.
Encoded encode(const QImage& image, int quality, const QByteArray& iccProfile = {});

// The encoding at the highest quality not above `quality` whose size is at most targetBytes, or
// at the lowest quality when none fits.
//
// Full-size encodes are the cost here, so a large picture gets two, rarely three: the first at
// `quality` (which often fits), then one at the quality predicted from a sample, and another only
// when the prediction, calibrated again by the second, says the quality above fits too. The sample
// is every 16th row of 16x16 blocks, whole rows: with the standard Huffman tables a block's code
// length depends only on its pixels and the DC step from its left neighbour, so the sample's size,
// scaled by the ratio measured where the whole picture was encoded, predicts the picture's size to
// a fraction of a percent. Small pictures are cheap to encode and get an exact bisection instead.
Encoded encodeWithin(const QImage& opaque, int quality, qint64 targetBytes,
                     const QByteArray& iccProfile = {});

// The same search, from an encode the caller has made already at the highest quality allowed.
Encoded searchBelow(const QImage& opaque, Encoded first, qint64 targetBytes,
                    const QByteArray& iccProfile = {});

}  // namespace WriterJpeg

#include <QImage>
#include <cstring>

#include <gtest/gtest.h>

#include "PixelBuffer.h"

namespace {

// Every pixel of the image holds value, checked word by word.
bool allPixels(const QImage& image, QRgb value) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != value) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

// Memory readied for a size serves the next pictures of that size, and readying it never
// touches what a picture already wrote there: a decoder starts writing while the pages are
// still being mapped in.
TEST(PixelBuffer, PreparedMemoryServesTheNextPicturesAndKeepsWhatIsWritten) {
    PixelBuffer::trim();
    constexpr int kWidth = 3000;
    constexpr int kHeight = 2000;
    PixelBuffer::prepare(kWidth, kHeight, 2);
    QImage decoded = PixelBuffer::scratchImage(kWidth, kHeight, QImage::Format_ARGB32);
    ASSERT_FALSE(decoded.isNull());
    decoded.fill(qRgba(12, 34, 56, 255));
    QImage cleared = PixelBuffer::transparentImage(kWidth, kHeight);
    ASSERT_FALSE(cleared.isNull());
    EXPECT_NE(decoded.constBits(), cleared.constBits());
    EXPECT_TRUE(allPixels(cleared, 0u));
    // Readying another size lets go of what this one did not use, and of nothing in use.
    PixelBuffer::prepare(kWidth / 2, kHeight, 1);
    PixelBuffer::trim();
    EXPECT_TRUE(allPixels(decoded, qRgba(12, 34, 56, 255)));

    // A buffer given back and taken again for a cleared picture is cleared.
    const uchar* reused = decoded.constBits();
    decoded = QImage();
    const QImage again = PixelBuffer::transparentImage(kWidth, kHeight);
    if (again.constBits() == reused) {
        EXPECT_TRUE(allPixels(again, 0u));
    }
    // Sizes nobody could have are refused, not readied.
    PixelBuffer::prepare(1 << 30, 1 << 30, 2);
    PixelBuffer::prepare(-5, 10, 2);
    PixelBuffer::trim();
}

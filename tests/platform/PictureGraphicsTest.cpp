#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"

#include "Graphics.h"
#include "Picture.h"

namespace {

// An opaque picture whose every pixel differs from its neighbours, so a misplaced copy shows.
Picture noisyPicture(int width, int height, std::uint32_t seed) {
    Picture picture(width, height);
    Noise noise(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.image().setPixel(x, y, qRgb(noise.next(), noise.next(), noise.next()));
        }
    }
    return picture;
}

// The rows and columns that hold any pixel whose alpha differs from the untouched value.
QRect inkBounds(const QImage& image, int untouchedAlpha) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != untouchedAlpha) {
                ink |= QRect(x, y, 1, 1);
            }
        }
    }
    return ink;
}

Graphics textGraphics(Graphics g, int size) {
    g.TextFont = QStringLiteral("Liberation Sans");
    g.TextSize = size;
    return g;
}

}  // namespace

TEST(Picture, StartsFullyTransparentAndKeepsAdoptedAlphaAsMask) {
    Picture fresh(7, 3);
    EXPECT_EQ(fresh.Width(), 7);
    EXPECT_EQ(fresh.Height(), 3);
    EXPECT_EQ(fresh.image().format(), QImage::Format_ARGB32);
    QImage white(7, 3, QImage::Format_Grayscale8);
    white.fill(255);
    EXPECT_EQ(fresh.maskImage(), white);
    EXPECT_EQ(fresh.maskImage().format(), QImage::Format_Grayscale8);
    EXPECT_EQ(fresh.Mask().Width(), 7);
    EXPECT_EQ(fresh.Mask().Height(), 3);

    // A negative size is an empty picture, not a crash.
    EXPECT_EQ(Picture(-4, 3).Width(), 0);

    // Alpha a becomes mask grey 255 - a whatever format the image arrives in; an opaque format
    // gives a black mask.
    QImage source(4, 1, QImage::Format_ARGB32);
    const QRgb pixels[] = {qRgba(10, 20, 30, 0), qRgba(200, 100, 50, 1), qRgba(9, 8, 7, 128),
                           qRgba(1, 2, 3, 255)};
    for (int x = 0; x < 4; ++x) {
        source.setPixel(x, 0, pixels[x]);
    }
    const Picture plain(source);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(plain.maskImage().constScanLine(0)[x], 255 - qAlpha(pixels[x])) << x;
        // Non-premultiplied storage keeps the colour under any transparency.
        EXPECT_EQ(plain.image().pixel(x, 0), pixels[x]) << x;
    }
    const Picture fromPremultiplied(source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    const Picture fromOpaque(source.convertToFormat(QImage::Format_RGB32));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(fromPremultiplied.maskImage().constScanLine(0)[x], 255 - qAlpha(pixels[x])) << x;
        EXPECT_EQ(fromOpaque.maskImage().constScanLine(0)[x], 0) << x;
    }
    EXPECT_EQ(fromPremultiplied.image().pixel(3, 0), pixels[3]);
}

TEST(Picture, CopyFromCopiesColourAndMaskInsideBothPictures) {
    const Picture src = noisyPicture(20, 10, 1);
    Picture whole(20, 10);
    whole.copyFrom(src, QRect(-50, -50, 500, 500));
    EXPECT_EQ(whole.image(), src.image());

    // A smaller source, then a larger one: only the area common to both pictures and the
    // requested rectangle changes.
    Picture part = noisyPicture(30, 12, 2);
    const Picture before = part;
    part.copyFrom(src, QRect(15, 5, 100, 100));
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool copied = x >= 15 && x < 20 && y >= 5 && y < 10;
            EXPECT_EQ(part.image().pixel(x, y),
                      copied ? src.image().pixel(x, y) : before.image().pixel(x, y))
                << x << "," << y;
        }
    }
    // Pictures over memory with padded rows, as adopted from an image over someone else's
    // buffer, copy row by row both ways.
    std::vector<QRgb> buffer(static_cast<size_t>(24 * 10), 0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            buffer[static_cast<size_t>(y * 24 + x)] = src.image().pixel(x, y);
        }
    }
    const auto overBuffer = [&buffer] {
        return Picture(
            QImage(reinterpret_cast<uchar*>(buffer.data()), 20, 10, 24 * 4, QImage::Format_ARGB32));
    };
    Picture fromPadded(20, 10);
    fromPadded.copyFrom(overBuffer(), QRect(0, 0, 20, 10));
    EXPECT_EQ(fromPadded.image(), src.image());
    std::fill(buffer.begin(), buffer.end(), 0);
    Picture intoPadded = overBuffer();
    intoPadded.copyFrom(src, QRect(0, 0, 20, 10));
    EXPECT_EQ(intoPadded.image(), src.image());

    Picture small = noisyPicture(8, 4, 3);
    small.copyFrom(before, QRect(-5, 2, 100, 100));
    EXPECT_EQ(small.image().copy(0, 2, 8, 2), before.image().copy(0, 2, 8, 2));
    EXPECT_EQ(small.image().copy(0, 0, 8, 2), noisyPicture(8, 4, 3).image().copy(0, 0, 8, 2));
}

TEST(Graphics, FillRectPaintsOpaqueColourOnPictureAndGreyIntoMask) {
    // Start from a half-transparent picture so that both the colour and the mask can be seen to
    // keep their other half.
    Picture picture(10, 6);
    picture.image().fill(qRgba(40, 50, 60, 100));

    Graphics g = picture.Graphics();
    EXPECT_EQ(g.Width(), 10);
    EXPECT_EQ(g.Height(), 6);
    g.ForeColor = qRgb(200, 10, 20);
    g.FillRect(1, 1, 3, 2);
    // The mask takes only the grey of its colour: grey 64 leaves alpha 191, colour untouched.
    Graphics m = picture.Mask().Graphics();
    m.ForeColor = qRgb(64, 64, 64);
    m.FillRect(2, 2, 5, 3);

    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool filled = x >= 1 && x < 4 && y >= 1 && y < 3;
            const bool masked = x >= 2 && x < 7 && y >= 2 && y < 5;
            const QRgb colour = filled ? qRgb(200, 10, 20) : qRgb(40, 50, 60);
            const int alpha = masked ? 191 : (filled ? 255 : 100);
            EXPECT_EQ(picture.image().pixel(x, y), (colour & 0xFFFFFFu) | (QRgb(alpha) << 24))
                << x << "," << y;
        }
    }

    // A colour counts by its grey, as Qt weighs it.
    for (const QRgb colour : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)}) {
        m.ForeColor = colour;
        m.FillRect(9, 5, 1, 1);
        EXPECT_EQ(qAlpha(picture.image().pixel(9, 5)), 255 - qGray(colour));
    }

    // White makes the mask transparent without losing the colour underneath, black opaque.
    m.ForeColor = qRgb(255, 255, 255);
    m.FillRect(0, 0, 10, 6);
    EXPECT_EQ(picture.image().pixel(1, 1), qRgba(200, 10, 20, 0));
    m.ForeColor = qRgb(0, 0, 0);
    m.FillRect(0, 0, 10, 6);
    EXPECT_EQ(picture.image().pixel(1, 1), qRgb(200, 10, 20));
    EXPECT_EQ(picture.image().pixel(9, 5), qRgb(40, 50, 60));
}

// DrawPicture must blend like Qt's own source-over, on opaque, partly and fully transparent
// destinations alike, and clip exactly as Qt does where the picture sticks out.
TEST(Graphics, DrawPictureBlendsLikeQPainterSourceOver) {
    const int w = 64;
    const int h = 48;
    Noise noise(7);
    Picture dst(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Bands of opaque, fully transparent and random destination alpha.
            const int alpha = y < 16 ? 255 : (y < 24 ? 0 : noise.next());
            dst.image().setPixel(x, y, qRgba(noise.next(), noise.next(), noise.next(), alpha));
        }
    }
    Picture src(40, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const int pick = noise.next();
            const int alpha = pick < 32 ? 0 : (pick < 64 ? 255 : noise.next());
            src.image().setPixel(x, y, qRgba(noise.next(), noise.next(), noise.next(), alpha));
        }
    }

    const QPoint placements[] = {{10, 8}, {-13, -9}, {40, 30}, {-20, 25}, {50, -10}};
    for (const QPoint at : placements) {
        Picture ours = dst;
        ours.Graphics().DrawPicture(src, at.x(), at.y());

        QImage theirs = dst.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&theirs);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawImage(at, src.image().convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
        // Over an opaque destination both sides round once: within one level.
        const QImage oursPremultiplied =
            ours.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QRect opaqueBand(0, 0, w, 16);
        EXPECT_LE(maxChannelDifference(oursPremultiplied.copy(opaqueBand), theirs.copy(opaqueBand)),
                  1)
            << "at " << at.x() << "," << at.y();
        // Elsewhere the result is compared premultiplied, as the colour of a nearly transparent
        // pixel is not defined to better than its alpha allows; storing it non-premultiplied
        // costs one more rounding.
        EXPECT_LE(maxChannelDifference(oursPremultiplied, theirs), 2)
            << "at " << at.x() << "," << at.y();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(qAlpha(ours.image().pixel(x, y)), 255);
            }
        }
    }

    // Drawing into a mask or from an empty picture leaves everything alone.
    Picture masked = dst;
    masked.Mask().Graphics().DrawPicture(src, 0, 0);
    masked.Graphics().DrawPicture(Picture(0, 0), 0, 0);
    EXPECT_EQ(masked.image(), dst.image());
}

// The fast blend onto opaque rows against the formula worked out in floating point, on random
// pixels of odd widths (so no row is a whole number of vector steps). Two see-through pixels, at
// the far end of one row and near the start of another, must blend as see-through pixels.
TEST(Graphics, DrawPictureOntoAnOpaquePhotoRoundsTheExactBlend) {
    Noise noise(11);
    for (const QSize size : {QSize(1, 1), QSize(7, 3), QSize(257, 19), QSize(1603, 5)}) {
        SCOPED_TRACE(size.width());
        Picture photo(size.width(), size.height());
        Picture mark(size.width(), size.height());
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                photo.image().setPixel(x, y, qRgb(noise.next(), noise.next(), noise.next()));
                const int pick = noise.next();
                const int alpha = pick < 16 ? 0 : (pick < 32 ? 255 : noise.next());
                mark.image().setPixel(x, y, qRgba(noise.next(), noise.next(), noise.next(), alpha));
            }
        }
        const int seeThroughRow = size.height() / 2;
        const int last = size.width() - 1;
        photo.image().setPixel(last, seeThroughRow, qRgba(40, 80, 120, 100));
        photo.image().setPixel(std::min(1, last), size.height() - 1, qRgba(200, 80, 10, 30));

        Picture ours = photo;
        ours.Graphics().DrawPicture(mark, 0, 0);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x) {
                const QRgb d = photo.image().pixel(x, y);
                const QRgb s = mark.image().pixel(x, y);
                const QRgb got = ours.image().pixel(x, y);
                const double a = qAlpha(s) / 255.0;
                const double da = qAlpha(d) / 255.0;
                const double oa = a + da * (1 - a);
                const auto mix = [&](int sc, int dc) { return (sc * a + dc * da * (1 - a)) / oa; };
                const QRgb exact = qRgba(static_cast<int>(std::lround(mix(qRed(s), qRed(d)))),
                                         static_cast<int>(std::lround(mix(qGreen(s), qGreen(d)))),
                                         static_cast<int>(std::lround(mix(qBlue(s), qBlue(d)))),
                                         static_cast<int>(std::lround(oa * 255)));
                ASSERT_LE(channelDistance(got, exact), 1)
                    << x << "," << y << std::hex << ": " << got << " for " << exact;
            }
        }

        // Blending onto the photo's pixels straight into another picture gives the same, over
        // whatever that picture held.
        Picture elsewhere(size.width(), size.height());
        elsewhere.Graphics().DrawPictureOver(mark, 0, 0, photo);
        EXPECT_EQ(elsewhere.image(), ours.image());
    }
}

// Far-away and huge rectangles clip in 64-bit arithmetic: nothing drawn past the ends of int may
// wrap around onto the picture.
TEST(Graphics, ClipsAtEveryEdgeAndAtTheLimitsOfInt) {
    struct Case {
        qint64 x, y, width, height;
        QRect expected;  // what a fill covers on a 16x12 picture
    };
    const Case cases[] = {
        {-3, -2, 6, 5, QRect(0, 0, 3, 3)},
        {13, 10, 10, 10, QRect(13, 10, 3, 2)},
        {-5, 4, 100, 2, QRect(0, 4, 16, 2)},
        {16, 0, 5, 5, QRect()},
        {0, 12, 5, 5, QRect()},
        {-5, 0, 5, 5, QRect()},
        {3, 3, 0, 4, QRect()},
        {3, 3, -4, 4, QRect()},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, QRect()},
        {INT_MAX - 1, 0, 2, 12, QRect()},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, QRect()},
        {INT_MIN, 2, INT_MAX, 1, QRect()},
        {-INT_MAX, -INT_MAX, INT_MAX, INT_MAX, QRect()},
        {-INT_MAX + 5, 0, INT_MAX, 1, QRect(0, 0, 5, 1)},
        {-10, -10, INT_MAX, INT_MAX, QRect(0, 0, 16, 12)},
        {5, 5, INT_MAX, INT_MAX, QRect(5, 5, 11, 7)},
    };
    const QRect bounds(0, 0, 16, 12);
    const Picture background = noisyPicture(16, 12, 3);
    const Picture stamp = noisyPicture(40, 40, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
        EXPECT_EQ(clipTo(bounds, c.x, c.y, c.width, c.height), c.expected);

        const auto x = static_cast<int>(c.x);
        const auto y = static_cast<int>(c.y);
        Picture filled = background;
        Graphics g = filled.Graphics();
        g.ForeColor = qRgb(1, 2, 3);
        g.FillRect(x, y, static_cast<int>(c.width), static_cast<int>(c.height));
        g.DrawRect(x, y, static_cast<int>(c.width), static_cast<int>(c.height));
        filled.Mask().Graphics().FillRect(x, y, static_cast<int>(c.width),
                                          static_cast<int>(c.height));
        for (int py = 0; py < 12; ++py) {
            for (int px = 0; px < 16; ++px) {
                const QRgb expected =
                    c.expected.contains(px, py) ? qRgb(1, 2, 3) : background.image().pixel(px, py);
                ASSERT_EQ(filled.image().pixel(px, py), expected) << px << "," << py;
            }
        }

        // A picture drawn at the same place covers the same pixels with its own.
        Picture drawn = background;
        drawn.Graphics().DrawPicture(stamp, x, y);
        const QRect stampArea = clipTo(bounds, x, y, stamp.Width(), stamp.Height());
        for (int py = 0; py < 12; ++py) {
            for (int px = 0; px < 16; ++px) {
                const QRgb expected = stampArea.contains(px, py)
                                          ? stamp.image().pixel(px - x, py - y)
                                          : background.image().pixel(px, py);
                ASSERT_EQ(drawn.image().pixel(px, py), expected) << px << "," << py;
            }
        }

        // Text far away draws nothing and must not overflow on the way.
        Picture text = background;
        textGraphics(text.Graphics(), 20).DrawString(QStringLiteral("Far"), x, y);
        textGraphics(text.Mask().Graphics(), 20).DrawString(QStringLiteral("Far"), x, y);
        if (x > 100 || x < -1000 || y > 100 || y < -100) {
            EXPECT_EQ(text.image(), background.image());
        }
    }
}

TEST(Graphics, DrawStringPutsTheBaselineAtY) {
    // Pixel sizes: a 100-pixel Liberation Sans "H" is about 69 pixels tall (its cap height is
    // 0.688 em) whatever the screen's resolution.
    const int baseline = 120;
    Picture capital(200, 160);
    Graphics g = textGraphics(capital.Graphics(), 100);
    g.ForeColor = qRgb(0, 0, 255);
    g.DrawString(QStringLiteral("H"), 20, baseline);
    const QRect h = inkBounds(capital.image(), 0);
    ASSERT_FALSE(h.isEmpty());
    EXPECT_EQ(h.bottom(), baseline - 1);
    EXPECT_NEAR(h.height(), 69, 2);
    EXPECT_NEAR(h.left(), 20 + 8, 4);  // the glyph's left side bearing
    EXPECT_EQ(capital.image().pixel(h.center()), qRgb(0, 0, 255));

    // A descender goes below the baseline, as far as the font's descent allows.
    Picture descender(200, 160);
    textGraphics(descender.Graphics(), 100).DrawString(QStringLiteral("p"), 20, baseline);
    const QRect p = inkBounds(descender.image(), 0);
    EXPECT_GT(p.bottom(), baseline + 15);
    EXPECT_LT(p.top(), baseline - 40);

    // Into a mask the glyphs blend towards the grey of the colour: grey 102 makes the inside of
    // the glyph exactly 153 opaque, and the colour channels stay as they were.
    Picture masked(200, 160);
    masked.image().fill(qRgba(11, 22, 33, 0));
    Graphics m = textGraphics(masked.Mask().Graphics(), 100);
    m.ForeColor = qRgb(102, 102, 102);
    m.DrawString(QStringLiteral("H"), 20, baseline);
    EXPECT_EQ(inkBounds(masked.image(), 0), h);
    EXPECT_EQ(masked.image().pixel(h.center()), qRgba(11, 22, 33, 153));
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) {
            ASSERT_EQ(masked.image().pixel(x, y) & 0xFFFFFFu, qRgb(11, 22, 33) & 0xFFFFFFu);
            ASSERT_LE(qAlpha(masked.image().pixel(x, y)), 153);
        }
    }

    // Black text into an opaque mask changes nothing; white text into a partly opaque one
    // blends towards transparency, so the inside of the glyph turns fully transparent and the
    // edges end up between the two.
    Picture opaque = noisyPicture(200, 160, 9);
    const Picture untouched = opaque;
    textGraphics(opaque.Mask().Graphics(), 100).DrawString(QStringLiteral("H"), 20, baseline);
    EXPECT_EQ(opaque.image(), untouched.image());
    Picture cleared(200, 160);
    cleared.image().fill(qRgba(11, 22, 33, 200));
    Graphics eraser = textGraphics(cleared.Mask().Graphics(), 100);
    eraser.ForeColor = qRgb(255, 255, 255);
    eraser.DrawString(QStringLiteral("H"), 20, baseline);
    EXPECT_EQ(inkBounds(cleared.image(), 200), h);
    EXPECT_EQ(cleared.image().pixel(h.center()), qRgba(11, 22, 33, 0));
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 200; ++x) {
            const int coverage = qAlpha(capital.image().pixel(x, y));
            ASSERT_NEAR(qAlpha(cleared.image().pixel(x, y)), 200 * (255 - coverage) / 255.0, 1)
                << x << "," << y;
        }
    }
}

// A drawn line of text matches Qt's own rendering of it, accents stacked far above the font's
// ascent included, and StringWidth spans it.
TEST(Graphics, DrawStringMatchesQtTextAndItsMeasuredWidth) {
    struct Case {
        const char* font;
        QString text;
    };
    const Case cases[] = {
        {"Liberation Sans", QStringLiteral("Wavy Ågé text, 123")},
        {"DejaVu Sans", QStringLiteral("Zal") + QString(12, QChar(0x0301)) + QStringLiteral("go") +
                            QString(12, QChar(0x0323))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        Picture ours(420, 260);
        Graphics g(ours.image(), false);
        g.TextFont = QString::fromLatin1(c.font);
        g.TextSize = 32;
        g.ForeColor = qRgb(250, 120, 0);
        g.DrawString(c.text, 7, 140);

        // The oracle: Qt draws the same text onto a transparent picture.
        QImage theirs(420, 260, QImage::Format_ARGB32_Premultiplied);
        theirs.fill(Qt::transparent);
        {
            QPainter p(&theirs);
            QFont f(QString::fromLatin1(c.font));
            f.setPixelSize(32);
            p.setFont(f);
            p.setPen(QColor(250, 120, 0));
            p.drawText(QPointF(7, 140), c.text);
        }
        // Overlapping marks are blended one after another, each rounding: two levels.
        EXPECT_LE(maxChannelDifference(
                      ours.image().convertToFormat(QImage::Format_ARGB32_Premultiplied), theirs),
                  2);

        const int width = g.StringWidth(c.text);
        const QRect ink = inkBounds(ours.image(), 0);
        EXPECT_GE(ink.left(), 7 - 2);
        EXPECT_LE(ink.right(), 7 + width + 1);
        EXPECT_GT(ink.right(), 7 + width - 16);  // ends within half an em of the advance
    }
}

TEST(Graphics, MeasuresTextAndGrowsTallerWhenWrapped) {
    const Graphics g = textGraphics(Graphics(), 20);
    const int line = g.StringHeight(QStringLiteral("Short"), 1000);
    EXPECT_GE(line, 20);
    EXPECT_LE(line, 30);
    EXPECT_EQ(g.StringHeight(QString(), 1000), line);
    EXPECT_EQ(g.StringHeight(QStringLiteral("Short"), 0), line);
    EXPECT_EQ(g.StringWidth(QString()), 0);

    // About 4000 pixels of text wrap into several lines at 1000 pixels, and never into fewer
    // than the width demands.
    QString words;
    while (g.StringWidth(words) < 4000) {
        words += QStringLiteral("wrapping words ");
    }
    const int wrapped = g.StringHeight(words, 1000);
    EXPECT_GE(wrapped, 4 * line);
    EXPECT_LE(wrapped, 8 * line);
    EXPECT_EQ(g.StringHeight(words, 0), line);
    // One unbroken word wraps anywhere rather than overflowing.
    EXPECT_GE(g.StringHeight(QString(300, u'x'), 1000), 2 * line);

    // Sizes are pixels: doubling the size doubles the width.
    const Graphics big = textGraphics(Graphics(), 40);
    EXPECT_NEAR(big.StringWidth(words), 2 * g.StringWidth(words), 4);

    // A measuring graphics ignores drawing.
    Graphics measure;
    measure.FillRect(0, 0, 10, 10);
    measure.DrawString(QStringLiteral("x"), 0, 0);
    EXPECT_EQ(measure.Width(), 0);
}

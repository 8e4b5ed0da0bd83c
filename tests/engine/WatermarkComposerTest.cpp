/*
 * Checks WatermarkComposer, which writes the original picture with a watermark over it into a
 * second Picture. The watermark is either a given Picture or one built from text, placed by anchor
 * and offset strings. compose returns a Composition holding the placed bounds, the built text
 * watermark (null for a file) and the rectangle it rewrote. The helpers make noisy photos and
 * stamps, so a placement one pixel off changes pixels. Expected images are worked out by hand or
 * drawn with QPainter. A single composer reused across steps, through compose, composeLater with
 * composedRow and complete, forget and adoptCopy, must always match a fresh composer.
 */
#include "WatermarkComposer.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

#include "TestFiles.h"

#include "Graphics.h"

namespace {

constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// An opaque photo: a gradient with noise on it, so that no two neighbouring pixels agree and a
// watermark off by one pixel shows.
Picture photo(int width, int height, std::uint32_t seed) {
    Picture picture(width, height);
    Noise noise(seed);
    for (int y = 0; y < height; ++y) {
        // Rows are written as 32-bit QRgb words, which takes the Picture's image to be a 32-bit
        // format.
        auto* row = reinterpret_cast<QRgb*>(picture.image().scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Red follows x, green follows y, noise is added and wrapped mod 256, and blue is
            // noise alone. qRgb makes every pixel opaque.
            row[x] = qRgb((x * 255 / width + noise.next() / 4) % 256,
                          (y * 255 / height + noise.next() / 4) % 256, noise.next());
        }
    }
    return picture;
}

// A PNG-like stamp: random colours, and alpha fully transparent, fully opaque or in between.
Picture stamp(int width, int height, std::uint32_t seed, bool translucent) {
    Picture picture(width, height);
    Noise noise(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int pick = noise.next();
            // An opaque stamp is 255 everywhere. A translucent one maps picks below 40 to alpha 0,
            // picks 40..79 to 255, and keeps the pick itself otherwise.
            const int alpha = !translucent ? 255 : (pick < 40 ? 0 : (pick < 80 ? 255 : pick));
            picture.image().setPixel(x, y, qRgba(noise.next(), noise.next(), noise.next(), alpha));
        }
    }
    return picture;
}

// The photo with an opaque stamp pasted at (x, y), worked out pixel by pixel.
QImage pasted(const QImage& photoImage, const QImage& stampImage, qint64 x, qint64 y) {
    QImage expected = photoImage.copy();
    for (int py = 0; py < expected.height(); ++py) {
        for (int px = 0; px < expected.width(); ++px) {
            // The offsets are 64-bit, so a stamp placed at kIntMin or kIntMax does not overflow
            // the subtraction.
            const qint64 sx = px - x;
            const qint64 sy = py - y;
            if (sx >= 0 && sy >= 0 && sx < stampImage.width() && sy < stampImage.height()) {
                expected.setPixel(px, py,
                                  stampImage.pixel(static_cast<int>(sx), static_cast<int>(sy)));
            }
        }
    }
    return expected;
}

testing::AssertionResult sameImage(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        return testing::AssertionFailure() << "sizes differ";
    }
    // Both images go to one format, so only pixel values count, not the storage format.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    qint64 count = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The post-increment means only the first differing pixel is recorded, while every
            // difference is counted.
            if (a.pixel(x, y) != e.pixel(x, y) && count++ == 0) {
                first = QPoint(x, y);
            }
        }
    }
    if (count == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << count << " pixels differ, first at " << first.x() << "," << first.y() << ": "
           << std::hex << a.pixel(first) << " instead of " << e.pixel(first);
}

QRect differingPixels(const QImage& a, const QImage& b) {
    // This starts as a null QRect. It stays null when the images agree, and each differing pixel
    // grows it to the bounding box.
    QRect bounds;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

WatermarkSettings textSettings(const QString& text, const char* font, int size) {
    WatermarkSettings s;
    s.text = text;
    s.fontName = QString::fromLatin1(font);
    s.fontSize = size;
    // Yellow at opacity 60 unless a test overrides them.
    s.color = qRgb(255, 230, 40);
    s.opacity = 60;
    return s;
}

QFont pixelFont(const WatermarkSettings& s) {
    QFont f(s.fontName);
    // A pixel size makes the glyphs fontSize pixels tall whatever the screen's DPI, matching the
    // composer's sizing.
    f.setPixelSize(s.fontSize);
    return f;
}

// The text watermark's mask drawn by Qt: white, with the glyphs at x = 4 and the baseline at 80%
// of the height in grey `level`, as a Grayscale8 image.
QImage qtTextMask(const WatermarkSettings& s, QSize size, int level) {
    QImage layer(size, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setFont(pixelFont(s));
        // The pen alpha is 255 - level, so solid glyph pixels come out as grey level in the mask
        // and untouched pixels as 255.
        p.setPen(QColor(0, 0, 0, 255 - level));
        p.drawText(QPointF(4, static_cast<int>(size.height() * 0.8)), s.text);
    }
    QImage mask(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            mask.scanLine(y)[x] = static_cast<uchar>(255 - qAlpha(layer.pixel(x, y)));
        }
    }
    return mask;
}

Composition composeFresh(const Picture& orig, Picture& marked, const Picture* file,
                         const WatermarkSettings& s) {
    // A new composer each time, so no state from an earlier composition can affect the result.
    WatermarkComposer composer;
    return composer.compose(orig, marked, file, s);
}

}  // namespace

// Placement is checked with a PNG of known size, against positions worked out by hand.
TEST(WatermarkComposer, PlacesTheWatermarkByAnchorAndOffset) {
    struct Case {
        QSize picture;
        QSize watermark;
        const char* anchor;
        const char* offsetX;
        const char* offsetY;
        std::int32_t x, y;
    };
    // Worked examples: Bottom Right is 800 - 108 = 692 and 600 - 20 = 580. Center is (800 - 108) /
    // 2 = 346. Offsets are added and then truncated, so 692 + 3.9 gives 695 and 580 - 0.5 gives
    // 579. On 801x601, 346.5 becomes 346. A leading space and a "px" suffix are accepted.
    const Case cases[] = {
        {{800, 600}, {108, 20}, "Bottom Right", "0", "0", 692, 580},
        {{800, 600}, {108, 20}, "Center", "0", "0", 346, 290},
        {{800, 600}, {108, 20}, "Top", "0", "0", 346, 0},
        {{800, 600}, {108, 20}, "Left", "0", "0", 0, 290},
        {{800, 600}, {108, 20}, "Bottom", "0", "0", 346, 580},
        {{800, 600}, {108, 20}, "Right", "0", "0", 692, 290},
        {{800, 600}, {108, 20}, "Top Left", "-10", "5", -10, 5},
        {{800, 600}, {108, 20}, "Top Right", "3.9", "-2.7", 695, -2},
        {{800, 600}, {108, 20}, "Top Left", "-0.9", "0.9", 0, 0},
        {{800, 600}, {108, 20}, "Bottom Left", " 12px", "-0.5", 12, 579},
        {{800, 600}, {108, 20}, "Bottom Right", "-800", "0", -108, 580},
        {{801, 601}, {108, 20}, "Center", "0", "0", 346, 290},
        // Wider than the picture: negative x at the right or centred, clipped on the right
        // when anchored left; a half pixel is truncated toward zero, not floored.
        {{800, 600}, {1000, 20}, "Right", "0", "0", -200, 290},
        {{800, 600}, {1000, 20}, "Center", "0", "0", -100, 290},
        {{800, 600}, {1000, 20}, "Top Left", "0", "0", 0, 0},
        {{800, 600}, {801, 601}, "Center", "0", "0", 0, 0},
        // Offsets beyond int saturate.
        {{800, 600}, {108, 20}, "Top Left", "1e300", "-99999999999", kIntMax, kIntMin},
        {{800, 600}, {108, 20}, "Bottom Right", "-1e300", "99999999999", kIntMin, kIntMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height() << " "
                                        << c.anchor << " " << c.offsetX << "," << c.offsetY);
        const Picture orig = photo(c.picture.width(), c.picture.height(), 1);
        const Picture file = stamp(c.watermark.width(), c.watermark.height(), 2, false);
        // The text settings are ignored, because useFile is set.
        WatermarkSettings s = textSettings(QStringLiteral("ignored"), "Liberation Sans", 30);
        s.useFile = true;
        s.anchor = QString::fromLatin1(c.anchor);
        s.offsetX = QString::fromLatin1(c.offsetX);
        s.offsetY = QString::fromLatin1(c.offsetY);

        Picture marked(c.picture.width(), c.picture.height());
        const Composition result = composeFresh(orig, marked, &file, s);
        EXPECT_EQ(result.bounds, Rect(c.x, c.y, c.watermark.width(), c.watermark.height()));
        // A file watermark is used as given, so no built watermark is returned.
        EXPECT_EQ(result.watermark, nullptr);
        EXPECT_TRUE(sameImage(marked.image(), pasted(orig.image(), file.image(), c.x, c.y)));
    }
}

// The text watermark is the colour everywhere, transparent but for the glyphs, and sized from
// the measured text; Qt drawing the same text is the oracle for where the glyphs go.
TEST(WatermarkComposer, BuildsTheTextWatermarkFromTheMeasuredText) {
    QString longText;
    // The line is made wider than 1000 pixels, so measuring at that width wraps it.
    while (longText.size() < 120) {
        longText += QStringLiteral("a line longer than a thousand pixels ");
    }
    const WatermarkSettings cases[] = {
        textSettings(QStringLiteral("Inkbloom Ågé"), "Liberation Sans", 30),
        textSettings(QStringLiteral("gy/|"), "DejaVu Sans", 55),
        textSettings(longText, "Liberation Sans", 40),
        textSettings(QString(), "Liberation Sans", 30),
    };
    for (const WatermarkSettings& s : cases) {
        SCOPED_TRACE(s.text.left(20).toStdString());
        const Picture orig = photo(300, 200, 3);
        Picture marked(300, 200);
        const Composition result = composeFresh(orig, marked, nullptr, s);
        ASSERT_NE(result.watermark, nullptr);
        const Picture& w = *result.watermark;

        Graphics measure;
        measure.TextFont = s.fontName;
        measure.TextSize = s.fontSize;
        // The oracle is Graphics measuring the text in the same font, with the height wrapped at
        // 1000 pixels.
        const int textWidth = measure.StringWidth(s.text);
        const int textHeight = measure.StringHeight(s.text, 1000);
        // The width is the text width plus 8, with glyphs drawn at x = 4. The height is the
        // wrapped height times 1.25, truncated. Empty text therefore gives width 8.
        EXPECT_EQ(w.Width(), textWidth + 8);
        EXPECT_EQ(w.Height(), static_cast<int>(textHeight * 1.25));
        EXPECT_EQ(result.bounds, Rect(0, 0, w.Width(), w.Height()));
        // Text wider than 1000 pixels must measure at least three lines tall.
        if (textWidth > 1000) {
            EXPECT_GE(textHeight, 3 * measure.StringHeight(QStringLiteral("x"), 1000));
        }

        for (int y = 0; y < w.Height(); ++y) {
            for (int x = 0; x < w.Width(); ++x) {
                // The colour is uniform, with alpha masked off. Only the mask shapes the glyphs.
                ASSERT_EQ(w.image().pixel(x, y) & 0xFFFFFFu, s.color & 0xFFFFFFu);
            }
        }
        // Opacity 60 draws the glyphs in grey 102.
        EXPECT_LE(maxChannelDifference(w.maskImage(), qtTextMask(s, w.image().size(), 102)), 1);
    }
}

// The glyphs' solid insides take the grey of the opacity, and blend the colour over the photo
// by exactly that much.
TEST(WatermarkComposer, OpacitySetsTheGreyOfTheGlyphs) {
    struct Case {
        int opacity;
        int grey;
    };
    // The grey is int(255 - 2.55 x opacity). For example, 80 gives 255 - 204 = 51, and 39 gives
    // 255 - 99.45 = 155.55, truncated to 155.
    const Case cases[] = {{100, 0}, {80, 51}, {60, 102}, {40, 153}, {39, 155}, {20, 204}, {0, 255}};
    const Picture orig = photo(240, 200, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opacity);
        WatermarkSettings s = textSettings(QStringLiteral("HI"), "Liberation Sans", 150);
        s.color = qRgb(20, 140, 250);
        s.opacity = c.opacity;
        Picture marked(240, 200);
        const Composition result = composeFresh(orig, marked, nullptr, s);
        ASSERT_NE(result.watermark, nullptr);
        const QImage mask = result.watermark->maskImage();
        ASSERT_GE(mask.height(), 150);

        int darkest = 255;
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                darkest = std::min<int>(darkest, mask.constScanLine(y)[x]);
            }
        }
        EXPECT_EQ(darkest, c.grey);
        // At opacity 0 the mask is blank, so the picture must be left exactly as the photo.
        if (c.grey == 255) {
            EXPECT_TRUE(sameImage(marked.image(), orig.image()));
            continue;
        }

        int solid = 0;
        // With the default anchor and zero offsets the watermark starts at (0, 0), so mask and
        // picture coordinates coincide. The loops stop at the picture's 240x200.
        for (int y = 0; y < mask.height() && y < 200; ++y) {
            for (int x = 0; x < mask.width() && x < 240; ++x) {
                if (mask.constScanLine(y)[x] != c.grey) {
                    continue;
                }
                ++solid;
                const QRgb under = orig.image().pixel(x, y);
                const QRgb got = marked.image().pixel(x, y);
                const auto blend = [&](int colour, int photo) {
                    // The grey is the photo's weight. At grey 102, colour 20 over photo 200 gives
                    // (20 x 153 + 200 x 102) / 255 = 92.
                    return (colour * (255 - c.grey) + photo * c.grey) / 255.0;
                };
                ASSERT_NEAR(qRed(got), blend(qRed(s.color), qRed(under)), 1) << x << "," << y;
                ASSERT_NEAR(qGreen(got), blend(qGreen(s.color), qGreen(under)), 1);
                ASSERT_NEAR(qBlue(got), blend(qBlue(s.color), qBlue(under)), 1);
                ASSERT_EQ(qAlpha(got), 255);
            }
        }
        EXPECT_GT(solid, 1000);  // the stems of a 150-pixel "HI" are solid
    }
}

// A whole text composition against one Qt builds on its own: the photo, then the text layer in
// the colour at the opacity's alpha painted over it.
TEST(WatermarkComposer, TextCompositionMatchesQPainter) {
    struct Case {
        WatermarkSettings settings;
        const char* anchor;
        const char* offsetX;
        const char* offsetY;
    };
    Case cases[] = {
        {textSettings(QStringLiteral("Inkbloom — Ågé 42"), "Liberation Sans", 36), "Bottom Right",
         "-6", "-4"},
        {textSettings(QStringLiteral("© clipped"), "DejaVu Sans", 44), "Top Left", "-25", "-9"},
        {textSettings(QStringLiteral("centred"), "Liberation Sans", 28), "Center", "0.5", "3"},
    };
    const Picture orig = photo(360, 140, 5);
    for (Case& c : cases) {
        SCOPED_TRACE(c.anchor);
        c.settings.anchor = QString::fromLatin1(c.anchor);
        c.settings.offsetX = QString::fromLatin1(c.offsetX);
        c.settings.offsetY = QString::fromLatin1(c.offsetY);
        c.settings.opacity = 70;
        const int level = 76;  // int(255 - 2.55 * 70)
        Picture marked(360, 140);
        const Composition result = composeFresh(orig, marked, nullptr, c.settings);
        const int ww = result.bounds.width;
        const int wh = result.bounds.height;
        const int x = result.bounds.left;
        const int y = result.bounds.top;
        if (c.settings.anchor == QStringLiteral("Bottom Right")) {
            EXPECT_EQ(x, 360 - ww - 6);
            EXPECT_EQ(y, 140 - wh - 4);
        } else if (c.settings.anchor == QStringLiteral("Top Left")) {
            EXPECT_EQ(x, -25);
            EXPECT_EQ(y, -9);
        } else {
            // The half-pixel centre is truncated first, and 0.5 is then added and truncated again.
            // With ww = 100 that gives (360 - 100) / 2 = 130, and 130.5 becomes 130, so the
            // fractional offset has no effect.
            EXPECT_EQ(x, static_cast<int>(static_cast<int>((360 - ww) / 2.0) + 0.5));
            EXPECT_EQ(y, static_cast<int>((140 - wh) / 2.0) + 3);
        }

        QImage layer(ww, wh, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter p(&layer);
            p.setFont(pixelFont(c.settings));
            QColor colour = QColor::fromRgb(c.settings.color);
            // The alpha is 255 - 76 = 179, the same coverage the mask's grey 76 stands for.
            colour.setAlpha(255 - level);
            p.setPen(colour);
            p.drawText(QPointF(4, static_cast<int>(wh * 0.8)), c.settings.text);
        }
        QImage expected = orig.image().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&expected);
            p.drawImage(QPoint(x, y), layer);
        }
        // The composer must land within two levels per channel of QPainter's drawing onto a
        // premultiplied copy of the photo.
        EXPECT_LE(maxChannelDifference(marked.image(), expected), 2);
        // This guards against the text being placed fully off the picture, which would make the
        // comparison trivial.
        EXPECT_FALSE(sameImage(marked.image(), orig.image()));
    }
}

// Recomposing rewrites only the old and new watermark rectangles; whatever happened before, the
// result must be what a fresh composer on a fresh picture makes of the same settings.
TEST(WatermarkComposer, RecomposingEqualsComposingFromScratch) {
    struct World {
        Picture orig = photo(320, 200, 6);
        Picture marked{320, 200};
        Picture file = stamp(90, 50, 7, true);
        WatermarkSettings settings =
            textSettings(QStringLiteral("Inkbloom"), "Liberation Sans", 28);
    };
    struct Step {
        const char* what;
        std::function<void(World&)> apply;
    };
    // Builds a step that sets one QString field of the settings through a pointer to member.
    const auto set = [](QString WatermarkSettings::*field, const char* value) {
        return [field, value](World& w) { w.settings.*field = QString::fromUtf8(value); };
    };
    const Step steps[] = {
        {"first", [](World&) {}},
        {"move right", set(&WatermarkSettings::offsetX, "20")},
        {"same again", [](World&) {}},
        {"partly above the top", set(&WatermarkSettings::offsetY, "-15")},
        {"anchor bottom right", set(&WatermarkSettings::anchor, "Bottom Right")},
        {"partly off the right", set(&WatermarkSettings::offsetX, "60")},
        {"wholly off the right", set(&WatermarkSettings::offsetX, "5000")},
        {"back in", set(&WatermarkSettings::offsetX, "-3")},
        {"opaque, other colour",
         [](World& w) {
             w.settings.opacity = 100;
             w.settings.color = qRgb(5, 5, 90);
         }},
        {"longer text", set(&WatermarkSettings::text, "A longer line of text")},
        {"bigger font", [](World& w) { w.settings.fontSize = 70; }},
        {"file, centred",
         [](World& w) {
             w.settings.useFile = true;
             w.settings.anchor = QStringLiteral("Center");
             w.settings.offsetX = QStringLiteral("0");
             w.settings.offsetY = QStringLiteral("0");
         }},
        {"file partly off the top left",
         [](World& w) {
             w.settings.offsetX = QStringLiteral("-150");
             w.settings.offsetY = QStringLiteral("-90");
         }},
        {"file wholly off the left", set(&WatermarkSettings::offsetX, "-1000")},
        {"file anchored top", set(&WatermarkSettings::anchor, "Top")},
        {"file, offsets back", set(&WatermarkSettings::offsetX, "7")},
        {"file back in view", set(&WatermarkSettings::offsetY, "5")},
        {"file, same again", [](World&) {}},
        {"the file's pixels changed in place",
         [](World& w) { w.file.image().fill(qRgba(200, 10, 10, 128)); }},
        {"text again, invisible",
         [](World& w) {
             w.settings.useFile = false;
             w.settings.opacity = 0;
         }},
        {"empty text", [](World& w) { w.settings.text.clear(); }},
        {"text at 20%",
         [](World& w) {
             w.settings.text = QStringLiteral("twenty");
             w.settings.opacity = 20;
         }},
        // Writes that the composer did not make must bring back a full copy.
        {"someone drew on the result",
         [](World& w) {
             Graphics g = w.marked.Graphics();
             g.ForeColor = qRgb(255, 0, 0);
             g.FillRect(0, 0, 320, 30);
         }},
        {"the photo changed in place", [](World& w) { w.orig.image().setPixel(300, 190, 0); }},
        {"another photo", [](World& w) { w.orig = photo(320, 200, 8); }},
        {"same settings after another photo", [](World&) {}},
    };

    World world;
    WatermarkComposer composer;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply(world);
        // A snapshot taken before composing, so the pixels this run rewrote can be found
        // afterwards.
        const QImage before = world.marked.image().copy();
        const Composition got =
            composer.compose(world.orig, world.marked, &world.file, world.settings);

        Picture fresh(320, 200);
        const Composition want = composeFresh(world.orig, fresh, &world.file, world.settings);
        ASSERT_TRUE(sameImage(world.marked.image(), fresh.image()));
        EXPECT_EQ(got.bounds, want.bounds);

        // Everything this run changed lies in what it says it changed.
        const QRect changed = differingPixels(before, world.marked.image());
        // Every differing pixel must lie inside got.changed. A null difference rectangle passes
        // trivially.
        EXPECT_EQ(changed & got.changed, changed);
        // The reported change never reaches outside the picture.
        EXPECT_EQ(got.changed & world.marked.image().rect(), got.changed);
    }

    // forget() starts over, with the same result.
    composer.forget();
    world.settings.offsetX = QStringLiteral("33");
    composer.compose(world.orig, world.marked, &world.file, world.settings);
    Picture fresh(320, 200);
    composeFresh(world.orig, fresh, &world.file, world.settings);
    EXPECT_TRUE(sameImage(world.marked.image(), fresh.image()));
}

// A drag composes later: each step's rows read through composedRow are the step's composition,
// what it says changed covers every pixel that differs from the step before, and completing
// (part by part, or by composing at once) leaves exactly that composition.
TEST(WatermarkComposer, ComposingLaterShowsAndLeavesTheSameResult) {
    const Picture orig = photo(320, 200, 11);
    // The file is shared, because composeLater takes shared ownership of it.
    const auto file = std::make_shared<const Picture>(stamp(90, 50, 12, true));
    Picture marked(320, 200);
    WatermarkComposer composer;
    WatermarkSettings settings = textSettings(QStringLiteral("Inkbloom"), "Liberation Sans", 28);
    settings.useFile = true;
    composer.compose(orig, marked, file.get(), settings);

    struct Step {
        const char* x;
        const char* y;
        // What happens after the step: 0 nothing, 1 a part completed, 2 composed at once.
        int then;
    };
    const Step steps[] = {{"3", "1", 0},     {"9", "4", 1},   {"-40", "-20", 0}, {"250", "170", 1},
                          {"5000", "0", 0},  {"12", "30", 2}, {"13", "30", 0},   {"14", "31", 0},
                          {"-1000", "5", 1}, {"100", "90", 0}};
    QImage previous = marked.image().copy();
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.x) + ", " + step.y);
        settings.offsetX = QString::fromLatin1(step.x);
        settings.offsetY = QString::fromLatin1(step.y);
        // composeLater may defer writing marked. The composition is read back through composedRow,
        // and marked is only settled by complete or compose.
        const Composition got = composer.composeLater(orig, marked, file, settings);
        Picture fresh(320, 200);
        composeFresh(orig, fresh, file.get(), settings);

        QImage shown(320, 200, QImage::Format_ARGB32);
        for (int y = 0; y < 200; ++y) {
            // Each row is produced across the full width from orig, into the shown image's own
            // scan line.
            composer.composedRow(orig, y, 0, 320, reinterpret_cast<QRgb*>(shown.scanLine(y)));
        }
        ASSERT_TRUE(sameImage(shown, fresh.image()));
        const QRect differs = differingPixels(previous, fresh.image());
        // got.changed must cover every pixel that differs from the previous step's composition,
        // even while earlier work is still pending.
        EXPECT_EQ(differs & got.changed, differs);
        previous = fresh.image().copy();

        if (step.then == 1) {
            const QRect part(40, 20, 200, 120);
            // Only this part is completed, so only this part is compared.
            composer.complete(orig, marked, part);
            EXPECT_TRUE(sameImage(marked.image().copy(part), fresh.image().copy(part)));
        } else if (step.then == 2) {
            composer.compose(orig, marked, file.get(), settings);
            EXPECT_FALSE(composer.pending());
            EXPECT_TRUE(sameImage(marked.image(), fresh.image()));
        }
    }
    // The last step composed later with nothing after it, so work must still be pending.
    EXPECT_TRUE(composer.pending());
    composer.complete(orig, marked);
    EXPECT_FALSE(composer.pending());
    // Finishing the rest must leave exactly the last step's composition.
    EXPECT_TRUE(sameImage(marked.image(), previous));
}

// Above the size limit only the visible part of a text watermark is built; the picture and the
// bounds must not show it.
TEST(WatermarkComposer, BuildsOnlyTheVisiblePartOfAHugeWatermark) {
    QString longText;
    while (longText.size() < 100) {
        longText += QStringLiteral("wrapped when measured, one line when drawn ");
    }
    struct Case {
        QString text;
        const char* anchor;
        const char* offsetX;
        const char* offsetY;
    };
    const Case cases[] = {
        {QStringLiteral("Partly built watermark"), "Top Left", "0", "0"},
        {QStringLiteral("Partly built watermark"), "Top Left", "-100", "-20"},
        {QStringLiteral("Partly built watermark"), "Bottom Right", "50", "10"},
        {QStringLiteral("Partly built watermark"), "Center", "0", "0"},
        {QStringLiteral("Partly built watermark"), "Top Left", "400", "0"},
        {QStringLiteral("Partly built watermark"), "Top Left", "-99999999999", "0"},
        {longText, "Bottom Left", "-500", "0"},
        {longText, "Top Right", "0", "-200"},
        {longText, "Top Left", "-1000", "-200"},
    };
    const Picture orig = photo(300, 180, 9);
    WatermarkComposer limited;
    // A 5000-pixel limit makes every case here exceed the whole-watermark size.
    limited.setMaxWholeWatermarkPixels(5000);
    Picture limitedMarked(300, 180);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor << " " << c.offsetX << "," << c.offsetY);
        WatermarkSettings s = textSettings(c.text, "Liberation Sans", 40);
        s.anchor = QString::fromLatin1(c.anchor);
        s.offsetX = QString::fromLatin1(c.offsetX);
        s.offsetY = QString::fromLatin1(c.offsetY);

        Picture whole(300, 180);
        const Composition want = composeFresh(orig, whole, nullptr, s);
        // Guards that the case really is above the limit, or the partial path would not be used.
        ASSERT_GT(qint64{want.bounds.width} * want.bounds.height, 5000);

        // A fresh run and one that follows the previous case on the same composer.
        Picture part(300, 180);
        WatermarkComposer fresh;
        fresh.setMaxWholeWatermarkPixels(5000);
        // Each case runs on a new composer and on one reused from the previous case, so leftover
        // partial state must not leak.
        for (auto [composer, marked] : {std::pair{&fresh, &part}, {&limited, &limitedMarked}}) {
            const Composition got = composer->compose(orig, *marked, nullptr, s);
            EXPECT_EQ(got.bounds, want.bounds);
            EXPECT_TRUE(sameImage(marked->image(), whole.image()));
            ASSERT_NE(got.watermark, nullptr);
            // The built watermark is no larger than the 300x180 picture.
            EXPECT_LE(got.watermark->Width(), 300);
            EXPECT_LE(got.watermark->Height(), 180);
        }
    }
}

// Settings typed in by hand, however wild, give a picture and saturated bounds, never a crash or
// an overflow.
TEST(WatermarkComposer, SurvivesHostileSettings) {
    QString endless;
    while (endless.size() < 3000) {
        endless += QStringLiteral("Watermark ");
    }
    struct Case {
        const char* what;
        QString text;
        int size;
        int opacity;
        const char* offsetX;
        const char* offsetY;
        // When a case leaves it empty, the left edge is not checked.
        std::optional<std::int32_t> left;  // expected bounds.left, where known
        bool visible;
    };
    const Case cases[] = {
        {"far right", QStringLiteral("x"), 20, 50, "1e300", "0", kIntMax, false},
        {"far left", QStringLiteral("x"), 20, 50, "-99999999999", "0", kIntMin, false},
        {"far up", QStringLiteral("x"), 20, 50, "0", "-1e300", 0, false},
        {"not a number", QStringLiteral("x"), 20, 50, "abc", "--3", 0, true},
        {"empty text", QString(), 30, 100, "0", "0", 0, false},
        {"invisible", QStringLiteral("Gone"), 30, 0, "0", "0", 0, false},
        {"opaque", QStringLiteral("Here"), 30, 100, "0", "0", 0, true},
        {"endless text", endless, 128, 50, "0", "0", 0, false},
        {"endless text far left", endless, 128, 50, "-99999999999", "0", kIntMin, false},
        {"endless text far right", endless, 128, 50, "1e300", "1e300", kIntMax, false},
        {"endless text shifted left", endless, 128, 50, "-5000", "0", -5000, false},
    };
    const Picture orig = photo(400, 300, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WatermarkSettings s = textSettings(c.text, "Liberation Sans", c.size);
        s.opacity = c.opacity;
        s.offsetX = QString::fromLatin1(c.offsetX);
        s.offsetY = QString::fromLatin1(c.offsetY);
        WatermarkComposer composer;
        Picture marked(400, 300);
        const Composition first = composer.compose(orig, marked, nullptr, s);
        // Again, this time recomposing.
        const Composition second = composer.compose(orig, marked, nullptr, s);
        EXPECT_EQ(second.bounds, first.bounds);
        if (c.left) {
            EXPECT_EQ(first.bounds.left, *c.left);
        }
        // Even empty text gives the 8-pixel margin width and some height.
        EXPECT_GE(first.bounds.width, 8);
        EXPECT_GT(first.bounds.height, 0);
        if (c.text.isEmpty()) {
            EXPECT_EQ(first.bounds.width, 8);
        }
        EXPECT_EQ(!sameImage(marked.image(), orig.image()), c.visible);
    }

    // The endless line is measured wrapped, so its watermark is many lines tall with the text
    // drawn once, 80% down; shifting it up brings that line onto the picture.
    WatermarkSettings s = textSettings(endless, "Liberation Sans", 128);
    Picture marked(400, 300);
    const Composition placed = composeFresh(orig, marked, nullptr, s);
    // The text is drawn once at 80% of the wrapped height, far below the 300 rows. It is off the
    // picture at offset 0.
    const int baseline = static_cast<int>(placed.bounds.height * 0.8);
    // More than ten 128-pixel lines, so the measurement must have wrapped.
    ASSERT_GT(baseline, 10 * 128);
    // This offset moves the baseline to y = 150.
    s.offsetY = QString::number(150 - baseline);
    composeFresh(orig, marked, nullptr, s);
    const QRect ink = differingPixels(marked.image(), orig.image());
    ASSERT_FALSE(ink.isEmpty());
    // The ink must sit near that baseline: no higher than one font size above it and no more than
    // 40 pixels below it.
    EXPECT_GE(ink.top(), 150 - 128);
    EXPECT_LE(ink.bottom(), 150 + 40);
}

// A loader hands over a copy of the source it made itself: after a composition on another pair of
// pictures with the same settings, composing onto the adopted copy draws only the watermark and
// gives what the pasted stamp, worked out pixel by pixel, gives.
TEST(WatermarkComposer, AnAdoptedCopyGetsOnlyTheWatermark) {
    const Picture file = stamp(40, 30, 2, false);
    WatermarkSettings s = textSettings(QStringLiteral("ignored"), "Liberation Sans", 30);
    s.useFile = true;
    s.anchor = QStringLiteral("Center");
    WatermarkComposer composer;
    const Picture before = photo(200, 120, 4);
    Picture beforeMarked(200, 120);
    // An earlier composition on another pair leaves the composer with state about pictures
    // unrelated to the next ones.
    composer.compose(before, beforeMarked, &file, s);

    const Picture orig = photo(200, 120, 5);
    Picture marked(orig.image().copy());
    // adoptCopy tells the composer that marked already equals orig, so only the watermark needs
    // drawing.
    composer.adoptCopy(orig, marked);
    const Composition result = composer.compose(orig, marked, &file, s);
    // Centred, a 40x30 stamp on 200x120 sits at (200 - 40) / 2 = 80 and (120 - 30) / 2 = 45. It is
    // the only region rewritten.
    EXPECT_EQ(result.changed, QRect(80, 45, 40, 30));
    EXPECT_TRUE(sameImage(marked.image(), pasted(orig.image(), file.image(), 80, 45)));
}

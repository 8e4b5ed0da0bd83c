/*
 * Drives the main window's preview canvas through the WindowTest fixture. The tests write pictures
 * to disk and open them. They grab the canvas as an image and compare its pixels with the composed
 * picture, or with the placeholder greys and checkerboard colours. Other tests press, move and
 * release the mouse on cnvPreview. They check that the offset fields locDX and locDY,
 * WatermarkBounds and the cursor shape follow the pointer. Tests that read WatermarkBounds open a
 * picture first, because they dereference the bounds.
 */
#include <QComboBox>
#include <QLineEdit>
#include <QtTest/QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "Canvas.h"
#include "FolderItem.h"
#include "WindowTestSupport.h"

using namespace window_test;

namespace {

// Both greys are written as opaque ARGB values so they compare directly with QImage::pixel, which
// includes the alpha byte. The prompt check below requires every pixel in the middle band to lie
// between these two values.
constexpr QRgb kBorderGrey = 0xFFC0C0C0u;    // 192
constexpr QRgb kInteriorGrey = 0xFFE0E0E0u;  // 224

class CanvasTest : public WindowTest {
  protected:
    // The later tests crop the canvas grab to 0,0,240,120 to compare it with the composed picture,
    // so this size and those crops must agree.
    void openPhoto() { open(writeImage(QStringLiteral("photo.png"), photo(240, 120))); }

    // The picture shown when there is nothing to preview: a light grey panel with a darker
    // outline and the prompt, in the outline's grey, across the middle.
    static void expectPlaceholder(const QImage& shot) {
        const int w = shot.width();
        const int h = shot.height();
        // The four corners and the four edge midpoints must all be the outline grey, which pins
        // the outline on every side.
        for (const QPoint p :
             {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1),
              QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1)}) {
            EXPECT_EQ(shot.pixel(p), kBorderGrey) << p.x() << "," << p.y();
        }
        // Points one pixel in from two corners, and twenty pixels in from three edge midpoints,
        // must be the panel grey. This shows the outline is one pixel thick there and that the
        // prompt leaves those spots bare.
        for (const QPoint p : {QPoint(1, 1), QPoint(w - 2, h - 2), QPoint(w / 2, 20),
                               QPoint(20, h / 2), QPoint(w / 2, h - 20)}) {
            EXPECT_EQ(shot.pixel(p), kInteriorGrey) << p.x() << "," << p.y();
        }
        int darkest = 255;
        int inked = 0;
        // Scans a band from 16 pixels above the middle to 11 below it, across the middle three
        // quarters of the width; on a 640-wide grab, x runs from 80 to 559. Every pixel must be a
        // neutral grey between 192 and 224, so anti-aliased prompt text may blend but no other
        // colour may appear.
        for (int y = h / 2 - 16; y < h / 2 + 12; ++y) {
            for (int x = w / 8; x < w - w / 8; ++x) {
                const QRgb c = shot.pixel(x, y);
                ASSERT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << x << "," << y;
                ASSERT_GE(qRed(c), 192);
                ASSERT_LE(qRed(c), 224);
                darkest = std::min(darkest, qRed(c));
                inked += qRed(c) < 224 ? 1 : 0;
            }
        }
        // A darkest value of exactly 192 shows that some pixel is fully inked. More than 200
        // pixels below 224 shows that the prompt covers a stretch of the band rather than a few
        // stray pixels.
        EXPECT_EQ(darkest, 192) << "the prompt is drawn in the outline's grey";
        EXPECT_GT(inked, 200) << "the prompt is drawn across the middle";
    }
};

// A picture replaces the placeholder. Then a file that is not an image must drop the backdrop and
// bring the placeholder back, rather than leave the earlier photo showing.
TEST_F(CanvasTest, ShowsThePlaceholderWithoutAPictureAndAfterAFailedLoad) {
    expectPlaceholder(grabCanvas(window));

    openPhoto();
    const QImage shown = grabCanvas(window);
    EXPECT_NE(shown.pixel(1, 1), kInteriorGrey);

    window.preview(std::make_shared<FolderItem>(
        writeBytes(QStringLiteral("notes.txt"), "not a picture at all")));
    // Called directly so the failed load has completed before the backdrop and the grab are
    // checked.
    window.finishLoading();
    EXPECT_EQ(window.cnvPreview->Backdrop(), nullptr);
    expectPlaceholder(grabCanvas(window));
}

TEST_F(CanvasTest, ShowsAnOpaquePictureExactlyAndTransparencyOverACheckerboard) {
    openPhoto();
    const QImage shot = grabCanvas(window);
    // An opaque picture is drawn unscaled at the canvas origin: the top-left 240 by 120 of the
    // grab equals the composed image pixel for pixel.
    EXPECT_TRUE(sameImage(shot.copy(0, 0, 240, 120), window.marked->image()));

    // Left half opaque, right half fully transparent, bottom rows half transparent.
    QImage see(160, 96, QImage::Format_ARGB32);
    for (int y = 0; y < see.height(); ++y) {
        for (int x = 0; x < see.width(); ++x) {
            // Rows 80 and below get alpha 128 in every column. Above them, columns under 80 are
            // opaque and the rest are fully transparent.
            const int alpha = y >= 80 ? 128 : (x < 80 ? 255 : 0);
            see.setPixel(x, y, qRgba(10, 120, 240, alpha));
        }
    }
    open(writeImage(QStringLiteral("see-through.png"), see));
    window.locDY->setText(QStringLiteral("30"));  // keep the watermark off the areas looked at
    const QImage& marked = window.marked->image();
    const QImage through = grabCanvas(window);
    bool light = false;
    bool dark = false;
    // Rows 60 to 79 lie above the half-transparent rows. In the right half the composed image must
    // be fully transparent, and the canvas must show only white or 214 grey, the two checkerboard
    // squares. In the left half the canvas must equal the composed pixels exactly.
    for (int y = 60; y < 80; ++y) {
        for (int x = 80; x < 160; ++x) {
            ASSERT_EQ(qAlpha(marked.pixel(x, y)), 0);
            const QRgb c = through.pixel(x, y);
            ASSERT_TRUE(c == qRgb(255, 255, 255) || c == qRgb(214, 214, 214)) << x << "," << y;
            light = light || c == qRgb(255, 255, 255);
            dark = dark || c == qRgb(214, 214, 214);
        }
        for (int x = 0; x < 80; ++x) {
            ASSERT_EQ(through.pixel(x, y), marked.pixel(x, y)) << x << "," << y;
        }
    }
    EXPECT_TRUE(light && dark) << "both squares of the checkerboard show";
    // Half transparent: halfway between the colour and one of the two squares.
    for (int x = 0; x < 160; x += 7) {
        const QRgb c = through.pixel(x, 90);
        const bool overLight =
            std::abs(qRed(c) - (10 + 255) / 2) <= 2 && std::abs(qBlue(c) - (240 + 255) / 2) <= 2;
        const bool overDark =
            std::abs(qRed(c) - (10 + 214) / 2) <= 2 && std::abs(qBlue(c) - (240 + 214) / 2) <= 2;
        EXPECT_TRUE(overLight || overDark) << x << ": " << std::hex << c;
        // Green checks the same blend: (120+255)/2 = 187 over the light square, (120+214)/2 = 167
        // over the dark one.
        EXPECT_NEAR(qGreen(c), (120 + (overLight ? 255 : 214)) / 2, 2) << x;
    }
}

TEST_F(CanvasTest, OnlyAPressStrictlyInsideTheWatermarkStartsADrag) {
    openPhoto();
    window.locDX->setText(QStringLiteral("40"));
    window.locDY->setText(QStringLiteral("30"));
    const Rect b = *window.WatermarkBounds;
    // The bounds must be at least 5 pixels each way so the edge points, the one-pixel-inside
    // points and the midpoints are all distinct.
    ASSERT_GT(b.width, 4);
    ASSERT_GT(b.height, 4);
    const int midX = b.left + b.width / 2;
    const int midY = b.top + b.height / 2;

    struct Case {
        const char* where;
        QPoint at;
        bool drags;
    };
    const Case cases[] = {
        {"left edge", {b.left, midY}, false},
        {"right edge", {b.left + b.width, midY}, false},
        {"top edge", {midX, b.top}, false},
        {"bottom edge", {midX, b.top + b.height}, false},
        {"top-left corner", {b.left, b.top}, false},
        {"inside the left edge", {b.left + 1, midY}, true},
        {"inside the right edge", {b.left + b.width - 1, midY}, true},
        {"inside the top edge", {midX, b.top + 1}, true},
        {"inside the bottom edge", {midX, b.top + b.height - 1}, true},
        {"outside", {b.left + b.width + 30, midY}, false},
    };
    // Each case resets the offsets to 40,30 and OrigX/OrigY to -1, so nothing left from the
    // previous case can make it pass. The 5,3 move then turns the offsets into 45,33 if a drag
    // started, or leaves 40,30 if none did.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        window.locDX->setText(QStringLiteral("40"));
        window.locDY->setText(QStringLiteral("30"));
        window.OrigX = -1;
        window.OrigY = -1;
        QTest::mousePress(window.cnvPreview, Qt::LeftButton, Qt::NoModifier, c.at);
        if (c.drags) {
            // OrigX and OrigY hold the press point once a drag has started.
            EXPECT_EQ(QPoint(window.OrigX, window.OrigY), c.at);
        }
        QTest::mouseMove(window.cnvPreview, c.at + QPoint(5, 3));
        QTest::mouseRelease(window.cnvPreview, Qt::LeftButton, Qt::NoModifier, c.at + QPoint(5, 3));
        EXPECT_EQ(window.locDX->text(), QString(c.drags ? "45" : "40"));
        EXPECT_EQ(window.locDY->text(), QString(c.drags ? "33" : "30"));
    }
}

TEST_F(CanvasTest, DraggingMovesTheWatermarkFromEveryAnchor) {
    openPhoto();
    // Choosing each anchor is expected to reset the offsets to zero. A 10,-4 drag must then shift
    // the bounds by exactly that amount, keep their size, and give the picture that composeAfresh
    // builds from scratch.
    for (int anchor = 0; anchor < window.popLocation->count(); ++anchor) {
        SCOPED_TRACE(window.popLocation->itemText(anchor).toStdString());
        // Start from another anchor so that choosing this one always takes effect.
        window.popLocation->setCurrentIndex((anchor + 1) % window.popLocation->count());
        window.popLocation->setCurrentIndex(anchor);
        ASSERT_EQ(window.locDX->text(), QStringLiteral("0"));
        const Rect before = *window.WatermarkBounds;

        drag(insideWatermark(), 10, -4);

        EXPECT_EQ(window.locDX->text(), QStringLiteral("10"));
        EXPECT_EQ(window.locDY->text(), QStringLiteral("-4"));
        EXPECT_EQ(*window.WatermarkBounds,
                  Rect(before.left + 10, before.top - 4, before.width, before.height));
        // Compared with both the window's composed image and the canvas crop, so the display is
        // checked as well as the stored picture.
        const Fresh fresh = composeAfresh(window, offsets("10", "-4"));
        EXPECT_TRUE(sameImage(window.marked->image(), fresh.image));
        EXPECT_TRUE(sameImage(grabCanvas(window).copy(0, 0, 240, 120), fresh.image));
    }
}

TEST_F(CanvasTest, DraggingAddsToFractionalOffsetsAndCanLeaveThePictureAndComeBack) {
    openPhoto();
    window.locDX->setText(QStringLiteral("2.5"));
    drag(insideWatermark(), 3, 0);
    // 2.5 plus a 3-pixel drag gives 5.5: the drag adds to the fractional text without rounding it.
    EXPECT_EQ(window.locDX->text(), QStringLiteral("5.5"));
    EXPECT_EQ(window.locDY->text(), QStringLiteral("0"));
    EXPECT_TRUE(
        sameImage(window.marked->image(), composeAfresh(window, offsets("5.5", "0")).image));

    window.locDX->setText(QStringLiteral("0"));
    // copy() takes snapshots, so later recomposition cannot change the images compared against.
    const QImage home = window.marked->image().copy();
    const QImage source = window.orig->image().copy();
    const QPoint from = insideWatermark();

    QTest::mousePress(window.cnvPreview, Qt::LeftButton, Qt::NoModifier, from);
    // Far past the picture and the canvas: the watermark leaves the picture entirely.
    QTest::mouseMove(window.cnvPreview, from + QPoint(-300, 500));
    // Offsets follow the pointer while the button is held, even to -300,500, far beyond the
    // canvas, without being clamped.
    EXPECT_EQ(window.locDX->text(), QStringLiteral("-300"));
    EXPECT_EQ(window.locDY->text(), QStringLiteral("500"));
    // Mid-drag the screen shows the source alone; the composed picture catches up on release.
    EXPECT_TRUE(sameImage(grabCanvas(window).copy(source.rect()),
                          source.convertToFormat(QImage::Format_RGB32)));
    QTest::mouseMove(window.cnvPreview, from + QPoint(700, -20));
    EXPECT_EQ(window.locDX->text(), QStringLiteral("700"));
    EXPECT_EQ(window.locDY->text(), QStringLiteral("-20"));
    QTest::mouseMove(window.cnvPreview, from);
    QTest::mouseRelease(window.cnvPreview, Qt::LeftButton, Qt::NoModifier, from);
    // Returning to the press point before release restores 0,0 and exactly the picture from before
    // the drag, so taking the watermark off the picture loses nothing.
    EXPECT_EQ(window.locDX->text(), QStringLiteral("0"));
    EXPECT_EQ(window.locDY->text(), QStringLiteral("0"));
    EXPECT_TRUE(sameImage(window.marked->image(), home));

    // Once released, moving the mouse drags nothing.
    hover(window.cnvPreview, from + QPoint(9, 9));
    EXPECT_EQ(window.locDX->text(), QStringLiteral("0"));
}

TEST_F(CanvasTest, TheCursorShowsWhetherThePointerIsOverTheWatermark) {
    openPhoto();
    const QPoint inside = insideWatermark();
    const QPoint outside(200, 100);
    // The sequence goes in, out, back in, then onto the watermark's left border. So the cursor
    // must switch in both directions, and the border counts as outside, as it does for a press.
    for (const auto& [at, shape] :
         {std::pair{inside, Qt::SizeAllCursor}, std::pair{outside, Qt::ArrowCursor},
          std::pair{inside, Qt::SizeAllCursor},
          std::pair{QPoint(window.WatermarkBounds->left, inside.y()), Qt::ArrowCursor}}) {
        hover(window.cnvPreview, at);
        EXPECT_EQ(window.cnvPreview->cursor().shape(), shape) << at.x() << "," << at.y();
    }

    // The cursor follows the watermark to where it was dragged.
    drag(inside, 150, 80);
    hover(window.cnvPreview, inside);
    EXPECT_EQ(window.cnvPreview->cursor().shape(), Qt::ArrowCursor);
    hover(window.cnvPreview, inside + QPoint(150, 80));
    EXPECT_EQ(window.cnvPreview->cursor().shape(), Qt::SizeAllCursor);
}

}  // namespace

#include <QBackingStore>
#include <QLineEdit>
#include <QSlider>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "DisplayCache.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "PreviewView.h"
#include "TestFiles.h"
#include "WindowTestSupport.h"

using namespace window_test;

namespace {

// Four picture pixels to a screen pixel when fitted: every picture side is four canvas sides.
constexpr int kQuarter = 4;

// Flat 4 x 4 blocks, no two neighbours alike, so a view shifted by one screen pixel, or a block
// averaged with its neighbour, shows.
QImage blocks(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int bx = x / kQuarter;
            const int by = y / kQuarter;
            row[x] = qRgb((bx * 37 + by * 11) & 255, (bx * 13 + by * 29) & 255,
                          (bx * 5 + by * 3 + 64) & 255);
        }
    }
    return image;
}

// Each 4 x 4 block of an opaque picture averaged, worked out here in floating point.
QImage quarterOf(const QImage& picture) {
    QImage small(picture.width() / kQuarter, picture.height() / kQuarter, QImage::Format_RGB32);
    for (int y = 0; y < small.height(); ++y) {
        for (int x = 0; x < small.width(); ++x) {
            double r = 0, g = 0, b = 0;
            for (int dy = 0; dy < kQuarter; ++dy) {
                for (int dx = 0; dx < kQuarter; ++dx) {
                    const QRgb c = picture.pixel(x * kQuarter + dx, y * kQuarter + dy);
                    r += qRed(c);
                    g += qGreen(c);
                    b += qBlue(c);
                }
            }
            const auto avg = [](double v) { return static_cast<int>(std::lround(v / 16)); };
            small.setPixel(x, y, qRgb(avg(r), avg(g), avg(b)));
        }
    }
    return small;
}

// What the canvas shows on screen now: its part of the window's backing store, which holds what
// the repaints so far drew. grab() would paint everything afresh and so never show a stale part.
QImage onScreen(const wndInkbloom& window) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const auto* device = window.backingStore()->paintDevice();
    EXPECT_EQ(device->devType(), QInternal::Image);
    const auto* store = static_cast<const QImage*>(device);
    return store
        ->copy(QRect(window.cnvPreview->mapTo(&window, QPoint(0, 0)), window.cnvPreview->size()))
        .convertToFormat(QImage::Format_RGB32);
}

class PreviewViewTest : public WindowTest {
  protected:
    PreviewView& view() { return *window.view(); }

    // A picture four canvases wide and high, fitted at exactly a quarter, with a big watermark
    // away from the corner.
    void openBig() {
        window.slideFontSize->setValue(128);
        open(writeImage(QStringLiteral("big.png"), blocks(window.cnvPreview->size() * kQuarter)));
        window.locDX->setText(QStringLiteral("800"));
        window.locDY->setText(QStringLiteral("400"));
    }

    // The canvas point over the middle of the watermark.
    QPoint overWatermark() {
        const Rect& b = *window.WatermarkBounds;
        const QPoint middle(b.left + b.width / 2, b.top + b.height / 2);
        const double s = view().shownScale();
        return QPoint(static_cast<int>(middle.x() * s), static_cast<int>(middle.y() * s)) -
               view().scrollPosition();
    }

    // A drag in steps, each repainted before the next, as a user's mouse gives them.
    void dragInSteps(QPoint from, std::initializer_list<QPoint> steps) {
        QTest::mousePress(window.cnvPreview, Qt::LeftButton, Qt::NoModifier, from);
        QPoint at = from;
        for (const QPoint step : steps) {
            at += step;
            QTest::mouseMove(window.cnvPreview, at);
            onScreen(window);
        }
        QTest::mouseRelease(window.cnvPreview, Qt::LeftButton, Qt::NoModifier, at);
    }

    static MenuItem* item(const char* name) {
        return MenuBar1::shared().Child(QString::fromLatin1(name));
    }

    void wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers) {
        QWheelEvent event(at, window.cnvPreview->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window.cnvPreview, &event);
    }
};

TEST_F(PreviewViewTest, APictureLargerThanTheCanvasOpensFittedAndShowsWhole) {
    openBig();
    const QSize canvas = window.cnvPreview->size();
    EXPECT_TRUE(view().fitted());
    EXPECT_EQ(view().shownSize(), canvas);
    EXPECT_EQ(view().shownScale(), 0.25);
    EXPECT_EQ(view().viewport(), window.cnvPreview->rect()) << "no scroll bars";
    // Every screen pixel is the average of the four by four picture pixels under it.
    EXPECT_EQ(maxChannelDifference(grabCanvas(window), quarterOf(window.marked->image())), 0);

    // A picture that fits is never enlarged: it shows 1:1 from the top-left corner.
    open(writeImage(QStringLiteral("small.png"), photo(240, 120)));
    EXPECT_TRUE(view().fitted());
    EXPECT_EQ(view().shownScale(), 1.0);
    EXPECT_TRUE(sameImage(grabCanvas(window).copy(0, 0, 240, 120), window.marked->image()));
}

TEST_F(PreviewViewTest, DraggingAtAQuarterMovesTheOffsetsFourTimesTheMouseAndKeepsTheMarkUnderIt) {
    openBig();
    ASSERT_EQ(view().shownScale(), 0.25);
    const Rect before = *window.WatermarkBounds;
    const QPoint from = overWatermark();
    const QPoint grabbed = view().toPicture(from) - QPoint(before.left, before.top);

    dragInSteps(from, {{15, 7}, {-4, 3}});

    EXPECT_EQ(window.locDX->text(), QStringLiteral("844"));  // 800 + 4 * 11
    EXPECT_EQ(window.locDY->text(), QStringLiteral("440"));  // 400 + 4 * 10
    const Rect& after = *window.WatermarkBounds;
    EXPECT_EQ(view().toPicture(from + QPoint(11, 10)) - QPoint(after.left, after.top), grabbed)
        << "the same point of the watermark is under the mouse";
    EXPECT_TRUE(
        sameImage(window.marked->image(), composeAfresh(window, offsets("844", "440")).image));

    // The cursor knows the watermark in picture pixels too.
    hover(window.cnvPreview, from + QPoint(11, 10));
    EXPECT_EQ(window.cnvPreview->cursor().shape(), Qt::SizeAllCursor);
    hover(window.cnvPreview, QPoint(after.left / kQuarter - 2, from.y()));
    EXPECT_EQ(window.cnvPreview->cursor().shape(), Qt::ArrowCursor);
}

// Drag steps repaint only what changed; what the screen then shows must be what a full repaint
// shows: fitted (through the scaled cache), 1:1 scrolled away from the corner, and at two thirds
// without a cache (filtered as painted).
TEST_F(PreviewViewTest, WhatIsOnScreenAfterPartialRepaintsIsAFullRepaint) {
    openBig();
    for (const char* how : {"fitted", "actual size, scrolled", "two thirds, uncached"}) {
        SCOPED_TRACE(how);
        if (how == std::string("actual size, scrolled")) {
            item("ViewActualSize")->trigger();
            window.locDX->setText(QStringLiteral("100"));
            window.locDY->setText(QStringLiteral("60"));
            // Dragging outside the watermark pans the picture.
            dragInSteps({400, 300}, {{-30, -20}, {-20, -20}});
            ASSERT_EQ(view().scrollPosition(), QPoint(50, 40));
        } else if (how == std::string("two thirds, uncached")) {
            item("ViewZoomOut")->trigger();
            view().setMaxCachedPixels(0);
            ASSERT_TRUE(view().cache().isNull());
        }
        onScreen(window);
        dragInSteps(overWatermark(), {{9, 5}, {20, -3}, {-7, 11}, {1, 0}, {30, 30}});
        EXPECT_TRUE(sameImage(onScreen(window), grabCanvas(window)));
        if (how == std::string("fitted")) {
            DisplayCache fresh;
            fresh.rebuild(window.marked->image(), view().shownSize());
            EXPECT_TRUE(sameImage(view().cache().image(), fresh.image()));
        }
    }
}

TEST_F(PreviewViewTest, TheViewMenuFitsZoomsAndShowsActualSize) {
    const char* const names[] = {"ViewFitInWindow", "ViewActualSize", "ViewZoomIn", "ViewZoomOut"};
    for (const char* name : names) {
        EXPECT_FALSE(item(name)->isEnabled()) << name << " without a picture";
    }
    EXPECT_TRUE(item("ViewZoomIn")->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)));
    openBig();
    for (const char* name : names) {
        EXPECT_TRUE(item(name)->isEnabled()) << name;
    }

    item("ViewActualSize")->trigger();
    EXPECT_FALSE(view().fitted());
    EXPECT_EQ(view().shownScale(), 1.0);
    EXPECT_EQ(view().scrollPosition(), QPoint(0, 0));
    const QRect seen = view().viewport();
    EXPECT_LT(seen.width(), window.cnvPreview->width()) << "scroll bars show";
    EXPECT_TRUE(sameImage(grabCanvas(window).copy(seen), window.marked->image().copy(seen)));

    item("ViewZoomIn")->trigger();
    EXPECT_EQ(view().shownScale(), 2.0);
    item("ViewZoomOut")->trigger();
    item("ViewZoomOut")->trigger();
    EXPECT_NEAR(view().shownScale(), 2.0 / 3, 1e-3);
    item("ViewFitInWindow")->trigger();
    EXPECT_TRUE(view().fitted());
    EXPECT_EQ(view().shownScale(), 0.25);

    window.preview(std::make_shared<FolderItem>(
        writeBytes(QStringLiteral("notes.txt"), "not a picture at all")));
    for (const char* name : names) {
        EXPECT_FALSE(item(name)->isEnabled()) << name << " after a failed load";
    }
}

TEST_F(PreviewViewTest, CtrlWheelZoomsAboutTheMouseAndTheFittedViewFollowsTheWindow) {
    openBig();
    const QPoint at(300, 200);
    const QPoint under = view().toPicture(at);
    wheel(at, 120, Qt::ControlModifier);
    EXPECT_NEAR(view().shownScale(), 1.0 / 3, 1e-3);
    wheel(at, 360, Qt::ControlModifier);  // a half, two thirds, 1:1
    EXPECT_EQ(view().shownScale(), 1.0);
    EXPECT_EQ(view().toPicture(at), under);
    wheel(at, -120, Qt::ControlModifier);
    EXPECT_NEAR(view().shownScale(), 2.0 / 3, 1e-3);
    const QPoint close = view().toPicture(at) - under;
    EXPECT_LE(std::abs(close.x()) + std::abs(close.y()), 2);

    // Without Ctrl the wheel scrolls.
    const QPoint scrolled = view().scrollPosition();
    wheel(at, -120, Qt::NoModifier);
    EXPECT_EQ(view().scrollPosition(), scrolled + QPoint(0, 120));

    item("ViewFitInWindow")->trigger();
    window.resize(window.size() + QSize(200, 100));
    const QSize canvas = window.cnvPreview->size();
    EXPECT_EQ(view().shownSize(), ZoomState::fittedSize(window.marked->image().size(), canvas));
    EXPECT_TRUE(view().shownSize().width() == canvas.width() ||
                view().shownSize().height() == canvas.height());
}

// Partial updates of the scaled picture give what scaling it whole gives, at ratios that are not
// whole numbers and with see-through pixels.
TEST(DisplayCache, PartialUpdatesMatchAFreshScaling) {
    Noise noise(5);
    QImage picture(103, 71, QImage::Format_ARGB32);
    const auto scribble = [&](const QRect& area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                picture.setPixel(x, y,
                                 qRgba(noise.next(), noise.next(), noise.next(),
                                       noise.next() < 64 ? 255 : noise.next()));
            }
        }
    };
    scribble(picture.rect());
    for (const QSize size : {QSize(40, 30), QSize(103, 7), QSize(1, 1), QSize(51, 70)}) {
        SCOPED_TRACE(size.width());
        DisplayCache cache;
        cache.rebuild(picture, size);
        for (const QRect area :
             {QRect(3, 4, 10, 10), QRect(90, 60, 13, 11), QRect(0, 0, 1, 1), QRect(50, 0, 2, 71)}) {
            scribble(area);
            const QRect shown = cache.update(picture, area);
            EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(shown));
        }
        DisplayCache fresh;
        fresh.rebuild(picture, size);
        EXPECT_TRUE(sameImage(cache.image(), fresh.image()));
    }

    // Opacity weighs: an opaque red pixel beside a transparent one gives half-transparent red.
    QImage pair(2, 1, QImage::Format_ARGB32);
    pair.setPixel(0, 0, qRgba(255, 0, 0, 255));
    pair.setPixel(1, 0, qRgba(0, 255, 0, 0));
    DisplayCache half;
    half.rebuild(pair, QSize(1, 1));
    EXPECT_EQ(qUnpremultiply(half.image().pixel(0, 0)), qRgba(255, 0, 0, 128));
}

// Every shown pixel is the rounded average of the premultiplied picture pixels it covers, worked
// out here pixel by pixel: for photos (opaque, summed many rows at a time), a photo with one
// see-through pixel, a ratio of hundreds of rows to a shown pixel, and a picture large enough to
// be scaled on two threads.
TEST(DisplayCache, EachShownPixelIsTheAverageOfThePixelsItCovers) {
    struct Case {
        const char* what;
        QSize picture;
        QSize shown;
        bool seeThrough;
    };
    const Case cases[] = {{"photo, uneven ratio", {701, 303}, {97, 61}, false},
                          {"photo, narrow", {37, 90}, {5, 9}, false},
                          {"one see-through pixel", {400, 200}, {61, 33}, true},
                          {"hundreds of rows a pixel", {40, 1200}, {7, 2}, false},
                          // Enough pixels that the two halves are scaled on two threads.
                          {"a photo's worth, on two threads", {2201, 2003}, {103, 67}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Noise noise(9);
        QImage picture(c.picture, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, qRgb(noise.next(), noise.next(), noise.next()));
            }
        }
        if (c.seeThrough) {
            picture.setPixel(130, 70, qRgba(250, 20, 30, 77));
        }
        DisplayCache cache;
        cache.rebuild(picture, c.shown);
        for (int sy = 0; sy < c.shown.height(); ++sy) {
            for (int sx = 0; sx < c.shown.width(); ++sx) {
                const auto cover = [](int s, int p, int n) {
                    return std::pair<int, int>(static_cast<int>(std::int64_t{s} * p / n),
                                               static_cast<int>(std::int64_t{s + 1} * p / n));
                };
                const auto [x0, x1] = cover(sx, c.picture.width(), c.shown.width());
                const auto [y0, y1] = cover(sy, c.picture.height(), c.shown.height());
                double sum[4] = {0, 0, 0, 0};
                for (int y = y0; y < y1; ++y) {
                    for (int x = x0; x < x1; ++x) {
                        const QRgb p = qPremultiply(picture.pixel(x, y));
                        sum[0] += qRed(p);
                        sum[1] += qGreen(p);
                        sum[2] += qBlue(p);
                        sum[3] += qAlpha(p);
                    }
                }
                const double n = static_cast<double>((x1 - x0) * (y1 - y0));
                const auto avg = [n](double v) { return static_cast<int>(std::lround(v / n)); };
                const QRgb want = qRgba(avg(sum[0]), avg(sum[1]), avg(sum[2]), avg(sum[3]));
                const QRgb got = reinterpret_cast<const QRgb*>(cache.image().constScanLine(sy))[sx];
                ASSERT_EQ(got, want) << "at " << sx << ", " << sy;
            }
        }
    }
}

}  // namespace

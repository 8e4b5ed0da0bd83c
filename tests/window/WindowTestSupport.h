#pragma once

// Shared by the window tests: a live main window with scripted dialogs, a scratch folder to write
// pictures into, and compositions made from scratch to compare the window's pictures with.

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <functional>

#include <gtest/gtest.h>

#include "BatchCommands.h"
#include "Canvas.h"
#include "FakeDialogService.h"
#include "FileTypes1.h"
#include "Picture.h"
#include "Rect.h"
#include "WatermarkComposer.h"
#include "WatermarkScaling.h"
#include "wndInkbloom.h"

namespace window_test {

// An opaque picture in which no two neighbouring pixels agree, so a watermark that lands one
// pixel off, or a picture shown shifted, changes the comparison.
inline QImage photo(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(
                x, y,
                qRgb((x * 37 + y * 11) & 255, (x * 13 + y * 29) & 255, (x * 5 + y * 3 + 64) & 255));
        }
    }
    return image;
}

inline testing::AssertionResult sameImage(const QImage& actual, const QImage& expected) {
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    if (a.size() != e.size()) {
        return testing::AssertionFailure() << "size " << a.width() << "x" << a.height()
                                           << ", expected " << e.width() << "x" << e.height();
    }
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != e.pixel(x, y)) {
                return testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): " << std::hex
                       << a.pixel(x, y) << " instead of " << e.pixel(x, y);
            }
        }
    }
    return testing::AssertionSuccess();
}

// What a composer that has never run gives for the window's source picture and PNG watermark,
// with the window's settings as changed by `change`.
struct Fresh {
    QImage image;
    Rect bounds{0, 0, 0, 0};
};
inline Fresh composeAfresh(const wndInkbloom& window,
                           const std::function<void(WatermarkSettings&)>& change = {},
                           const Picture* fileWatermark = nullptr, bool useWindowFile = true) {
    WatermarkSettings settings = window.currentSettings();
    if (change) {
        change(settings);
    }
    // "Scale to Picture" as the window applies it, from the design's pixels to the picture's.
    const double scale = window.batchCommands().watermarkScale();
    settings = WatermarkScaling::apply(settings, scale);
    Picture target(window.orig->Width(), window.orig->Height());
    WatermarkComposer composer;
    const Picture* file = useWindowFile ? window.watermarkFile.get() : fileWatermark;
    std::shared_ptr<const Picture> scaled;
    if (file != nullptr && scale != 1.0) {
        scaled = WatermarkScaling::resample(*file, scale);
        file = scaled.get();
    }
    const Composition result = composer.compose(*window.orig, target, file, settings);
    return {target.image(), result.bounds};
}

inline std::function<void(WatermarkSettings&)> offsets(const QString& dx, const QString& dy) {
    return [dx, dy](WatermarkSettings& s) {
        s.offsetX = dx;
        s.offsetY = dy;
    };
}

// Mouse movement with no button held, as the pointer passing over a widget sends it.
inline void hover(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

// The canvas as it appears on screen.
inline QImage grabCanvas(const wndInkbloom& window) {
    return window.cnvPreview->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class WindowTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Start-up registers the file types once; the dialogs are asked for them by name.
        static const bool registered = [] {
            FileTypes1::_InitFileTypes();
            return true;
        }();
        static_cast<void>(registered);
    }

    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }

    QString writeImage(const QString& name, const QImage& image, const char* format = nullptr) {
        const QString at = path(name);
        EXPECT_TRUE(image.save(at, format)) << at.toStdString();
        return at;
    }

    QString writeBytes(const QString& name, const QByteArray& bytes) {
        const QString at = path(name);
        QFile file(at);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << at.toStdString();
        file.write(bytes);
        return at;
    }

    // Adds a picture file the way Add File does and previews it, once it has loaded.
    void open(const QString& file) {
        window.addFile(file);
        window.finishLoading();
        ASSERT_NE(window.marked, nullptr) << file.toStdString();
    }

    // A press at `from`, a drag by (dx, dy) and the release.
    void drag(QPoint from, int dx, int dy) {
        QTest::mousePress(window.cnvPreview, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(window.cnvPreview, from + QPoint(dx, dy));
        QTest::mouseRelease(window.cnvPreview, Qt::LeftButton, Qt::NoModifier,
                            from + QPoint(dx, dy));
    }

    // A point well inside the watermark.
    QPoint insideWatermark() const {
        const Rect& b = *window.WatermarkBounds;
        return {b.left + b.width / 2, b.top + b.height / 2};
    }

    QTemporaryDir dir;
    ScopedFakeDialogs dialogs;
    wndInkbloom window;
};

}  // namespace window_test

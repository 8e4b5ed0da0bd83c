// One step of dragging the watermark on an 18-megapixel photo, through the window with real mouse
// events: the offset fields rewritten (each raising its validation), the step's composition, and
// the repaint of what changed on screen. Fitted (the whole photo on the
// canvas, through the scaled display cache) and at actual size, with the default text watermark
// and with a 1600 x 1200 semi-transparent PNG one. Each step is followed, in the same iteration,
// by a memcpy of the whole photo, the yardstick: "vs_memcpy" is a step's time over a copy's.
//
// Also the blend itself: drawing the 1600 x 1200 semi-transparent picture onto the photo,
// against QPainter's SourceOver of the same pixels.
//
// The photo is bench/data/photo-18mp.jpg (bench/fetch-photo.sh puts it there), the file named by
// INKBLOOM_BENCH_PHOTO, or else a synthetic 5184 x 3456 picture.

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QtTest/QTest>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <benchmark/benchmark.h>

#include "Canvas.h"
#include "CheckBox.h"
#include "FolderItem.h"
#include "Graphics.h"
#include "Picture.h"
#include "PreviewView.h"
#include "Rect.h"
#include "wndInkbloom.h"

namespace {

QString benchPhoto() {
    if (const char* named = std::getenv("INKBLOOM_BENCH_PHOTO")) {
        return QString::fromLocal8Bit(named);
    }
    return QStringLiteral(INKBLOOM_BENCH_DIR "/data/photo-18mp.jpg");
}

// A camera-sized picture with gradients and noise, when there is no photo.
QImage syntheticPhoto() {
    constexpr int kWidth = 5184;
    constexpr int kHeight = 3456;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const auto noise = static_cast<int>(state >> 26);
            row[x] = qRgb((x * 255 / kWidth + noise) % 256, (y * 255 / kHeight + noise) % 256,
                          static_cast<int>((state >> 8) & 0xFF));
        }
    }
    return image;
}

// 1600 x 1200, every pixel partly transparent: a soft logo-like gradient.
QImage semiTransparentMark() {
    QImage image(1600, 1200, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[x] = qRgba((x / 7) & 255, (y / 5) & 255, 200, 40 + (x + y) % 160);
        }
    }
    return image;
}

// Times are this thread's processor time: on a machine shared with other work, wall-clock time
// counts the waits for a core, which land on either side of a comparison at random.
using Clock = std::chrono::time_point<std::chrono::steady_clock, std::chrono::nanoseconds>;
Clock now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return Clock(std::chrono::nanoseconds(qint64{t.tv_sec} * 1000000000 + t.tv_nsec));
}

double secondsSince(Clock start) {
    return std::chrono::duration<double>(now() - start).count();
}

void showPhoto(wndInkbloom& window) {
    const QString photo = benchPhoto();
    if (QFileInfo::exists(photo)) {
        window.preview(std::make_shared<FolderItem>(photo));
        // Loading runs in the background: the photo must be in place before the view is set.
        window.finishLoading();
    }
    if (!window.marked) {
        // Set up as a preview does: the source, and a target of its size.
        window.orig = std::make_shared<Picture>(syntheticPhoto());
        window.marked = std::make_shared<Picture>(window.orig->Width(), window.orig->Height());
        window.createWatermark();
    }
}

// Arguments: 0 fitted / 1 actual size; 0 text / 1 PNG watermark.
void BM_DragStep(benchmark::State& state) {
    const bool fitted = state.range(0) == 0;
    const bool png = state.range(1) == 1;
    wndInkbloom window;
    showPhoto(window);
    if (!fitted) {
        window.view()->actualSize();
    }
    if (png) {
        window.watermarkFile = std::make_shared<Picture>(semiTransparentMark());
        window.chkUseWatermarkFile->setEnabled(true);
        window.chkUseWatermarkFile->setValue(true);
    } else {
        window.slideFontSize->setValue(48);
    }
    // Away from the corner, as a mark placed by hand would be.
    window.locDX->setText(QStringLiteral("120"));
    window.locDY->setText(QStringLiteral("90"));
    QApplication::processEvents();

    const auto bytes = static_cast<size_t>(window.marked->image().sizeInBytes());
    std::vector<unsigned char> from(bytes, 1);
    std::vector<unsigned char> to(bytes, 2);

    Canvas* canvas = window.cnvPreview;
    const Rect& b = *window.WatermarkBounds;
    const double s = window.view()->shownScale();
    const QPoint start(static_cast<int>((b.left + 20) * s), static_cast<int>((b.top + 20) * s));
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, start);

    int step = 0;
    const auto dragStep = [&] {
        // Back and forth by a few screen pixels, so the watermark stays in view.
        const QPoint at = start + ((step++ % 2 == 0) ? QPoint(4, 1) : QPoint(0, 0));
        QTest::mouseMove(canvas, at);
        QApplication::processEvents();
    };
    // The first step after a picture opens (cold) is counted apart from the rest.
    auto t0 = now();
    dragStep();
    const double first = secondsSince(t0);

    double ours = 0;
    double copies = 0;
    for (auto _ : state) {
        t0 = now();
        dragStep();
        const double t = secondsSince(t0);
        ours += t;
        state.SetIterationTime(t);

        t0 = now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        copies += secondsSince(t0);
        from.swap(to);
    }
    QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, start);
    const auto n = static_cast<double>(state.iterations());
    state.counters["step_ms"] = 1000 * ours / n;
    state.counters["first_step_ms"] = 1000 * first;
    state.counters["memcpy_ms"] = 1000 * copies / n;
    state.counters["vs_memcpy"] = ours / copies;
    state.counters["scale"] = s;
}
BENCHMARK(BM_DragStep)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"actual", "png"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Our blend of the semi-transparent picture onto an opaque photo region, alternating with
// QPainter's SourceOver of the same premultiplied pixels; "vs_qpainter" is ours over theirs.
void BM_BlendVsQPainter(benchmark::State& state) {
    const QImage mark = semiTransparentMark();
    const Picture markPicture(mark);
    const QImage markPremultiplied = mark.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage base(mark.size(), QImage::Format_RGB32);
    base.fill(qRgb(90, 120, 150));
    Picture ours(base);
    QImage theirs = base.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double oursTime = 0;
    double theirsTime = 0;
    for (auto _ : state) {
        auto t0 = now();
        ours.Graphics().DrawPicture(markPicture, 0, 0);
        const double t = secondsSince(t0);
        oursTime += t;
        state.SetIterationTime(t);

        t0 = now();
        {
            QPainter p(&theirs);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.drawImage(0, 0, markPremultiplied);
        }
        theirsTime += secondsSince(t0);
        benchmark::DoNotOptimize(ours.image().constBits());
        benchmark::DoNotOptimize(theirs.constBits());
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1000 * oursTime / n;
    state.counters["qpainter_ms"] = 1000 * theirsTime / n;
    state.counters["vs_qpainter"] = oursTime / theirsTime;
}
BENCHMARK(BM_BlendVsQPainter)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// One step of dragging the watermark on a 5640 x 3172 picture, as the window runs it: both offset
// fields rewritten (each raising its validation and a composition), the step's own composition,
// then the repaint of what changed. Compared with a plain memcpy of the whole picture
// (BM_MemcpyWholePicture).

#include <QApplication>
#include <QLineEdit>
#include <QSlider>

#include <benchmark/benchmark.h>

#include "Canvas.h"
#include "Picture.h"
#include "wndInkbloom.h"

namespace {

void BM_DragStep(benchmark::State& state) {
    constexpr int kWidth = 5640;
    constexpr int kHeight = 3172;
    wndInkbloom window;
    QImage photo(kWidth, kHeight, QImage::Format_RGB32);
    photo.fill(qRgb(90, 120, 150));
    window.orig = std::make_shared<Picture>(photo);
    window.marked = std::make_shared<Picture>(kWidth, kHeight);
    window.slideFontSize->setValue(48);
    window.createWatermark();
    QApplication::processEvents();

    int step = 0;
    window.cnvPreview_MouseDown(window.WatermarkBounds->left + 5, window.WatermarkBounds->top + 5);
    for (auto _ : state) {
        // Back and forth by ten pixels, so the watermark stays on the visible canvas.
        const int dx = (step++ % 2 == 0) ? 10 : -10;
        window.cnvPreview_MouseDrag(window.OrigX + dx, window.OrigY + 1);
        window.cnvPreview->repaint();
    }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

}  // namespace

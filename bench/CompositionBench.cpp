#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "WatermarkComposer.h"

namespace {

constexpr int kWidth = 5640;
constexpr int kHeight = 3172;

// A photo-sized picture with a gradient and noise, so nothing about it compresses or repeats;
// built once and shared by every benchmark.
const Picture& bigPhoto() {
    static const Picture photo = [] {
        Picture p(kWidth, kHeight);
        std::uint32_t state = 12345;
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(p.image().scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                const auto noise = static_cast<int>(state >> 26);
                row[x] = qRgb((x * 255 / kWidth + noise) % 256, (y * 255 / kHeight + noise) % 256,
                              static_cast<int>((state >> 8) & 0xFF));
            }
        }
        return p;
    }();
    return photo;
}

WatermarkSettings benchSettings() {
    WatermarkSettings s;
    s.text = QStringLiteral("Copyright © 2026");
    s.fontName = QStringLiteral("Liberation Sans");
    s.fontSize = 48;
    s.color = qRgb(255, 255, 255);
    s.opacity = 39;
    s.anchor = QStringLiteral("Bottom Right");
    s.offsetX = QStringLiteral("0");
    s.offsetY = QStringLiteral("0");
    return s;
}

constexpr std::int64_t kPictureBytes = std::int64_t{kWidth} * kHeight * 4;

// Copying the whole photo and drawing the watermark, as when a photo is first shown.
void BM_FullComposition(benchmark::State& state) {
    const Picture& orig = bigPhoto();
    Picture marked(kWidth, kHeight);
    const WatermarkSettings settings = benchSettings();
    WatermarkComposer composer;
    for (auto _ : state) {
        composer.forget();
        const Composition c = composer.compose(orig, marked, nullptr, settings);
        benchmark::DoNotOptimize(c.changed);
    }
    state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_FullComposition)->Unit(benchmark::kMillisecond);

// Dragging the watermark by ten pixels: only the old and new places are rewritten.
void BM_Recomposition(benchmark::State& state) {
    const Picture& orig = bigPhoto();
    Picture marked(kWidth, kHeight);
    WatermarkSettings settings = benchSettings();
    WatermarkComposer composer;
    composer.compose(orig, marked, nullptr, settings);
    bool moved = false;
    for (auto _ : state) {
        moved = !moved;
        settings.offsetX = moved ? QStringLiteral("10") : QStringLiteral("0");
        const Composition c = composer.compose(orig, marked, nullptr, settings);
        benchmark::DoNotOptimize(c.changed);
    }
}
BENCHMARK(BM_Recomposition)->Unit(benchmark::kMillisecond);

// The yardstick: one plain copy of a picture this size.
void BM_MemcpyWholePicture(benchmark::State& state) {
    std::vector<unsigned char> from(static_cast<size_t>(kPictureBytes), 1);
    std::vector<unsigned char> to(static_cast<size_t>(kPictureBytes), 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kPictureBytes);
}
BENCHMARK(BM_MemcpyWholePicture)->Unit(benchmark::kMillisecond);

}  // namespace

// Saving an 18-megapixel photo in the formats whose speed the user notices, next to the
// reference tools on the same pixels: libjpeg-turbo's cjpeg for JPEG and ImageMagick's default
// PNG write. Each comparison shows as a counter ("vs_..."): our time (or size) over theirs.
//
// The photo is bench/data/photo-18mp.jpg (bench/fetch-photo.sh puts it there), or the file named
// by INKBLOOM_BENCH_PHOTO; without either, a synthetic photo-like picture stands in.

#include <sys/resource.h>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "ImageWriter.h"
#include "Picture.h"
#include "WriterJpeg.h"

namespace {

constexpr int kJpegPresetQuality = 75;  // the app's preset, 768 on the 0..1023 scale
constexpr double kPresetBytesPerPixel = 0.2;

// A stand-in with a photograph's statistics: smooth gradients under mild sensor-like noise.
QImage syntheticPhoto() {
    constexpr int width = 5184;
    constexpr int height = 3456;
    QImage image(width, height, QImage::Format_ARGB32);
    std::uint32_t state = 2024;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const auto noise = static_cast<int>(state >> 28) - 8;
            auto channel = [&](int base) { return std::clamp(base + noise, 0, 255); };
            row[x] = qRgb(channel(x * 200 / width + 30), channel(y * 180 / height + 40),
                          channel(((x + y) / 40) % 128 + 64));
        }
    }
    return image;
}

QString photoPath() {
    if (const char* env = std::getenv("INKBLOOM_BENCH_PHOTO")) {
        return QString::fromLocal8Bit(env);
    }
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .filePath(QStringLiteral("data/photo-18mp.jpg"));
}

struct Photo {
    Picture picture{0, 0};
    QTemporaryDir dir;
    QString ppm;  // the same pixels for the command-line tools
    QString source;
    qint64 presetJpegBytes = 0;

    Photo() {
        QImage image(photoPath());
        source = image.isNull() ? QStringLiteral("synthetic") : QFileInfo(photoPath()).fileName();
        if (image.isNull()) {
            image = syntheticPhoto();
        }
        picture = Picture(image);
        ppm = dir.filePath(QStringLiteral("photo.ppm"));
        QImageWriter(ppm, "ppm").write(picture.image().convertToFormat(QImage::Format_RGB888));
        presetJpegBytes =
            WriterJpeg::encode(ImageWriter::flattenOntoWhite(picture.image()), kJpegPresetQuality)
                .bytes.size();
    }
    QString out(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    double pixels() const { return double(picture.Width()) * picture.Height(); }
};

const Photo& photo() {
    static const Photo p;
    return p;
}

// Seconds per iteration of the reference runs, for the ratios of the runs that follow them.
std::map<std::string, double>& reference() {
    static std::map<std::string, double> seconds;
    return seconds;
}

using Clock = std::chrono::steady_clock;

// Wall time, and processor time (ours, all threads, plus that of finished child processes), so
// that the comparisons still mean something on a machine busy with other work.
struct Times {
    Clock::time_point wall = Clock::now();
    double cpu = cpuSeconds();

    static double cpuSeconds() {
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        rusage self{};
        rusage children{};
        getrusage(RUSAGE_SELF, &self);
        getrusage(RUSAGE_CHILDREN, &children);
        return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
               seconds(children.ru_stime);
    }
};

struct PerIteration {
    double wall;
    double cpu;
};

PerIteration perIteration(const Times& start, const benchmark::State& state) {
    const auto n = static_cast<double>(state.iterations());
    return {std::chrono::duration<double>(Clock::now() - start.wall).count() / n,
            (Times::cpuSeconds() - start.cpu) / n};
}

void ratioTo(benchmark::State& state, const std::string& counter, const std::string& name,
             double value) {
    const auto it = reference().find(name);
    if (it != reference().end() && it->second > 0) {
        state.counters[counter] = value / it->second;
    }
}

void ratioTo(benchmark::State& state, const std::string& counter, const std::string& name,
             const PerIteration& t) {
    ratioTo(state, counter, name, t.wall);
    ratioTo(state, counter + "_cpu", name + "_cpu", t.cpu);
}

void keep(const std::string& name, const PerIteration& t) {
    reference()[name] = t.wall;
    reference()[name + "_cpu"] = t.cpu;
}

void run(benchmark::State& state, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        state.SkipWithError((program + QStringLiteral(" failed")).toStdString().c_str());
    }
}

void setLabel(benchmark::State& state) {
    state.SetLabel(photo().source.toStdString() + " " + std::to_string(photo().picture.Width()) +
                   "x" + std::to_string(photo().picture.Height()));
}

void BM_Export_CjpegQ75(benchmark::State& state) {
    const Photo& p = photo();
    const QString out = p.out("cjpeg.jpg");
    const Times start;
    for (auto _ : state) {
        run(state, QStringLiteral("cjpeg"),
            {"-quality", QString::number(kJpegPresetQuality), "-outfile", out, p.ppm});
    }
    keep("cjpeg", perIteration(start, state));
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
    setLabel(state);
}
BENCHMARK(BM_Export_CjpegQ75)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export_JpegPreset(benchmark::State& state) {
    const Photo& p = photo();
    const QString out = p.out("preset.jpg");
    const Times start;
    for (auto _ : state) {
        const WriteResult r = ImageWriter::writeJpeg(out, p.picture, {kJpegPresetQuality, 0});
        if (!r.ok) {
            state.SkipWithError(r.reason.toStdString().c_str());
        }
    }
    const PerIteration t = perIteration(start, state);
    keep("jpeg", t);
    ratioTo(state, "vs_cjpeg", "cjpeg", t);
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
}
BENCHMARK(BM_Export_JpegPreset)->Unit(benchmark::kMillisecond)->UseRealTime();

// Arg: the target as a percentage of the preset-quality file's size; 0 for the caller's preset
// of 0.2 bytes a pixel.
void BM_Export_JpegTarget(benchmark::State& state) {
    const Photo& p = photo();
    const qint64 target = state.range(0) == 0
                              ? static_cast<qint64>(kPresetBytesPerPixel * p.pixels())
                              : p.presetJpegBytes * state.range(0) / 100;
    const QString out = p.out("target.jpg");
    const Times start;
    for (auto _ : state) {
        const WriteResult r = ImageWriter::writeJpeg(out, p.picture, {kJpegPresetQuality, target});
        if (!r.ok) {
            state.SkipWithError(r.reason.toStdString().c_str());
        }
    }
    ratioTo(state, "vs_one_save", "jpeg", perIteration(start, state));
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
    state.counters["target"] = static_cast<double>(target);
}
BENCHMARK(BM_Export_JpegTarget)
    ->Arg(0)
    ->Arg(90)
    ->Arg(60)
    ->Arg(30)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Export_MagickDefaultPng(benchmark::State& state) {
    const Photo& p = photo();
    const QString out = p.out("magick.png");
    const Times start;
    for (auto _ : state) {
        run(state, QStringLiteral("convert"), {p.ppm, out});
    }
    keep("magick_png", perIteration(start, state));
    reference()["magick_png_bytes"] = static_cast<double>(QFileInfo(out).size());
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
}
BENCHMARK(BM_Export_MagickDefaultPng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export_PngPreset(benchmark::State& state) {
    const Photo& p = photo();
    const QString out = p.out("preset.png");
    const Times start;
    for (auto _ : state) {
        const WriteResult r = ImageWriter::writePng(out, p.picture, {});
        if (!r.ok) {
            state.SkipWithError(r.reason.toStdString().c_str());
        }
    }
    ratioTo(state, "vs_magick_time", "magick_png", perIteration(start, state));
    const auto bytes = static_cast<double>(QFileInfo(out).size());
    state.counters["bytes"] = bytes;
    ratioTo(state, "vs_magick_size", "magick_png_bytes", bytes);
}
BENCHMARK(BM_Export_PngPreset)->Unit(benchmark::kMillisecond)->UseRealTime();

// The formats ImageMagick encodes, for scale.
void BM_Export_Magick(benchmark::State& state) {
    const Photo& p = photo();
    const bool rle = state.range(1) != 0;
    const QString out = p.out("magick.out");
    for (auto _ : state) {
        WriteResult r;
        switch (state.range(0)) {
            case 0:
                r = ImageWriter::writeTga(out, p.picture, {rle});
                break;
            case 1:
                r = ImageWriter::writeSgi(out, p.picture, {rle});
                break;
            default:
                r = ImageWriter::writePsd(out, p.picture, {rle});
                break;
        }
        if (!r.ok) {
            state.SkipWithError(r.reason.toStdString().c_str());
        }
    }
    static const char* const names[] = {"TGA", "SGI", "PSD"};
    state.SetLabel(std::string(names[state.range(0)]) + (rle ? " RLE" : " plain"));
    state.counters["bytes"] = static_cast<double>(QFileInfo(out).size());
}
BENCHMARK(BM_Export_Magick)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Export_Bmp(benchmark::State& state) {
    const Photo& p = photo();
    const QString out = p.out("out.bmp");
    const auto header = static_cast<ImageWriter::BmpHeader>(state.range(0));
    for (auto _ : state) {
        const WriteResult r = ImageWriter::writeBmp(out, p.picture, {header});
        if (!r.ok) {
            state.SkipWithError(r.reason.toStdString().c_str());
        }
    }
}
BENCHMARK(BM_Export_Bmp)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

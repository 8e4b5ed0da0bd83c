// Saving an 18-megapixel photo in the formats whose speed the user notices, next to the
// reference tools on the same pixels: libjpeg-turbo's cjpeg for JPEG and ImageMagick's default
// PNG write. Each comparison shows as a counter ("vs_..."): our time (or size) over theirs.
// The turn-about benchmarks run ours and the reference alternately inside one run, on the photo
// and on 100 megapixels, first (cold) round apart; another weighs keeping metadata and profile.
//
// The photo is bench/data/photo-18mp.jpg (bench/fetch-photo.sh puts it there), or the file named
// by INKBLOOM_BENCH_PHOTO; without either, a synthetic photo-like picture stands in.

#include <sys/resource.h>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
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
QImage syntheticPhoto(int width = 5184, int height = 3456) {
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

    Photo() : Photo(QImage(photoPath())) {
        if (source.isEmpty()) {
            source = QFileInfo(photoPath()).fileName();
        }
    }
    explicit Photo(QImage image, const QString& label = {}) : source(label) {
        if (image.isNull()) {
            source = QStringLiteral("synthetic");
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

// 100 megapixels, made only when a benchmark asks for it.
const Photo& hundredMegapixels() {
    static const Photo p(syntheticPhoto(12288, 8192), QStringLiteral("synthetic 100 MP"));
    return p;
}

// A camera-like source for the metadata: a small JPEG with EXIF (a thumbnail too), XMP, IPTC
// and a Display P3 profile, put there by exiftool.
QString metadataSource(const Photo& p) {
    const QString path = p.out("camera.jpg");
    const QString thumb = p.out("thumb.jpg");
    const QString icc = p.out("p3.icc");
    QImage(160, 120, QImage::Format_RGB32).save(path, "JPEG");
    QImage(16, 12, QImage::Format_RGB32).save(thumb, "JPEG");
    QFile profile(icc);
    if (profile.open(QIODevice::WriteOnly)) {
        profile.write(QColorSpace(QColorSpace::DisplayP3).iccProfile());
    }
    profile.close();
    QProcess exiftool;
    exiftool.start(
        "exiftool",
        {"-q", "-overwrite_original", "-Make=Inkbloom Optics", "-Model=Bench Camera",
         "-DateTimeOriginal=2026:07:14 10:30:00", "-ExposureTime=1/250", "-FNumber=5.6", "-ISO=200",
         "-XResolution=350", "-YResolution=350", "-Orientation#=1", "-GPSLatitude=48.8566",
         "-GPSLatitudeRef=N", "-XMP-dc:Title=Bench", "-IPTC:Keywords=bench",
         "-ThumbnailImage<=" + thumb, "-ICC_Profile<=" + icc, path});
    exiftool.waitForFinished(60000);
    return path;
}

bool contentsEqual(const QString& a, const QString& b) {
    QFile fa(a);
    QFile fb(b);
    return fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly) &&
           fa.readAll() == fb.readAll();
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

// A plain save at the preset quality against cjpeg at the same quality, turn about on the same
// pixels (the one going first alternates, so neither always finds the caches warm). The first
// round is the cold case: the first picture of its size our process encodes. Arg 0 is the bench
// photo, 1 a 100-megapixel picture. Manual time is ours; the counters hold both.
void BM_Export_JpegVsCjpegTurnAbout(benchmark::State& state) {
    const Photo& p = state.range(0) == 0 ? photo() : hundredMegapixels();
    const QString ours = p.out("turn-ours.jpg");
    const QString theirs = p.out("turn-cjpeg.jpg");
    struct Sum {
        double wall = 0;
        double cpu = 0;
    } oursSum, theirsSum, oursCold, theirsCold;
    auto timed = [&](const std::function<void()>& work) {
        const Times start;
        work();
        return Sum{std::chrono::duration<double>(Clock::now() - start.wall).count(),
                   Times::cpuSeconds() - start.cpu};
    };
    auto saveOurs = [&] {
        const WriteResult r = ImageWriter::writeJpeg(ours, p.picture, {kJpegPresetQuality, 0});
        if (!r.ok) {
            state.SkipWithError(r.reason.toStdString().c_str());
        }
    };
    auto saveTheirs = [&] {
        run(state, QStringLiteral("cjpeg"),
            {"-quality", QString::number(kJpegPresetQuality), "-outfile", theirs, p.ppm});
    };
    int round = 0;
    for (auto _ : state) {
        Sum a;
        Sum b;
        if (round % 2 == 0) {
            a = timed(saveOurs);
            b = timed(saveTheirs);
        } else {
            b = timed(saveTheirs);
            a = timed(saveOurs);
        }
        state.SetIterationTime(a.wall);
        if (round == 0) {
            oursCold = a;
            theirsCold = b;
        } else {
            oursSum.wall += a.wall;
            oursSum.cpu += a.cpu;
            theirsSum.wall += b.wall;
            theirsSum.cpu += b.cpu;
        }
        ++round;
    }
    const double warm = std::max(1, round - 1);
    state.counters["ours_ms"] = oursSum.wall / warm * 1e3;
    state.counters["cjpeg_ms"] = theirsSum.wall / warm * 1e3;
    if (theirsSum.wall > 0) {
        state.counters["vs_cjpeg"] = oursSum.wall / theirsSum.wall;
        state.counters["vs_cjpeg_cpu"] = oursSum.cpu / theirsSum.cpu;
    }
    state.counters["cold_vs_cjpeg"] = oursCold.wall / theirsCold.wall;
    state.counters["same_bytes"] = contentsEqual(ours, theirs) ? 1 : 0;
    state.SetLabel(p.source.toStdString());
}
BENCHMARK(BM_Export_JpegVsCjpegTurnAbout)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What keeping the source's tags and colour profile costs a save: the same plain save with and
// without them, turn about, the source's metadata read afresh each time as the exporter does.
void BM_Export_JpegMetadataCost(benchmark::State& state) {
    const Photo& p = photo();
    static const QString source = metadataSource(p);
    const QString out = p.out("meta.jpg");
    const ImageWriter::Carried none;
    double plain = 0;
    double carried = 0;
    int round = 0;
    for (auto _ : state) {
        auto once = [&](bool withMetadata) {
            const Times start;
            const ImageWriter::Carried with{withMetadata ? SourceMetadata::read(source) : nullptr,
                                            {}};
            const WriteResult r =
                ImageWriter::writeJpeg(out, p.picture, {kJpegPresetQuality, 0}, with);
            if (!r.ok || !r.note.isEmpty()) {
                state.SkipWithError((r.reason + r.note).toStdString().c_str());
            }
            return std::chrono::duration<double>(Clock::now() - start.wall).count();
        };
        const bool metadataFirst = round % 2 == 1;
        const double first = once(metadataFirst);
        const double second = once(!metadataFirst);
        (metadataFirst ? carried : plain) += first;
        (metadataFirst ? plain : carried) += second;
        state.SetIterationTime(metadataFirst ? first : second);
        ++round;
    }
    state.counters["plain_ms"] = plain / round * 1e3;
    state.counters["with_metadata_ms"] = carried / round * 1e3;
    state.counters["vs_plain"] = carried / plain;
    state.SetLabel(p.source.toStdString());
}
BENCHMARK(BM_Export_JpegMetadataCost)
    ->Iterations(6)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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

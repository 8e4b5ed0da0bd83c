// Watermarking a whole list: 16 distinct 18-megapixel photos to JPEG at quality 75, no size
// limit, with every worker and with one, and next to a loop of ImageMagick's `convert` stamping
// the same text in the same font. The three runs alternate inside one benchmark run, so a busy
// machine slows all of them alike. Counters:
//   s_all, s_one, s_convert   seconds for the 16 photos
//   speedup_workers           s_one / s_all (goal: at least 1.8 on two cores)
//   vs_convert                s_convert / s_all (goal: at least 2.5)
//   cold_ms, warm_ms          the first photo of the all-workers batch (nothing of its size in
//                             memory yet) and the median of the others
//   rss_MB, rss_limit_MB      peak resident memory during the all-workers batch, and
//                             (workers + 1) x 9 bytes a pixel + 64 MB
//   cpu_s_all, cpu_s_convert  processor seconds (all threads, child processes included), and
//   vs_convert_cpu            their ratio: what the comparison is worth on a machine busy with
//                             other work, where wall times stretch
//
// The photos are crops of bench/data/photo-18mp.jpg (bench/fetch-photo.sh), made in a scratch
// folder when the benchmark starts; without the photo, synthetic photo-like pictures stand in.

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BatchRunner.h"
#include "PixelBuffer.h"

namespace {

constexpr int kPhotos = 16;
constexpr int kWidth = 5000;  // crops of the 5184x3456 photo: 17 megapixels each
constexpr int kHeight = 3400;
const char* const kFontFile = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const kFontName = "Liberation Sans";
constexpr int kFontPixels = 160;
const char* const kText = "Copyright \u00A9 2026";

QString photoPath() {
    if (const char* env = std::getenv("INKBLOOM_BENCH_PHOTO")) {
        return QString::fromLocal8Bit(env);
    }
    return QFileInfo(QStringLiteral(__FILE__))
        .dir()
        .filePath(QStringLiteral("data/photo-18mp.jpg"));
}

QImage syntheticPhoto(int seed) {
    QImage image(kWidth + 184, kHeight + 56, QImage::Format_RGB32);
    std::uint32_t state = static_cast<std::uint32_t>(seed) * 7919u + 1u;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const auto noise = static_cast<int>(state >> 28) - 8;
            const auto channel = [&](int base) { return std::clamp(base + noise, 0, 255); };
            row[x] =
                qRgb(channel(x * 200 / image.width() + 30), channel(y * 180 / image.height() + 40),
                     channel(((x + y) / 40) % 128 + 64));
        }
    }
    return image;
}

struct Photos {
    QTemporaryDir dir;
    std::vector<QString> files;
    QString source;

    Photos() {
        QImage photo(photoPath());
        source = photo.isNull() ? QStringLiteral("synthetic") : QFileInfo(photoPath()).fileName();
        for (int i = 0; i < kPhotos; ++i) {
            if (photo.isNull()) {
                photo = syntheticPhoto(i);
            }
            // Sixteen crops at different offsets: no two files hold the same pixels.
            const int dx = std::min(i % 4 * 61, photo.width() - kWidth);
            const int dy = std::min(i / 4 * 18, photo.height() - kHeight);
            const QString file =
                dir.filePath(QStringLiteral("photo-%1.jpg").arg(i, 2, 10, QChar('0')));
            photo.copy(dx, dy, kWidth, kHeight).save(file, "JPG", 92);
            files.push_back(file);
            if (source == QLatin1String("synthetic")) {
                photo = QImage();
            }
        }
        PixelBuffer::trim();
    }
};

const Photos& photos() {
    static const Photos p;
    return p;
}

BatchJob job(const QString& outputFolder) {
    BatchJob j;
    for (const QString& file : photos().files) {
        j.sources.push_back({file, std::nullopt});
    }
    j.settings.text = QString::fromUtf8(kText);
    j.settings.fontName = QString::fromLatin1(kFontName);
    j.settings.fontSize = kFontPixels;
    j.settings.color = qRgb(255, 255, 255);
    j.settings.opacity = 39;
    j.settings.anchor = QStringLiteral("Bottom Right");
    j.exportSettings.format = ExportFormat::Jpeg;
    j.exportSettings.CompressionQuality = ExportSettings::qualityFromPercent(75);
    j.exportSettings.DesiredTargetDataSize = 0;
    j.extension = QStringLiteral("jpg");
    j.outputFolder = outputFolder;
    j.existsChoice = ExistsChoice::Replace;
    return j;
}

// Peak resident memory since the last reset, in bytes (Linux: VmHWM, reset through clear_refs).
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMemory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stod(line.substr(6)) * 1024.0;
        }
    }
    return 0;
}

using Clock = std::chrono::steady_clock;
double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds() {
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    rusage self{};
    rusage children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) +
           seconds(children.ru_stime);
}

struct Run {
    double seconds = 0;
    double cpu = 0;
    BatchOutcome outcome;
};

Run batch(int workers, const QString& folder) {
    BatchRunner runner(job(folder));
    runner.setWorkers(workers);
    const auto start = Clock::now();
    const double cpu = cpuSeconds();
    Run r;
    r.outcome = runner.run();
    r.seconds = since(start);
    r.cpu = cpuSeconds() - cpu;
    return r;
}

Run convertLoop(benchmark::State& state, const QString& folder) {
    QDir().mkpath(folder);
    const auto start = Clock::now();
    const double cpu = cpuSeconds();
    for (const QString& file : photos().files) {
        QProcess convert;
        // The same text, font, size, colour and opacity at the bottom right.
        convert.start(
            QStringLiteral("convert"),
            {file, QStringLiteral("-font"), QString::fromLatin1(kFontFile),
             QStringLiteral("-pointsize"), QString::number(kFontPixels), QStringLiteral("-fill"),
             QStringLiteral("rgba(255,255,255,0.39)"), QStringLiteral("-gravity"),
             QStringLiteral("southeast"), QStringLiteral("-annotate"), QStringLiteral("+4+0"),
             QString::fromUtf8(kText), QStringLiteral("-quality"), QStringLiteral("75"),
             QDir(folder).filePath(QFileInfo(file).fileName())});
        if (!convert.waitForFinished(-1) || convert.exitCode() != 0) {
            state.SkipWithError("convert failed");
            return {};
        }
    }
    Run r;
    r.seconds = since(start);
    r.cpu = cpuSeconds() - cpu;
    return r;
}

void BM_Batch_16Photos_AllVsOneVsConvert(benchmark::State& state) {
    const Photos& p = photos();
    const int workers = BatchRunner::defaultWorkers();
    const auto pixels = static_cast<double>(kWidth) * kHeight;
    for (auto _ : state) {
        // All workers first: its first photo is the cold case.
        resetPeakMemory();
        const Run all = batch(0, p.dir.filePath(QStringLiteral("all")));
        const double rss = peakMemory();
        const Run convert = convertLoop(state, p.dir.filePath(QStringLiteral("convert")));
        const Run one = batch(1, p.dir.filePath(QStringLiteral("one")));

        const int written = all.outcome.count(BatchResult::Status::Written) +
                            one.outcome.count(BatchResult::Status::Written);
        if (written != 2 * kPhotos) {
            state.SkipWithError("a batch did not write every photo");
            return;
        }
        std::vector<double> warm;
        for (size_t i = 1; i < all.outcome.results.size(); ++i) {
            warm.push_back(static_cast<double>(all.outcome.results[i].milliseconds));
        }
        std::nth_element(warm.begin(), warm.begin() + static_cast<long>(warm.size() / 2),
                         warm.end());
        state.counters["s_all"] = all.seconds;
        state.counters["s_one"] = one.seconds;
        state.counters["s_convert"] = convert.seconds;
        state.counters["speedup_workers"] = one.seconds / all.seconds;
        state.counters["vs_convert"] = convert.seconds / all.seconds;
        state.counters["cpu_s_all"] = all.cpu;
        state.counters["cpu_s_convert"] = convert.cpu;
        state.counters["vs_convert_cpu"] = all.cpu > 0 ? convert.cpu / all.cpu : 0;
        state.counters["cold_ms"] = static_cast<double>(all.outcome.results[0].milliseconds);
        state.counters["warm_ms"] = warm[warm.size() / 2];
        state.counters["workers"] = workers;
        state.counters["rss_MB"] = rss / (1 << 20);
        state.counters["rss_limit_MB"] = ((workers + 1) * 9.0 * pixels) / (1 << 20) + 64;
    }
    state.SetLabel(p.source.toStdString() + " crops " + std::to_string(kWidth) + "x" +
                   std::to_string(kHeight));
}
BENCHMARK(BM_Batch_16Photos_AllVsOneVsConvert)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

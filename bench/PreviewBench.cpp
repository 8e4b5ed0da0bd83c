// Showing a photo through the window, compared in the same run with libjpeg-turbo's djpeg
// decoding the same file, alternating the two, so the counter "vs_djpeg" is our time over its
// time:
// - first visible picture: from selecting the photo to the first picture on the canvas (the
//   reduced decode), for the baseline photo and a progressive copy (goal: at most 0.5x);
// - cold full load: from selecting it to the full picture composed and shown, each time the first
//   picture of its size, so its memory is new to the process (goal: at most 1.15x), for the
//   18 MP photo and a 100 MP enlargement made at run time with ImageMagick;
// - warm full load: the same photo again, its memory reused.
// Also: listing a folder of 10,000 files, which must decode nothing.
//
// The photo is bench/data/photo-18mp.jpg (bench/fetch-photo.sh puts it there) or the file named
// by INKBLOOM_BENCH_PHOTO.

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

#include <benchmark/benchmark.h>

#include "BackgroundLoader.h"
#include "FolderItem.h"
#include "ImageList.h"
#include "PixelBuffer.h"
#include "PreviewStatus.h"
#include "wndInkbloom.h"

namespace {

using Clock = std::chrono::steady_clock;

QString benchPhoto() {
    if (const char* named = std::getenv("INKBLOOM_BENCH_PHOTO")) {
        return QString::fromLocal8Bit(named);
    }
    return QStringLiteral(INKBLOOM_BENCH_DIR "/data/photo-18mp.jpg");
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The photos made from the bench photo, once per run: "baseline" is the photo itself.
QString variant(const QString& kind) {
    static QTemporaryDir dir;
    static std::map<QString, QString> made;
    if (const auto found = made.find(kind); found != made.end()) {
        return found->second;
    }
    const QString photo = benchPhoto();
    QString path;
    if (kind == QLatin1String("baseline")) {
        path = photo;
    } else if (kind == QLatin1String("progressive")) {
        path = dir.filePath(QStringLiteral("progressive.jpg"));
        if (!run(QStringLiteral("jpegtran"),
                 {QStringLiteral("-progressive"), QStringLiteral("-outfile"), path, photo})) {
            path.clear();
        }
    } else if (kind == QLatin1String("100mp")) {
        path = dir.filePath(QStringLiteral("photo-100mp.jpg"));
        // ImageMagick first; where its resource policy leaves too little memory for 100 MP
        // (Debian's does), vips, which resizes in strips.
        if (!run(QStringLiteral("convert"),
                 {photo, QStringLiteral("-resize"), QStringLiteral("12248x8165!"),
                  QStringLiteral("-quality"), QStringLiteral("92"), path}) &&
            !run(QStringLiteral("vips"), {QStringLiteral("resize"), photo,
                                          path + QStringLiteral("[Q=92]"), QStringLiteral("2.3627"),
                                          QStringLiteral("--vscale"), QStringLiteral("2.3626")})) {
            path.clear();
        }
    }
    made[kind] = path;
    return path;
}

// djpeg decoding the whole file, as its own process; nothing when it fails.
std::optional<double> djpeg(const QString& file) {
    const auto start = Clock::now();
    if (!run(QStringLiteral("djpeg"),
             {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), file})) {
        return std::nullopt;
    }
    return secondsSince(start);
}

enum class Until { FirstPicture, FullPicture };

// Selecting the file in the window, timed until the canvas has something of it to show.
double showInWindow(wndInkbloom& window, const std::shared_ptr<FolderItem>& file, Until until) {
    QEventLoop loop;
    double seconds = 0;
    const auto start = Clock::now();
    const auto stop = [&] {
        if (seconds == 0) {
            seconds = secondsSince(start);
        }
        loop.quit();
    };
    // Connected after the window's own handlers, so they have run (and composed) when it stops.
    const auto full = QObject::connect(&window.loader(), &BackgroundLoader::finished, stop);
    QMetaObject::Connection first;
    if (until == Until::FirstPicture) {
        first = QObject::connect(&window.loader(), &BackgroundLoader::interimReady, stop);
    }
    window.preview(file);
    loop.exec();
    QObject::disconnect(full);
    QObject::disconnect(first);
    window.finishLoading();
    return seconds;
}

// Each run of ours beside the djpeg run that follows it. The machine is shared: a pair's ratio
// is less disturbed by what else runs than either time alone, and the median of the pairs' ratios
// ("vs_djpeg") less than their mean ("vs_djpeg_mean").
struct Pairs {
    std::vector<double> ours;
    std::vector<double> theirs;

    // Records our time t for this iteration, then djpeg's on the same file; false (the benchmark
    // skipped) when djpeg fails.
    bool add(benchmark::State& state, double t, const QString& file) {
        ours.push_back(t);
        state.SetIterationTime(t);
        const std::optional<double> reference = djpeg(file);
        if (!reference) {
            state.SkipWithError("djpeg failed (install libjpeg-turbo-progs)");
            return false;
        }
        theirs.push_back(*reference);
        return true;
    }
};

void report(benchmark::State& state, const Pairs& pairs, const char* name) {
    const auto n = static_cast<double>(pairs.ours.size());
    if (pairs.ours.empty() || pairs.ours.size() != pairs.theirs.size()) {
        return;
    }
    std::vector<double> ratios;
    for (size_t i = 0; i < pairs.ours.size(); ++i) {
        ratios.push_back(pairs.ours[i] / pairs.theirs[i]);
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t mid = ratios.size() / 2;
    const double median =
        ratios.size() % 2 == 1 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
    const double ours = std::accumulate(pairs.ours.begin(), pairs.ours.end(), 0.0);
    const double theirs = std::accumulate(pairs.theirs.begin(), pairs.theirs.end(), 0.0);
    state.counters[name] = 1000 * ours / n;
    state.counters["djpeg_ms"] = 1000 * theirs / n;
    state.counters["vs_djpeg_mean"] = ours / theirs;
    state.counters["vs_djpeg"] = median;
}

// Each iteration shows the photo in a fresh window with the picture memory given back, as the
// first photo of its size after start-up, then runs djpeg on it.
void BM_ColdLoadVsDjpeg(benchmark::State& state, const char* kind, bool interim) {
    const QString photo = variant(QString::fromLatin1(kind));
    if (photo.isEmpty() || !QFileInfo::exists(photo)) {
        state.SkipWithError("no photo: run bench/fetch-photo.sh (and have ImageMagick)");
        return;
    }
    const auto file = std::make_shared<FolderItem>(photo);
    Pairs pairs;
    for (auto _ : state) {
        double t = 0;
        {
            wndInkbloom window;
            if (!interim) {
                window.loader().setWork({}, [](const FolderItem&, QSize) { return QImage(); });
            }
            PixelBuffer::trim();
            t = showInWindow(window, file, Until::FullPicture);
            if (!window.marked) {
                state.SkipWithError("the photo did not open");
                return;
            }
        }
        PixelBuffer::trim();
        if (!pairs.add(state, t, photo)) {
            return;
        }
    }
    report(state, pairs, "load_ms");
}
// With and without the reduced picture first: a baseline JPEG's reduced decode reads all of the
// file again, which costs the full load its share of the processor when no core is free.
BENCHMARK_CAPTURE(BM_ColdLoadVsDjpeg, 18mp, "baseline", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ColdLoadVsDjpeg, 18mp_no_interim, "baseline", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_ColdLoadVsDjpeg, 100mp, "100mp", true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(BM_ColdLoadVsDjpeg, 100mp_no_interim, "100mp", false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The same photo again and again in one window: its memory comes back from the pool.
void BM_WarmLoadVsDjpeg(benchmark::State& state) {
    const QString photo = variant(QStringLiteral("baseline"));
    if (!QFileInfo::exists(photo)) {
        state.SkipWithError("no photo: run bench/fetch-photo.sh");
        return;
    }
    wndInkbloom window;
    const auto file = std::make_shared<FolderItem>(photo);
    showInWindow(window, file, Until::FullPicture);
    Pairs pairs;
    for (auto _ : state) {
        const double t = showInWindow(window, file, Until::FullPicture);
        if (!window.marked) {
            state.SkipWithError("the photo did not open");
            return;
        }
        if (!pairs.add(state, t, photo)) {
            return;
        }
    }
    report(state, pairs, "load_ms");
}
BENCHMARK(BM_WarmLoadVsDjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// From selecting the photo to its first picture on the canvas, against djpeg's full decode.
void BM_FirstPictureVsDjpeg(benchmark::State& state, const char* kind) {
    const QString photo = variant(QString::fromLatin1(kind));
    if (photo.isEmpty() || !QFileInfo::exists(photo)) {
        state.SkipWithError("no photo: run bench/fetch-photo.sh (and have jpegtran)");
        return;
    }
    wndInkbloom window;
    const auto file = std::make_shared<FolderItem>(photo);
    Pairs pairs;
    for (auto _ : state) {
        const double t = showInWindow(window, file, Until::FirstPicture);
        if (window.previewStatus().interimPicture().isNull() && !window.marked) {
            state.SkipWithError("nothing was shown");
            return;
        }
        if (!pairs.add(state, t, photo)) {
            return;
        }
    }
    report(state, pairs, "first_ms");
}
BENCHMARK_CAPTURE(BM_FirstPictureVsDjpeg, baseline, "baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_CAPTURE(BM_FirstPictureVsDjpeg, progressive, "progressive")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

// Add Folder on 10,000 JPEG files: names and types only, then the rows. Decoding even a small
// picture per file would take seconds, so the time shows that nothing is decoded.
void BM_AddFolderOf10000Files(benchmark::State& state) {
    QTemporaryDir dir;
    QByteArray jpeg;
    {
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(qRgb(40, 90, 160));
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG");
    }
    for (int i = 0; i < 10000; ++i) {
        QFile f(dir.filePath(QStringLiteral("photo-%1.jpg").arg(i)));
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size()) {
            state.SkipWithError("cannot write the folder");
            return;
        }
    }
    for (auto _ : state) {
        QTreeWidget widget;
        ImageList list(&widget);
        list.addRows(ImageList::qualifyingFiles(FolderItem(dir.path())));
        if (list.LastIndex() != 9999) {
            state.SkipWithError("folder not listed whole");
            return;
        }
    }
}
BENCHMARK(BM_AddFolderOf10000Files)->Unit(benchmark::kMillisecond);

}  // namespace

// Showing a photo: selecting a row decodes the file and composes the watermark over it. Compared
// in the same run with libjpeg-turbo's djpeg decoding the same file, so the counter "vs_djpeg"
// is our time over its time. Also: listing a folder of 10,000 files, which must decode nothing.
//
// The photo is bench/data/photo-18mp.jpg (bench/fetch-photo.sh puts it there) or the file named
// by INKBLOOM_BENCH_PHOTO.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "FolderItem.h"
#include "ImageList.h"
#include "PreviewLoader.h"
#include "WatermarkComposer.h"

namespace {

QString benchPhoto() {
    if (const char* named = std::getenv("INKBLOOM_BENCH_PHOTO")) {
        return QString::fromLocal8Bit(named);
    }
    return QStringLiteral(INKBLOOM_BENCH_DIR "/data/photo-18mp.jpg");
}

WatermarkSettings defaultLook() {
    WatermarkSettings s;
    s.text = QStringLiteral("Copyright \u00A92026");
    s.fontName = QStringLiteral("Liberation Sans");
    s.fontSize = 12;
    return s;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration previews the photo as selecting its row does, then runs djpeg on it; the
// reported time is the preview's.
void BM_PreviewVsDjpeg(benchmark::State& state) {
    const QString photo = benchPhoto();
    if (!QFileInfo::exists(photo)) {
        state.SkipWithError("no photo: run bench/fetch-photo.sh");
        return;
    }
    const FolderItem file(photo);
    const WatermarkSettings settings = defaultLook();
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        {
            LoadedPicture loaded = PreviewLoader::load(file);
            WatermarkComposer composer;
            const Composition c = composer.compose(*loaded.orig, *loaded.marked, nullptr, settings);
            benchmark::DoNotOptimize(c.changed);
        }
        const double t = secondsSince(start);
        ours += t;
        state.SetIterationTime(t);

        start = std::chrono::steady_clock::now();
        QProcess djpeg;
        djpeg.start(QStringLiteral("djpeg"),
                    {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), photo});
        djpeg.waitForFinished(-1);
        theirs += secondsSince(start);
        if (djpeg.exitCode() != 0) {
            state.SkipWithError("djpeg failed (install libjpeg-turbo-progs)");
            return;
        }
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["preview_ms"] = 1000 * ours / n;
    state.counters["djpeg_ms"] = 1000 * theirs / n;
    state.counters["vs_djpeg"] = ours / theirs;
}
BENCHMARK(BM_PreviewVsDjpeg)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// Add Folder on 10,000 files: names and types only, then the rows.
void BM_AddFolderOf10000Files(benchmark::State& state) {
    QTemporaryDir dir;
    for (int i = 0; i < 10000; ++i) {
        QFile f(dir.filePath(QStringLiteral("photo-%1.jpg").arg(i)));
        f.open(QIODevice::WriteOnly);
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

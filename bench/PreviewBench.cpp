// Showing a photo: selecting a row decodes the file and composes the watermark over it, with the
// window's opening settings. Compared
// in the same run with libjpeg-turbo's djpeg decoding the same file, so the counter "vs_djpeg"
// is our time over its time. Also: listing a folder of 10,000 files, which must decode nothing.
//
// The photo is bench/data/photo-18mp.jpg (bench/fetch-photo.sh puts it there) or the file named
// by INKBLOOM_BENCH_PHOTO.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>

#include <benchmark/benchmark.h>

#include "FolderItem.h"
#include "ImageList.h"
#include "wndInkbloom.h"

namespace {

QString benchPhoto() {
    if (const char* named = std::getenv("INKBLOOM_BENCH_PHOTO")) {
        return QString::fromLocal8Bit(named);
    }
    return QStringLiteral(INKBLOOM_BENCH_DIR "/data/photo-18mp.jpg");
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration previews the photo through the window, as selecting its row does, then runs djpeg
// on it; the reported time is the preview's.
void BM_PreviewVsDjpeg(benchmark::State& state) {
    const QString photo = benchPhoto();
    if (!QFileInfo::exists(photo)) {
        state.SkipWithError("no photo: run bench/fetch-photo.sh");
        return;
    }
    wndInkbloom window;
    const auto file = std::make_shared<FolderItem>(photo);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        window.preview(file);
        window.finishLoading();
        const double t = secondsSince(start);
        if (!window.marked) {
            state.SkipWithError("the photo did not open");
            return;
        }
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

#include "BatchRunner.h"

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "ColourMatch.h"
#include "ImageReader.h"
#include "WatermarkComposer.h"
#include "WatermarkScaling.h"

namespace {

// Paths as the file system resolves them, so that "./a.jpg", a link to it and its absolute path
// are recognised as one file.
QString identity(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The picture's size from its header, without decoding it; nothing when the header says nothing
// Qt can read (ImageMagick's formats), when the file size stands in.
std::optional<qint64> headerPixels(const QString& path) {
    // Only a regular file is opened here: opening a pipe would wait for a writer. The reader
    // refuses anything else with its reason.
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QImageReader reader(path);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty()) {
        return qint64{size.width()} * size.height();
    }
    return std::nullopt;
}

QString cancelledReason() {
    return QStringLiteral("The batch was cancelled before it was written.");
}

}  // namespace

struct BatchRunner::Shared {
    int total = 0;
    int next = 0;
    int done = 0;
    qint64 budget = 0;
    qint64 reserved = 0;
    // Whether files can be written at all, and why not: checked once for the whole batch.
    bool folderReady = false;
    QString folderReason;
    QSet<QString> sources;  // identities of the listed files
    QSet<QString> claimed;  // destinations this batch has chosen
    std::vector<std::optional<BatchResult>> results;
    std::mutex callbackLock;
};

BatchRunner::BatchRunner(BatchJob job) : job_(std::move(job)) {}

int BatchRunner::defaultWorkers() {
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

qint64 BatchRunner::defaultMemoryBudget() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) {
        return qint64{1} << 31;
    }
    return qint64{pages} * pageSize / 2;
}

qint64 BatchRunner::bytesFor(qint64 pixels) {
    // Four bytes a pixel for the picture, composed in place; as much again for an encoder that
    // flattens a transparent picture first; one more for its buffers.
    return pixels * 9;
}

void BatchRunner::cancel() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        cancelled_ = true;
    }
    memoryFreed_.notify_all();
}

BatchOutcome BatchRunner::run(const Callbacks& callbacks) {
    Shared shared;
    shared.total = static_cast<int>(job_.sources.size());
    shared.results.resize(job_.sources.size());
    shared.budget = budget_ > 0 ? budget_ : defaultMemoryBudget();
    for (const BatchSource& source : job_.sources) {
        shared.sources.insert(identity(source.path));
    }
    if (job_.suffix.contains(QLatin1Char('/')) || job_.suffix.contains(QChar(0))) {
        // A suffix is part of a file name; a separator in it would write outside the folder.
        shared.folderReason =
            QStringLiteral("The name suffix \"%1\" contains a character no file name may hold.")
                .arg(job_.suffix);
    } else if (QDir().mkpath(job_.outputFolder)) {
        shared.folderReady = true;
    } else {
        shared.folderReason = QStringLiteral("The output folder \"%1\" could not be made.")
                                  .arg(QDir::toNativeSeparators(job_.outputFolder));
    }

    const int wanted = workers_ > 0 ? workers_ : defaultWorkers();
    const int count = std::clamp(wanted, 1, std::max(1, shared.total));
    std::vector<std::thread> pool;
    pool.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        pool.emplace_back([this, &shared, &callbacks] { work(shared, callbacks); });
    }
    for (std::thread& worker : pool) {
        worker.join();
    }

    BatchOutcome outcome;
    outcome.cancelled = cancelled_.load();
    for (std::optional<BatchResult>& result : shared.results) {
        if (result) {
            outcome.results.push_back(std::move(*result));
        } else {
            ++outcome.notStarted;
        }
    }
    return outcome;
}

void BatchRunner::work(Shared& shared, const Callbacks& callbacks) {
    for (;;) {
        int index = 0;
        {
            const std::lock_guard<std::mutex> guard(lock_);
            if (cancelled_ || shared.next >= shared.total) {
                return;
            }
            index = shared.next++;
        }
        if (callbacks.started) {
            const std::lock_guard<std::mutex> guard(shared.callbackLock);
            callbacks.started(index, job_.sources[static_cast<size_t>(index)].path);
        }
        QElapsedTimer timer;
        timer.start();
        BatchResult result = process(shared, index);
        result.milliseconds = timer.elapsed();
        const std::lock_guard<std::mutex> guard(shared.callbackLock);
        int done = 0;
        {
            const std::lock_guard<std::mutex> state(lock_);
            done = ++shared.done;
            shared.results[static_cast<size_t>(index)] = result;
        }
        if (callbacks.finished) {
            callbacks.finished(result, done, shared.total);
        }
    }
}

BatchResult BatchRunner::process(Shared& shared, int index) {
    const BatchSource& source = job_.sources[static_cast<size_t>(index)];
    BatchResult result;
    result.source = source.path;
    if (!shared.folderReady) {
        result.reason = shared.folderReason;
        return result;
    }

    // The destination is chosen under the lock, so two workers never pick one name.
    {
        const std::lock_guard<std::mutex> guard(lock_);
        const QDir folder(job_.outputFolder);
        const QString base = QFileInfo(source.path).completeBaseName() + job_.suffix;
        const QString ext =
            job_.extension.isEmpty() ? QString() : QLatin1Char('.') + job_.extension;
        const auto nameFor = [&](int number) {
            return folder.filePath(number == 0
                                       ? base + ext
                                       : QStringLiteral("%1-%2%3").arg(base).arg(number).arg(ext));
        };
        QString destination = nameFor(0);
        result.output = destination;
        if (shared.sources.contains(identity(destination))) {
            result.reason =
                QStringLiteral(
                    "Not written: \"%1\" is one of the listed files, which a batch never replaces.")
                    .arg(QDir::toNativeSeparators(destination));
            return result;
        }
        const bool exists = QFileInfo::exists(destination);
        // A name another listed file of this batch writes to is never replaced: both are kept.
        const bool ours = shared.claimed.contains(identity(destination));
        if (ours || (exists && job_.existsChoice == ExistsChoice::AddNumber)) {
            for (int number = 1;; ++number) {
                destination = nameFor(number);
                const QString id = identity(destination);
                if (!QFileInfo::exists(destination) && !shared.claimed.contains(id) &&
                    !shared.sources.contains(id)) {
                    break;
                }
            }
        } else if (exists && job_.existsChoice == ExistsChoice::Skip) {
            result.status = BatchResult::Status::Skipped;
            result.reason = QStringLiteral("Skipped: \"%1\" exists already.")
                                .arg(QDir::toNativeSeparators(destination));
            return result;
        }
        result.output = destination;
        shared.claimed.insert(identity(destination));
    }

    // Reserve the picture's memory before reading it.
    const qint64 pixels =
        headerPixels(source.path).value_or(std::max<qint64>(QFileInfo(source.path).size(), 1));
    const qint64 need = bytesFor(pixels);
    {
        std::unique_lock<std::mutex> guard(lock_);
        if (need > shared.budget) {
            result.reason = QStringLiteral(
                                "The picture is too large for the memory set aside for a batch "
                                "(%1 MB needed, %2 MB set aside).")
                                .arg(need >> 20)
                                .arg(shared.budget >> 20);
            return result;
        }
        memoryFreed_.wait(guard,
                          [&] { return cancelled_ || shared.reserved + need <= shared.budget; });
        if (cancelled_) {
            result.status = BatchResult::Status::Skipped;
            result.reason = cancelledReason();
            return result;
        }
        shared.reserved += need;
    }
    const auto release = [&] {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            shared.reserved -= need;
        }
        memoryFreed_.notify_all();
    };

    ReadResult read;
    // A cancelled file goes without being written: its picture and its memory are let go first.
    const auto abandon = [&] {
        read.picture.reset();
        release();
        result.status = BatchResult::Status::Skipped;
        result.reason = cancelledReason();
        return result;
    };
    read = ImageReader::OpenAsPicture(source.path);
    if (!read.picture) {
        release();
        result.reason = QStringLiteral("Not read: %1.").arg(read.reason);
        return result;
    }
    if (cancelled_) {
        return abandon();
    }

    Picture& picture = *read.picture;
    WatermarkSettings settings =
        source.placement ? source.placement->appliedTo(job_.settings) : job_.settings;
    const double factor =
        job_.scaleToPicture ? WatermarkScaling::factor(picture.Width(), picture.Height()) : 1.0;
    settings = WatermarkScaling::apply(settings, factor);
    // The same preparation as the preview's: colours into the picture's profile, then the size.
    thread_local ColourMatch colourMatch;
    colourMatch.setPictureFile(source.path);
    colourMatch.setWatermarkProfile(job_.watermarkProfile);
    settings.color = colourMatch.colour(settings.color);
    thread_local ScaledWatermarkCache scaledWatermarks;
    const std::shared_ptr<const Picture> watermark =
        scaledWatermarks.get(colourMatch.watermark(job_.watermarkPicture), factor);
    // Composed in place: the composition draws the source, then the watermark, and the source
    // is already there. One picture's memory instead of two.
    WatermarkComposer composer;
    composer.compose(picture, picture, watermark.get(), settings);

    if (cancelled_) {
        return abandon();
    }
    const WriteResult written = job_.exportSettings.save(result.output, picture, source.path);
    read.picture.reset();
    release();
    if (written.ok) {
        result.status = BatchResult::Status::Written;
    } else {
        result.reason = written.reason;
    }
    return result;
}

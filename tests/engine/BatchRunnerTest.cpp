#include "BatchRunner.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <atomic>
#include <map>

#include <gtest/gtest.h>

#include "AsNobody.h"
#include "ImageReader.h"
#include "TestFiles.h"
#include "WatermarkComposer.h"
#include "WatermarkScaling.h"

namespace {

using Status = BatchResult::Status;

// An opaque picture in which no two neighbouring pixels agree, different for every seed.
QImage photo(int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    Noise noise(static_cast<std::uint32_t>(seed));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(
                x, y,
                qRgb((x * 7 + noise.next()) & 255, (y * 5 + noise.next()) & 255, noise.next()));
        }
    }
    return image;
}

// What a composition from scratch of the file with these settings gives: the independent way
// of making the pixels a batch writes.
QImage composedFrom(const QString& source, const WatermarkSettings& settings,
                    const Picture* watermark = nullptr) {
    const ReadResult read = ImageReader::OpenAsPicture(source);
    EXPECT_TRUE(read.picture) << source.toStdString();
    if (!read.picture) {
        return {};
    }
    Picture marked(read.picture->Width(), read.picture->Height());
    WatermarkComposer().compose(*read.picture, marked, watermark, settings);
    return marked.image();
}

class BatchRunnerTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("in")));
        job.settings.text = QStringLiteral("Batch \u00A9");
        job.settings.fontName = QStringLiteral("DejaVu Sans");
        job.settings.fontSize = 14;
        job.settings.opacity = 80;
        job.settings.anchor = QStringLiteral("Center");
        job.exportSettings.format = ExportFormat::Png;
        job.extension = QStringLiteral("png");
        job.outputFolder = out();
    }

    QString in(const QString& name) const { return dir.filePath(QStringLiteral("in/") + name); }
    QString out(const QString& name = QString()) const {
        return dir.filePath(name.isEmpty() ? QStringLiteral("out") : QStringLiteral("out/") + name);
    }

    // A source picture in the input folder, listed in the job.
    QString addSource(const QString& name, int seed, int width = 64, int height = 48) {
        const QString at = in(name);
        EXPECT_TRUE(photo(width, height, seed).save(at)) << at.toStdString();
        job.sources.push_back({at, std::nullopt});
        return at;
    }

    BatchOutcome run(int workers = 2) {
        BatchRunner runner(job);
        runner.setWorkers(workers);
        return runner.run();
    }

    // Every file in the output folder, hidden ones (a leftover temporary file) included.
    QStringList outputFiles() const {
        return QDir(out()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QTemporaryDir dir;
    BatchJob job;
};

TEST_F(BatchRunnerTest, WritesEachFileAsAFreshCompositionAndMakesTheFolder) {
    const QString a = addSource(QStringLiteral("a.png"), 1);
    const QString b = addSource(QStringLiteral("b.bmp"), 2, 80, 30);
    job.sources.push_back({in(QStringLiteral("missing.png")), std::nullopt});
    // A pipe among the files fails like any unreadable file, without waiting for a writer.
    ASSERT_EQ(mkfifo(in(QStringLiteral("pipe.png")).toLocal8Bit().constData(), 0600), 0);
    job.sources.push_back({in(QStringLiteral("pipe.png")), std::nullopt});
    const QString c = addSource(QStringLiteral("c.png"), 3);
    // One picture placed on its own: it gets its own placement, the others the design's.
    job.sources[0].placement = WatermarkPlacement{QStringLiteral("Bottom Right"),
                                                  QStringLiteral("-3"), QStringLiteral("-2")};
    job.suffix = QStringLiteral("-wm");

    const BatchOutcome outcome = run();
    ASSERT_EQ(outcome.results.size(), 5u);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(outcome.notStarted, 0);
    EXPECT_EQ(outcome.count(Status::Written), 3);

    for (const size_t unreadable : {2u, 3u}) {
        EXPECT_EQ(outcome.results[unreadable].status, Status::Failed);
        EXPECT_FALSE(outcome.results[unreadable].reason.isEmpty());
    }

    const std::map<QString, WatermarkSettings> expected{
        {a, job.sources[0].placement->appliedTo(job.settings)},
        {b, job.settings},
        {c, job.settings}};
    for (const BatchResult& r : outcome.results) {
        if (r.status != Status::Written) {
            continue;
        }
        EXPECT_EQ(r.output,
                  out(QFileInfo(r.source).completeBaseName() + QStringLiteral("-wm.png")));
        EXPECT_TRUE(r.reason.isEmpty());
        const QImage written(r.output);
        EXPECT_EQ(maxChannelDifference(written.convertToFormat(QImage::Format_ARGB32),
                                       composedFrom(r.source, expected.at(r.source))),
                  0)
            << r.source.toStdString();
    }
    EXPECT_EQ(outputFiles(), (QStringList{"a-wm.png", "b-wm.png", "c-wm.png"}));
}

TEST_F(BatchRunnerTest, ExistsChoicesAndTwoFilesOfOneName) {
    const QByteArray kept("not a picture, kept as it was");
    struct Case {
        ExistsChoice choice;
        QStringList files;  // the output folder afterwards
        Status first;       // what became of "a.png", whose name exists
        Status second;      // and of "a.bmp", which would write to the same name
        bool keptBytes;     // whether the existing "a.png" still holds its bytes
    };
    const Case cases[] = {
        {ExistsChoice::AddNumber,
         {"a-1.png", "a-2.png", "a-3.png", "a.png"},
         Status::Written,
         Status::Written,
         true},
        {ExistsChoice::Replace,
         {"a-1.png", "a-2.png", "a.png"},
         Status::Written,
         Status::Written,
         false},
        {ExistsChoice::Skip, {"a-1.png", "a.png"}, Status::Skipped, Status::Skipped, true},
    };
    addSource(QStringLiteral("a.png"), 1);
    // Another listed file of the same base name: never written over the first one's output.
    addSource(QStringLiteral("a.bmp"), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.choice));
        ASSERT_TRUE(QDir(out()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(out()));
        ASSERT_TRUE(writeBytes(out(QStringLiteral("a.png")), kept));
        ASSERT_TRUE(writeBytes(out(QStringLiteral("a-1.png")), kept));
        job.existsChoice = c.choice;
        const BatchOutcome outcome = run(1);
        ASSERT_EQ(outcome.results.size(), 2u);
        EXPECT_EQ(outcome.results[0].status, c.first) << outcome.results[0].reason.toStdString();
        EXPECT_EQ(outcome.results[1].status, c.second) << outcome.results[1].reason.toStdString();
        EXPECT_EQ(outputFiles().join(' ').toStdString(), c.files.join(' ').toStdString());
        EXPECT_EQ(readBytes(out(QStringLiteral("a.png"))) == kept, c.keptBytes);
        EXPECT_EQ(readBytes(out(QStringLiteral("a-1.png"))), kept);
        for (const BatchResult& r : outcome.results) {
            if (r.status == Status::Written) {
                EXPECT_FALSE(QImage(r.output).isNull()) << r.output.toStdString();
            }
        }
    }
}

TEST_F(BatchRunnerTest, AListedFileIsNeverReplaced) {
    // Written into the sources' own folder in their own format: every destination is a source.
    const QString a = addSource(QStringLiteral("a.png"), 1);
    const QString b = addSource(QStringLiteral("b.png"), 2);
    // A later source whose name numbering would reach is skipped over, never written.
    const QString b1 = addSource(QStringLiteral("b-1.png"), 3);
    const QByteArray before = readBytes(a) + readBytes(b) + readBytes(b1);
    job.outputFolder = dir.filePath(QStringLiteral("in/../in"));
    for (const ExistsChoice choice :
         {ExistsChoice::AddNumber, ExistsChoice::Replace, ExistsChoice::Skip}) {
        job.existsChoice = choice;
        const BatchOutcome outcome = run();
        ASSERT_EQ(outcome.results.size(), 3u);
        for (const BatchResult& r : outcome.results) {
            EXPECT_EQ(r.status, Status::Failed);
            EXPECT_TRUE(r.reason.contains(QStringLiteral("listed files")))
                << r.reason.toStdString();
        }
        EXPECT_EQ(readBytes(a) + readBytes(b) + readBytes(b1), before);
        EXPECT_EQ(QDir(in(QString())).entryList(QDir::Files | QDir::Hidden).size(), 3);
    }
}

TEST_F(BatchRunnerTest, ReadOnlyFolderFailsEveryFileAndWritesNothing) {
    RUN_AS_NOBODY_WHEN_ROOT();
    addSource(QStringLiteral("a.png"), 1);
    addSource(QStringLiteral("b.png"), 2);
    addSource(QStringLiteral("c.png"), 3);
    ASSERT_TRUE(QDir().mkpath(out()));
    ASSERT_TRUE(QFile::setPermissions(out(), QFile::ReadOwner | QFile::ExeOwner));
    const BatchOutcome outcome = run();
    ASSERT_EQ(outcome.results.size(), 3u);
    for (const BatchResult& r : outcome.results) {
        EXPECT_EQ(r.status, Status::Failed);
        EXPECT_FALSE(r.reason.isEmpty());
    }
    EXPECT_TRUE(outputFiles().isEmpty());

    // A folder that cannot be made says so for each file.
    job.outputFolder = out(QStringLiteral("sub"));
    const BatchOutcome unmade = run();
    ASSERT_EQ(unmade.results.size(), 3u);
    for (const BatchResult& r : unmade.results) {
        EXPECT_EQ(r.status, Status::Failed);
        EXPECT_TRUE(r.reason.contains(QStringLiteral("could not be made")))
            << r.reason.toStdString();
    }
    QFile::setPermissions(out(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // A suffix that would lead out of the folder writes nothing anywhere.
    job.outputFolder = out(QStringLiteral("sub"));
    job.suffix = QStringLiteral("/../../escaped");
    const BatchOutcome escaping = run();
    ASSERT_EQ(escaping.results.size(), 3u);
    for (const BatchResult& r : escaping.results) {
        EXPECT_EQ(r.status, Status::Failed);
        EXPECT_TRUE(r.reason.contains(QStringLiteral("suffix"))) << r.reason.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("sub"))));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0);
}

TEST_F(BatchRunnerTest, CancelLeavesOnlyCompleteFiles) {
    for (int i = 0; i < 12; ++i) {
        addSource(QStringLiteral("p%1.png").arg(i), i, 400, 300);
    }
    job.exportSettings.format = ExportFormat::Jpeg;
    job.extension = QStringLiteral("jpg");
    BatchRunner runner(job);
    runner.setWorkers(2);
    std::atomic<int> finishedAfterCancel{0};
    const BatchOutcome outcome = runner.run({{}, [&](const BatchResult&, int done, int) {
                                                 if (done == 3) {
                                                     runner.cancel();
                                                 } else if (done > 3) {
                                                     ++finishedAfterCancel;
                                                 }
                                             }});
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_GT(outcome.notStarted, 0);
    // Only what was in flight when Cancel came can finish after it.
    EXPECT_LE(finishedAfterCancel.load(), 1);
    QStringList written;
    for (const BatchResult& r : outcome.results) {
        if (r.status == Status::Written) {
            written << QFileInfo(r.output).fileName();
        } else {
            EXPECT_EQ(r.status, Status::Skipped);
        }
    }
    written.sort();
    EXPECT_GE(written.size(), 3);
    EXPECT_EQ(outputFiles(), written);
    for (const QString& name : written) {
        const ReadResult back = ImageReader::OpenAsPicture(out(name));
        ASSERT_TRUE(back.picture) << name.toStdString() << ": " << back.reason.toStdString();
        EXPECT_EQ(back.picture->Width(), 400);
    }
}

TEST_F(BatchRunnerTest, MemoryBudgetMakesLargePicturesWaitOrFail) {
    for (int i = 0; i < 4; ++i) {
        addSource(QStringLiteral("p%1.png").arg(i), i, 200, 100);
    }
    const QString huge = addSource(QStringLiteral("huge.png"), 9, 400, 300);
    BatchRunner runner(job);
    runner.setWorkers(3);
    // Room for one of the small pictures at a time: the others wait instead of failing.
    runner.setMemoryBudget(BatchRunner::bytesFor(200 * 100) * 3 / 2);
    const BatchOutcome outcome = runner.run();
    ASSERT_EQ(outcome.results.size(), 5u);
    for (const BatchResult& r : outcome.results) {
        if (r.source == huge) {
            EXPECT_EQ(r.status, Status::Failed);
            EXPECT_TRUE(r.reason.contains(QStringLiteral("too large"))) << r.reason.toStdString();
        } else {
            EXPECT_EQ(r.status, Status::Written) << r.reason.toStdString();
        }
    }
    EXPECT_EQ(outputFiles().size(), 4);
}

// With "Scale to Picture", a portrait and a landscape photo carry watermarks of the same size
// relative to their shorter sides, at the same relative offset.
TEST(WatermarkScalingTest, SameRelativeSizeOnPortraitAndLandscape) {
    Picture png(120, 40);
    png.image().fill(qRgba(200, 30, 30, 255));
    WatermarkSettings text;
    text.text = QStringLiteral("Copyright \u00A92026");
    text.fontName = QStringLiteral("DejaVu Sans");
    text.fontSize = 48;
    text.anchor = QStringLiteral("Bottom Right");
    text.offsetX = QStringLiteral("-40");
    text.offsetY = QStringLiteral("-30");
    WatermarkSettings file = text;
    file.useFile = true;

    const auto shared = std::make_shared<const Picture>(png.image());
    for (const WatermarkSettings& settings : {text, file}) {
        SCOPED_TRACE(settings.useFile ? "PNG" : "text");
        struct Seen {
            double width;  // watermark width in units of the shorter side / 1000
            double height;
            double right;  // its distance from the right edge, likewise
            int fontSize;
        };
        std::vector<Seen> seen;
        for (const QSize size : {QSize(1080, 1920), QSize(5640, 3172)}) {
            Picture orig(size.width(), size.height());
            const double factor = WatermarkScaling::factor(size.width(), size.height());
            ScaledWatermarkCache cache;
            const auto drawn = cache.get(shared, factor);
            EXPECT_EQ(cache.get(shared, factor), drawn) << "resampled once per size";
            const Composition c = WatermarkComposer().compose(
                orig, orig, drawn.get(), WatermarkScaling::apply(settings, factor));
            const double toReference = 1000.0 / std::min(size.width(), size.height());
            const WatermarkSettings scaled = WatermarkScaling::apply(settings, factor);
            // A text watermark's fixed 8-pixel margin is not one of the design's sizes.
            const int margin = settings.useFile ? 0 : 8;
            seen.push_back({(c.bounds.width - margin) * toReference, c.bounds.height * toReference,
                            (size.width() - c.bounds.right()) * toReference, scaled.fontSize});
        }
        // Within a pixel on the smaller picture (1080 px short side). Text is drawn at whole
        // pixel sizes, so its width may also differ by what rounding each size to a whole pixel
        // makes of it (at most half a pixel of font size on either picture).
        const double rounding =
            settings.useFile ? 0.0
                             : seen[0].width * (0.5 / seen[0].fontSize + 0.5 / seen[1].fontSize);
        EXPECT_NEAR(seen[0].width, seen[1].width, 1000.0 / 1080 + rounding);
        // The text is as high, though on the landscape it is wider than 1000 pixels, where an
        // unscaled text's height is measured wrapped.
        const double heightRounding =
            settings.useFile ? 0.0
                             : seen[0].height * (0.5 / seen[0].fontSize + 0.5 / seen[1].fontSize);
        EXPECT_NEAR(seen[0].height, seen[1].height, 2 * 1000.0 / 1080 + heightRounding);
        EXPECT_NEAR(seen[0].right, seen[1].right, 1000.0 / 1080);
    }
    const WatermarkSettings same = WatermarkScaling::apply(text, 1.0);
    EXPECT_EQ(same.fontSize, text.fontSize);
    EXPECT_EQ(same.offsetX, text.offsetX);
}

}  // namespace

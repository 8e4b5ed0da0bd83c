#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <vector>

#include <sys/resource.h>
#include <thread>

#include <gtest/gtest.h>

#include "CraftedFiles.h"
#include "ImageReader.h"
#include "TestFiles.h"

namespace {

class HostileFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString file = path(name);
        EXPECT_TRUE(writeBytes(file, bytes));
        return file;
    }

    static void expectNoPicture(const QString& file) {
        const ReadResult result = ImageReader::OpenAsPicture(file);
        EXPECT_FALSE(result.picture);
        EXPECT_FALSE(result.reason.isEmpty());
    }

    struct Outcome {
        bool finished = false;
        bool crashed = false;
        int exitCode = -1;
        QString output;
    };

    // Opens file in a process of its own, as Inkbloom would, with at most 3 GB of memory and
    // seconds of processor time. The time is the processor's, not the clock's, so that a busy
    // machine does not fail the check; the clock only guards against a process that waits.
    static Outcome readInOwnProcess(
        const QString& file, int seconds,
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
        QProcess process;
#if defined(__SANITIZE_ADDRESS__)
        // AddressSanitizer reserves terabytes of address space, so its own limit on resident
        // memory stands in for the address-space limit.
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(":hard_rss_limit_mb=3072"));
        constexpr bool limitAddressSpace = false;
#else
        constexpr bool limitAddressSpace = true;
#endif
        process.setChildProcessModifier([seconds] {
            const rlimit time{rlim_t(seconds), rlim_t(seconds)};
            ::setrlimit(RLIMIT_CPU, &time);
            if (limitAddressSpace) {
                constexpr rlim_t limit = rlim_t{3} << 30;
                const rlimit memory{limit, limit};
                ::setrlimit(RLIMIT_AS, &memory);
            }
        });
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(READ_PICTURE), {file});
        Outcome outcome;
        outcome.finished = process.waitForFinished(seconds * 1000 * 10);
        if (!outcome.finished) {
            process.kill();
            process.waitForFinished();
        }
        outcome.crashed = process.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = process.exitCode();
        outcome.output = QString::fromLocal8Bit(process.readAllStandardOutput() +
                                                process.readAllStandardError());
        return outcome;
    }

    QTemporaryDir dir_;
};

// The crafted progressive file is valid: with a few scans it is a grey picture, as djpeg sees it.
TEST_F(HostileFileTest, ProgressiveJpegWithFewScansOpens) {
    const QString file = write("few.jpg", CraftedFiles::scanBombJpeg(300, 200, 3));
    const ReadResult result = ImageReader::OpenAsPicture(file);
    ASSERT_TRUE(result.picture) << result.reason.toStdString();
    const QImage& image = result.picture->image();
    ASSERT_EQ(image.size(), QSize(300, 200));
    EXPECT_EQ(image.pixel(150, 100), qRgb(128, 128, 128));
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    ASSERT_FALSE(djpeg.isEmpty());
    EXPECT_EQ(QProcess::execute(djpeg, {"-outfile", path("few.ppm"), file}), 0);
    EXPECT_EQ(maxChannelDifference(image, QImage(path("few.ppm")).convertToFormat(image.format())),
              0);
}

// The bounds leave valid files alone, however they are coded: each decodes as djpeg decodes it.
TEST_F(HostileFileTest, OpensValidJpegOfEveryCoding) {
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    ASSERT_FALSE(cjpeg.isEmpty() || djpeg.isEmpty()) << "libjpeg-turbo-progs is needed";
    const QString source = path("source.ppm");
    ASSERT_TRUE(QImage::fromData(CraftedFiles::photoJpeg(333, 222)).save(source));
    const struct {
        const char* name;
        QStringList options;
    } cases[] = {
        {"baseline", {}},
        {"progressive", {"-progressive"}},
        {"arithmetic", {"-arithmetic"}},
        {"progressive arithmetic", {"-progressive", "-arithmetic"}},
        {"restart every row", {"-restart", "1"}},
        {"greyscale", {"-grayscale"}},
        {"4:4:4", {"-sample", "1x1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString jpeg = path("coded.jpg");
        const QString ppm = path("coded.ppm");
        ASSERT_EQ(QProcess::execute(cjpeg, c.options + QStringList{"-outfile", jpeg, source}), 0);
        ASSERT_EQ(QProcess::execute(djpeg, {"-outfile", ppm, jpeg}), 0);
        const ReadResult result = ImageReader::OpenAsPicture(jpeg);
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        const QImage expected = QImage(ppm).convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(maxChannelDifference(result.picture->image(), expected), 0);
    }
}

// Scans that cost a pass over the frame each, far more of them than any encoder writes: over
// the scan limit on a small frame, over the passes a real picture needs on a large one.
TEST_F(HostileFileTest, RefusesJpegScanBombs) {
    const struct {
        const char* name;
        int width, height, scans;
    } cases[] = {{"600 scans", 64, 64, 600}, {"400 scans over 64 megapixels", 8000, 8000, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNoPicture(write("bomb.jpg", CraftedFiles::scanBombJpeg(c.width, c.height, c.scans)));
    }
}

TEST_F(HostileFileTest, GivesNoPictureForDamagedJpegData) {
    const QByteArray jpeg = CraftedFiles::photoJpeg(600, 400);
    const qsizetype data = CraftedFiles::scanData(jpeg);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut and given an end marker", CraftedFiles::cutWithEndMarker(jpeg, 60)},
        {"cut just before its end marker", jpeg.left(jpeg.size() - 2)},
        {"4000 bytes zeroed", CraftedFiles::zeroed(jpeg, data + 4000, 4000)},
        {"a header claiming a huge frame over little data",
         [&] {
             QByteArray huge = jpeg;
             const qsizetype frame = huge.indexOf(QByteArray("\xFF\xC0", 2));
             qToBigEndian(quint16(60000), huge.data() + frame + 5);
             qToBigEndian(quint16(8000), huge.data() + frame + 7);
             return huge;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectNoPicture(write("damaged.jpg", c.bytes));
    }
}

// Bytes between the header's markers are garbage libjpeg skips with a warning, and so is a little
// padding after the picture's data; the picture is whole.
TEST_F(HostileFileTest, OpensJpegWithExtraneousBytesBeforeAMarker) {
    const QByteArray jpeg = CraftedFiles::photoJpeg(120, 80);
    const ReadResult whole = ImageReader::OpenAsPicture(write("whole.jpg", jpeg));
    ASSERT_TRUE(whole.picture);
    QByteArray inHeader = jpeg;
    inHeader.insert(jpeg.indexOf(QByteArray("\xFF\xC0", 2)), QByteArray(300, '\x11'));
    QByteArray afterData = jpeg;
    afterData.insert(jpeg.size() - 2, QByteArray(4, '\0'));
    for (const QByteArray& bytes : {inHeader, afterData}) {
        const ReadResult result = ImageReader::OpenAsPicture(write("padded.jpg", bytes));
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        EXPECT_EQ(maxChannelDifference(result.picture->image(), whole.picture->image()), 0);
    }
}

// CMYK files are decoded with the same bounds as the others and look as Qt's reader shows them;
// damaged, they give no picture either.
TEST_F(HostileFileTest, ReadsCmykJpegAsQtDoesAndRefusesItDamaged) {
    const QString source = path("source.jpg");
    ASSERT_TRUE(writeBytes(source, CraftedFiles::photoJpeg(160, 120)));
    const QString cmyk = path("cmyk.jpg");
    QProcess convert;
    convert.start("convert", {source, "-colorspace", "CMYK", "-quality", "90", "JPEG:" + cmyk});
    ASSERT_TRUE(convert.waitForFinished(60000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    QImage expected = QImageReader(cmyk, "jpeg").read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull());
    const ReadResult result = ImageReader::OpenAsPicture(cmyk);
    ASSERT_TRUE(result.picture) << result.reason.toStdString();
    EXPECT_LE(maxChannelDifference(result.picture->image(), expected), 1);

    expectNoPicture(write("cmyk-cut.jpg", CraftedFiles::cutWithEndMarker(readBytes(cmyk), 60)));
}

// Files larger than any picture needs are refused before they are read: a JPEG signature
// followed by gigabytes of nothing, sparse so that the test costs no disk space.
TEST_F(HostileFileTest, RefusesHugeFilesOfNothingQuickly) {
    for (const qint64 gigabytes : {10, 3}) {
        SCOPED_TRACE(gigabytes);
        const QString file = path("sparse.jpg");
        ASSERT_TRUE(CraftedFiles::sparse(file, QByteArray("\xFF\xD8\xFF\xE0", 4), gigabytes << 30));
        expectNoPicture(file);
        QFile::remove(file);
    }
}

// Compressed data can stand for only so many pixels a byte (deflate about 1032, LZW about 2560):
// a file with less is refused before the picture its header claims is allocated. With enough,
// it opens.
TEST_F(HostileFileTest, RefusesCompressedFilesWithTooLittleDataForTheirSize) {
    expectNoPicture(write("zip.psd", CraftedFiles::zipPsd(22000, 22000, 388 * 1024)));
    expectNoPicture(write("thin.png", CraftedFiles::thinPng(20000, 20000, 100000)));
    expectNoPicture(write("thin.gif", CraftedFiles::thinGif(20000, 20000)));

    const ReadResult png = ImageReader::OpenAsPicture(
        write("enough.png", CraftedFiles::thinPng(300, 200, 200 * 1201)));
    ASSERT_TRUE(png.picture) << png.reason.toStdString();
    EXPECT_EQ(png.picture->image().pixel(10, 10), qRgba(0, 0, 0, 0));
}

TEST_F(HostileFileTest, OpensWholeXbmAndRefusesItTruncated) {
    const ReadResult whole =
        ImageReader::OpenAsPicture(write("whole.xbm", CraftedFiles::xbm(40, 30)));
    ASSERT_TRUE(whole.picture) << whole.reason.toStdString();
    EXPECT_EQ(whole.picture->image().size(), QSize(40, 30));
    for (const int percent : {50, 90, 99}) {
        SCOPED_TRACE(percent);
        expectNoPicture(write("cut.xbm", CraftedFiles::xbm(40, 30, percent)));
    }
}

// Another program cuts the file short while it is decoded (a download replaced, a stick pulled):
// the load fails or, had it finished first, gives the whole picture; it never crashes.
TEST_F(HostileFileTest, SurvivesAFileTruncatedWhileItIsDecoded) {
    const QByteArray jpeg = CraftedFiles::photoJpeg(3000, 2000);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImage::fromData(CraftedFiles::photoJpeg(1500, 1000)).save(&buffer, "png", 0));
    }
    for (const QByteArray& bytes : {jpeg, png}) {
        const ReadResult whole = ImageReader::OpenAsPicture(write("original", bytes));
        ASSERT_TRUE(whole.picture);
        const QString file = path("shrinking");
        for (int attempt = 0; attempt < 6; ++attempt) {
            ASSERT_TRUE(writeBytes(file, bytes));
            std::atomic<bool> started{false};
            std::thread cutter([&] {
                while (!started) {
                    std::this_thread::yield();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2 + 4 * attempt));
                QFile::resize(file, bytes.size() / 3);
            });
            started = true;
            const ReadResult result = ImageReader::OpenAsPicture(file);
            cutter.join();
            if (result.picture) {
                EXPECT_EQ(maxChannelDifference(result.picture->image(), whole.picture->image()), 0);
            } else {
                EXPECT_FALSE(result.reason.isEmpty());
            }
        }
    }
}

// Every crafted file, opened in a process of its own under a 3 GB memory limit, gives no picture
// within a time limit of its own, set far above what it takes but far below what it took (over a
// minute for the large scan bomb, half a minute for the ZIP PSD).
TEST_F(HostileFileTest, CraftedFilesGiveNoPictureWithinBoundedTimeAndMemory) {
    std::vector<std::pair<QString, int>> files;
    for (const auto& [name, bytes] : CraftedFiles::all()) {
        files.emplace_back(write(name, bytes), name.startsWith("scan-bomb-400") ? 20 : 10);
    }
    const QString sparse = path("sparse-10g.jpg");
    ASSERT_TRUE(CraftedFiles::sparse(sparse, QByteArray("\xFF\xD8\xFF\xE0", 4), qint64{10} << 30));
    files.emplace_back(sparse, 10);
    for (const auto& [file, seconds] : files) {
        SCOPED_TRACE(file.toStdString());
        const Outcome outcome = readInOwnProcess(file, seconds);
        EXPECT_TRUE(outcome.finished) << "still running after " << seconds * 10 << " s";
        EXPECT_FALSE(outcome.crashed) << "killed, or over " << seconds
                                      << " s of processor time: " << outcome.output.toStdString();
        EXPECT_EQ(outcome.exitCode, 1) << outcome.output.toStdString();
        EXPECT_TRUE(outcome.output.startsWith("no picture: ")) << outcome.output.toStdString();
    }
}

// When ImageMagick cannot run under our policy the message says what to change: the temporary
// folder our policy goes into, or the user's own policy that allows more.
TEST_F(HostileFileTest, SaysWhyImageMagickFilesCannotBeRead) {
    const QString psd = write("flat.psd", CraftedFiles::zipPsd(10, 10, 100));

    // A folder that does not exist, and one nobody can make folders in, root included.
    for (const QString& folder : {path("missing"), QStringLiteral("/proc")}) {
        QProcessEnvironment noTemporary = QProcessEnvironment::systemEnvironment();
        noTemporary.insert("TMPDIR", folder);
        const Outcome withoutTemporary = readInOwnProcess(psd, 30, noTemporary);
        EXPECT_TRUE(withoutTemporary.output.contains(
            "PSD files need a writable temporary folder: TMPDIR is \"" + folder + "\""))
            << withoutTemporary.output.toStdString();
    }

    const QString home = path("home");
    ASSERT_TRUE(QDir().mkpath(home + "/.config/ImageMagick"));
    const QString policy = home + "/.config/ImageMagick/policy.xml";
    ASSERT_TRUE(writeBytes(policy, R"(<policymap>
  <policy domain="coder" rights="read|write" pattern="*"/>
</policymap>
)"));
    QProcessEnvironment permissive = QProcessEnvironment::systemEnvironment();
    permissive.insert("HOME", home);
    permissive.remove("XDG_CONFIG_HOME");
    const Outcome underForeignPolicy = readInOwnProcess(psd, 30, permissive);
    EXPECT_TRUE(underForeignPolicy.output.contains("allow more than Inkbloom does (" + policy))
        << underForeignPolicy.output.toStdString();
}

}  // namespace

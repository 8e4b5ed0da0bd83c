#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "CraftedFiles.h"
#include "ImageReader.h"
#include "TestFiles.h"

namespace {

// Fine detail everywhere, so that most of a JPEG's bytes are entropy-coded data.
QImage noise(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(11);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            row[x] = qRgb(int(random() % 256), (x + y) & 0xFF, int(random() % 64) + x % 128);
        }
    }
    return image;
}

class HostileFileTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString& name) const { return dir_.filePath(name); }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString file = path(name);
        EXPECT_TRUE(writeBytes(file, bytes));
        return file;
    }

    QByteArray photoJpeg(int width, int height, const char* format = "jpeg") {
        QByteArray bytes;
        const QString file = path("photo.jpg");
        EXPECT_TRUE(noise(width, height).save(file, format, 90));
        return readBytes(file);
    }

    // Where the entropy-coded data of a baseline JPEG starts: after its scan header.
    static qsizetype scanData(const QByteArray& jpeg) {
        const qsizetype sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
        return sos + 2 + qFromBigEndian<quint16>(jpeg.constData() + sos + 2);
    }

    static void expectNoPicture(const QString& file) {
        const ReadResult result = ImageReader::OpenAsPicture(file);
        EXPECT_FALSE(result.picture);
        EXPECT_FALSE(result.reason.isEmpty());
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
    const QByteArray jpeg = photoJpeg(600, 400);
    const qsizetype data = scanData(jpeg);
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
    const QByteArray jpeg = photoJpeg(120, 80);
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
    const QString source = path("source.png");
    ASSERT_TRUE(noise(160, 120).save(source));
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

TEST_F(HostileFileTest, RefusesZipPsdWithTooLittleDataForItsSize) {
    expectNoPicture(write("zip.psd", CraftedFiles::zipPsd(22000, 22000, 388 * 1024)));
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
    const QByteArray jpeg = photoJpeg(3000, 2000);
    const QString original = write("original.jpg", jpeg);
    const ReadResult whole = ImageReader::OpenAsPicture(original);
    ASSERT_TRUE(whole.picture);
    const QString file = path("shrinking.jpg");
    for (int attempt = 0; attempt < 6; ++attempt) {
        ASSERT_TRUE(writeBytes(file, jpeg));
        std::atomic<bool> started{false};
        std::thread cutter([&] {
            while (!started) {
                std::this_thread::yield();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + 4 * attempt));
            QFile::resize(file, jpeg.size() / 3);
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

}  // namespace

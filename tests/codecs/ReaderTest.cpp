/*
 * Exercises ImageReader::OpenAsPicture, JpegDecoder::decodeReduced and MagickRuntime across the
 * formats the reader accepts, judging each file by its content rather than its name. Most test
 * images are the four-colour quadrant picture: a sample at the middle of each quadrant reveals a
 * wrong size, turn, mirror or channel order. Seeded noisy gradients stress lossy decoding. Files
 * come from Qt's writers, from ImageMagick's command-line tools run outside the shipped policy, or
 * from bytes assembled here, and many are then truncated, patched or renamed to drive the failure
 * paths. djpeg serves as the reference for JPEG decoding, and identify checks the shipped policy.
 */
#include "ImageReader.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "AsNobody.h"
#include "TestFiles.h"

#include "JpegDecoder.h"
#include "MagickRuntime.h"

namespace {

// Four colours far apart in every channel, one to a quadrant, so that a picture read sideways,
// mirrored or with its channels swapped shows it at the sampled points.
constexpr QRgb kTopLeft = qRgb(220, 30, 30);
constexpr QRgb kTopRight = qRgb(30, 200, 40);
constexpr QRgb kBottomLeft = qRgb(40, 50, 210);
constexpr QRgb kBottomRight = qRgb(240, 220, 40);

// Splits at width/2 and height/2, so in a 40x30 picture columns 0 to 19 and rows 0 to 14 hold the
// top-left colour. With an odd size, the extra column or row goes to the right or bottom half.
QImage quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool left = x < width / 2;
            const bool top = y < height / 2;
            image.setPixel(
                x, y, top ? (left ? kTopLeft : kTopRight) : (left ? kBottomLeft : kBottomRight));
        }
    }
    return image;
}

// Gradients and noise: fine detail for lossy codecs to get wrong, and most of a JPEG's bytes in
// its compressed data rather than its tables.
QImage detailed(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed keeps the noise, and so every JPEG built from it, the same from run to run.
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(
                x, y,
                qRgb((x * 5 + int(random() % 40)) & 0xFF, (y * 7) & 0xFF, int(random() % 256)));
        }
    }
    return image;
}

// The colour expected at the centre of each quadrant, in reading order. The tests permute the four
// constants to describe a turned picture.
struct Corners {
    QRgb topLeft, topRight, bottomLeft, bottomRight;
};
constexpr Corners kUpright{kTopLeft, kTopRight, kBottomLeft, kBottomRight};

// Samples the middle of each quadrant, clear of edges that lossy formats blur.
void expectCorners(const QImage& image, const Corners& expected, int tolerance) {
    // For 40x30 the samples fall at (10,7), (30,7), (10,22) and (30,22). tolerance bounds
    // channelDistance between each sample and its expected colour, and 0 demands an exact match.
    const int w = image.width();
    const int h = image.height();
    const struct {
        const char* where;
        int x, y;
        QRgb colour;
    } samples[] = {{"top left", w / 4, h / 4, expected.topLeft},
                   {"top right", 3 * w / 4, h / 4, expected.topRight},
                   {"bottom left", w / 4, 3 * h / 4, expected.bottomLeft},
                   {"bottom right", 3 * w / 4, 3 * h / 4, expected.bottomRight}};
    for (const auto& s : samples) {
        const QRgb actual = image.pixel(s.x, s.y);
        EXPECT_LE(channelDistance(actual, s.colour), tolerance)
            << s.where << ": got #" << QString::number(actual, 16).toStdString() << ", expected #"
            << QString::number(s.colour, 16).toStdString();
    }
}

// These helpers overwrite bytes that already exist and append nothing, so data must already extend
// past at by the value's width.
void putBig16(QByteArray& data, qsizetype at, quint16 value) {
    qToBigEndian(value, data.data() + at);
}
void putBig32(QByteArray& data, qsizetype at, quint32 value) {
    qToBigEndian(value, data.data() + at);
}
void putLittle32(QByteArray& data, qsizetype at, quint32 value) {
    qToLittleEndian(value, data.data() + at);
}

// A minimal EXIF block holding only an orientation, as an APP1 segment.
QByteArray exifSegment(int orientation) {
    QByteArray tiff("MM\0\x2A\0\0\0\x08", 8);           // big-endian, first IFD at 8
    tiff += QByteArray("\0\x01", 2);                    // one entry:
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);  // Orientation, SHORT, count 1
    // A SHORT value sits in the first two bytes of the four-byte value field, high byte first, so
    // orientation 6 is stored as 00 06 00 00.
    tiff += QByteArray("\0", 1) + char(orientation) + QByteArray(2, '\0');
    tiff += QByteArray(4, '\0');  // no further IFD
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1\0\0", 4);
    // The length field counts itself but not the FF E1 marker, so it is the payload size plus 2.
    putBig16(segment, 2, static_cast<quint16>(payload.size() + 2));
    return segment + payload;
}

// A Targa file written byte by byte: uncompressed true colour, rows stored top first, which
// ImageMagick's writer never produces.
QByteArray topDownTarga(const QImage& image) {
    // The header is eighteen bytes. Byte 2 is image type 2, bytes 12 to 15 hold the width and
    // height low byte first, and byte 16 holds the bits per pixel.
    QByteArray bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(image.width() & 0xFF);
    bytes[13] = char(image.width() >> 8);
    bytes[14] = char(image.height() & 0xFF);
    bytes[15] = char(image.height() >> 8);
    bytes[16] = 24;
    bytes[17] = 0x20;  // origin at the top left
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // Pixels follow the header in blue, green, red order, three bytes each, with no
            // padding between rows.
            bytes += char(qBlue(p));
            bytes += char(qGreen(p));
            bytes += char(qRed(p));
        }
    }
    return bytes;
}

// A PSD written byte by byte as Photoshop writes a flattened document: no layers, the picture as
// raw planes of red, green and blue.
QByteArray flatPsd(const QImage& image) {
    QByteArray bytes("8BPS\0\1\0\0\0\0\0\0\0\3", 14);  // version 1, three channels
    bytes += QByteArray(12, '\0');
    // Height comes before width, as 32-bit big-endian values at 14 and 18. Depth and colour mode
    // then complete the 26-byte header.
    putBig32(bytes, 14, static_cast<quint32>(image.height()));
    putBig32(bytes, 18, static_cast<quint32>(image.width()));
    putBig16(bytes, 22, 8);                    // bits per channel
    putBig16(bytes, 24, 3);                    // RGB
    // Three four-byte section lengths set to zero, then a two-byte compression field of 0, meaning
    // raw data.
    bytes += QByteArray(4 + 4 + 4 + 2, '\0');  // no colour map, resources or layers; raw data
    // The layout is planar: the whole red plane, then green, then blue, each written row by row.
    for (const int shift : {16, 8, 0}) {       // red, green, blue
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                bytes += char((image.pixel(x, y) >> shift) & 0xFF);
            }
        }
    }
    return bytes;
}

// SetUp writes a 40x30 quadrant PNG as source_ inside a fresh temporary directory. Helpers that
// are given no source convert from that file.
class ReaderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        source_ = path("source.png");
        ASSERT_TRUE(quadrants(40, 30).save(source_));
    }

    QString path(const QString& name) const { return dir_.filePath(name); }

    // Runs an ImageMagick or libjpeg tool outside our policy, as the independent oracle.
    static void run(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment = toolEnvironment()) {
        // An ASSERT here ends only run, not the calling test. The failure is still recorded, and
        // the caller goes on to use whatever file was or was not produced.
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        ASSERT_TRUE(process.waitForFinished(60000)) << program.toStdString() << " did not finish";
        ASSERT_EQ(process.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(process.exitCode(), 0)
            << program.toStdString() << " " << arguments.join(' ').toStdString() << ": "
            << process.readAllStandardError().toStdString();
    }

    static QProcessEnvironment toolEnvironment() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Clearing this leaves the tools on their default configuration rather than any policy
        // directory named in the environment. The policy test sets the variable again explicitly.
        environment.remove(QStringLiteral("MAGICK_CONFIGURE_PATH"));
        return environment;
    }

    // The quadrant picture (or from) written by ImageMagick with the given coder as name.
    QString magickFile(const QString& name, const QString& coder, const QStringList& options = {},
                       const QString& from = {}) {
        // The coder prefix sets the output format whatever the name's extension, which lets tests
        // write a TGA called "tga.psd" or just "tga".
        const QString target = path(name);
        run(QStringLiteral("convert"), QStringList{from.isEmpty() ? source_ : from} + options +
                                           QStringList{coder + ':' + target});
        return target;
    }

    QString plainQuadrantsJpeg(QSize size) {
        // The file name carries only the width, so two calls with the same width write the same
        // file.
        const QString target = path(QStringLiteral("plain%1.jpg").arg(size.width()));
        EXPECT_TRUE(quadrants(size.width(), size.height()).save(target, "jpeg", 95));
        return target;
    }

    QString qtFile(const QString& name, const char* format, int quality = -1) {
        const QString target = path(name);
        // A quality of -1 leaves the writer's default. Whatever the name and format, the 40x30
        // quadrant picture is what gets written.
        EXPECT_TRUE(quadrants(40, 30).save(target, format, quality)) << format;
        return target;
    }

    QTemporaryDir dir_;
    // Path of the 40x30 quadrant PNG written in SetUp, and the default input of magickFile.
    QString source_;
};

// Every reader we rely on, with the tolerance its compression allows.
TEST_F(ReaderTest, ReadsEveryFormatAtItsSizeWithItsColours) {
    struct Case {
        const char* name;
        std::function<QString()> make;
        int tolerance;
    };
    // Each case makes its file inside the loop, so a writer's failure is reported under that
    // case's trace. Lossless formats must match exactly, JPEG and WebP must fall within their
    // tolerance, and the CMYK PSD within 2.
    const std::vector<Case> cases = {
        {"png", [this] { return qtFile("a.png", "png"); }, 0},
        {"jpeg", [this] { return qtFile("a.jpg", "jpeg", 95); }, 12},
        {"bmp", [this] { return qtFile("a.bmp", "bmp"); }, 0},
        {"tiff", [this] { return qtFile("a.tif", "tiff"); }, 0},
        {"webp", [this] { return qtFile("a.webp", "webp", 100); }, 8},
        {"ppm", [this] { return qtFile("a.ppm", "ppm"); }, 0},
        {"ico", [this] { return qtFile("a.ico", "ico"); }, 0},
        {"gif", [this] { return magickFile("a.gif", "GIF"); }, 0},
        {"psd",
         [this] {
             return magickFile("a.psd", "PSD", {"-type", "TrueColor"});
         },
         0},
        {"flat psd",
         [this] {
             EXPECT_TRUE(writeBytes(path("f.psd"), flatPsd(quadrants(40, 30))));
             return path("f.psd");
         },
         0},
        {"cmyk psd",
         [this] {
             return magickFile("c.psd", "PSD", {"-colorspace", "CMYK"});
         },
         2},
        {"sgi", [this] { return magickFile("a.sgi", "SGI"); }, 0},
        {"rle sgi",
         [this] {
             return magickFile("r.sgi", "SGI", {"-compress", "RLE"});
         },
         0},
        {"colour-mapped tga", [this] { return magickFile("m.tga", "TGA"); }, 0},
        {"true-colour tga",
         [this] {
             return magickFile("t.tga", "TGA", {"-type", "TrueColor"});
         },
         0},
        {"rle tga",
         [this] {
             return magickFile("r.tga", "TGA", {"-type", "TrueColor", "-compress", "RLE"});
         },
         0},
        {"top-down tga",
         [this] {
             const QString target = path("d.tga");
             EXPECT_TRUE(writeBytes(target, topDownTarga(quadrants(40, 30))));
             return target;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.make();
        // Every reader must hand back ARGB32 at the written size with an empty reason, whatever
        // the file's own pixel layout.
        const ReadResult result = ImageReader::OpenAsPicture(file);
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        EXPECT_TRUE(result.reason.isEmpty());
        EXPECT_EQ(result.picture->image().format(), QImage::Format_ARGB32);
        EXPECT_EQ(result.picture->Width(), 40);
        EXPECT_EQ(result.picture->Height(), 30);
        expectCorners(result.picture->image(), kUpright, c.tolerance);
    }
}

// Every file carries a misleading extension or none at all. The tolerance of 12 covers the JPEG
// case.
TEST_F(ReaderTest, DecidesTheFormatFromTheContentNotTheName) {
    const struct {
        const char* name;
        QString file;
    } cases[] = {
        {"png named .jpg", qtFile("png.jpg", "png")},
        {"jpeg named .png", qtFile("jpeg.png", "jpeg", 95)},
        {"bmp named .gif", qtFile("bmp.gif", "bmp")},
        {"psd named .tga", magickFile("psd.tga", "PSD", {"-type", "TrueColor"})},
        {"sgi named .jpg", magickFile("sgi.jpg", "SGI")},
        {"tga named .psd", magickFile("tga.psd", "TGA", {"-type", "TrueColor"})},
        {"tga without extension", magickFile("tga", "TGA", {"-compress", "RLE"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = ImageReader::OpenAsPicture(c.file);
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        expectCorners(result.picture->image(), kUpright, 12);
    }
}

// Alpha comes through exactly, colours stay unpremultiplied, and the mask is 255 - alpha.
TEST_F(ReaderTest, KeepsTransparencyAsTheMask) {
    QImage source(4, 1, QImage::Format_ARGB32);
    const QRgb pixels[] = {qRgba(200, 40, 60, 0), qRgba(200, 40, 60, 64), qRgba(10, 220, 90, 200),
                           qRgba(90, 90, 250, 255)};
    for (int x = 0; x < 4; ++x) {
        source.setPixel(x, 0, pixels[x]);
    }
    const QString png = path("alpha.png");
    ASSERT_TRUE(source.save(png));
    const struct {
        const char* name;
        QString file;
        int colourFromAlpha;  // colours are compared where alpha is at least this
    } cases[] = {
        {"png", png, 0},
        // A PSD's flattened picture is matted onto white, and read back unmatted; ImageMagick's
        // writer leaves it unmatted, so only opaque colours survive its round trip.
        {"psd", magickFile("alpha.psd", "PSD", {"-type", "TrueColorAlpha"}, png), 255},
        {"tga", magickFile("alpha.tga", "TGA", {"-type", "TrueColorAlpha"}, png), 0},
        {"sgi", magickFile("alpha.sgi", "SGI", {"-type", "TrueColorAlpha"}, png), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = ImageReader::OpenAsPicture(c.file);
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        const QImage mask = result.picture->maskImage();
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(x);
            const QRgb actual = result.picture->image().pixel(x, 0);
            // Alpha must match exactly in every case, the PSD included, and the mask byte is its
            // complement: alpha 200 gives 55.
            EXPECT_EQ(qAlpha(actual), qAlpha(pixels[x]));
            EXPECT_EQ(mask.constScanLine(0)[x], 255 - qAlpha(pixels[x]));
            if (qAlpha(pixels[x]) >= c.colourFromAlpha) {
                EXPECT_EQ(qRgb(qRed(actual), qGreen(actual), qBlue(actual)),
                          qRgb(qRed(pixels[x]), qGreen(pixels[x]), qBlue(pixels[x])));
            }
        }
    }
}

// Orientation 3 is a half turn, 6 and 8 quarter turns clockwise and anticlockwise. The large
// size is past the point where the reader decodes into a buffer it prepared itself.
TEST_F(ReaderTest, TurnsExifOrientedJpegUpright) {
    // Both the small size and the large one go through all four orientations.
    for (const QSize size : {QSize(40, 20), QSize(2400, 1200)}) {
        SCOPED_TRACE(size.width());
        const QString plain = path("plain.jpg");
        ASSERT_TRUE(quadrants(size.width(), size.height()).save(plain, "jpeg", 95));
        const QByteArray jpeg = readBytes(plain);
        // After the JFIF segment, where EXIF belongs.
        qsizetype insertAt = 2;
        if (static_cast<quint8>(jpeg[3]) == 0xE0) {
            insertAt += 2 + qFromBigEndian<quint16>(jpeg.constData() + 4);
        }
        // Orientations 6 and 8 swap width and height, so 40x20 comes back as 20x40. Under 3 each
        // corner shows its opposite. Under 6 the top left shows what was stored at the bottom
        // left, which is a clockwise quarter turn.
        const QSize turned = size.transposed();
        const struct {
            int orientation;
            QSize size;
            Corners corners;
        } cases[] = {
            {1, size, kUpright},
            {3, size, {kBottomRight, kBottomLeft, kTopRight, kTopLeft}},
            {6, turned, {kBottomLeft, kTopLeft, kBottomRight, kTopRight}},
            {8, turned, {kTopRight, kBottomRight, kTopLeft, kBottomLeft}},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.orientation);
            // Each orientation starts from a fresh copy, so every file holds exactly one inserted
            // EXIF segment.
            QByteArray oriented = jpeg;
            oriented.insert(insertAt, exifSegment(c.orientation));
            const QString file = path(QStringLiteral("oriented%1.jpg").arg(c.orientation));
            ASSERT_TRUE(writeBytes(file, oriented));
            const ReadResult result = ImageReader::OpenAsPicture(file);
            ASSERT_TRUE(result.picture) << result.reason.toStdString();
            EXPECT_EQ(result.picture->image().size(), c.size);
            expectCorners(result.picture->image(), c.corners, 12);
        }
    }
}

// djpeg decodes with libjpeg's defaults (accurate DCT, smooth chroma upsampling): a faster,
// rougher decode would show up here as differences in fine detail. Large enough for the reader
// to decode into a buffer it prepared itself, every pixel of which is compared.
TEST_F(ReaderTest, DecodesJpegAsDjpegDoes) {
    // When djpeg is not on the PATH, the test fails here rather than being skipped.
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    ASSERT_FALSE(djpeg.isEmpty()) << "djpeg (libjpeg-turbo-progs) is needed as the oracle";
    const QString jpeg = path("detail.jpg");
    // 2000x1200 of noise at quality 85 gives fine detail everywhere, and a rougher decoding method
    // would differ on it.
    ASSERT_TRUE(detailed(2000, 1200).save(jpeg, "jpeg", 85));
    const QString ppm = path("detail.ppm");
    run(djpeg, {"-outfile", ppm, jpeg});
    const QImage expected = QImage(ppm).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull());

    const ReadResult result = ImageReader::OpenAsPicture(jpeg);
    ASSERT_TRUE(result.picture) << result.reason.toStdString();
    const QImage& actual = result.picture->image();
    ASSERT_EQ(actual.size(), expected.size());
    // The largest per-channel difference found between the two images may be at most 1.
    EXPECT_LE(maxChannelDifference(actual, expected), 1);
}

// A preview is decoded at the smallest eighth, quarter or half that still covers the size asked
// for, turned upright first: libjpeg's own scaled decode (djpeg -scale) is the oracle.
TEST_F(ReaderTest, DecodesJpegReducedToCoverTheSizeAskedFor) {
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    ASSERT_FALSE(djpeg.isEmpty()) << "djpeg (libjpeg-turbo-progs) is needed as the oracle";
    const QString jpeg = path("reduce.jpg");
    ASSERT_TRUE(detailed(2400, 1200).save(jpeg, "jpeg", 90));
    // Worked for 2400x1200: 1/8 gives 300x150, which covers a 300x150 or 100x100 box. A box 301
    // wide or 151 high needs 1/4 (600x300). 1/2 covers 1200x600, but 1201 wide needs the full
    // size, as do a box larger than the picture and an empty QSize.
    const struct {
        QSize fitInto;
        int denominator;
    } cases[] = {
        {QSize(300, 150), 8},  {QSize(100, 100), 8}, {QSize(301, 150), 4},   {QSize(300, 151), 4},
        {QSize(1200, 600), 2}, {QSize(1201, 10), 1}, {QSize(5000, 5000), 1}, {QSize(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fitInto.width());
        SCOPED_TRACE(c.fitInto.height());
        // Output files are named by denominator, so a repeated denominator overwrites the same
        // PPM, and each is written just before its comparison.
        const QString ppm = path(QStringLiteral("reduce%1.ppm").arg(c.denominator));
        run(djpeg, {"-scale", QStringLiteral("1/%1").arg(c.denominator), "-outfile", ppm, jpeg});
        const QImage expected = QImage(ppm).convertToFormat(QImage::Format_ARGB32);
        const ReadResult result = JpegDecoder::decodeReduced(jpeg, c.fitInto);
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        ASSERT_EQ(result.picture->image().size(), expected.size());
        EXPECT_LE(maxChannelDifference(result.picture->image(), expected), 1);
    }

    // Quarter-turned by its EXIF data: the upright picture is what has to cover the size.
    QByteArray oriented = readBytes(plainQuadrantsJpeg(QSize(2400, 1200)));
    // The EXIF segment goes straight after SOI, ahead of any APP0 segment.
    oriented.insert(2, exifSegment(6));
    const QString turned = path("turned.jpg");
    ASSERT_TRUE(writeBytes(turned, oriented));
    // Upright, the file is 1200x2400. A 150x300 box is covered at 1/8, which gives 150x300. A
    // 300x150 box is not, because 1/8 gives only 150 across, so 1/4 is used and the upright result
    // is 300x600.
    const struct {
        QSize fitInto;
        QSize upright;
    } turnedCases[] = {{QSize(150, 300), QSize(150, 300)}, {QSize(300, 150), QSize(300, 600)}};
    for (const auto& c : turnedCases) {
        const ReadResult result = JpegDecoder::decodeReduced(turned, c.fitInto);
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        EXPECT_EQ(result.picture->image().size(), c.upright);
        // The corners match a clockwise quarter turn, as orientation 6 requires.
        expectCorners(result.picture->image(), {kBottomLeft, kTopLeft, kBottomRight, kTopRight},
                      12);
    }

    // Anything else is read in full; a file that is not a picture still gives a reason.
    const ReadResult png = JpegDecoder::decodeReduced(source_, QSize(10, 10));
    ASSERT_TRUE(png.picture);
    EXPECT_EQ(png.picture->image().size(), QSize(40, 30));
    EXPECT_FALSE(JpegDecoder::decodeReduced(path("absent.jpg"), QSize(10, 10)).reason.isEmpty());
}

// Cameras and editors append data after the end marker; the picture is still whole.
TEST_F(ReaderTest, ReadsJpegWithDataAfterItsEnd) {
    const QString file = qtFile("trailing.jpg", "jpeg", 95);
    QByteArray bytes = readBytes(file);
    // 5000 filler bytes follow the end marker, and the read must still succeed with its colours
    // intact.
    bytes += QByteArray(5000, '\x5A');
    ASSERT_TRUE(writeBytes(file, bytes));
    const ReadResult result = ImageReader::OpenAsPicture(file);
    ASSERT_TRUE(result.picture) << result.reason.toStdString();
    expectCorners(result.picture->image(), kUpright, 12);
}

TEST_F(ReaderTest, GivesNoPictureForFilesItCannotRead) {
    // Truncation keeps the header whole and stops the pixel data partway.
    const auto truncated = [this](const QString& file, int percent = 60) {
        const QByteArray bytes = readBytes(file);
        EXPECT_FALSE(bytes.isEmpty());
        // Multiplying before dividing keeps the result exact to the byte: 1000 bytes at 60 percent
        // leaves 600.
        EXPECT_TRUE(writeBytes(file, bytes.left(bytes.size() * percent / 100)));
        return file;
    };
    const struct {
        const char* name;
        std::function<QString()> make;
    } cases[] = {
        {"missing", [this] { return path("never-there.png"); }},
        {"deleted after listing",
         [this] {
             // The file exists when its name is made and is removed before the read, so the reader
             // gets a path to nothing.
             const QString file = qtFile("gone.png", "png");
             EXPECT_TRUE(QFile::remove(file));
             return file;
         }},
        {"empty",
         [this] {
             EXPECT_TRUE(writeBytes(path("empty.jpg"), {}));
             return path("empty.jpg");
         }},
        {"folder",
         [this] {
             // A directory carrying a picture's name must be refused like any other unreadable
             // path.
             EXPECT_TRUE(QDir(dir_.path()).mkdir("folder.png"));
             return path("folder.png");
         }},
        // Opening a pipe for reading would wait for a writer: it must be refused unopened.
        {"pipe",
         [this] {
             EXPECT_EQ(::mkfifo(QFile::encodeName(path("pipe.png")).constData(), 0600), 0);
             return path("pipe.png");
         }},
        {"path through a file", [this] { return qtFile("plain.png", "png") + "/inner.png"; }},
        {"dangling link",
         [this] {
             // The link points at a path that is never created.
             EXPECT_TRUE(QFile::link(path("nowhere.png"), path("link.png")));
             return path("link.png");
         }},
        {"text",
         [this] {
             EXPECT_TRUE(writeBytes(path("notes.jpg"), "not a picture at all\n"));
             return path("notes.jpg");
         }},
        {"noise",
         [this] {
             // 4 KiB of seeded noise, the same on every run, saved under a .bmp name.
             QByteArray noise(4096, '\0');
             std::mt19937 random(3);
             for (char& c : noise) {
                 c = static_cast<char>(random());
             }
             EXPECT_TRUE(writeBytes(path("noise.bmp"), noise));
             return path("noise.bmp");
         }},
        {"truncated jpeg",
         [&] {
             EXPECT_TRUE(detailed(200, 150).save(path("t.jpg"), "jpeg", 90));
             return truncated(path("t.jpg"));
         }},
        {"truncated progressive jpeg",
         [&] {
             const QString detail = path("detail.png");
             EXPECT_TRUE(detailed(200, 150).save(detail));
             // -interlace Plane makes ImageMagick write a progressive JPEG, a different layout
             // from the baseline case above.
             return truncated(magickFile("p.jpg", "JPEG", {"-interlace", "Plane"}, detail));
         }},
        {"truncated png", [&] { return truncated(qtFile("t.png", "png")); }},
        {"truncated bmp", [&] { return truncated(qtFile("t.bmp", "bmp")); }},
        {"truncated tiff", [&] { return truncated(qtFile("t.tif", "tiff")); }},
        {"truncated webp", [&] { return truncated(qtFile("t.webp", "webp", 100)); }},
        {"truncated gif", [&] { return truncated(magickFile("t.gif", "GIF")); }},
        {"truncated psd",
         [&] {
             EXPECT_TRUE(writeBytes(path("t.psd"), flatPsd(quadrants(40, 30))));
             return truncated(path("t.psd"));
         }},
        {"truncated sgi", [&] { return truncated(magickFile("t.sgi", "SGI")); }},
        {"truncated rle sgi",
         [&] {
             return truncated(magickFile("tr.sgi", "SGI", {"-compress", "RLE"}), 90);
         }},
        {"truncated tga", [&] { return truncated(magickFile("t.tga", "TGA")); }},
        {"truncated rle tga",
         [&] {
             return truncated(
                 magickFile("t.tga", "TGA", {"-type", "TrueColor", "-compress", "RLE"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // c.make() runs inside the loop, so each case's setup happens under its own trace.
        const ReadResult result = ImageReader::OpenAsPicture(c.make());
        EXPECT_FALSE(result.picture);
        EXPECT_FALSE(result.reason.isEmpty());
    }
}

TEST_F(ReaderTest, GivesNoPictureForAFileWithoutReadPermission) {
    RUN_AS_NOBODY_WHEN_ROOT();
    const QString file = qtFile("locked.png", "png");
    // Permissions become owner-write only, which takes read access away from the file's owner.
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::WriteOwner));
    const ReadResult result = ImageReader::OpenAsPicture(file);
    EXPECT_FALSE(result.picture);
    EXPECT_FALSE(result.reason.isEmpty());
}

// Headers claiming billions of pixels over a few bytes of data: refused from the header, before
// anything is allocated (the sanitizer build would report a multi-gigabyte allocation).
TEST_F(ReaderTest, RefusesPicturesOverTheLimitFromTheirHeader) {
    // Reads the file, applies edit to its bytes, and writes them back under the same name.
    const auto patched = [this](const QString& file, const std::function<void(QByteArray&)>& edit) {
        QByteArray bytes = readBytes(file);
        edit(bytes);
        EXPECT_TRUE(writeBytes(file, bytes));
        return file;
    };
    const struct {
        const char* name;
        std::function<QString()> make;
    } cases[] = {
        {"png",
         [&] {
             return patched(qtFile("huge.png", "png"), [](QByteArray& png) {
                 // Width at 16 and height at 20 follow the 8-byte signature and IHDR's length and
                 // type. 100000 x 100000 is ten billion pixels.
                 putBig32(png, 16, 100000);
                 putBig32(png, 20, 100000);
                 // The CRC is recomputed over type and data, 4 + 13 = 17 bytes starting at 12, and
                 // stored at 29 = 12 + 17. The file is therefore refused for its size, not for a
                 // bad checksum.
                 putBig32(png, 29, crc32(png.mid(12, 17)));  // IHDR's type and data
             });
         }},
        {"bmp",
         [&] {
             return patched(qtFile("huge.bmp", "bmp"), [](QByteArray& bmp) {
                 // BMP width and height, written little-endian at 18 and 22.
                 putLittle32(bmp, 18, 100000);
                 putLittle32(bmp, 22, 100000);
             });
         }},
        {"jpeg",
         [&] {
             return patched(qtFile("huge.jpg", "jpeg", 90), [](QByteArray& jpeg) {
                 // Finds the first SOF0 marker. After its two marker bytes come a two-byte length
                 // and a one-byte precision, so the height sits at +5 and the width at +7. 60000 x
                 // 60000 is 3.6 billion pixels.
                 const qsizetype frame = jpeg.indexOf("\xFF\xC0");
                 ASSERT_GT(frame, 0);
                 putBig16(jpeg, frame + 5, 60000);
                 putBig16(jpeg, frame + 7, 60000);
             });
         }},
        {"psd",
         [this] {
             // 30000 x 30000 RGB, raw data that is not there.
             QByteArray psd("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
             psd += QByteArray(12, '\0');
             putBig32(psd, 14, 30000);
             putBig32(psd, 18, 30000);
             putBig16(psd, 22, 8);
             putBig16(psd, 24, 3);
             // The 14 bytes of empty sections and the raw compression field, then 16 bytes of
             // data, against the 2.7 billion bytes that three 30000x30000 planes would take.
             psd += QByteArray(4 + 4 + 4 + 2 + 16, '\0');
             EXPECT_TRUE(writeBytes(path("huge.psd"), psd));
             return path("huge.psd");
         }},
        {"sgi",
         [this] {
             // A 512-byte header plus 64 zero bytes. 65535 x 65535 with three channels is about
             // 4.3 billion pixels.
             QByteArray sgi(512 + 64, '\0');
             putBig16(sgi, 0, 0x01DA);
             sgi[3] = 1;           // one byte per channel
             putBig16(sgi, 4, 3);  // dimensions
             putBig16(sgi, 6, 65535);
             putBig16(sgi, 8, 65535);
             putBig16(sgi, 10, 3);    // channels
             putBig32(sgi, 16, 255);  // largest value
             EXPECT_TRUE(writeBytes(path("huge.sgi"), sgi));
             return path("huge.sgi");
         }},
        {"tga",
         [this] {
             QByteArray tga(18, '\0');
             tga[2] = 10;  // run-length true colour
             // Width and height both become 65535.
             tga[12] = tga[13] = tga[14] = tga[15] = '\xFF';
             tga[16] = 24;
             // Four copies of a four-byte packet are all the data the file has.
             tga += QByteArray("\x81\0\0\xFF", 4).repeated(4);
             // Saved with no extension, so only the content can identify the file.
             EXPECT_TRUE(writeBytes(path("huge"), tga));
             return path("huge");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = ImageReader::OpenAsPicture(c.make());
        EXPECT_FALSE(result.picture);
        // Refusals from this test must give a reason that mentions megapixels.
        EXPECT_TRUE(result.reason.contains("megapixels")) << result.reason.toStdString();
    }
}

// Under the limit but far larger than their data: ImageMagick would allocate gigabytes from the
// header before noticing, so these are refused from the header and the file size.
TEST_F(ReaderTest, RefusesFilesTooShortForTheirHeaderBeforeDecoding) {
    const struct {
        const char* name;
        std::function<QByteArray()> make;
    } cases[] = {
        {"psd",
         [] {
             // A genuine 4x4 flat PSD patched to claim 20000x20000. It holds 48 bytes of pixel
             // data against the 1.2 billion that three planes would need.
             QByteArray psd = flatPsd(quadrants(4, 4));
             putBig32(psd, 14, 20000);
             putBig32(psd, 18, 20000);
             return psd;
         }},
        {"sgi",
         [] {
             QByteArray sgi(512 + 64, '\0');
             putBig16(sgi, 0, 0x01DA);
             sgi[3] = 1;
             putBig16(sgi, 4, 3);
             putBig16(sgi, 6, 20000);
             putBig16(sgi, 8, 20000);
             putBig16(sgi, 10, 3);
             return sgi;
         }},
        {"rle tga",
         [] {
             QByteArray tga(18, '\0');
             tga[2] = 10;
             tga[12] = tga[13] = '\xFF';  // 65535 x 7000
             tga[14] = 0x58;
             tga[15] = 0x1B;
             tga[16] = 24;
             // 256 bytes of packets against a claimed 65535 x 7000, which is 458,745,000 pixels.
             return tga + QByteArray("\x81\0\0\xFF", 4).repeated(64);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each file is named after its case, with no extension.
        const QString file = path(QStringLiteral("claims-") + c.name);
        ASSERT_TRUE(writeBytes(file, c.make()));
        const ReadResult result = ImageReader::OpenAsPicture(file);
        EXPECT_FALSE(result.picture);
        // The reason must say truncated, as distinct from the megapixels refusal of the previous
        // test.
        EXPECT_TRUE(result.reason.contains("truncated")) << result.reason.toStdString();
    }
}

TEST_F(ReaderTest, ImageMagickRunsUnderOurPolicyOnly) {
    // PSD, SGI and TGA must be readable. Each coder in the second list must be refused, among them
    // BMP, PNG, JPEG and GIF, which Qt's readers cover in the other tests.
    EXPECT_TRUE(MagickRuntime::policyInForce());
    for (const char* coder : {"PSD", "SGI", "TGA"}) {
        EXPECT_TRUE(MagickRuntime::mayRead(coder)) << coder;
    }
    for (const char* coder :
         {"BMP", "MVG", "MSL", "TXT", "SVG", "PNG", "JPEG", "GIF", "PDF", "EPHEMERAL", "INLINE",
          "URL", "HTTPS", "X", "SCREENSHOT", "VID", "MPC"}) {
        EXPECT_FALSE(MagickRuntime::mayRead(coder)) << coder;
    }
}

// The shipped policy, given to ImageMagick's own tools: a drawing that reads fine under the
// system's policy is refused under ours, the coders we use still work, and the limits are ours.
TEST_F(ReaderTest, ShippedPolicyRefusesOtherCodersToImageMagickItself) {
    const QString drawing = path("drawing.mvg");
    ASSERT_TRUE(writeBytes(drawing, "viewbox 0 0 8 8 fill red rectangle 0 0 4 4\n"));
    // This runs under the system policy first and must succeed, which shows the drawing itself is
    // readable.
    run(QStringLiteral("identify"), {"MVG:" + drawing});

    QTemporaryDir policyDir;
    ASSERT_TRUE(policyDir.isValid());
    ASSERT_TRUE(writeBytes(policyDir.filePath("policy.xml"), MagickRuntime::policyXml()));
    QProcessEnvironment ours = toolEnvironment();
    // The shipped XML is written into a directory of its own, and the tools are pointed at it
    // through this variable.
    ours.insert(QStringLiteral("MAGICK_CONFIGURE_PATH"), policyDir.path());

    // The drawing read as MVG and as TXT, and the PNG source, must each fail with a security
    // policy message.
    for (const QString& refused : {"MVG:" + drawing, "TXT:" + drawing, source_}) {
        SCOPED_TRACE(refused.toStdString());
        QProcess identify;
        identify.setProcessEnvironment(ours);
        identify.start(QStringLiteral("identify"), {refused});
        ASSERT_TRUE(identify.waitForFinished(60000));
        EXPECT_NE(identify.exitCode(), 0);
        EXPECT_TRUE(identify.readAllStandardError().contains("security policy"));
    }
    // A true-colour PSD must still be read in the same environment.
    run(QStringLiteral("identify"), {magickFile("ok.psd", "PSD", {"-type", "TrueColor"})}, ours);

    QProcess limits;
    limits.setProcessEnvironment(ours);
    limits.start(QStringLiteral("identify"), {"-list", "resource"});
    ASSERT_TRUE(limits.waitForFinished(60000));
    const QByteArray listing = limits.readAllStandardOutput();
    // identify -list resource must report the policy's area and width limits.
    EXPECT_TRUE(listing.contains("Area: 500MP")) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Width: 500KP")) << listing.toStdString();
}

// Whichever thread is first to need ImageMagick starts it; the others must wait for that.
TEST_F(ReaderTest, ReadsFromSeveralThreadsAtOnce) {
    const QStringList files = {magickFile("p.psd", "PSD", {"-type", "TrueColor"}),
                               magickFile("s.sgi", "SGI"), qtFile("j.jpg", "jpeg", 95),
                               magickFile("r.tga", "TGA", {"-compress", "RLE"})};
    // The vector is presized so each thread writes only its own element, and all threads are
    // joined before any result is read.
    std::vector<ReadResult> results(size_t(files.size()));
    std::vector<std::thread> threads;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // i is captured by value, while files and results are captured by reference and stay alive
        // until the joins.
        threads.emplace_back([&, i] { results[size_t(i)] = ImageReader::OpenAsPicture(files[i]); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(files[qsizetype(i)].toStdString());
        ASSERT_TRUE(results[i].picture) << results[i].reason.toStdString();
        expectCorners(results[i].picture->image(), kUpright, 12);
    }
}

}  // namespace

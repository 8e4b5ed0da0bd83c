/*
 * Checks PngReader::openWithMask against PNG files made by Qt's writer, by ImageMagick's convert
 * tool, and by editing the bytes directly. Each test builds its files in the fixture's temporary
 * directory. It then opens them with a gamma argument and compares the picture's pixels and its
 * first mask scan line with the colours that were written. The fixture's convert helper returns
 * the bare output path, so a case can mix that output with Qt's files. A refusal is checked as a
 * null picture together with a non-empty reason.
 */
#include "PngReader.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <vector>

#include <gtest/gtest.h>

#include "TestFiles.h"

namespace {

// Colours with every kind of alpha: none, a little, most, all.
const std::vector<QRgb> kPixels = {qRgba(200, 40, 60, 0), qRgba(200, 40, 60, 64),
                                   qRgba(10, 220, 90, 200), qRgba(90, 90, 250, 255)};

// Builds a one-row ARGB32 image with one pixel per entry, in order, so pixel x of the result is
// pixels[x].
QImage row(const std::vector<QRgb>& pixels) {
    QImage image(int(pixels.size()), 1, QImage::Format_ARGB32);
    for (size_t x = 0; x < pixels.size(); ++x) {
        image.setPixel(int(x), 0, pixels[x]);
    }
    return image;
}

// A gAMA chunk declaring gamma (in the file's units of 1/100000), put right after IHDR.
QByteArray withGammaChunk(QByteArray png, quint32 gamma) {
    // The chunk is sixteen bytes: length, type, the four-byte gamma value, then the CRC. The
    // length written is 4 because it counts only the data.
    QByteArray chunk(4 + 4 + 4 + 4, '\0');
    qToBigEndian<quint32>(4, chunk.data());
    chunk.replace(4, 4, "gAMA");
    qToBigEndian<quint32>(gamma, chunk.data() + 8);
    // The CRC covers the type and the data, the eight bytes from offset 4, and leaves out the
    // length field.
    qToBigEndian<quint32>(crc32(chunk.mid(4, 8)), chunk.data() + 12);
    // The 8 signature bytes plus IHDR's length 4, type 4, 13 data bytes and CRC 4 give 33, so the
    // new chunk lands between IHDR and whatever followed it.
    constexpr qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;  // signature, then IHDR
    png.insert(afterHeader, chunk);
    return png;
}

// Each test gets a fresh temporary directory, and SetUp stops the test if that directory could not
// be created.
class PngReaderTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Runs convert with from, then the options, then to, where to carries a coder prefix such as
    // "PNG:". Failing to finish within a minute, or a non-zero exit, is recorded as a test failure
    // but does not stop the caller.
    QString convert(const QString& from, const QStringList& options, const QString& to) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removing this variable keeps the tool on its default configuration rather than one named
        // in the test's environment.
        environment.remove(QStringLiteral("MAGICK_CONFIGURE_PATH"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("convert"), QStringList{from} + options + QStringList{to});
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // Strips everything up to the first colon, so "PNG:grey.png" comes back as "grey.png". A
        // target without a colon gives indexOf -1 and is returned whole.
        return to.mid(to.indexOf(':') + 1);
    }

    QTemporaryDir dir_;
};

// Every way a PNG stores colour and alpha: the colours as stored, the mask 255 - alpha exactly.
TEST_F(PngReaderTest, ReadsColoursWithAlphaAsTheMask) {
    const QString rgba = path("rgba.png");
    ASSERT_TRUE(row(kPixels).save(rgba));

    const QString deep = path("rgba16.png");
    ASSERT_TRUE(row(kPixels).convertToFormat(QImage::Format_RGBA64).save(deep));

    // A palette image whose colour table is kPixels, with pixel x holding index x. The file
    // therefore stores the same four colours as the RGBA cases, through its palette and its
    // transparency.
    QImage indexed(int(kPixels.size()), 1, QImage::Format_Indexed8);
    indexed.setColorTable(QList<QRgb>(kPixels.begin(), kPixels.end()));
    for (int x = 0; x < indexed.width(); ++x) {
        indexed.setPixel(x, 0, uint(x));
    }
    const QString palette = path("palette.png");
    ASSERT_TRUE(indexed.save(palette));

    const std::vector<QRgb> greys = {qRgba(0, 0, 0, 0), qRgba(70, 70, 70, 64),
                                     qRgba(160, 160, 160, 200), qRgba(255, 255, 255, 255)};
    const QString greySource = path("grey-source.png");
    ASSERT_TRUE(row(greys).save(greySource));
    // PNG colour type 4: one grey sample and an alpha sample a pixel.
    const QString greyAlpha =
        convert(greySource, {"-define", "png:color-type=4"}, "PNG:" + path("grey.png"));
    // Byte 25 is IHDR's colour type, after 8 signature, 4 length, 4 type, 4 width, 4 height and 1
    // bit-depth bytes. The assertion confirms the tool really wrote type 4.
    ASSERT_EQ(readBytes(greyAlpha).at(25), 4);

    const struct {
        const char* name;
        QString file;
        std::vector<QRgb> pixels;
    } cases[] = {
        {"8-bit RGBA", rgba, kPixels},
        {"16-bit RGBA", deep, kPixels},
        {"palette with transparency", palette, kPixels},
        {"grey with alpha", greyAlpha, greys},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A gamma of 0.0 asks for no correction, so the values stored in the file are what gets
        // compared.
        const ReadResult result = PngReader::openWithMask(c.file, 0.0);
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        ASSERT_EQ(result.picture->Width(), int(c.pixels.size()));
        const QImage mask = result.picture->maskImage();
        for (int x = 0; x < result.picture->Width(); ++x) {
            SCOPED_TRACE(x);
            const QRgb expected = c.pixels[size_t(x)];
            const QRgb actual = result.picture->image().pixel(x, 0);
            // The mask is read as one byte per pixel from the first scan line. For kPixels[1],
            // whose alpha is 64, the expected byte is 191.
            EXPECT_EQ(mask.constScanLine(0)[x], 255 - qAlpha(expected));
            // For a fully transparent pixel only the mask byte is checked, not the colour.
            if (qAlpha(expected) != 0) {
                EXPECT_EQ(actual, expected);
            }
        }
    }
}

// Content decides here: a PNG saved under a .jpg name opens, while every other file below is
// refused with a reason, despite its .png name.
TEST_F(PngReaderTest, ReadsOnlyFilesWithThePngSignature) {
    const QImage image = row(kPixels);
    const QString png = path("really-a-png.jpg");
    ASSERT_TRUE(image.save(png, "png"));
    const ReadResult accepted = PngReader::openWithMask(png, 0.0);
    ASSERT_TRUE(accepted.picture) << accepted.reason.toStdString();

    const QString source = path("source.png");
    ASSERT_TRUE(image.save(source));
    // The refused files are JPEG and BMP from Qt; GIF, TGA and PSD from convert; the source PNG
    // cut to half its length; an empty file; and a path that is never created.
    const QString others[] = {
        [&] {
            EXPECT_TRUE(image.save(path("jpeg.png"), "jpeg"));
            return path("jpeg.png");
        }(),
        [&] {
            EXPECT_TRUE(image.save(path("bmp.png"), "bmp"));
            return path("bmp.png");
        }(),
        convert(source, {}, "GIF:" + path("gif.png")),
        convert(source, {}, "TGA:" + path("tga.png")),
        convert(source, {"-type", "TrueColorAlpha"}, "PSD:" + path("psd.png")),
        [&] {
            QByteArray truncated = readBytes(source);
            EXPECT_TRUE(writeBytes(path("truncated.png"), truncated.left(truncated.size() / 2)));
            return path("truncated.png");
        }(),
        [&] {
            EXPECT_TRUE(writeBytes(path("empty.png"), {}));
            return path("empty.png");
        }(),
        path("missing.png"),
    };
    for (const QString& file : others) {
        SCOPED_TRACE(file.toStdString());
        const ReadResult refused = PngReader::openWithMask(file, 0.0);
        EXPECT_FALSE(refused.picture);
        EXPECT_FALSE(refused.reason.isEmpty());
    }
}

// A gamma of 0.0 leaves the stored values alone even when the file declares a gamma; otherwise a
// declared gamma g is re-encoded to the one asked for, value^(asked / g), alpha untouched.
TEST_F(PngReaderTest, CorrectsGammaOnlyWhenAskedAndDeclared) {
    // With 1.0 declared and 0.5 asked, the exponent is 0.5/1.0. So 16 becomes 255·(16/255)^0.5 ≈
    // 63.9, which rounds to 64, and 64 becomes ≈ 127.7, which rounds to 128. Values 0 and 255 stay
    // put, and alpha 200 is unchanged.
    const std::vector<QRgb> stored = {qRgba(0, 16, 64, 200), qRgba(255, 64, 16, 200)};
    const std::vector<QRgb> squareRooted = {qRgba(0, 64, 128, 200), qRgba(255, 128, 64, 200)};
    const QString plainFile = path("plain.png");
    ASSERT_TRUE(row(stored).save(plainFile));
    const QByteArray plain = readBytes(plainFile);
    // The saved file must carry no gAMA chunk of its own, or the "none declared" cases would not
    // be what their names say.
    ASSERT_FALSE(plain.contains("gAMA"));
    const QString linearFile = path("linear.png");  // declares gamma 1.0
    // 100000 is gamma 1.0 in the chunk's units and 50000 is 0.5. Each file differs from plain only
    // by the inserted chunk.
    ASSERT_TRUE(writeBytes(linearFile, withGammaChunk(plain, 100000)));
    const QString halfFile = path("half.png");  // declares gamma 0.5
    ASSERT_TRUE(writeBytes(halfFile, withGammaChunk(plain, 50000)));

    const struct {
        const char* name;
        QString file;
        double gamma;
        const std::vector<QRgb>& expected;
    } cases[] = {
        {"none asked, none declared", plainFile, 0.0, stored},
        {"none asked, 1.0 declared", linearFile, 0.0, stored},
        {"0.5 asked, 1.0 declared", linearFile, 0.5, squareRooted},
        {"0.5 asked, 0.5 declared", halfFile, 0.5, stored},
        {"0.5 asked, none declared", plainFile, 0.5, stored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult result = PngReader::openWithMask(c.file, c.gamma);
        ASSERT_TRUE(result.picture) << result.reason.toStdString();
        for (int x = 0; x < int(c.expected.size()); ++x) {
            EXPECT_EQ(result.picture->image().pixel(x, 0), c.expected[size_t(x)]) << x;
        }
    }
}

}  // namespace

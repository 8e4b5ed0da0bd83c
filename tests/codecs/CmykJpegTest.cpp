#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include <gtest/gtest.h>

#include "CmykProfile.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "SourceMetadata.h"
#include "TestFiles.h"

namespace {

struct Ink {
    int c, m, y, k;  // per cent
};

// littleCMS's calculator: the sRGB colour the profile gives these inks.
QRgb transicc(const Ink& ink, const QString& profile) {
    const QByteArray line = QByteArray::number(ink.c) + ' ' + QByteArray::number(ink.m) + ' ' +
                            QByteArray::number(ink.y) + ' ' + QByteArray::number(ink.k) + '\n';
    const QList<QByteArray> v =
        runTool("transicc", {"-t0", "-n", "-s", "-i" + profile, "-o*sRGB"}, line)
            .simplified()
            .split(' ');
    if (v.size() < 3) {
        return 0;
    }
    auto level = [&](int i) {
        return std::clamp(static_cast<int>(std::lround(v[i].toDouble())), 0, 255);
    };
    return qRgb(level(0), level(1), level(2));
}

// A CMYK JPEG with a profile (ImageMagick writes the inks, exiftool adds the profile) reads as
// the sRGB colours the profile gives, as littleCMS's transicc works them out; its CMYK profile
// does not travel on into a saved RGB file.
TEST(CmykJpeg, ReadsThroughItsProfileAndTheProfileStaysBehind) {
    QTemporaryDir dir;
    const QString icc = dir.filePath("cmyk.icc");
    ASSERT_TRUE(writeBytes(icc, oddInksCmykProfile()));
    const Ink inks[4] = {{0, 100, 100, 0}, {100, 0, 60, 0}, {20, 40, 0, 30}, {0, 0, 0, 0}};
    QStringList args;
    for (const Ink& ink : inks) {
        args << "-size"
             << "16x16"
             << QStringLiteral("xc:cmyk(%1%,%2%,%3%,%4%)")
                    .arg(ink.c)
                    .arg(ink.m)
                    .arg(ink.y)
                    .arg(ink.k);
    }
    const QString path = dir.filePath("print.jpg");
    args << "+append"
         << "-quality"
         << "100" << path;
    runTool("convert", args);
    runTool("exiftool", {"-q", "-overwrite_original", "-ICC_Profile<=" + icc, path});
    ASSERT_EQ(runTool("identify", {"-format", "%r", path}).contains("CMYK"), true);

    const ReadResult read = ImageReader::OpenAsPicture(path);
    ASSERT_TRUE(read.picture) << read.reason.toStdString();
    ASSERT_EQ(read.picture->image().size(), QSize(64, 16));
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const QRgb expected = transicc(inks[i], icc);
        EXPECT_LE(channelDistance(read.picture->image().pixel(i * 16 + 8, 8), expected), 3)
            << std::hex << read.picture->image().pixel(i * 16 + 8, 8) << " vs " << expected;
    }

    EXPECT_TRUE(SourceMetadata::read(path)->iccProfile().isEmpty());
    const QString out = dir.filePath("out.jpg");
    ASSERT_TRUE(
        ImageWriter::writeJpeg(out, *read.picture, {}, {SourceMetadata::read(path), {}}).ok);
    EXPECT_TRUE(runTool("convert", {out, "icc:-"}).isEmpty());
}

}  // namespace

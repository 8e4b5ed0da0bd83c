#include "ColourMatch.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "DisplayP3.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "TestFiles.h"
#include "WatermarkComposer.h"

namespace {

// littleCMS's own calculator, relative colorimetric and clipped to the gamut, from one profile to
// another ("*sRGB" for the built-in sRGB).
QRgb transicc(QRgb colour, const QString& from, const QString& to) {
    const QByteArray line = QByteArray::number(qRed(colour)) + ' ' +
                            QByteArray::number(qGreen(colour)) + ' ' +
                            QByteArray::number(qBlue(colour)) + '\n';
    const QList<QByteArray> values =
        runTool("transicc", {"-t1", "-n", "-s", "-i" + from, "-o" + to}, line)
            .simplified()
            .split(' ');
    if (values.size() < 3) {
        return 0;
    }
    auto level = [&](int i) {
        return std::clamp(static_cast<int>(std::lround(values[i].toDouble())), 0, 255);
    };
    return qRgba(level(0), level(1), level(2), qAlpha(colour));
}

struct P3 {
    QTemporaryDir dir;
    QByteArray profile = displayP3Profile();
    QString iccPath = dir.filePath("p3.icc");
    P3() { writeBytes(iccPath, profile); }

    // A PNG file of `image` tagged with the Display P3 profile.
    QString taggedPng(const QString& name, const QImage& image) const {
        const QString path = dir.filePath(name);
        image.save(path, "PNG");
        runTool("exiftool", {"-q", "-overwrite_original", "-ICC_Profile<=" + iccPath, path});
        return path;
    }
};

TEST(ColourMatch, SrgbColoursLandWhereTransiccPutsThemInDisplayP3) {
    const P3 p3;
    for (const QRgb srgb : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 128, 0),
                            qRgba(30, 144, 255, 100), qRgb(255, 255, 255), qRgb(128, 128, 128)}) {
        const QRgb expected = transicc(srgb, "*sRGB", p3.iccPath);
        const QRgb got = ColourMatch::fromSrgb(srgb, p3.profile);
        EXPECT_LE(channelDistance(got, expected), 1)
            << std::hex << srgb << " gave " << got << ", transicc " << expected;
    }
    // Without a usable profile the picture is sRGB, and nothing changes.
    for (const QByteArray& none : {QByteArray(), QByteArray("not a profile")}) {
        EXPECT_EQ(ColourMatch::fromSrgb(qRgb(255, 0, 0), none), qRgb(255, 0, 0));
    }
}

// The whole road: a red PNG watermark (no profile: sRGB) on a Display P3 photo, composed and
// saved as PNG. The watermark has the P3 numbers of sRGB red, every other pixel is the photo's,
// and the file carries the photo's profile.
TEST(ColourMatch, RedWatermarkOnADisplayP3PhotoKeepsItsColourAndNothingElseChanges) {
    const P3 p3;
    QImage photoImage(40, 30, QImage::Format_ARGB32);
    Noise noise(7);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            photoImage.setPixel(x, y, qRgb(noise.next(), noise.next(), noise.next()));
        }
    }
    const QString photoPath = p3.taggedPng("photo.png", photoImage);
    QImage red(10, 8, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    const QString markPath = p3.dir.filePath("red.png");
    red.save(markPath, "PNG");

    const ReadResult orig = ImageReader::OpenAsPicture(photoPath);
    ASSERT_TRUE(orig.picture) << orig.reason.toStdString();
    const ReadResult mark = ImageReader::OpenAsPicture(markPath);
    ASSERT_TRUE(mark.picture);
    ColourMatch match;
    match.setPictureFile(photoPath);
    ASSERT_EQ(match.pictureProfile(), p3.profile);
    match.setWatermarkFile(markPath);

    Picture marked(40, 30);
    WatermarkSettings settings;
    settings.useFile = true;
    settings.offsetX = QStringLiteral("5");
    settings.offsetY = QStringLiteral("6");
    WatermarkComposer().compose(*orig.picture, marked, match.watermark(mark.picture).get(),
                                settings);
    const QString out = p3.dir.filePath("out.png");
    const WriteResult written =
        ImageWriter::writePng(out, marked, {}, {SourceMetadata::read(photoPath), {}});
    ASSERT_TRUE(written.ok) << written.reason.toStdString();

    EXPECT_EQ(runTool("convert", {out, "icc:-"}), p3.profile);
    const QImage saved = QImage(out).convertToFormat(QImage::Format_ARGB32);
    const QRgb p3Red = transicc(qRgb(255, 0, 0), "*sRGB", p3.iccPath);
    ASSERT_NE(p3Red, qRgb(255, 0, 0)) << "sRGB red lies inside P3: its numbers there differ";
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inMark = x >= 5 && x < 15 && y >= 6 && y < 14;
            if (inMark) {
                ASSERT_LE(channelDistance(saved.pixel(x, y), p3Red), 1) << x << "," << y;
            } else {
                ASSERT_EQ(saved.pixel(x, y), photoImage.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

// A watermark with a profile of its own: left alone on a photo with the same profile, turned
// into sRGB for an untagged photo.
TEST(ColourMatch, WatermarkWithItsOwnProfileIsConvertedFromThatProfile) {
    const P3 p3;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(qRgba(200, 40, 60, 180));
    const QString markPath = p3.taggedPng("mark.png", image);
    const auto mark = std::make_shared<const Picture>(image);

    ColourMatch match;
    match.setWatermarkFile(markPath);
    match.setPictureProfile(p3.profile);
    EXPECT_EQ(match.watermark(mark), mark);
    EXPECT_EQ(match.watermark(nullptr), nullptr);

    match.setPictureProfile({});
    const std::shared_ptr<const Picture> converted = match.watermark(mark);
    ASSERT_NE(converted, mark);
    EXPECT_LE(channelDistance(converted->image().pixel(2, 2),
                              transicc(qRgba(200, 40, 60, 180), p3.iccPath, "*sRGB")),
              1);
    EXPECT_EQ(match.watermark(mark), converted) << "converted once, not on every composition";
}

}  // namespace

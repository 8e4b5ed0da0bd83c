#include "PreviewLoader.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FolderItem.h"
#include "TestFiles.h"

namespace {

// The composed picture starts as an exact copy of the source, however the source was read: a
// JPEG's rows copied as they are decoded, a JPEG turned upright by its EXIF orientation (laid out
// anew after decoding), and a PNG copied afterwards.
TEST(PreviewLoader, TheComposedPictureStartsAsAnExactCopyOfTheSource) {
    QTemporaryDir dir;
    QImage picture(301, 203, QImage::Format_RGB32);
    Noise noise(3);
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            // Smooth with a little noise, so every row differs and JPEG keeps the detail.
            picture.setPixel(x, y,
                             qRgb((x + noise.next() / 16) & 255, (y * 3) & 255, (x + y) & 255));
        }
    }
    const QString jpeg = dir.filePath(QStringLiteral("upright.jpg"));
    const QString png = dir.filePath(QStringLiteral("photo.png"));
    const QString turned = dir.filePath(QStringLiteral("turned.jpg"));
    ASSERT_TRUE(picture.save(jpeg, "JPG", 90));
    ASSERT_TRUE(picture.save(png, "PNG"));
    ASSERT_TRUE(picture.save(turned, "JPG", 90));
    // Orientation 3, a half turn: the same size, so only the pixels tell.
    runTool(QStringLiteral("exiv2"),
            {QStringLiteral("-M"), QStringLiteral("set Exif.Image.Orientation Short 3"), turned});

    struct Case {
        const char* what;
        QString file;
        QImage expected;
    };
    const QImage upright(jpeg);
    const Case cases[] = {
        {"JPEG", jpeg, upright},
        {"JPEG turned upright", turned, upright.transformed(QTransform().rotate(180))},
        {"PNG", png, picture.convertToFormat(QImage::Format_ARGB32)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoadedPicture loaded = PreviewLoader::load(FolderItem(c.file), {});
        ASSERT_TRUE(loaded.orig && loaded.marked) << loaded.reason.toStdString();
        const QImage orig = loaded.orig->image().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(loaded.marked->image(), loaded.orig->image());
        // The decoders agree within a level or two; a row out of place would be far off.
        EXPECT_LE(maxChannelDifference(orig, c.expected.convertToFormat(QImage::Format_RGB32)), 3);
    }
}

}  // namespace

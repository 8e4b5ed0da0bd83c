/*
 * Checks that the image writers carry a source file's metadata into what they save. A CameraPhoto
 * fixture builds a small sideways JPEG full of EXIF, XMP, IPTC, a thumbnail and an ICC profile.
 * The picture and its SourceMetadata are read from that file and handed to each writer through the
 * Carried argument. The command lines of exiv2 and exiftool then read the saved files, and
 * ImageMagick's convert reads their profiles. Tag lists are compared as multisets, after
 * expectedTags rewrites the source list into what a correct save should hold.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "DisplayP3.h"
#include "ImageReader.h"
#include "ImageWriter.h"
#include "SourceMetadata.h"
#include "TestFiles.h"

namespace {

// Every tag exiv2's command line finds in a file, as "key value" lines with the value as exiv2
// prints it; a key may come more than once (IPTC keywords).
std::multiset<std::string> exiv2Tags(const QString& path) {
    std::multiset<std::string> tags;
    // Each line of exiv2's -pa listing is key, type, count and value, separated by runs of spaces.
    // simplified() collapses those runs, so a value's own inner spacing is collapsed too, and both
    // files are seen the same way.
    for (const QByteArray& line : runTool("exiv2", {"-q", "-pa", path}).split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // Lines with fewer than three fields, such as the empty one after the last newline, hold
        // no tag. The stored string drops type and count: "Exif.Image.Model Ascii <count> Test
        // Camera 1" becomes "Exif.Image.Model Test Camera 1".
        if (fields.size() < 3) {
            continue;
        }
        // key, type, count, value...
        tags.insert((fields[0] + ' ' + fields.mid(3).join(' ')).toStdString());
    }
    return tags;
}

// The key is everything before the first space. A string without a space comes back whole, because
// find gives npos and substr then takes the rest.
std::string keyOf(const std::string& tag) {
    return tag.substr(0, tag.find(' '));
}

bool isLocation(const std::string& key) {
    // rfind(prefix, 0) == 0 is a starts-with test, since it looks for the prefix only at position
    // 0. The GPS pointer tag counts as location too, so removing location also drops the pointer
    // to the GPS directory.
    return key.rfind("Exif.GPSInfo.", 0) == 0 || key == "Exif.Image.GPSTag" ||
           key.rfind("Xmp.exif.GPS", 0) == 0;
}

// Offsets to sub-directories, which change wherever the tags are laid out again.
bool isPointer(const std::string& key) {
    return key == "Exif.Image.ExifTag" || key == "Exif.Image.GPSTag" ||
           key == "Exif.Photo.InteroperabilityTag";
}

// A camera photo in miniature: a 64 x 48 JPEG lying on its side (Orientation 6) with EXIF (GPS,
// resolution, a thumbnail), XMP, IPTC and a Display P3 profile, all put there by exiftool.
struct CameraPhoto {
    // Members are initialised in declaration order, so dir is constructed before path asks it for
    // a file name and before the profile is written beside it.
    QTemporaryDir dir;
    QString path = dir.filePath("camera.jpg");
    QByteArray profile = displayP3Profile();

    CameraPhoto() {
        QImage image(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Channels stay within a byte with no clamping: at most 63 * 4 = 252, 47 * 5 = 235
                // and (63 + 47) * 2 = 220.
                image.setPixel(x, y, qRgb(x * 4, y * 5, (x + y) * 2));
            }
        }
        // Qt writes a plain JPEG first, and exiftool then adds every tag in place. The "<=" form
        // of an exiftool argument reads the value from the named file, which is how the thumbnail
        // and profile go in.
        image.save(path, "JPEG", 90);
        const QString thumb = dir.filePath("thumb.jpg");
        image.scaled(16, 12).save(thumb, "JPEG", 50);
        const QString icc = dir.filePath("p3.icc");
        writeBytes(icc, profile);
        QProcess exiftool;
        exiftool.start("exiftool", {"-q",
                                    "-overwrite_original",
                                    "-Make=Inkbloom Optics",
                                    "-Model=Test Camera 1",
                                    "-DateTimeOriginal=2026:07:14 10:30:00",
                                    "-ExposureTime=1/250",
                                    "-FNumber=5.6",
                                    "-ISO=200",
                                    "-XResolution=350",
                                    "-YResolution=350",
                                    "-ResolutionUnit=inches",
                                    "-Orientation#=6",
                                    "-ExifImageWidth=64",
                                    "-ExifImageHeight=48",
                                    "-GPSLatitude=48.8566",
                                    "-GPSLatitudeRef=N",
                                    "-GPSLongitude=2.3522",
                                    "-GPSLongitudeRef=E",
                                    "-GPSAltitude=35",
                                    "-XMP-dc:Title=Harbour at dawn",
                                    "-XMP-dc:Creator=A. Photographer",
                                    "-XMP-xmp:Rating=4",
                                    "-IPTC:Keywords=harbour",
                                    "-IPTC:Keywords=boats",
                                    "-IPTC:City=Brest",
                                    "-ThumbnailImage<=" + thumb,
                                    "-ICC_Profile<=" + icc,
                                    path});
        // Waits up to 60 seconds. The first test checks afterwards that the tags it depends on are
        // present.
        exiftool.waitForFinished(60000);
    }
};

// One writer that accepts carried metadata, with a name for traces and the extension for its
// output file.
struct Output {
    const char* name;
    const char* extension;
    std::function<WriteResult(const QString&, const Picture&, const ImageWriter::Carried&)> write;
};

// Built once, on the first call.
const std::vector<Output>& carryingFormats() {
    static const std::vector<Output> formats{
        {"JPEG", "jpg",
         [](const QString& p, const Picture& pic, const ImageWriter::Carried& c) {
             return ImageWriter::writeJpeg(p, pic, {}, c);
         }},
        {"PNG", "png",
         [](const QString& p, const Picture& pic, const ImageWriter::Carried& c) {
             return ImageWriter::writePng(p, pic, {}, c);
         }},
        {"PSD", "psd",
         [](const QString& p, const Picture& pic, const ImageWriter::Carried& c) {
             return ImageWriter::writePsd(p, pic, {}, c);
         }},
    };
    return formats;
}

// What the saved file should say, from the source's tags: everything but the thumbnail, with
// Orientation 1 and the upright picture's dimensions, and without GPS when asked.
std::multiset<std::string> expectedTags(const std::multiset<std::string>& source,
                                        bool removeLocation) {
    // Rewrites each source tag. For example, with removeLocation set, Exif.GPSInfo.GPSLatitude is
    // skipped, while PixelXDimension 64 becomes 48 because the saved picture is the upright 48 x
    // 64 one.
    std::multiset<std::string> expected;
    for (const std::string& tag : source) {
        const std::string key = keyOf(tag);
        // Thumbnail tags go because the saved files have no thumbnail. Pointer tags go because
        // their offsets differ in any rewritten file, and the test strips them from the saved list
        // as well.
        if (key.rfind("Exif.Thumbnail.", 0) == 0 || isPointer(key) ||
            (removeLocation && isLocation(key))) {
            continue;
        }
        if (key == "Exif.Image.Orientation") {
            expected.insert(key + " top, left");
        } else if (key == "Exif.Photo.PixelXDimension") {
            expected.insert(key + " 48");
        } else if (key == "Exif.Photo.PixelYDimension") {
            expected.insert(key + " 64");
        } else {
            expected.insert(tag);
        }
    }
    return expected;
}

TEST(WriterMetadata, KeepsEveryTagButThumbnailAndOrientationAndTheProfileByteForByte) {
    const CameraPhoto photo;
    const std::multiset<std::string> source = exiv2Tags(photo.path);
    // The fixture must have what the saved files are checked for.
    for (const char* key : {"Exif.Image.Orientation", "Exif.GPSInfo.GPSLatitude",
                            "Exif.Thumbnail.JPEGInterchangeFormat", "Xmp.dc.title",
                            "Iptc.Application2.Keywords", "Exif.Photo.PixelXDimension"}) {
        ASSERT_TRUE(std::any_of(source.begin(), source.end(), [&](const std::string& t) {
            return keyOf(t) == key;
        })) << key;
    }
    // convert with icc:- prints the embedded profile, so the fixture's profile is checked byte for
    // byte before any save.
    ASSERT_EQ(runTool("convert", {photo.path, "icc:-"}), photo.profile);

    const ReadResult read = ImageReader::OpenAsPicture(photo.path);
    ASSERT_TRUE(read.picture) << read.reason.toStdString();
    // Orientation 6 makes the reader turn the 64 x 48 pixels, so every writer receives a picture
    // 48 wide and 64 high.
    ASSERT_EQ(read.picture->image().size(), QSize(48, 64));  // turned upright
    const auto metadata = SourceMetadata::read(photo.path);
    ASSERT_TRUE(metadata->problem().isEmpty()) << metadata->problem().toStdString();

    for (const Output& format : carryingFormats()) {
        for (const bool removeLocation : {false, true}) {
            SCOPED_TRACE(std::string(format.name) + (removeLocation ? " without GPS" : ""));
            // The files are named out0.jpg, out1.jpg and so on, with the digit taken from
            // removeLocation. The checks after the loop read the out0 files, which keep their
            // location.
            const QString out = photo.dir.filePath(
                QStringLiteral("out%1.%2").arg(removeLocation).arg(format.extension));
            // The Carried argument pairs the metadata with two flags. The first asks for tags, as
            // the next test shows by passing false and finding none. The second is removeLocation.
            const WriteResult result =
                format.write(out, *read.picture, {metadata, {true, removeLocation}});
            ASSERT_TRUE(result.ok) << result.reason.toStdString();
            EXPECT_TRUE(result.note.isEmpty()) << result.note.toStdString();

            std::multiset<std::string> written = exiv2Tags(out);
            // Pointer offsets are removed from the saved side too, matching expectedTags.
            std::erase_if(written, [](const std::string& t) { return isPointer(keyOf(t)); });
            EXPECT_EQ(written, expectedTags(source, removeLocation));
            // A second reader agrees that the thumbnail is gone and the location is as chosen.
            EXPECT_TRUE(runTool("exiftool", {"-b", "-ThumbnailImage", out}).isEmpty());
            EXPECT_EQ(runTool("exiftool", {"-s3", "-GPSLatitudeRef", out}).trimmed().isEmpty(),
                      removeLocation);
            EXPECT_EQ(runTool("exiftool", {"-s3", "-Model", out}).trimmed(), "Test Camera 1");
            // [0] limits convert to the file's first image, so that a file read as several images
            // yields a single profile.
            EXPECT_EQ(runTool("convert", {out + "[0]", "icc:-"}), photo.profile);
        }
    }
    // The formats' own resolution fields agree with EXIF's 350 dpi rather than Qt's 96.
    EXPECT_EQ(runTool("exiftool", {"-s3", "-JFIF:XResolution", "-JFIF:ResolutionUnit",
                                   photo.dir.filePath("out0.jpg")})
                  .simplified(),
              "350 inches");
    // PNG records resolution in pixels per metre: 350 / 0.0254 = 13779.5, rounded to 13780.
    EXPECT_EQ(runTool("exiftool", {"-s3", "-PNG:PixelsPerUnitX", photo.dir.filePath("out0.png")})
                  .trimmed(),
              "13780");
}

// The pixels are written as they are: the profile describes them, nothing converts them.
TEST(WriterMetadata, ProfileGoesWithUnconvertedPixelsAndTagsOnlyWhenAsked) {
    const CameraPhoto photo;
    const ReadResult read = ImageReader::OpenAsPicture(photo.path);
    ASSERT_TRUE(read.picture);
    const auto metadata = SourceMetadata::read(photo.path);

    const QString png = photo.dir.filePath("bare.png");
    // With tags switched off the profile still goes in, and exiv2 finds nothing at all in the
    // file.
    ASSERT_TRUE(ImageWriter::writePng(png, *read.picture, {}, {metadata, {false, false}}).ok);
    EXPECT_EQ(runTool("convert", {png, "icc:-"}), photo.profile);
    EXPECT_TRUE(exiv2Tags(png).empty());
    const QImage back(png);  // Qt keeps the profile beside the pixels, unapplied
    // A difference of 0 on every channel shows that no colour conversion was applied on writing.
    EXPECT_EQ(maxChannelDifference(read.picture->image(), back), 0);

    // Version 5 BMP headers hold a profile too.
    const QString bmp = photo.dir.filePath("v5.bmp");
    // Empty flags leave the Carried options at their defaults. Only the profile is checked here.
    ASSERT_TRUE(
        ImageWriter::writeBmp(bmp, *read.picture, {ImageWriter::BmpHeader::V5}, {metadata, {}}).ok);
    EXPECT_EQ(runTool("convert", {bmp, "icc:-"}), photo.profile);
}

// A source without any metadata, or one Exiv2 cannot read, still saves; nothing is invented.
TEST(WriterMetadata, SourceWithoutMetadataSavesPlainly) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.png");
    QImage(8, 8, QImage::Format_RGB32).save(plain);
    const QString junk = dir.filePath("junk.jpg");
    writeBytes(junk, "not a picture at all");
    // There are three sources with nothing to carry: a PNG Qt wrote bare, bytes that are no image,
    // and a path with no file. The loop uses read's result without a null check, so read must
    // return an object even for the missing file.
    for (const QString& source : {plain, junk, dir.filePath("missing.jpg")}) {
        const auto metadata = SourceMetadata::read(source);
        EXPECT_FALSE(metadata->hasTags());
        EXPECT_TRUE(metadata->iccProfile().isEmpty());
        // The same output path is reused each round, so each save replaces the previous one.
        const QString out = dir.filePath("out.jpg");
        Picture picture(8, 8);
        picture.image().fill(qRgb(1, 2, 3));
        const WriteResult result = ImageWriter::writeJpeg(out, picture, {}, {metadata, {}});
        ASSERT_TRUE(result.ok) << result.reason.toStdString();
        EXPECT_TRUE(result.note.isEmpty()) << result.note.toStdString();
        // No tags in the result shows that the writer adds none of its own.
        EXPECT_TRUE(exiv2Tags(out).empty());
    }
}

}  // namespace

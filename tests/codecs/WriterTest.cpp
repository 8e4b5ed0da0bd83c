/*
 * Tests the image writers from outside, in four groups. Each format's file is decoded again by
 * ImageMagick and by the app's own reader, and compared with the source pixels. JPEG's size target
 * is checked against a brute-force search and plain JPEG output against cjpeg, while PNG effort is
 * read back from the zlib header. The failure cases check that a failed save reports why and
 * leaves the destination as it was. Helpers make deterministic pictures, run command-line tools
 * through QProcess and list folders, so any leftover temporary file shows up in the entry checks.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include "TestFiles.h"

#include "ImageReader.h"
#include "ImageWriter.h"
#include "Picture.h"
#include "WriterJpeg.h"

namespace {

using Writer = std::function<WriteResult(const QString&, const Picture&)>;

// A picture with a colour gradient, a half-transparent quarter (bottom right) and a fully
// transparent corner (top left), so that both kept alpha and flattening show.
Picture patternPicture(int width = 64, int height = 48) {
    Picture picture(width, height);
    for (int y = 0; y < height; ++y) {
        // Rows are written through scanLine as QRgb words, which relies on the picture's image
        // holding 32 bits per pixel.
        auto* row = reinterpret_cast<QRgb*>(picture.image().scanLine(y));
        for (int x = 0; x < width; ++x) {
            int alpha = 255;
            // The half-transparent quarter is checked first. At the default size it covers x
            // 32..63 and y 24..47, so the 8 x 8 transparent corner at the top left never overlaps
            // it.
            if (x >= width / 2 && y >= height / 2) {
                alpha = 128;
            } else if (x < 8 && y < 8) {
                alpha = 0;
            }
            // % binds like *, so each term is (x * 3) % 200 and so on. For width 64, red runs from
            // 40 to 229 and blue from 200 down to 74.
            row[x] = qRgba(40 + x * 3 % 200, 30 + y * 4 % 200, 200 - x * 2 % 200, alpha);
        }
    }
    return picture;
}

// Pseudo-random texture, which JPEG cannot squeeze much: sizes then respond to quality the way a
// photograph's do.
Picture noisyPicture(int width, int height) {
    Picture picture(width, height);
    // A fixed seed makes every run draw the same noise, so encoded sizes and cjpeg's output repeat
    // exactly.
    quint32 state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.image().scanLine(y));
        for (int x = 0; x < width; ++x) {
            // This is a linear congruential step, and unsigned arithmetic wraps modulo 2^32 by
            // definition.
            state = state * 1664525u + 1013904223u;
            // The top bits are taken because the low bits of such a generator repeat with short
            // periods.
            const int noise = static_cast<int>(state >> 27);  // 0..31
            // Gradient plus noise, wrapped with % 256 to stay within a byte. At width 64, x = 63
            // gives 63 * 255 / 64 = 250, and noise 31 wraps that to 25.
            row[x] = qRgb((x * 255 / width + noise) % 256, (y * 255 / height + noise) % 256,
                          (128 + noise * 3) % 256);
        }
    }
    return picture;
}

QRgb flattenedOnWhite(QRgb p) {
    const int a = qAlpha(p);
    // Blends a channel over white with rounding. c = 40 at alpha 128 gives (5120 + 32385 + 127) /
    // 255 = 147. Alpha 0 gives 255, and alpha 255 gives c itself.
    auto blend = [a](int c) { return (c * a + 255 * (255 - a) + 127) / 255; };
    return qRgb(blend(qRed(p)), blend(qGreen(p)), blend(qBlue(p)));
}

QString run(const QString& program, const QStringList& arguments, QByteArray* out = nullptr) {
    QProcess process;
    process.start(program, arguments);
    // Waits up to a minute and returns what the program printed. Callers judge success only from
    // that output.
    process.waitForFinished(60000);
    const QByteArray stdoutBytes = process.readAllStandardOutput();
    // The raw bytes go out before trimming, because binary output such as RGBA pixels or a profile
    // must keep every byte.
    if (out) {
        *out = stdoutBytes;
    }
    return QString::fromUtf8(stdoutBytes).trimmed();
}

// ImageMagick's view of a file: "format width height compression quality".
QString identify(const QString& path) {
    // [0] restricts identify to the first image. %Q is ImageMagick's estimate of the JPEG quality,
    // which the JPEG tests compare.
    return run("identify", {"-format", "%m %w %h %C %Q", path + "[0]"});
}

// The first image of a file as ImageMagick decodes it, 8-bit RGBA.
QImage decodeWithMagick(const QString& path, int width, int height) {
    QByteArray raw;
    run("convert", {path + "[0]", "-depth", "8", "rgba:-"}, &raw);
    // Any size other than width * height * 4 bytes (12288 for 64 x 48) means convert failed or
    // decoded another size. A null image is returned, and the callers assert against it.
    if (raw.size() != qsizetype{width} * height * 4) {
        return {};
    }
    QImage image(width, height, QImage::Format_RGBA8888);
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), raw.constData() + qsizetype{y} * width * 4,
                    static_cast<size_t>(width) * 4);
    }
    return image.convertToFormat(QImage::Format_ARGB32);
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One row of the round-trip table: how to write the file, what identify must report, and how close
// the decoded pixels must come.
struct Format {
    const char* name;
    Writer write;
    const char* extension;    // TGA has no signature: ImageMagick goes by the extension
    const char* magick;       // identify's format name
    const char* compression;  // identify's compression name
    // False means the writer must flatten onto white, which expectMatches checks against
    // flattenedOnWhite.
    bool keepsAlpha;
    int maxError;           // largest channel difference allowed
    double meanError;       // mean channel difference allowed
    int headerOffset = -1;  // a byte the format's header must hold, -1 for none
    // Read as an unsigned byte at headerOffset.
    int headerValue = 0;
};

// Lets gtest print a parameter by its name in failure messages.
std::ostream& operator<<(std::ostream& os, const Format& f) {
    return os << f.name;
}

class WriterRoundTrip : public ::testing::TestWithParam<Format> {};

// The decoded pixels against the source: alpha kept exactly, or everything opaque and matted onto
// white; colours within the format's tolerance (none where a pixel is fully transparent).
void expectMatches(const QImage& decoded, const Picture& picture, const Format& format) {
    int worst = 0;
    qint64 total = 0;
    int compared = 0;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            const QRgb source = picture.image().pixel(x, y);
            const QRgb got = decoded.pixel(x, y);
            QRgb expected = source;
            if (format.keepsAlpha) {
                ASSERT_EQ(qAlpha(got), qAlpha(source)) << x << "," << y;
                // Fully transparent pixels are skipped when alpha is kept, since their colour
                // carries nothing. In flattened formats every pixel counts, compared with its
                // blend over white.
                if (qAlpha(source) == 0) {
                    continue;
                }
            } else {
                ASSERT_EQ(qAlpha(got), 255) << x << "," << y;
                expected = flattenedOnWhite(source);
            }
            // Differences are per channel, so compared grows by three per pixel and the mean below
            // is a per-channel mean.
            for (const int d : {qRed(got) - qRed(expected), qGreen(got) - qGreen(expected),
                                qBlue(got) - qBlue(expected)}) {
                worst = std::max(worst, std::abs(d));
                total += std::abs(d);
                ++compared;
            }
        }
    }
    // JPEG, for example, allows one channel off by up to 48 but a mean of at most 2.0. The
    // lossless rows allow 0 for both.
    EXPECT_LE(worst, format.maxError);
    EXPECT_LE(static_cast<double>(total) / compared, format.meanError);
}

TEST_P(WriterRoundTrip, ReadsBackAtFullSizeWithAlphaKeptOrFlattened) {
    const Format& format = GetParam();
    QTemporaryDir dir;
    const QString name = QStringLiteral("out.") + format.extension;
    const QString path = dir.filePath(name);
    const Picture picture = patternPicture();

    const WriteResult result = format.write(path, picture);
    ASSERT_TRUE(result.ok) << result.reason.toStdString();

    // identify must print five fields. A value containing a space would split into more and fail
    // the size check.
    const QStringList facts = identify(path).split(' ');
    ASSERT_EQ(facts.size(), 5) << identify(path).toStdString();
    EXPECT_EQ(facts[0], format.magick);
    EXPECT_EQ(facts[1], "64");
    EXPECT_EQ(facts[2], "48");
    EXPECT_EQ(facts[3], format.compression);
    // -1 marks a row with no header byte to check.
    if (format.headerOffset >= 0) {
        const QByteArray bytes = contents(path);
        ASSERT_GT(bytes.size(), format.headerOffset);
        EXPECT_EQ(static_cast<uchar>(bytes[format.headerOffset]), format.headerValue);
    }

    // Two independent decoders: ImageMagick's command line, and the app's own reader.
    const QImage byMagick = decodeWithMagick(path, 64, 48);
    ASSERT_FALSE(byMagick.isNull());
    expectMatches(byMagick, picture, format);
    // The app's reader must give the same 64 x 48 size, so a writer that swaps or pads dimensions
    // fails here too.
    const ReadResult read = ImageReader::OpenAsPicture(path);
    ASSERT_TRUE(read.picture) << read.reason.toStdString();
    ASSERT_EQ(read.picture->image().size(), QSize(64, 48));
    expectMatches(read.picture->image(), picture, format);

    EXPECT_EQ(entries(dir.path()), QStringList{name}) << "no temporary file may stay behind";
}

WriteResult jpeg95(const QString& p, const Picture& pic) {
    // Quality 95 with 0 as the target, the same shape the cjpeg test uses for a save with no size
    // limit.
    return ImageWriter::writeJpeg(p, pic, {95, 0});
}

// The name generator turns each row's name into the test name. gtest requires those names to be
// unique and made of letters, digits and underscores, hence PNG_fast rather than "PNG fast".
INSTANTIATE_TEST_SUITE_P(
    EachFormat, WriterRoundTrip,
    ::testing::Values(Format{"JPEG", jpeg95, "jpg", "JPEG", "JPEG", false, 48, 2.0},
                      Format{"PNG_fast",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writePng(p, pic,
                                                              {ImageWriter::kFastPngEffort});
                             },
                             "png", "PNG", "Zip", true, 0, 0},
                      Format{"PNG_best",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writePng(p, pic, {ImageWriter::kMaxPngEffort});
                             },
                             "png", "PNG", "Zip", true, 0, 0},
                      // The header size sits at byte 14.
                      Format{"BMP_v3",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writeBmp(p, pic, {ImageWriter::BmpHeader::V3});
                             },
                             "bmp", "BMP3", "None", false, 0, 0, 14, 40},
                      Format{"BMP_v4",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writeBmp(p, pic, {ImageWriter::BmpHeader::V4});
                             },
                             "bmp", "BMP", "None", false, 0, 0, 14, 108},
                      Format{"BMP_v5",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writeBmp(p, pic, {ImageWriter::BmpHeader::V5});
                             },
                             "bmp", "BMP", "None", false, 0, 0, 14, 124},
                      // Byte 2 of an SGI file is its storage kind, 1 for run-length.
                      Format{"SGI_rle",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writeSgi(p, pic, {true});
                             },
                             "sgi", "SGI", "RLE", true, 0, 0, 2, 1},
                      Format{"SGI_plain",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writeSgi(p, pic, {false});
                             },
                             "sgi", "SGI", "None", true, 0, 0, 2, 0},
                      // Byte 2 of a TGA file is its image type: 10 run-length true colour, 2 plain.
                      Format{"TGA_rle",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writeTga(p, pic, {true});
                             },
                             "tga", "TGA", "RLE", true, 0, 0, 2, 10},
                      Format{"TGA_plain",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writeTga(p, pic, {false});
                             },
                             "tga", "TGA", "None", true, 0, 0, 2, 2},
                      Format{"PSD_rle",
                             [](const QString& p, const Picture& pic) {
                                 return ImageWriter::writePsd(p, pic, {true});
                             },
                             "psd", "PSD", "RLE", true, 1, 0.5},
                      Format{
                          "PSD_plain",
                          [](const QString& p,
                             const Picture& pic) { return ImageWriter::writePsd(p, pic, {false}); },
                          "psd", "PSD", "None", true, 1, 0.5}),
    [](const ::testing::TestParamInfo<Format>& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// JPEG size target

// The 64 entries of every quantisation table in a JPEG file.
std::vector<int> quantisationEntries(const QByteArray& jpeg) {
    std::vector<int> entries;
    // Starts after the two-byte start-of-image marker and walks marker segments. Each is 0xff, a
    // marker byte, then a big-endian length that counts its own two bytes but not the marker.
    for (qsizetype i = 2; i + 4 < jpeg.size();) {
        // A byte other than 0xff where a marker should be ends the walk, rather than reading data
        // as markers.
        if (static_cast<uchar>(jpeg[i]) != 0xff) {
            break;
        }
        const auto marker = static_cast<uchar>(jpeg[i + 1]);
        // For example, bytes 0x00 0x43 give 67: one 65-byte table plus the two length bytes.
        const int length = static_cast<uchar>(jpeg[i + 2]) * 256 + static_cast<uchar>(jpeg[i + 3]);
        if (marker == 0xdb) {
            // A DQT segment (0xdb) may hold several tables back to back. Each is one byte naming
            // precision and slot, then 64 entries, so t + k for k from 1 to 64 skips that byte.
            // This assumes 8-bit entries.
            for (qsizetype t = i + 4; t + 65 <= i + 2 + length; t += 65) {
                for (int k = 1; k <= 64; ++k) {
                    entries.push_back(static_cast<uchar>(jpeg[t + k]));
                }
            }
        }
        // Stops at start-of-scan (0xda), because entropy-coded data follows and is not laid out as
        // segments.
        if (marker == 0xda) {
            break;
        }
        i += 2 + length;
    }
    return entries;
}

struct TargetCase {
    const char* name;
    int width;
    int height;
    // The target lies between the sizes at fitAt and fitAt + 1; 0 makes it unreachable.
    int fitAt;
};

std::ostream& operator<<(std::ostream& os, const TargetCase& c) {
    return os << c.name;
}

class JpegTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(JpegTarget, WritesTheHighestQualityThatFitsOrTheLowest) {
    const TargetCase& c = GetParam();
    const Picture picture = noisyPicture(c.width, c.height);
    const QImage& image = picture.image();
    constexpr int chosen = 75;
    // Encodes in memory at quality q and takes the byte count. The midpoint below picks fitAt only
    // because sizes grow with quality.
    auto sizeAt = [&](int q) { return WriterJpeg::encode(image, q).bytes.size(); };
    // 300 bytes is the target for the unreachable cases, which expects even quality 1 to exceed it
    // at these sizes.
    qint64 target = 300;
    if (c.fitAt == chosen) {
        // A target equal to the size at 75 must be accepted, because the limit is at most the
        // target, not below it.
        target = sizeAt(chosen);
    } else if (c.fitAt > 0) {
        // Midpoint of neighbouring sizes. If quality 40 gives 9000 bytes and 41 gives 9200, the
        // target is 9100, which 40 meets and 41 does not.
        target = (sizeAt(c.fitAt) + sizeAt(c.fitAt + 1)) / 2;
    }
    // The answer by brute force: walk down from the chosen quality to the first that fits.
    int expected = 0;
    // The c.fitAt > 0 condition keeps expected at 0 for the unreachable cases without encoding at
    // all.
    for (int q = chosen; q >= 1 && expected == 0 && c.fitAt > 0; --q) {
        if (sizeAt(q) <= target) {
            expected = q;
        }
    }

    QTemporaryDir dir;
    const QString path = dir.filePath("target.jpg");
    // Asks for quality 75, unless the file would exceed target bytes.
    const WriteResult result = ImageWriter::writeJpeg(path, picture, {chosen, target});
    ASSERT_TRUE(result.ok) << result.reason.toStdString();
    const QStringList facts = identify(path).split(' ');
    ASSERT_EQ(facts.size(), 5);
    EXPECT_EQ(facts[1].toInt(), c.width);
    EXPECT_EQ(facts[2].toInt(), c.height);
    // When some quality fits, the file must fit and identify's quality estimate (field 4) must
    // equal that quality, with no note.
    if (expected > 0) {
        EXPECT_LE(QFileInfo(path).size(), target);
        EXPECT_EQ(facts[4].toInt(), expected);
        EXPECT_TRUE(result.note.isEmpty()) << result.note.toStdString();
    } else {
        // An unreachable target still gives a saved file, at the lowest quality, and the note says
        // the target was missed.
        EXPECT_TRUE(result.note.contains("could not be met")) << result.note.toStdString();
        // Quality 1 is the only one whose tables are 255 throughout (baseline caps them there).
        const std::vector<int> entries = quantisationEntries(contents(path));
        // A colour baseline file has two tables of 64 entries, one for luminance and one for
        // chrominance.
        ASSERT_EQ(entries.size(), 128u);
        EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](int e) { return e == 255; }));
    }
}

INSTANTIATE_TEST_SUITE_P(
    SmallAndSampled, JpegTarget,
    ::testing::Values(TargetCase{"small_middle", 320, 240, 40},
                      TargetCase{"small_exactly_at_chosen", 320, 240, 75},
                      TargetCase{"small_unreachable", 320, 240, 0},
                      // Large enough for the size to be predicted from a sample.
                      TargetCase{"large_middle", 2048, 1088, 50},
                      TargetCase{"large_just_below_chosen", 2048, 1088, 72},
                      TargetCase{"large_low", 2048, 1088, 30},
                      TargetCase{"large_unreachable", 2048, 1088, 0}),
    [](const ::testing::TestParamInfo<TargetCase>& param) {
        return std::string(param.param.name);
    });

// Without a limit the file is one encode at the quality shown: the very file libjpeg-turbo's cjpeg
// makes of the same pixels at that quality, for a picture of a few pixels as for a large one.
TEST(WriterJpeg, PlainSaveIsCjpegAtTheChosenQuality) {
    QTemporaryDir dir;
    // 7 x 5 and 64 x 42 do not fill whole blocks, so the edge padding must match cjpeg's as well.
    for (const QSize size : {QSize(7, 5), QSize(64, 42), QSize(2048, 1088)}) {
        for (const int quality : {75, 40}) {
            SCOPED_TRACE(QStringLiteral("%1x%2 q%3")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(quality)
                             .toStdString());
            const Picture picture = noisyPicture(size.width(), size.height());
            const QString ppm = dir.filePath("pixels.ppm");
            // cjpeg reads PPM, which holds no alpha, so RGB888 is the exact input both encoders
            // see; the noisy picture is opaque anyway.
            ASSERT_TRUE(picture.image().convertToFormat(QImage::Format_RGB888).save(ppm, "PPM"));
            const QString theirs = dir.filePath("cjpeg.jpg");
            // cjpeg keeps its defaults apart from quality, and the whole file is compared byte for
            // byte.
            run("cjpeg", {"-quality", QString::number(quality), "-outfile", theirs, ppm});
            const QString ours = dir.filePath("ours.jpg");
            const WriteResult result = ImageWriter::writeJpeg(ours, picture, {quality, 0});
            ASSERT_TRUE(result.ok) << result.reason.toStdString();
            const QByteArray expected = contents(theirs);
            ASSERT_FALSE(expected.isEmpty());
            // EXPECT_TRUE over == keeps a failure from printing two whole JPEG files.
            EXPECT_TRUE(contents(ours) == expected);
            // value(4) yields an empty string, and so 0, if identify printed fewer fields.
            EXPECT_EQ(identify(ours).split(' ').value(4).toInt(), quality);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// PNG effort

// The zlib header's level field: 0 fastest, 1 fast, 2 default, 3 maximum.
int zlibLevelClass(const QByteArray& png) {
    const qsizetype idat = png.indexOf("IDAT");
    // The data of the first IDAT starts 4 bytes after its type name with the zlib CMF byte. idat +
    // 5 is therefore FLG, whose top two bits are FLEVEL. The result is -1 when there is no IDAT.
    return idat < 0 ? -1 : static_cast<uchar>(png[idat + 5]) >> 6;
}

TEST(WriterPng, EffortReachesTheCompressor) {
    const Picture picture = patternPicture();
    QTemporaryDir dir;
    for (const auto& [effort, levelClass] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {3, 1}, {6, 2}, {9, 3}}) {
        const QString path = dir.filePath(QStringLiteral("e%1.png").arg(effort));
        ASSERT_TRUE(ImageWriter::writePng(path, picture, {effort}).ok);
        EXPECT_EQ(zlibLevelClass(contents(path)), levelClass) << "effort " << effort;
    }
}

// ---------------------------------------------------------------------------------------------
// Failures

struct NamedWriter {
    const char* name;
    const char* extension;
    Writer write;
};

const std::vector<NamedWriter>& allWriters() {
    // Each writer with its default options, so every failure case is tried in all six formats.
    static const std::vector<NamedWriter> writers{
        {"JPEG", "jpg",
         [](const QString& p, const Picture& pic) { return ImageWriter::writeJpeg(p, pic); }},
        {"PNG", "png",
         [](const QString& p, const Picture& pic) { return ImageWriter::writePng(p, pic); }},
        {"BMP", "bmp",
         [](const QString& p, const Picture& pic) { return ImageWriter::writeBmp(p, pic); }},
        {"SGI", "sgi",
         [](const QString& p, const Picture& pic) { return ImageWriter::writeSgi(p, pic); }},
        {"TGA", "tga",
         [](const QString& p, const Picture& pic) { return ImageWriter::writeTga(p, pic); }},
        {"PSD", "psd",
         [](const QString& p, const Picture& pic) { return ImageWriter::writePsd(p, pic); }},
    };
    return writers;
}

// Destinations that cannot be written even by root, each leaving what is there untouched.
TEST(WriterFailure, UnwritableDestinationsReportWhyAndTouchNothing) {
    const Picture picture = patternPicture();
    for (const NamedWriter& writer : allWriters()) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString ext = writer.extension;
        // Making and then removing gone yields a path whose parent folder does not exist.
        QDir(dir.path()).mkdir("gone");
        QDir(dir.path()).rmdir("gone");
        {
            QFile file(dir.filePath("notes.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("keep me");
        }
        // taken.<ext> is a non-empty folder at the destination name, so replacing it would mean
        // removing what is inside as well.
        QDir(dir.path()).mkpath("taken." + ext + "/inside");
        // A snapshot taken to prove that nothing was added, removed or left half-written.
        const QStringList before = entries(dir.path());

        // The last path lies under /proc, where creating a file is refused even for root.
        for (const QString& path : {dir.filePath("gone/out." + ext),       // folder deleted
                                    dir.filePath("notes.txt/out." + ext),  // parent is a file
                                    dir.filePath("taken." + ext),          // a folder is there
                                    QStringLiteral("/proc/inkbloom-out.") + ext}) {  // read-only
            const WriteResult result = writer.write(path, picture);
            EXPECT_FALSE(result.ok) << path.toStdString();
            // Every reason must name the path it failed on.
            EXPECT_TRUE(result.reason.contains(path)) << result.reason.toStdString();
        }
        EXPECT_EQ(entries(dir.path()), before);
        EXPECT_EQ(contents(dir.filePath("notes.txt")), "keep me");
        EXPECT_EQ(
            QDir(dir.filePath("taken." + ext)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{"inside"});
        EXPECT_FALSE(QFileInfo::exists("/proc/inkbloom-out." + ext));
    }
}

// A destination that is not a file is never replaced by one, even for root.
TEST(WriterFailure, DevicesPipesAndOverlongNamesAreRefusedWithAReason) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe.png");
    // A named pipe under a .png name, which the writers must refuse rather than replace with a
    // regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QString device = dir.filePath("null.png");
    const bool haveDevice =
        ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const QString link = dir.filePath("link.png");
    // A link to /dev/null, so the link's target decides, and the reason must still say device.
    ASSERT_TRUE(QFile::link("/dev/null", link));
    const Picture picture = patternPicture();
    for (const NamedWriter& writer : allWriters()) {
        SCOPED_TRACE(writer.name);
        for (const auto& [path, why] : std::vector<std::pair<QString, QString>>{
                 {fifo, "pipe"}, {link, "device"}, {QStringLiteral("/dev/null"), "device"}}) {
            const WriteResult result = writer.write(path, picture);
            EXPECT_FALSE(result.ok) << path.toStdString();
            EXPECT_TRUE(result.reason.contains(why)) << result.reason.toStdString();
        }
        if (haveDevice) {
            EXPECT_FALSE(writer.write(device, picture).ok);
        }
        // A 300-character name exceeds the 255-byte limit that Linux file systems commonly set for
        // one name.
        const QString overlong = dir.filePath(QString(300, QChar('n')) + "." + writer.extension);
        const WriteResult result = writer.write(overlong, picture);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.reason.contains("too long")) << result.reason.toStdString();
    }
    // Afterwards each special file must still be what it was: the pipe, the device and the link,
    // with /dev/null itself untouched.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    if (haveDevice) {
        ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A full disk: every format says so in the system's words, and the file that was there stays
// whole; a read-only one likewise. Needs a small file system of its own, which only a privileged
// test run can mount.
TEST(WriterFailure, FullOrReadOnlyDiskSaysSoAndKeepsTheExistingFile) {
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    // Mounting a 64 KB tmpfs over the temporary folder needs privilege. Without it the test is
    // skipped rather than failed.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    }
    // unmount is declared after dir, so its destructor runs first. The folder is therefore
    // unmounted before QTemporaryDir removes it, even when an ASSERT returns early.
    struct Unmount {
        QByteArray where;
        ~Unmount() { ::umount(where.constData()); }
    } unmount{mountPoint};
    // 1200 x 900 is 4,320,000 bytes of RGBA, and the noise keeps even compressed output above 64
    // KB.
    const Picture picture = noisyPicture(1200, 900);  // far more than 64 KB in every format
    for (const NamedWriter& writer : allWriters()) {
        SCOPED_TRACE(writer.name);
        const QString path = dir.filePath(QStringLiteral("photo.") + writer.extension);
        // Each format starts from a small file that still fits on the tiny disk.
        ASSERT_TRUE(writeBytes(path, "the previous picture"));
        const WriteResult result = writer.write(path, picture);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.reason.contains("No space left on device"))
            << result.reason.toStdString();
        EXPECT_TRUE(result.reason.contains(path)) << result.reason.toStdString();
        EXPECT_EQ(contents(path), "the previous picture");
        // Only the old file may be there, with no temporary left by the failed save.
        EXPECT_EQ(entries(dir.path()), QStringList{QFileInfo(path).fileName()});
        // Removed so the next format's entry check sees only its own file.
        QFile::remove(path);
    }
    // The same file system mounted read-only says that instead.
    ASSERT_TRUE(writeBytes(dir.filePath("photo.png"), "the previous picture"));
    // Remounting read-only keeps the same files, and writing now fails for that reason instead of
    // lack of space.
    ASSERT_EQ(::mount("tmpfs", mountPoint.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr),
              0);
    const WriteResult result = ImageWriter::writePng(dir.filePath("photo.png"), picture);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.contains("Read-only file system")) << result.reason.toStdString();
    EXPECT_EQ(contents(dir.filePath("photo.png")), "the previous picture");
}

// A picture the format cannot take (no pixels at all, or wider than the format can record) must
// not cost the user the file that was there.
TEST(WriterFailure, UnwritablePictureKeepsTheExistingFile) {
    const Picture empty(0, 0);
    // 70000 is above 65535, the largest width a 16-bit field holds, and JPEG, TGA and SGI store
    // widths in 16 bits.
    const Picture tooWide(70000, 1);
    for (const NamedWriter& writer : allWriters()) {
        SCOPED_TRACE(writer.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.") + writer.extension);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the previous picture");
        }
        std::vector<const Picture*> pictures{&empty};
        // A substring test on the name: JPEG, TGA and SGI match, while PNG, BMP and PSD do not.
        if (QByteArray("JPEG TGA SGI").contains(writer.name)) {
            pictures.push_back(&tooWide);  // the others record such widths
        }
        for (const Picture* picture : pictures) {
            // Only the outcome is checked: the save fails, gives a reason, and leaves the old
            // bytes with no temporary beside them.
            const WriteResult result = writer.write(path, *picture);
            EXPECT_FALSE(result.ok) << picture->Width();
            EXPECT_FALSE(result.reason.isEmpty());
            EXPECT_EQ(contents(path), "the previous picture");
            EXPECT_EQ(entries(dir.path()), QStringList{QFileInfo(path).fileName()});
        }
    }
}

// The picture being shown was read from the file it is saved over; its pixels are in memory.
TEST(WriterOverwrite, SavesOverTheFileThePictureCameFrom) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shown.png");
    ASSERT_TRUE(ImageWriter::writePng(path, patternPicture()).ok);
    // The pixels are decoded into memory before the file is replaced, so the writer overwrites the
    // very file the picture came from.
    Picture shown{QImage(path)};
    ASSERT_EQ(shown.Width(), 64);
    shown.image().fill(qRgba(10, 20, 30, 255));
    ASSERT_TRUE(ImageWriter::writePng(path, shown).ok);
    const QImage decoded = decodeWithMagick(path, 64, 48);
    ASSERT_FALSE(decoded.isNull());
    // (40, 30) lies in the quarter that was half-transparent, so the opaque fill colour there
    // shows the new pixels replaced the old.
    EXPECT_EQ(decoded.pixel(40, 30), qRgba(10, 20, 30, 255));
    EXPECT_EQ(entries(dir.path()), QStringList{"shown.png"});
}

}  // namespace

/*
 * Checks that a design written to a JSON file reads back as an equal design, with its watermark
 * PNG. The PNG path is stored relative to the design's folder when the PNG lies in or below it,
 * and absolute otherwise. Each kind of malformed file must give a reason naming the fault, an
 * unknown font opens with an installed family and a warning, and hostile bytes must give a reason
 * rather than a design. The fixture's SetUp puts marks/logo.png in a temporary folder. designWith
 * starts from the writer's own output for unusual() and replaces one member, so each failure comes
 * from that member alone.
 */
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DesignFile.h"
#include "TestFiles.h"

namespace {

// Every field away from its default, so a field the writer or the reader drops shows.
Design unusual(const QString& png) {
    Design d;
    // Quotes and a newline test the writer's escaping, and the non-ASCII letters test that UTF-8
    // survives the round trip.
    d.text = QStringLiteral("\u00A9 Ünïcode \"quoted\"\nline");
    // The first installed family is used, so the round trip below gives no font warning. value(0)
    // gives an empty string rather than going out of range when no families are listed.
    d.fontFamily = QFontDatabase::families().value(0);
    d.fontSize = 77;
    d.color = qRgb(0x12, 0xAB, 0xEF);
    d.opacity = 63;
    d.anchor = QStringLiteral("Bottom Right");
    // The offset is negative and fractional, so a writer that rounds it or loses the sign breaks
    // equality.
    d.offsetX = -12.5;
    d.offsetY = 40;
    d.scaleToPicture = true;
    d.useFile = true;
    d.watermarkPath = png;
    d.format = Design::Format::Tga;
    d.jpegQuality = 91;
    d.sizeLimit = true;
    // That is 307200 bytes.
    d.sizeLimitBytes = 300 * 1024;
    d.pngEffort = 7;
    d.bmpHeader = ImageWriter::BmpHeader::V5;
    d.runLength = false;
    d.keepMetadata = false;
    d.removeLocation = true;
    return d;
}

class DesignFileTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QImage logo(8, 4, QImage::Format_ARGB32);
        logo.fill(qRgba(200, 10, 10, 128));
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("marks")));
        // An 8x4 logo below the design folder: the round-trip test checks its width, and the path
        // test needs a file below the folder.
        ASSERT_TRUE(logo.save(path(QStringLiteral("marks/logo.png"))));
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A valid design file with one member of a group ("watermark" or "output") replaced.
    QString designWith(const char* group, const char* key, const QJsonValue& value) {
        const QByteArray saved = DesignFile::toJson(unusual(path("marks/logo.png")), dir.path());
        QJsonObject doc = QJsonDocument::fromJson(saved).object();
        // Indexing the document gives a copy of the group, so the edited copy has to be stored
        // back two lines down.
        QJsonObject members = doc[QLatin1String(group)].toObject();
        members[QLatin1String(key)] = value;
        doc[QLatin1String(group)] = members;
        // Every call writes the same bad.json, replacing the one before it.
        const QString at = path(QStringLiteral("bad.json"));
        EXPECT_TRUE(writeBytes(at, QJsonDocument(doc).toJson()));
        return at;
    }

    QTemporaryDir dir;
};

TEST_F(DesignFileTest, SavedDesignOpensAsTheSameDesign) {
    const Design saved = unusual(path("marks/logo.png"));
    const QString file = path("shoot.json");
    ASSERT_TRUE(DesignFile::write(file, saved).ok);

    const DesignReadResult read = DesignFile::read(file);
    ASSERT_TRUE(read.design) << read.reason.toStdString();
    // The whole design is compared at once, so every field of unusual() must come back unchanged.
    EXPECT_EQ(*read.design, saved);
    EXPECT_TRUE(read.warning.isEmpty()) << read.warning.toStdString();
    ASSERT_NE(read.watermark, nullptr);
    // A width of 8 shows that the logo file was read, not only its path stored.
    EXPECT_EQ(read.watermark->Width(), 8);
}

TEST_F(DesignFileTest, PngBesideOrBelowIsWrittenRelativeElsewhereAbsolute) {
    QTemporaryDir other;
    const QString outside = other.filePath(QStringLiteral("logo.png"));
    const struct {
        QString png;
        QString stored;
    } cases[] = {
        {path("marks/logo.png"), QStringLiteral("marks/logo.png")},
        {path("logo.png"), QStringLiteral("logo.png")},
        {outside, outside},
    };
    // The three cases are a PNG below the design folder, one beside it, and one in an unrelated
    // temporary folder, which is stored as its absolute path.
    for (const auto& c : cases) {
        const QByteArray doc = DesignFile::toJson(unusual(c.png), dir.path());
        // The search text has one space after the colon, so it relies on how toJson lays out its
        // output.
        EXPECT_TRUE(doc.contains("\"file\": \"" + c.stored.toUtf8() + "\"")) << doc.toStdString();
        // Read back from the same folder, the path is the one saved.
        const DesignReadResult back = DesignFile::parse(doc, dir.path());
        ASSERT_TRUE(back.design);
        EXPECT_EQ(back.design->watermarkPath, c.png);
    }

    // The design and its logo moved together still find each other.
    const QString design = path("shoot.json");
    ASSERT_TRUE(DesignFile::write(design, unusual(path("marks/logo.png"))).ok);
    QTemporaryDir moved;
    // The whole temporary folder is moved into another one as "folder". The stored relative path
    // must then resolve against the design file's new location.
    ASSERT_TRUE(QDir().rename(dir.path(), moved.path() + QStringLiteral("/folder")));
    const DesignReadResult read =
        DesignFile::read(moved.path() + QStringLiteral("/folder/shoot.json"));
    ASSERT_TRUE(read.design) << read.reason.toStdString();
    EXPECT_EQ(read.design->watermarkPath, moved.path() + QStringLiteral("/folder/marks/logo.png"));
}

TEST_F(DesignFileTest, EachKindOfBadFileGivesItsReason) {
    const struct {
        const char* what;
        // Each case builds its own input when called, so cases that share x.json write it just
        // before it is read.
        std::function<QString()> make;
        const char* reason;
    } cases[] = {
        {"not JSON",
         [&] {
             // The JSON stops partway through a string.
             writeBytes(path("x.json"), "{\"kind\": \"inkbloom");
             return path("x.json");
         },
         "not JSON"},
        {"empty",
         [&] {
             writeBytes(path("x.json"), "");
             return path("x.json");
         },
         "not JSON"},
        {"other JSON",
         [&] {
             // This is valid JSON, but an array rather than an object with a kind.
             writeBytes(path("x.json"), "[1, 2]");
             return path("x.json");
         },
         "not an Inkbloom design"},
        {"unknown version",
         [&] {
             writeBytes(path("x.json"), "{\"kind\": \"inkbloom design\", \"version\": 7}");
             return path("x.json");
         },
         "version is 7"},
        {"no file", [&] { return path("none.json"); }, "no such file"},
        {"font size", [&] { return designWith("watermark", "size", 300); },
         "font size 300 is outside 9 to 128"},
        {"opacity", [&] { return designWith("watermark", "opacity", -1); },
         "opacity -1 is outside 0 to 100"},
        {"colour", [&] { return designWith("watermark", "color", QStringLiteral("red")); },
         "colour \"red\" is not written as #RRGGBB"},
        {"anchor", [&] { return designWith("watermark", "anchor", QStringLiteral("Middle")); },
         "anchor \"Middle\""},
        {"offset", [&] { return designWith("watermark", "offsetX", 1e9); }, "horizontal offset"},
        {"text type", [&] { return designWith("watermark", "text", 5); },
         "watermark text is not a text"},
        {"format", [&] { return designWith("output", "format", QStringLiteral("gif")); },
         "format \"gif\" is not one of"},
        {"quality", [&] { return designWith("output", "jpegQuality", 101); }, "JPEG quality 101"},
        {"effort", [&] { return designWith("output", "pngEffort", 2.5); },
         "PNG effort 2.5 is not a whole number"},
        {"missing PNG", [&] { return designWith("watermark", "file", QStringLiteral("gone.png")); },
         "gone.png\" is missing"},
        {"PNG that is not one",
         [&] {
             // The bytes begin like a GIF but the name says .png. The file exists, so the reason
             // is about decoding, not a missing file.
             writeBytes(path("fake.png"), "GIF89a not a png");
             return designWith("watermark", "file", QStringLiteral("fake.png"));
         },
         "\"fake.png\" cannot be read as PNG"},
        {"too large",
         [&] {
             // The content is one byte past the limit and made only of spaces, which is not JSON
             // either. The "too large" reason shows that the size is checked before parsing.
             writeBytes(path("x.json"), QByteArray(DesignFile::kMaxBytes + 1, ' '));
             return path("x.json");
         },
         "too large"},
    };
    for (const auto& c : cases) {
        const DesignReadResult read = DesignFile::read(c.make());
        EXPECT_FALSE(read.design) << c.what;
        // Reasons are matched by substring, so the wording around the quoted part can change.
        EXPECT_TRUE(read.reason.contains(QString::fromUtf8(c.reason)))
            << c.what << ": " << read.reason.toStdString();
    }
}

TEST_F(DesignFileTest, MissingFontOpensWithTheFamilyDrawnInstead) {
    const QString file = designWith("watermark", "font", QStringLiteral("No Such Font Family 42"));
    const DesignReadResult read = DesignFile::read(file);
    ASSERT_TRUE(read.design) << read.reason.toStdString();
    const QString instead = read.design->fontFamily;
    EXPECT_NE(instead, QStringLiteral("No Such Font Family 42"));
    // The replacement must be a family that is installed.
    EXPECT_TRUE(QFontDatabase::families().contains(instead)) << instead.toStdString();
    EXPECT_TRUE(read.warning.contains(QStringLiteral("\"No Such Font Family 42\"")));
    EXPECT_TRUE(read.warning.contains(QStringLiteral("\"%1\" is used instead").arg(instead)))
        << read.warning.toStdString();
}

TEST_F(DesignFileTest, HostileBytesGiveAReasonNeverACrash) {
    // The inputs are deep nesting, a group of the wrong type, a huge number, a fractional version,
    // invalid UTF-8 and raw binary. Each must be refused.
    const QByteArray inputs[] = {
        QByteArray(200000, '['),
        QByteArray("{\"kind\": \"inkbloom design\", \"version\": 1, \"watermark\": []}"),
        QByteArray("{\"kind\": \"inkbloom design\", \"version\": 1, \"output\": {\"sizeLimit\": "
                   "{\"kb\": 1e300}}}"),
        QByteArray("{\"kind\": \"inkbloom design\", \"version\": 1.0}"),
        QByteArray("{\"kind\": \"inkbloom design\", \"version\": 1, \"watermark\": {\"text\": "
                   "\"\xff\xfe\"}}"),
        QByteArray("\x00\x01\x02", 3),
    };
    for (const QByteArray& bytes : inputs) {
        const DesignReadResult read = DesignFile::parse(bytes, dir.path());
        // Only the first 60 bytes are printed, so the 200000-byte input does not flood the failure
        // message.
        EXPECT_FALSE(read.design) << bytes.left(60).toStdString();
        EXPECT_FALSE(read.reason.isEmpty());
    }
}

}  // namespace

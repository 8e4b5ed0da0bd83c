#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "FakeDialogService.h"
#include "GraphicsExporter.h"
#include "Picture.h"

namespace {

// "format width height compression" as ImageMagick reads the file.
QString identify(const QString& path) {
    QProcess process;
    process.start("identify", {"-format", "%m %w %h %C", path + "[0]"});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

Picture texturedPicture(int width, int height) {
    Picture picture(width, height);
    quint32 state = 99;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 26);
            picture.image().setPixel(x, y,
                                     qRgba((x + noise) % 256, (y * 2 + noise) % 256, noise * 4,
                                           x < width / 2 ? 255 : 128));
        }
    }
    return picture;
}

template <typename T>
T* field(QDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

TEST(GraphicsExporterLookup, MakesAnExporterForEachKnownCodeOnly) {
    for (const char* code : {"JPEG", "PNGf", "BMPf", ".SGI", "TPIC", "8BPS"}) {
        const auto exporter = GetGraphicsExporter(code);
        ASSERT_NE(exporter, nullptr) << code;
        EXPECT_EQ(exporter->code(), code);
        EXPECT_TRUE(exporter->HasSettingsDialog());
    }
    for (const char* code : {"", "jpeg", "PNG ", "PNGF", "TIFF", "GIFf", "JPEGX", "8BP"}) {
        EXPECT_EQ(GetGraphicsExporter(code), nullptr) << code;
    }
}

TEST(GraphicsExporterJpegDialog, ShowsCurrentValuesCancelKeepsThemOkAppliesEdits) {
    ScopedFakeDialogs fake;
    auto exporter = GetGraphicsExporter("JPEG");
    exporter->CompressionQuality = 768;
    exporter->DesiredTargetDataSize = 3'600'000;  // 0.2 bytes a pixel of an 18 MP photo

    int shownQuality = -1;
    int shownKB = -1;
    auto look = [&](QDialog& d) {
        shownQuality = field<QSpinBox>(d, "quality")->value();
        shownKB = field<QSpinBox>(d, "targetKB")->value();
    };
    fake->dialogAnswers.push_back([&](QDialog& d) {
        look(d);
        field<QSpinBox>(d, "quality")->setValue(10);  // edits, then Cancel
        return false;
    });
    EXPECT_FALSE(exporter->RequestSettings());
    EXPECT_EQ(shownQuality, 75);
    EXPECT_EQ(shownKB, 3516);
    EXPECT_EQ(exporter->CompressionQuality, 768);
    EXPECT_EQ(exporter->DesiredTargetDataSize, 3'600'000);
    ASSERT_EQ(fake->calls.size(), 1u);
    EXPECT_EQ(fake->calls[0].title, "JPEG Options");

    // OK without edits keeps the exact values, though the dialog shows them rounded.
    fake->dialogAnswers.push_back([&](QDialog&) { return true; });
    EXPECT_TRUE(exporter->RequestSettings());
    EXPECT_EQ(exporter->CompressionQuality, 768);
    EXPECT_EQ(exporter->DesiredTargetDataSize, 3'600'000);

    // Values set between dialogs are what the next dialog shows.
    exporter->CompressionQuality = 512;
    exporter->DesiredTargetDataSize = 0;
    fake->dialogAnswers.push_back([&](QDialog& d) {
        look(d);
        field<QSpinBox>(d, "quality")->setValue(90);
        field<QSpinBox>(d, "targetKB")->setValue(100);
        return true;
    });
    EXPECT_TRUE(exporter->RequestSettings());
    EXPECT_EQ(shownQuality, 50);
    EXPECT_EQ(shownKB, 0);
    EXPECT_EQ(exporter->CompressionQuality, 921);
    EXPECT_EQ(exporter->DesiredTargetDataSize, 100 * 1024);
}

struct DialogCase {
    const char* code;
    const char* title;
    std::function<bool(GraphicsExporter&)> isPreset;        // the value shown first
    std::function<bool(QDialog&)> showsPreset;              // what the dialog shows of it
    std::function<void(QDialog&)> edit;                     // a change in the dialog
    std::function<bool(const GraphicsExporter&)> isEdited;  // the change, applied
};

TEST(GraphicsExporterDialogs, EachFormatPresetsCancelsAndApplies) {
    const std::vector<DialogCase> cases{
        {"PNGf", "PNG Options",
         [](GraphicsExporter& e) { return e.PngEffort == ImageWriter::kFastPngEffort; },
         [](QDialog& d) {
             return field<QComboBox>(d, "effort")->currentData().toInt() ==
                    ImageWriter::kFastPngEffort;
         },
         [](QDialog& d) {
             auto* effort = field<QComboBox>(d, "effort");
             effort->setCurrentIndex(effort->findData(ImageWriter::kMaxPngEffort));
         },
         [](const GraphicsExporter& e) { return e.PngEffort == ImageWriter::kMaxPngEffort; }},
        {"BMPf", "BMP Options",
         [](GraphicsExporter& e) { return e.BmpHeaderKind == ImageWriter::BmpHeader::V3; },
         [](QDialog& d) {
             return field<QComboBox>(d, "header")->currentData().toInt() ==
                    static_cast<int>(ImageWriter::BmpHeader::V3);
         },
         [](QDialog& d) {
             auto* header = field<QComboBox>(d, "header");
             header->setCurrentIndex(
                 header->findData(static_cast<int>(ImageWriter::BmpHeader::V5)));
         },
         [](const GraphicsExporter& e) { return e.BmpHeaderKind == ImageWriter::BmpHeader::V5; }},
    };
    std::vector<DialogCase> all = cases;
    for (const auto& [code, title] : std::vector<std::pair<const char*, const char*>>{
             {".SGI", "SGI Options"}, {"TPIC", "TGA Options"}, {"8BPS", "PSD Options"}}) {
        all.push_back({code, title, [](GraphicsExporter& e) { return e.RunLengthCompression; },
                       [](QDialog& d) { return field<QCheckBox>(d, "rle")->isChecked(); },
                       [](QDialog& d) { field<QCheckBox>(d, "rle")->setChecked(false); },
                       [](const GraphicsExporter& e) { return !e.RunLengthCompression; }});
    }

    for (const DialogCase& c : all) {
        SCOPED_TRACE(c.code);
        ScopedFakeDialogs fake;
        auto exporter = GetGraphicsExporter(c.code);
        ASSERT_TRUE(c.isPreset(*exporter));
        bool shown = false;
        fake->dialogAnswers.push_back([&](QDialog& d) {
            shown = c.showsPreset(d);
            c.edit(d);
            return false;
        });
        EXPECT_FALSE(exporter->RequestSettings());
        EXPECT_TRUE(shown);
        EXPECT_TRUE(c.isPreset(*exporter)) << "Cancel must change nothing";

        fake->dialogAnswers.push_back([&](QDialog& d) {
            c.edit(d);
            return true;
        });
        EXPECT_TRUE(exporter->RequestSettings());
        EXPECT_TRUE(c.isEdited(*exporter));

        // The next dialog starts from the edited value, and OK keeps it.
        bool showsEdited = true;
        fake->dialogAnswers.push_back([&](QDialog& d) {
            showsEdited = !c.showsPreset(d);
            return true;
        });
        EXPECT_TRUE(exporter->RequestSettings());
        EXPECT_TRUE(showsEdited);
        EXPECT_TRUE(c.isEdited(*exporter));
        ASSERT_EQ(fake->calls.size(), 3u);
        EXPECT_EQ(fake->calls[0].title, c.title);
    }
}

// Each exporter writes its own format with the settings in force.
TEST(GraphicsExporterSave, WritesEachFormatWithItsSettings) {
    const Picture picture = texturedPicture(64, 48);
    struct Case {
        const char* code;
        std::function<void(GraphicsExporter&)> set;
        const char* expected;
    };
    const std::vector<Case> cases{
        {"JPEG", [](GraphicsExporter&) {}, "JPEG 64 48 JPEG"},
        {"PNGf", [](GraphicsExporter& e) { e.PngEffort = 9; }, "PNG 64 48 Zip"},
        {"BMPf", [](GraphicsExporter& e) { e.BmpHeaderKind = ImageWriter::BmpHeader::V3; },
         "BMP3 64 48 None"},
        {"BMPf", [](GraphicsExporter& e) { e.BmpHeaderKind = ImageWriter::BmpHeader::V5; },
         "BMP 64 48 None"},
        {".SGI", [](GraphicsExporter& e) { e.RunLengthCompression = false; }, "SGI 64 48 None"},
        {"TPIC", [](GraphicsExporter& e) { e.RunLengthCompression = true; }, "TGA 64 48 RLE"},
        {"8BPS", [](GraphicsExporter& e) { e.RunLengthCompression = false; }, "PSD 64 48 None"},
    };
    QTemporaryDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto exporter = GetGraphicsExporter(c.code);
        c.set(*exporter);
        const QString ext = QString::fromLatin1(c.expected).section(' ', 0, 0).toLower();
        const QString path = dir.filePath(QStringLiteral("out%1.%2").arg(++n).arg(ext.left(3)));
        ASSERT_TRUE(exporter->SavePicture(path, picture)) << exporter->lastError().toStdString();
        EXPECT_TRUE(exporter->lastError().isEmpty());
        EXPECT_EQ(identify(path), c.expected);
    }
}

TEST(GraphicsExporterSave, HonoursThePresetTargetSizeAsAnUpperBound) {
    const Picture picture = texturedPicture(400, 300);
    auto exporter = GetGraphicsExporter("JPEG");
    exporter->CompressionQuality = 768;
    exporter->DesiredTargetDataSize = static_cast<std::int32_t>(0.2 * 400 * 300);
    QTemporaryDir dir;
    const QString path = dir.filePath("photo.jpg");
    ASSERT_TRUE(exporter->SavePicture(path, picture)) << exporter->lastError().toStdString();
    EXPECT_EQ(identify(path), "JPEG 400 300 JPEG");
    EXPECT_LE(QFileInfo(path).size(), exporter->DesiredTargetDataSize);
}

TEST(GraphicsExporterSave, FailureReportsWhyAndTheNextSuccessClearsIt) {
    const Picture picture = texturedPicture(16, 16);
    auto exporter = GetGraphicsExporter("TPIC");
    QTemporaryDir dir;
    const QString missing = dir.filePath("removed/photo.tga");
    EXPECT_FALSE(exporter->SavePicture(missing, picture));
    EXPECT_TRUE(exporter->lastError().contains(missing)) << exporter->lastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("removed")));

    EXPECT_TRUE(exporter->SavePicture(dir.filePath("photo.tga"), picture));
    EXPECT_TRUE(exporter->lastError().isEmpty());
}

}  // namespace

/*
 * Tests the graphics exporters that GetGraphicsExporter returns for each format code. It checks
 * which codes give an exporter, what each settings dialog shows, keeps on Cancel and applies on
 * OK, and what each writes to disk as read back by ImageMagick's identify and by exiftool. Dialog
 * tests queue one answer callback on the ScopedFakeDialogs before each RequestSettings call. The
 * callback finds the dialog's child widgets by object name, may edit them, and returns true for OK
 * or false for Cancel. Save tests draw a deterministic noisy picture so that compression, size
 * limits and alpha have real content to act on.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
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
    // Reading frame "[0]" gives one line of output even for files that hold several images or
    // layers. If identify cannot run or times out after 60 s, the result is an empty string, which
    // fails the comparison.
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

// Looks a widget up by its object name and records a non-fatal failure naming it when the widget
// is absent; the returned pointer is null in that case.
template <typename T>
T* field(QDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Codes must match exactly, with case and trailing spaces counting. Lower case, a space for the
// final letter, a changed final letter, a code one character too long or short, the empty string
// and unsupported formats all give null.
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
    // CompressionQuality is on a 0..1024 scale that the dialog shows as a percentage, so 768 shows
    // as 75.
    exporter->CompressionQuality = 768;
    exporter->DesiredTargetDataSize = 3'600'000;  // 0.2 bytes a pixel of an 18 MP photo

    // Each field starts at the opposite of what the dialog should report, so a dialog that never
    // ran fails the checks.
    struct Shown {
        int quality = -1;
        bool limit = true;
        int kb = -1;
        bool kbEnabled = true;
    } shown;
    auto look = [&](QDialog& d) {
        shown = {
            field<QSpinBox>(d, "quality")->value(), field<QCheckBox>(d, "limitSize")->isChecked(),
            field<QSpinBox>(d, "targetKB")->value(), field<QSpinBox>(d, "targetKB")->isEnabled()};
    };
    // The first answer changes the quality and ticks the limit, then cancels; the checks below
    // prove that neither edit reached the exporter.
    fake->dialogAnswers.push_back([&](QDialog& d) {
        look(d);
        field<QSpinBox>(d, "quality")->setValue(10);  // edits, then Cancel
        field<QCheckBox>(d, "limitSize")->setChecked(true);
        return false;
    });
    EXPECT_FALSE(exporter->RequestSettings());
    // The size is offered, pre-filled, but not imposed: the quality shown is the one saved.
    EXPECT_EQ(shown.quality, 75);
    EXPECT_FALSE(shown.limit);
    // 3,600,000 bytes / 1024 is about 3515.6, so the dialog shows 3516 KB.
    EXPECT_EQ(shown.kb, 3516);
    // The KB field stays disabled while the limit box is unticked.
    EXPECT_FALSE(shown.kbEnabled);
    EXPECT_EQ(exporter->CompressionQuality, 768);
    EXPECT_FALSE(exporter->LimitFileSize);
    EXPECT_EQ(exporter->DesiredTargetDataSize, 3'600'000);
    // calls records one entry, with its title, for each dialog shown.
    ASSERT_EQ(fake->calls.size(), 1u);
    EXPECT_EQ(fake->calls[0].title, "JPEG Options");

    // OK without edits keeps the exact values, though the dialog shows them rounded.
    fake->dialogAnswers.push_back([&](QDialog&) { return true; });
    // Writing back the shown 3516 KB would store 3,600,384 bytes, which this check catches; so an
    // unedited OK must leave the exact stored values alone.
    EXPECT_TRUE(exporter->RequestSettings());
    EXPECT_EQ(exporter->CompressionQuality, 768);
    EXPECT_EQ(exporter->DesiredTargetDataSize, 3'600'000);
    EXPECT_FALSE(exporter->LimitFileSize);

    // Values set between dialogs are what the next dialog shows; ticking the box turns the limit
    // on.
    exporter->CompressionQuality = 512;
    // 512 of 1024 shows as 50 percent, and 51,200 bytes shows as 50 KB.
    exporter->DesiredTargetDataSize = 50 * 1024;
    fake->dialogAnswers.push_back([&](QDialog& d) {
        look(d);
        field<QSpinBox>(d, "quality")->setValue(90);
        field<QCheckBox>(d, "limitSize")->setChecked(true);
        field<QSpinBox>(d, "targetKB")->setValue(100);
        return true;
    });
    EXPECT_TRUE(exporter->RequestSettings());
    EXPECT_EQ(shown.quality, 50);
    EXPECT_EQ(shown.kb, 50);
    // 90 percent maps to 90 * 1024 / 100 = 921.6 on the 0..1024 scale and is stored as 921, so the
    // conversion back drops the fraction.
    EXPECT_EQ(exporter->CompressionQuality, 921);
    EXPECT_TRUE(exporter->LimitFileSize);
    // 100 KB is stored as 100 * 1024 = 102,400 bytes.
    EXPECT_EQ(exporter->DesiredTargetDataSize, 100 * 1024);

    // A fourth dialog only looks, confirming that the ticked limit persisted and that the KB field
    // is now enabled.
    fake->dialogAnswers.push_back([&](QDialog& d) {
        look(d);
        return true;
    });
    EXPECT_TRUE(exporter->RequestSettings());
    EXPECT_TRUE(shown.limit);
    EXPECT_TRUE(shown.kbEnabled);
}

// JPEG, PNG and PSD offer to keep the metadata (on) and to drop the location (off); the formats
// that cannot hold it say so instead.
TEST(GraphicsExporterDialogs, MetadataChoicesWhereTheFormatCarriesThem) {
    for (const char* code : {"JPEG", "PNGf", "8BPS", "BMPf", ".SGI", "TPIC"}) {
        SCOPED_TRACE(code);
        ScopedFakeDialogs fake;
        auto exporter = GetGraphicsExporter(code);
        // QByteArray::contains matches the code as a substring of "JPEG PNGf 8BPS", which none of
        // the other three codes appear in.
        const bool carries = QByteArray("JPEG PNGf 8BPS").contains(code);
        EXPECT_EQ(exporter->CarriesMetadata(), carries);
        fake->dialogAnswers.push_back([&](QDialog& d) {
            auto* keep = d.findChild<QCheckBox*>("keepMetadata");
            auto* location = d.findChild<QCheckBox*>("removeLocation");
            auto* note = d.findChild<QLabel*>("noMetadata");
            // A format without metadata must show only the note label, with neither checkbox.
            // Answering OK must then leave the defaults, KeepMetadata on and RemoveLocation off.
            if (!carries) {
                EXPECT_EQ(keep, nullptr);
                EXPECT_EQ(location, nullptr);
                EXPECT_NE(note, nullptr);
                EXPECT_TRUE(note && note->text().contains("cannot carry metadata"));
                return true;
            }
            EXPECT_EQ(note, nullptr);
            // Checked before either pointer is used, so a missing box fails the test and Cancel is
            // returned.
            if (keep == nullptr || location == nullptr) {
                ADD_FAILURE() << "no metadata choices";
                return false;
            }
            EXPECT_EQ(keep->text(), "Keep metadata");
            EXPECT_EQ(location->text(), "Remove location (GPS)");
            EXPECT_TRUE(keep->isChecked());
            EXPECT_FALSE(location->isChecked());
            // The location box is ticked before keep is unticked, so its disabled state is tested
            // after the change. Its tick is still applied, which is why RemoveLocation ends up
            // true.
            location->setChecked(true);
            keep->setChecked(false);
            EXPECT_FALSE(location->isEnabled()) << "nothing to remove from without metadata";
            return true;
        });
        EXPECT_TRUE(exporter->RequestSettings());
        EXPECT_EQ(exporter->KeepMetadata, !carries);
        EXPECT_EQ(exporter->RemoveLocation, carries);
    }
}

// One format's dialog test as four callbacks. showsPreset is also negated to detect the edited
// value, so edit must move the widget away from the preset.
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
    // PNG and BMP have their own cases. SGI, TGA and PSD share one in which run-length compression
    // is on by default and the edit unticks it.
    std::vector<DialogCase> all = cases;
    for (const auto& [code, title] : std::vector<std::pair<const char*, const char*>>{
             {".SGI", "SGI Options"}, {"TPIC", "TGA Options"}, {"8BPS", "PSD Options"}}) {
        all.push_back({code, title, [](GraphicsExporter& e) { return e.RunLengthCompression; },
                       [](QDialog& d) { return field<QCheckBox>(d, "rle")->isChecked(); },
                       [](QDialog& d) { field<QCheckBox>(d, "rle")->setChecked(false); },
                       [](const GraphicsExporter& e) { return !e.RunLengthCompression; }});
    }

    // Each format gets three dialogs in turn: edit then Cancel, edit then OK, and OK without
    // edits.
    for (const DialogCase& c : all) {
        SCOPED_TRACE(c.code);
        ScopedFakeDialogs fake;
        auto exporter = GetGraphicsExporter(c.code);
        // The preset must be the exporter's state straight from GetGraphicsExporter.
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
    // expected is the identify line "format width height compression". BMP3 and BMP tell the V3
    // and V5 headers apart, and JPEG runs with the factory settings.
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
        // The extension is the first word of expected, lowercased and cut to three letters: "JPEG"
        // gives "jpe" and "BMP3" gives "bmp".
        const QString ext = QString::fromLatin1(c.expected).section(' ', 0, 0).toLower();
        // The running number keeps the two BMP cases from writing the same file.
        const QString path = dir.filePath(QStringLiteral("out%1.%2").arg(++n).arg(ext.left(3)));
        ASSERT_TRUE(exporter->SavePicture(path, picture)) << exporter->lastError().toStdString();
        EXPECT_TRUE(exporter->lastError().isEmpty());
        EXPECT_EQ(identify(path), c.expected);
    }
}

// Off by default, the limit changes nothing: the file has the quality shown. On, it is an upper
// bound, and a bound no quality meets still gives the smallest file, with a note saying so.
TEST(GraphicsExporterSave, SizeLimitOnlyWhenAskedAndSaysWhenItCannotBeMet) {
    const Picture picture = texturedPicture(400, 300);
    QTemporaryDir dir;
    // %Q is the JPEG quality that identify estimates from the file's quantisation tables.
    auto quality = [](const QString& path) {
        QProcess process;
        process.start("identify", {"-format", "%Q", path});
        process.waitForFinished(60000);
        return process.readAllStandardOutput().trimmed().toInt();
    };
    auto exporter = GetGraphicsExporter("JPEG");
    exporter->CompressionQuality = 768;
    // 0.2 bytes a pixel of 400 * 300 gives a budget of 24,000 bytes.
    exporter->DesiredTargetDataSize = static_cast<std::int32_t>(0.2 * 400 * 300);

    const QString plain = dir.filePath("plain.jpg");
    ASSERT_TRUE(exporter->SavePicture(plain, picture)) << exporter->lastError().toStdString();
    EXPECT_EQ(quality(plain), 75);
    // The unlimited file must exceed the budget, or the limited save below would not need a lower
    // quality.
    EXPECT_GT(QFileInfo(plain).size(), exporter->DesiredTargetDataSize) << "fixture too smooth";
    EXPECT_TRUE(exporter->lastNote().isEmpty());

    // With the limit on, the file must fit the 24,000 bytes at a quality below the 75 set, and
    // still need no note.
    exporter->LimitFileSize = true;
    const QString limited = dir.filePath("limited.jpg");
    ASSERT_TRUE(exporter->SavePicture(limited, picture)) << exporter->lastError().toStdString();
    EXPECT_EQ(identify(limited), "JPEG 400 300 JPEG");
    EXPECT_LE(QFileInfo(limited).size(), exporter->DesiredTargetDataSize);
    EXPECT_LT(quality(limited), 75);
    EXPECT_TRUE(exporter->lastNote().isEmpty());

    // No quality gets 400x300 of noise under 1000 bytes. The save still succeeds, at quality 1,
    // and explains itself in lastNote.
    exporter->DesiredTargetDataSize = 1000;
    const QString unmet = dir.filePath("unmet.jpg");
    ASSERT_TRUE(exporter->SavePicture(unmet, picture)) << exporter->lastError().toStdString();
    EXPECT_EQ(quality(unmet), 1);
    EXPECT_TRUE(exporter->lastNote().contains("could not be met"))
        << exporter->lastNote().toStdString();
}

// The exporter takes the tags and profile from the file named as the source, as chosen.
TEST(GraphicsExporterSave, CarriesTheSourcesMetadataAsChosen) {
    QTemporaryDir dir;
    const QString source = dir.filePath("source.jpg");
    ASSERT_TRUE(texturedPicture(32, 24).image().save(source, "JPEG"));
    QProcess exiftool;
    // -overwrite_original edits the file in place, so no backup copy lands in the temporary
    // directory.
    exiftool.start("exiftool", {"-q", "-overwrite_original", "-Model=Test Camera 2",
                                "-GPSLatitude=1.5", "-GPSLatitudeRef=N", source});
    ASSERT_TRUE(exiftool.waitForFinished(60000));
    // -s3 prints only the tag's value, so an absent tag reads as an empty string.
    auto tag = [](const QString& path, const char* name) {
        QProcess process;
        process.start("exiftool", {"-s3", QStringLiteral("-") + name, path});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    };
    ASSERT_EQ(tag(source, "Model"), "Test Camera 2");

    const Picture picture = texturedPicture(32, 24);
    struct Case {
        const char* code;
        bool keep;
        bool removeLocation;
        const char* model;
        const char* latitudeRef;
    };
    int n = 0;
    // JPEG keeps both tags, and exiftool reads the reference back as "North". PNG keeps the model
    // but loses the GPS tags. PSD with keep off has neither. TGA cannot carry metadata, so it has
    // neither even with keep on, and that still raises no note.
    for (const Case& c : {Case{"JPEG", true, false, "Test Camera 2", "North"},
                          Case{"PNGf", true, true, "Test Camera 2", ""},
                          Case{"8BPS", false, false, "", ""}, Case{"TPIC", true, false, "", ""}}) {
        SCOPED_TRACE(c.code);
        auto exporter = GetGraphicsExporter(c.code);
        exporter->MetadataSource = source;
        exporter->KeepMetadata = c.keep;
        exporter->RemoveLocation = c.removeLocation;
        // The extension is the lowercased code without its dot, so "PNGf" gives "out2.pngf".
        const QString out =
            dir.filePath(QStringLiteral("out%1.%2")
                             .arg(++n)
                             .arg(QString::fromLatin1(c.code).toLower().remove('.')));
        ASSERT_TRUE(exporter->SavePicture(out, picture)) << exporter->lastError().toStdString();
        EXPECT_TRUE(exporter->lastNote().isEmpty()) << exporter->lastNote().toStdString();
        EXPECT_EQ(tag(out, "Model"), c.model);
        EXPECT_EQ(tag(out, "GPSLatitudeRef"), c.latitudeRef);
    }
}

TEST(GraphicsExporterSave, FailureReportsWhyAndTheNextSuccessClearsIt) {
    const Picture picture = texturedPicture(16, 16);
    auto exporter = GetGraphicsExporter("TPIC");
    QTemporaryDir dir;
    // The "removed" directory never exists, so the save has nowhere to write.
    const QString missing = dir.filePath("removed/photo.tga");
    EXPECT_FALSE(exporter->SavePicture(missing, picture));
    // The error text must name the path that failed.
    EXPECT_TRUE(exporter->lastError().contains(missing)) << exporter->lastError().toStdString();
    // A failed save must not create the missing directory.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("removed")));

    // A successful save afterwards must empty lastError again.
    EXPECT_TRUE(exporter->SavePicture(dir.filePath("photo.tga"), picture));
    EXPECT_TRUE(exporter->lastError().isEmpty());
}

}  // namespace

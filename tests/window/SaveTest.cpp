/*
 * Drives the window's Save button end to end through the fixture's scripted dialogs. Each test
 * opens a picture, queues a destination in saveAnswers and a handler in dialogAnswers that
 * accepts, declines or alters the settings dialog, clicks the button, and then checks the recorded
 * dialog calls and the files on disk. Answers must be queued before the click, because the checks
 * right after it expect the save to have already run. Written files are read back through
 * ImageReader, QImage or the identify, exiftool and convert tools to check quality, size, pixels
 * and metadata, and that a failed write leaves any existing file untouched.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest/QTest>
#include <memory>

#include <gtest/gtest.h>

#include "AsNobody.h"
#include "DisplayP3.h"
#include "FileTypeRegistry.h"
#include "FolderItem.h"
#include "ImageReader.h"
#include "WindowTestSupport.h"

using namespace window_test;

namespace {

// Reads a whole file. A missing or unopenable file gives an empty array, so comparing it with a
// non-empty expected body fails the check instead of erroring.
QByteArray contents(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SaveTest : public WindowTest {
  protected:
    // A smooth picture, so that a JPEG of it fits the preset size limit without losing quality.
    static QImage smooth(int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Red rises from 0 to 254 across a 333-pixel width (332 * 255 / 333 = 254), green
                // rises down the height, and blue stays fixed, so the picture has no sharp edges.
                image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
            }
        }
        return image;
    }

    void selectFormat(const QString& text) {
        // findText returns -1 for a row that is not offered. The ASSERT then ends only this
        // helper, failing the test and leaving the format as it was.
        const int index = window.popFileFormat->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        window.popFileFormat->setCurrentIndex(index);
    }

    // Save... with the destination given and the format's settings confirmed as shown.
    void save(const QString& destination) {
        // Each queue is consumed by the next dialog of its kind. The true answer accepts the
        // settings exactly as shown.
        dialogs->saveAnswers.push_back(destination);
        dialogs->dialogAnswers.push_back([](QDialog&) { return true; });
        QTest::mouseClick(window.btnSaveAsJPEG, Qt::LeftButton);
    }

    QStringList filesInDir() const {
        // Hidden files are listed too, so a temporary file left beside the target by a cancelled
        // or failed write shows up as a difference.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    int callsOf(const char* kind) {
        // Counts over the whole call history since it was last cleared, so totals are cumulative
        // within a test; two clicks give 2 save calls.
        int n = 0;
        for (const auto& call : dialogs->calls) {
            n += call.kind == QLatin1String(kind) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(SaveTest, OffersTheSixFormatsAndIsDisabledWithoutAPicture) {
    // The rows must appear in this order, with JPEG selected at start.
    QStringList rows;
    for (int i = 0; i < window.popFileFormat->count(); ++i) {
        rows << window.popFileFormat->itemText(i);
    }
    EXPECT_EQ(rows,
              (QStringList{"JPEG", "PNG", "Windows BMP", "SGI", "Targa TGA", "Photoshop PSD"}));
    EXPECT_EQ(window.popFileFormat->currentIndex(), 0);

    EXPECT_FALSE(window.btnSaveAsJPEG->isEnabled());
    open(writeImage(QStringLiteral("beach.png"), photo(60, 40)));
    EXPECT_TRUE(window.btnSaveAsJPEG->isEnabled());
    // Previewing a text file, which has no picture, must disable the button again once loading
    // finishes.
    window.preview(
        std::make_shared<FolderItem>(writeBytes(QStringLiteral("notes.txt"), "no picture")));
    window.finishLoading();
    EXPECT_FALSE(window.btnSaveAsJPEG->isEnabled());

    // Even when reached, Save does nothing without a picture.
    window.btnSaveAsJPEG_Action();
    // Not even the save dialog is recorded.
    EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(SaveTest, CancellingEitherDialogWritesNothing) {
    open(writeImage(QStringLiteral("beach.png"), photo(60, 40)));
    const QStringList before = filesInDir();

    QTest::mouseClick(window.btnSaveAsJPEG, Qt::LeftButton);  // no destination chosen
    // With no queued destination the save dialog yields nothing, and the settings dialog is never
    // reached.
    EXPECT_EQ(callsOf("save"), 1);
    EXPECT_EQ(callsOf("dialog"), 0);

    const QString destination = path(QStringLiteral("out.jpg"));
    // This time a destination is chosen, but the settings dialog is declined.
    dialogs->saveAnswers.push_back(destination);
    dialogs->dialogAnswers.push_back([](QDialog&) { return false; });
    QTest::mouseClick(window.btnSaveAsJPEG, Qt::LeftButton);
    EXPECT_EQ(callsOf("save"), 2);
    EXPECT_EQ(callsOf("dialog"), 1);
    // Cancelling is silent: no message, no file, and no stray temporary file in the folder.
    EXPECT_EQ(callsOf("message"), 0);
    EXPECT_FALSE(QFileInfo::exists(destination));
    EXPECT_EQ(filesInDir(), before);
}

TEST_F(SaveTest, JpegSettingsArePresetOnEverySave) {
    const int w = 333;
    const int h = 250;
    open(writeImage(QStringLiteral("beach.png"), smooth(w, h)));
    // Uses 0.2 bytes per pixel: 0.2 * 333 * 250 = 16650 bytes, which rounds to 16 KB (16650 / 1024
    // = 16.26).
    const int targetBytes = static_cast<int>(0.2 * w * h);
    const int targetKB = qRound(targetBytes / 1024.0);

    // Records what a settings dialog showed. The defaults differ from the expected presets, so a
    // dialog that was never read fails the checks.
    struct Shown {
        int quality = -1;
        bool limit = true;
        int targetKB = -1;
    };
    Shown first;
    Shown second;
    // Builds a dialog handler bound to one record. With change set, it also lowers the quality to
    // 20 and imposes a 1 KB limit before accepting. A missing control makes the handler decline,
    // so no file is written and the existence asserts below fail.
    const auto reading = [](Shown& shown, bool change) {
        return [&shown, change](QDialog& d) {
            auto* quality = d.findChild<QSpinBox*>(QStringLiteral("quality"));
            auto* limit = d.findChild<QCheckBox*>(QStringLiteral("limitSize"));
            auto* target = d.findChild<QSpinBox*>(QStringLiteral("targetKB"));
            if (quality == nullptr || limit == nullptr || target == nullptr) {
                return false;
            }
            shown = {quality->value(), limit->isChecked(), target->value()};
            if (change) {
                quality->setValue(20);
                limit->setChecked(true);
                target->setValue(1);
            }
            return true;
        };
    };

    // The first save changes the settings; the next one starts from the presets again.
    const QString changed = path(QStringLiteral("changed.jpg"));
    dialogs->saveAnswers.push_back(changed);
    dialogs->dialogAnswers.push_back(reading(first, true));
    QTest::mouseClick(window.btnSaveAsJPEG, Qt::LeftButton);
    const QString preset = path(QStringLiteral("preset.jpg"));
    dialogs->saveAnswers.push_back(preset);
    dialogs->dialogAnswers.push_back(reading(second, false));
    QTest::mouseClick(window.btnSaveAsJPEG, Qt::LeftButton);

    // Both dialogs must show the same presets, which shows the first save's changes were not kept.
    for (const Shown& shown : {first, second}) {
        EXPECT_EQ(shown.quality, 75);  // 768 of 1023
        EXPECT_FALSE(shown.limit);     // offered, pre-filled, not imposed
        EXPECT_EQ(shown.targetKB, targetKB);
    }
    ASSERT_TRUE(QFileInfo::exists(changed));
    ASSERT_TRUE(QFileInfo::exists(preset));
    // The preset saves at the quality shown; the changed settings were honoured, and a limit that
    // even the lowest quality cannot meet is reported after the file is written.
    QProcess identify;
    // identify's %Q format prints the JPEG quality of the preset file.
    identify.start("identify", {"-format", "%Q", preset});
    identify.waitForFinished(60000);
    EXPECT_EQ(identify.readAllStandardOutput().trimmed(), "75");
    // Quality 20 must give a smaller file than quality 75.
    EXPECT_LT(QFileInfo(changed).size(), QFileInfo(preset).size());
    // A file over 1024 bytes means the 1 KB limit was missed, and that must be reported exactly
    // once; otherwise no message is allowed.
    if (QFileInfo(changed).size() > 1024) {
        ASSERT_EQ(callsOf("message"), 1);
        for (const auto& call : dialogs->calls) {
            if (call.kind == QLatin1String("message")) {
                EXPECT_TRUE(call.text.contains("could not be met")) << call.text.toStdString();
            }
        }
    } else {
        EXPECT_EQ(callsOf("message"), 0);
    }
}

TEST_F(SaveTest, EachFormatIsSuggestedByNameAndWrittenFullSize) {
    // The previewed file is beach.jpg, whose base name every suggestion below reuses.
    const QString beach = writeImage(QStringLiteral("beach.jpg"), photo(90, 60), "JPG");
    open(beach);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));

    struct Format {
        const char* row;
        const char* fileType;
        const char* extension;
        bool lossless;
        const char* filter;  // as the save dialog shows the type
    };
    // Gives each row's MIME type, its extension, and the single filter the registry must return
    // for that type.
    const Format formats[] = {
        {"JPEG", "image/jpg", "jpg", false, "JPEG images (*.jpg *.jpeg)"},
        {"PNG", "image/png", "png", true, "PNG images (*.png)"},
        {"Windows BMP", "image/bmp", "bmp", true, "BMP images (*.bmp)"},
        {"SGI", "image/sgi", "sgi", true, "SGI images (*.sgi)"},
        {"Targa TGA", "image/x-tga", "tga", true, "TGA images (*.tga)"},
        {"Photoshop PSD", "image/vnd.adobe.photoshop", "psd", true, "Photoshop documents (*.psd)"},
    };
    for (const Format& f : formats) {
        SCOPED_TRACE(f.row);
        selectFormat(QString::fromLatin1(f.row));
        const QString destination =
            path(QStringLiteral("out/saved.") + QString::fromLatin1(f.extension));
        // Clearing per format makes indices 0 and 1 refer to this save's two dialogs.
        dialogs->calls.clear();
        save(destination);

        ASSERT_GE(dialogs->calls.size(), 2u);
        EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("save"));
        EXPECT_EQ(dialogs->calls[0].fileType, QString::fromLatin1(f.fileType));
        EXPECT_EQ(FileTypeRegistry::nameFilters(QString::fromLatin1(f.fileType)),
                  QStringList{QString::fromLatin1(f.filter)});
        // The suggested name is the previewed file's base name with the format's extension, for
        // example beach.png for PNG.
        EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("beach.") + QLatin1String(f.extension));
        EXPECT_EQ(dialogs->calls[1].kind, QStringLiteral("dialog"));
        EXPECT_EQ(callsOf("message"), 0);

        const ReadResult back = ImageReader::OpenAsPicture(destination);
        ASSERT_NE(back.picture, nullptr) << back.reason.toStdString();
        EXPECT_EQ(back.picture->image().size(), QSize(90, 60));
        // Only lossless formats must match the watermarked picture pixel for pixel. JPEG is
        // checked only for its size.
        if (f.lossless) {
            EXPECT_TRUE(sameImage(back.picture->image(), window.marked->image()));
        }
    }
    // Six distinct extensions give six files, so no format overwrote another or left a temporary
    // file.
    EXPECT_EQ(QDir(path(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST_F(SaveTest, AFailedWriteIsReportedAndLeavesTheOldFileAsItWas) {
    open(writeImage(QStringLiteral("beach.png"), photo(60, 40)));
    selectFormat(QStringLiteral("PNG"));

    // The folder chosen in the save dialog is gone by the time the file is written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("vanishing")));
    const QString intoGone = path(QStringLiteral("vanishing/result.png"));
    dialogs->saveAnswers.push_back(intoGone);
    dialogs->dialogAnswers.push_back(
        [this](QDialog&) { return QDir(dir.path()).rmdir(QStringLiteral("vanishing")); });
    QTest::mouseClick(window.btnSaveAsJPEG, Qt::LeftButton);
    ASSERT_EQ(callsOf("message"), 1);
    // The last recorded call must be the error message, naming the file in quotes.
    const auto& message = dialogs->calls.back();
    EXPECT_EQ(message.kind, QStringLiteral("message"));
    EXPECT_TRUE(message.text.contains(QStringLiteral("\"result.png\"")))
        << message.text.toStdString();
    EXPECT_FALSE(message.caption.isEmpty());
    // The failed write must not recreate the removed folder.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("vanishing"))));

    // A folder holding an earlier result is moved away while the settings are shown: the old file
    // stays byte for byte as it was, and nothing is written in its place.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("album")));
    const QByteArray old = "an earlier result that must survive";
    writeBytes(QStringLiteral("album/result.png"), old);
    dialogs->saveAnswers.push_back(path(QStringLiteral("album/result.png")));
    // The dialog is accepted only if the rename worked, which leaves the write aimed at a folder
    // that no longer exists.
    dialogs->dialogAnswers.push_back([this](QDialog&) {
        return QDir(dir.path()).rename(QStringLiteral("album"), QStringLiteral("moved"));
    });
    QTest::mouseClick(window.btnSaveAsJPEG, Qt::LeftButton);
    // Totals are cumulative, so 2 means one new message for this save.
    EXPECT_EQ(callsOf("message"), 2);
    EXPECT_TRUE(dialogs->calls.back().text.contains(QStringLiteral("result.png")));
    EXPECT_EQ(contents(path(QStringLiteral("moved/result.png"))), old);
    // Only the old file is in the moved folder, so nothing was written beside it.
    EXPECT_EQ(QDir(path(QStringLiteral("moved"))).entryList(QDir::Files | QDir::Hidden),
              QStringList{"result.png"});
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("album"))));
}

TEST_F(SaveTest, AWriteIntoAReadOnlyFolderIsReportedAndLeavesTheOldFileAsItWas) {
    // Root is not stopped by the folder's permissions, hence this step when the test runs as root.
    RUN_AS_NOBODY_WHEN_ROOT();
    open(writeImage(QStringLiteral("beach.png"), photo(60, 40)));
    selectFormat(QStringLiteral("PNG"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("locked")));
    const QByteArray old = "an earlier result that must survive";
    writeBytes(QStringLiteral("locked/result.png"), old);
    const QString folder = path(QStringLiteral("locked"));
    // The owner may read and enter the folder but not write to it, so no file can be created or
    // replaced there.
    ASSERT_TRUE(QFile::setPermissions(
        folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther));

    save(path(QStringLiteral("locked/result.png")));
    // The listing is taken while the folder is still locked. Permissions are restored before any
    // ASSERT, so an early return cannot leave the folder locked.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ASSERT_EQ(callsOf("message"), 1);
    EXPECT_TRUE(dialogs->calls.back().text.contains(QStringLiteral("\"result.png\"")));
    EXPECT_EQ(contents(path(QStringLiteral("locked/result.png"))), old);
    // Only result.png remains, and it still holds its old bytes.
    EXPECT_EQ(left, QStringList{"result.png"});
}

// The previewed file's tags and colour profile reach the saved file.
TEST_F(SaveTest, SavedFileCarriesThePreviewedFilesMetadataAndProfile) {
    // exiftool writes a camera model and the Display P3 profile into the JPEG in place before it
    // is opened.
    const QString beach = writeImage(QStringLiteral("beach.jpg"), photo(90, 60), "JPG");
    const QByteArray profile = displayP3Profile();
    const QString icc = writeBytes(QStringLiteral("p3.icc"), profile);
    QProcess exiftool;
    exiftool.start("exiftool", {"-q", "-overwrite_original", "-Model=Window Camera",
                                "-ICC_Profile<=" + icc, beach});
    ASSERT_TRUE(exiftool.waitForFinished(60000));
    open(beach);
    const QString out = path(QStringLiteral("saved.jpg"));
    save(out);
    EXPECT_EQ(callsOf("message"), 0);
    auto output = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        process.waitForFinished(60000);
        return process.readAllStandardOutput();
    };
    EXPECT_EQ(output("exiftool", {"-s3", "-Model", out}).trimmed(), "Window Camera");
    // convert writes the embedded ICC profile to standard output, and those bytes must equal the
    // profile written in.
    EXPECT_EQ(output("convert", {out, "icc:-"}), profile);
}

TEST_F(SaveTest, SavingOntoThePreviewedFileReplacesIt) {
    const QString beach = writeImage(QStringLiteral("beach.png"), photo(60, 40));
    open(beach);
    // Takes a deep copy, so the final check compares against the pixels as first loaded.
    const QImage source = window.orig->image().copy();
    selectFormat(QStringLiteral("PNG"));
    // The save dialog's answer is the previewed file itself.
    save(beach);
    EXPECT_EQ(callsOf("message"), 0);
    const QImage written(beach);
    EXPECT_TRUE(sameImage(written, window.marked->image()));
    // The file on disk now holds the watermarked picture, not the original pixels.
    EXPECT_FALSE(sameImage(written, source));
    EXPECT_TRUE(sameImage(window.orig->image(), source)) << "the source in memory is kept";
}

}  // namespace

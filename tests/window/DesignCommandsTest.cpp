/*
 * Tests the window's design commands. It saves every control to a JSON design file and reopens it,
 * rejects bad files with one message, substitutes a missing font, and carries output options into
 * the dialogs of Save and Watermark All. SetUp opens a 300 by 200 photo and writes a 40 by 20 logo
 * PNG with partial alpha. designByHand changes each control, and controls() snapshots the controls
 * with the composed picture so whole states compare with ==. The fake dialog service answers from
 * queues of open, save, colour and dialog answers, so each answer must be queued before the action
 * that asks for it. Its recorded calls give the messages shown.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "CheckBox.h"
#include "DesignFile.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "Rectangle.h"
#include "TestFiles.h"
#include "WatermarkScaling.h"
#include "WindowTestSupport.h"

using namespace window_test;

namespace {

// Everything the window shows of a design, and its composed picture.
struct Controls {
    QString text, font, size, colour, opacity, anchor, dx, dy, fileName, format;
    bool useFile = false, useFileEnabled = false, scale = false;
    // The defaulted == compares this pointer, so a PNG read afresh never equals an earlier one;
    // the first test copies the pointer across before comparing.
    const Picture* png = nullptr;
    QImage marked;

    bool operator==(const Controls&) const = default;
};

// Lets gtest print a Controls value when a comparison fails. The PNG pointer and the composed
// image are left out, and useFile and useFileEnabled print side by side.
std::ostream& operator<<(std::ostream& os, const Controls& c) {
    return os << c.text.toStdString() << " | " << c.font.toStdString() << " | "
              << c.size.toStdString() << " | " << c.colour.toStdString() << " | "
              << c.opacity.toStdString() << " | " << c.anchor.toStdString() << " | "
              << c.dx.toStdString() << "," << c.dy.toStdString() << " | use file " << c.useFile
              << c.useFileEnabled << " " << c.fileName.toStdString() << " | scale " << c.scale
              << " | " << c.format.toStdString();
}

class DesignCommandsTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        open(writeImage(QStringLiteral("photo.png"), photo(300, 200)));
        QImage logo(40, 20, QImage::Format_ARGB32);
        logo.fill(qRgba(10, 200, 30, 160));
        logoPath = writeImage(QStringLiteral("logo.png"), logo);
    }

    // Menu items are found by name through the menu bar, so a name that matches no item gives
    // whatever Child returns for it.
    MenuItem* item(const char* name) const {
        return window.MenuBar->Child(QString::fromLatin1(name));
    }

    // The composed image is copied so that later recomposition cannot alter a snapshot held for
    // comparison.
    Controls controls() const {
        return {window.edtWatermarkText->text(),
                window.popFont->currentText(),
                window.txtFontSize->text(),
                Design::colorText(window.rectColor->FillColor()),
                window.txtOpacity->text(),
                window.popLocation->currentText(),
                window.locDX->text(),
                window.locDY->text(),
                window.txtFilename->text(),
                window.popFileFormat->currentText(),
                window.chkUseWatermarkFile->Value(),
                window.chkUseWatermarkFile->isEnabled(),
                item("WatermarkScaleToPicture")->isChecked(),
                window.watermarkFile.get(),
                window.marked->image().copy()};
    }

    // The user's own steps: a PNG picked with "File...", every other control changed.
    void designByHand() {
        // Queued before the click because the button's open dialog takes this answer.
        dialogs->openAnswers.push_back(logoPath);
        window.btnPickMark->click();
        window.popFont->setCurrentIndex(window.popFont->count() - 1);
        window.slideFontSize->setValue(40);
        window.edtWatermarkText->setText(QStringLiteral("Studio \u00A9 2026"));
        // Queued before the colour rectangle is clicked; the click opens the colour dialog, which
        // returns this colour.
        dialogs->colourAnswers.push_back(qRgb(250, 20, 120));
        QTest::mouseClick(window.rectColor, Qt::LeftButton);
        window.slideOpacity->setValue(80);
        window.popLocation->setCurrentIndex(5);
        window.locDX->setText(QStringLiteral("-25"));
        window.locDY->setText(QStringLiteral("12.5"));
        // Use File is unticked after the PNG is picked, so the PNG stays part of the design while
        // it is not in use; the first test ticks it again after opening.
        window.chkUseWatermarkFile->setValue(false);
        item("WatermarkScaleToPicture")->setChecked(true);
        window.popFileFormat->setCurrentIndex(3);
    }

    void saveDesign(const QString& at) {
        dialogs->saveAnswers.push_back(at);
        item("FileSaveDesign")->trigger();
    }
    void openDesign(const QString& at) {
        dialogs->openAnswers.push_back(at);
        item("FileOpenDesign")->trigger();
    }

    // Keeps only the recorded calls whose kind is "message", in the order they were shown.
    std::vector<FakeDialogService::Call> messages() {
        std::vector<FakeDialogService::Call> shown;
        for (const auto& call : dialogs->calls) {
            if (call.kind == QLatin1String("message")) {
                shown.push_back(call);
            }
        }
        return shown;
    }

    QString logoPath;
};

TEST_F(DesignCommandsTest, SavedDesignOpensToTheSameControls) {
    designByHand();
    const Controls designed = controls();
    const QString file = path(QStringLiteral("studio.json"));
    saveDesign(file);
    // The streamed text is built only when the assertion fails, so front() is read only when at
    // least one message exists.
    ASSERT_TRUE(messages().empty()) << messages().front().text.toStdString();

    // Back to what a new window shows, but with a picture in use: every control must be set.
    window.popFont->setCurrentIndex(0);
    window.slideFontSize->setValue(12);
    window.edtWatermarkText->setText(QStringLiteral("other"));
    window.slideOpacity->setValue(39);
    window.popLocation->setCurrentIndex(0);
    window.chkUseWatermarkFile->setValue(true);
    item("WatermarkScaleToPicture")->setChecked(false);
    window.popFileFormat->setCurrentIndex(0);
    dialogs->colourAnswers.push_back(qRgb(255, 255, 255));
    QTest::mouseClick(window.rectColor, Qt::LeftButton);
    // Makes sure the reset really differs from the design, so restoring it in the next step is not
    // vacuous.
    ASSERT_NE(controls(), designed);

    openDesign(file);
    EXPECT_TRUE(messages().empty());
    Controls opened = controls();
    // The PNG is read afresh from the design's file: the same picture, another object.
    EXPECT_NE(opened.png, nullptr);
    opened.png = designed.png;
    EXPECT_EQ(opened, designed);
    // The design also restores the PNG's path, not just its pixels.
    EXPECT_EQ(window.watermarkFilePath, logoPath);
    // The window's picture is what its controls describe.
    EXPECT_TRUE(sameImage(window.marked->image(), composeAfresh(window).image));

    // Ticking "Use File" again uses the design's PNG.
    window.chkUseWatermarkFile->setValue(true);
    EXPECT_TRUE(sameImage(window.marked->image(), composeAfresh(window).image));
    // The 40 pixel wide logo, scaled to the picture as the design says.
    EXPECT_EQ(window.WatermarkBounds->width,
              WatermarkScaling::scaledSize(QSize(40, 40), window.batchCommands().watermarkScale())
                  .width());
}

TEST_F(DesignCommandsTest, BadDesignNamesTheProblemAndChangesNothing) {
    designByHand();
    const QString good = path(QStringLiteral("good.json"));
    saveDesign(good);
    const QJsonObject saved = QJsonDocument::fromJson(readBytes(good)).object();
    // Returns the saved JSON with one member of one group replaced and everything else unchanged.
    // For example, opacity becomes 250 while the rest of the design stays valid.
    const auto with = [&](const char* group, const char* key, const QJsonValue& value) {
        QJsonObject doc = saved;
        QJsonObject members = doc[QLatin1String(group)].toObject();
        members[QLatin1String(key)] = value;
        doc[QLatin1String(group)] = members;
        return QJsonDocument(doc).toJson();
    };
    QJsonObject future = saved;
    future[QStringLiteral("version")] = 2;

    // Each bad file must produce exactly one message that names the file and the reason, and must
    // leave every control as it was.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"not JSON", "kind: inkbloom design", "not JSON"},
        {"unknown version", QJsonDocument(future).toJson(), "version is 2"},
        {"out of range", with("watermark", "opacity", 250), "opacity 250 is outside 0 to 100"},
        {"missing PNG", with("watermark", "file", QStringLiteral("lost.png")),
         "\"lost.png\" is missing"},
    };
    // Set apart from the saved design, so that opening it would show.
    window.slideFontSize->setValue(90);
    window.popLocation->setCurrentIndex(2);
    const Controls before = controls();
    for (const auto& c : cases) {
        // Cleared so that messages() counts only this case's output.
        dialogs->calls.clear();
        const QString file = path(QStringLiteral("bad.json"));
        // Each case overwrites the same bad.json, so the message names the same file every time.
        ASSERT_TRUE(writeBytes(QStringLiteral("bad.json"), c.bytes).size() > 0);
        openDesign(file);
        ASSERT_EQ(messages().size(), 1u) << c.what;
        const QString message = messages().front().text;
        EXPECT_TRUE(message.contains(QStringLiteral("\"bad.json\" could not be opened")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
        EXPECT_EQ(controls(), before) << c.what;
    }
}

TEST_F(DesignCommandsTest, MissingFontOpensWithAWarningNamingTheFamilyUsed) {
    // No designByHand here: the design saved is the window's state right after SetUp.
    const QString good = path(QStringLiteral("good.json"));
    saveDesign(good);
    QJsonObject doc = QJsonDocument::fromJson(readBytes(good)).object();
    QJsonObject mark = doc[QStringLiteral("watermark")].toObject();
    mark[QStringLiteral("font")] = QStringLiteral("Nonexistent Sans 9000");
    mark[QStringLiteral("size")] = 33;
    doc[QStringLiteral("watermark")] = mark;
    writeBytes(QStringLiteral("font.json"), QJsonDocument(doc).toJson());

    openDesign(path(QStringLiteral("font.json")));
    // The size is still applied while the font is replaced, so a missing font does not stop the
    // rest of the design from loading.
    EXPECT_EQ(window.txtFontSize->text(), QStringLiteral("33pt"));
    ASSERT_EQ(messages().size(), 1u);
    const QString used = window.popFont->currentText();
    EXPECT_TRUE(QFontDatabase::families().contains(used));
    EXPECT_TRUE(messages().front().text.contains(QStringLiteral("\"Nonexistent Sans 9000\"")));
    EXPECT_TRUE(
        messages().front().text.contains(QStringLiteral("\"%1\" is used instead").arg(used)))
        << messages().front().text.toStdString();
}

// No answers are queued, so both file dialogs are cancelled. The two recorded calls are those
// dialogs, and nothing else is shown.
TEST_F(DesignCommandsTest, CancelledDialogsDoNothing) {
    const Controls before = controls();
    item("FileOpenDesign")->trigger();
    item("FileSaveDesign")->trigger();
    EXPECT_EQ(controls(), before);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(dialogs->calls.size(), 2u);
}

}  // namespace

namespace {

// The output options a design carries are what Save's and Watermark All's option dialogs show.
TEST_F(DesignCommandsTest, OpenedDesignsOutputOptionsPresetSaveAndTheBatch) {
    // Built and written directly with DesignFile::write, so output options that no window control
    // sets can be given values.
    Design design;
    design.text = QStringLiteral("opts");
    design.fontFamily = window.popFont->currentText();
    design.jpegQuality = 90;
    design.sizeLimit = true;
    design.sizeLimitBytes = 300 * 1024;
    design.keepMetadata = false;
    const QString file = path(QStringLiteral("opts.json"));
    ASSERT_TRUE(DesignFile::write(file, design).ok);
    openDesign(file);
    ASSERT_TRUE(messages().empty());

    struct Shown {
        int quality = -1, targetKB = -1;
        bool limit = false, keep = true;
    };
    // Reads the quality, target size and the two checkboxes found by their labels. Returning false
    // cancels the dialog, so nothing is written.
    const auto read = [](QDialog& d, Shown& shown) {
        shown.quality = d.findChild<QSpinBox*>(QStringLiteral("quality"))->value();
        shown.targetKB = d.findChild<QSpinBox*>(QStringLiteral("targetKB"))->value();
        for (QCheckBox* box : d.findChildren<QCheckBox*>()) {
            if (box->text().contains(QStringLiteral("Limit file size"))) {
                shown.limit = box->isChecked();
            } else if (box->text().contains(QStringLiteral("Keep metadata"))) {
                shown.keep = box->isChecked();
            }
        }
        return false;  // cancelled: nothing is written
    };
    Shown save;
    // The save path is taken first, then the options dialog. Format index 0 is selected before the
    // JPEG save action runs. 300 * 1024 bytes shows as 300 KB.
    dialogs->saveAnswers.push_back(path(QStringLiteral("out.jpg")));
    dialogs->dialogAnswers.push_back([&](QDialog& d) { return read(d, save); });
    window.popFileFormat->setCurrentIndex(0);
    window.btnSaveAsJPEG_Action();
    EXPECT_EQ(save.quality, 90);
    EXPECT_TRUE(save.limit);
    EXPECT_EQ(save.targetKB, 300);
    EXPECT_FALSE(save.keep);

    Shown batch;
    // The batch dialog's "options" button opens the options dialog, which the next queued answer
    // reads. Both dialogs are cancelled.
    dialogs->dialogAnswers.push_back([](QDialog& d) {
        d.findChild<QPushButton*>(QStringLiteral("options"))->click();
        return false;
    });
    dialogs->dialogAnswers.push_back([&](QDialog& d) { return read(d, batch); });
    window.FileWatermarkAll()->trigger();
    EXPECT_EQ(batch.quality, 90);
    EXPECT_TRUE(batch.limit);
    EXPECT_EQ(batch.targetKB, 300);
    EXPECT_FALSE(batch.keep);
}

}  // namespace

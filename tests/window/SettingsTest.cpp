/*
 * Checks the window's watermark settings: the fonts, text, anchors, offsets and slider captions it
 * starts with, and that each control recomposes the preview. After most changes,
 * expectShowsSettings compares the window's watermarked picture and bounds with composeAfresh,
 * which composes the current settings from scratch, and checks that the canvas shows that picture.
 * Dialogs are scripted through the fixture's colourAnswers and openAnswers queues and checked
 * through its recorded calls; an empty queue plays the part of a cancelled dialog. The offset
 * fields are tested with crafted edit cases and with thousands of random strings, each checked
 * against Str(Val(text)).
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QtTest/QTest>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicFunctions.h"
#include "Canvas.h"
#include "CheckBox.h"
#include "PngReader.h"
#include "Rectangle.h"
#include "WindowTestSupport.h"

using namespace window_test;

namespace {

class SettingsTest : public WindowTest {
  protected:
    // Opens a 240 by 120 test photo so the watermark has a picture to be composed on.
    void openPhoto() { open(writeImage(QStringLiteral("photo.png"), photo(240, 120))); }

    // The window shows what its settings describe: its picture and the watermark's bounds are
    // those of a composition from scratch, and the canvas shows that picture.
    void expectShowsSettings() {
        const Fresh fresh = composeAfresh(window);
        EXPECT_TRUE(sameImage(window.marked->image(), fresh.image));
        EXPECT_EQ(*window.WatermarkBounds, fresh.bounds);
        EXPECT_EQ(window.cnvPreview->Backdrop(), window.marked);
    }

    static bool wholeTextSelected(const QLineEdit* field) {
        // An empty field has no selection, so the result is false for it. Otherwise the selection
        // must cover all of the text.
        return field->hasSelectedText() && field->selectedText() == field->text();
    }
};

TEST_F(SettingsTest, OpensWithTheFontsTextAnchorsOffsetsAndCaptionsSetUp) {
    // The font menu must list every installed family, in QFontDatabase's order.
    const QStringList families = QFontDatabase::families();
    QStringList listed;
    for (int i = 0; i < window.popFont->count(); ++i) {
        listed << window.popFont->itemText(i);
    }
    EXPECT_EQ(listed, families);

    // Helvetica itself when installed, otherwise the family the platform draws it with.
    if (families.contains(QStringLiteral("Helvetica"))) {
        EXPECT_EQ(window.popFont->currentText(), QStringLiteral("Helvetica"));
    } else {
        // QFontInfo gives the family actually resolved for a Helvetica request, and the menu must
        // select that entry.
        const QString substitute = QFontInfo(QFont(QStringLiteral("Helvetica"))).family();
        EXPECT_EQ(window.popFont->currentIndex(), families.indexOf(substitute));
        EXPECT_EQ(window.popFont->currentText(), QStringLiteral("Liberation Sans"));
    }

    EXPECT_EQ(window.edtWatermarkText->text(),
              QString::fromUtf8("Copyright \u00A9") + QString::number(QDate::currentDate().year()));

    const QStringList anchors = {"Top Left", "Top",         "Top Right", "Left",        "Center",
                                 "Right",    "Bottom Left", "Bottom",    "Bottom Right"};
    QStringList listedAnchors;
    for (int i = 0; i < window.popLocation->count(); ++i) {
        listedAnchors << window.popLocation->itemText(i);
    }
    EXPECT_EQ(listedAnchors, anchors);
    EXPECT_EQ(window.popLocation->currentText(), QStringLiteral("Top Left"));

    // Both offsets start at zero, and the captions match the sliders' starting values.
    EXPECT_EQ(window.locDX->text(), QStringLiteral("0"));
    EXPECT_EQ(window.locDY->text(), QStringLiteral("0"));
    EXPECT_EQ(window.txtFontSize->text(), QStringLiteral("12pt"));
    EXPECT_EQ(window.txtOpacity->text(), QStringLiteral("39%"));
}

TEST_F(SettingsTest, SliderCaptionsFollowEveryValue) {
    struct Slider {
        QSlider* slider;
        QLabel* caption;
        const char* unit;
    };
    // Sets every value from minimum to maximum, and the caption must be the number followed by its
    // unit. ASSERT stops at the first mismatch rather than repeating it for every later value.
    for (const Slider& s : {Slider{window.slideFontSize, window.txtFontSize, "pt"},
                            Slider{window.slideOpacity, window.txtOpacity, "%"}}) {
        SCOPED_TRACE(s.slider->objectName().toStdString());
        for (int v = s.slider->minimum(); v <= s.slider->maximum(); ++v) {
            s.slider->setValue(v);
            ASSERT_EQ(s.caption->text(), QString::number(v) + QLatin1String(s.unit));
        }
        // Keys move the slider the way a user does.
        QTest::keyClick(s.slider, Qt::Key_Home);
        EXPECT_EQ(s.caption->text(), QString::number(s.slider->minimum()) + QLatin1String(s.unit));
        QTest::keyClick(s.slider, Qt::Key_End);
        EXPECT_EQ(s.caption->text(), QString::number(s.slider->maximum()) + QLatin1String(s.unit));
    }
    // End left each slider at its maximum, so the font size tops out at 128pt and the opacity at
    // 100%. Home then brings them down to 9pt and 0%.
    EXPECT_EQ(window.txtFontSize->text(), QStringLiteral("128pt"));
    EXPECT_EQ(window.txtOpacity->text(), QStringLiteral("100%"));
    QTest::keyClick(window.slideFontSize, Qt::Key_Home);
    QTest::keyClick(window.slideOpacity, Qt::Key_Home);
    EXPECT_EQ(window.txtFontSize->text(), QStringLiteral("9pt"));
    EXPECT_EQ(window.txtOpacity->text(), QStringLiteral("0%"));
}

TEST_F(SettingsTest, EverySettingRecomposesThePreview) {
    openPhoto();
    expectShowsSettings();
    const QImage source = window.orig->image().copy();
    EXPECT_FALSE(sameImage(window.marked->image(), source)) << "the watermark shows";

    // These are the bounds at the default 12pt. At 40pt both sides must grow.
    const Rect small = *window.WatermarkBounds;
    window.slideFontSize->setValue(40);
    expectShowsSettings();
    EXPECT_GT(window.WatermarkBounds->height, small.height);
    EXPECT_GT(window.WatermarkBounds->width, small.width);

    // No opacity leaves the picture as it was; full opacity stamps the glyphs in pure colour.
    QTest::keyClick(window.slideOpacity, Qt::Key_Home);
    // At 0% the watermarked picture equals the original exactly.
    EXPECT_TRUE(sameImage(window.marked->image(), source));
    QTest::keyClick(window.slideOpacity, Qt::Key_End);
    expectShowsSettings();
    const Rect& b = *window.WatermarkBounds;
    // The crop covers the watermark's bounds. The default colour is white, so at 100% at least one
    // glyph pixel must be pure white.
    const QImage solid = window.marked->image().copy(b.left, b.top, b.width, b.height);
    bool someWhite = false;
    for (int y = 0; y < solid.height() && !someWhite; ++y) {
        for (int x = 0; x < solid.width() && !someWhite; ++x) {
            someWhite = solid.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_TRUE(someWhite);

    const QImage before = window.marked->image().copy();
    // DejaVu Serif must be installed, and switching to it must change the picture.
    const int serif = window.popFont->findText(QStringLiteral("DejaVu Serif"));
    ASSERT_GE(serif, 0);
    window.popFont->setCurrentIndex(serif);
    expectShowsSettings();
    EXPECT_FALSE(sameImage(window.marked->image(), before));

    const Rect longText = *window.WatermarkBounds;
    window.edtWatermarkText->selectAll();
    QTest::keyClicks(window.edtWatermarkText, QStringLiteral("Hi"));
    EXPECT_EQ(window.edtWatermarkText->text(), QStringLiteral("Hi"));
    expectShowsSettings();
    EXPECT_LT(window.WatermarkBounds->width, longText.width);
}

TEST_F(SettingsTest, OffsetFieldsKeepANumberAndMoveTheWatermark) {
    openPhoto();
    QClipboard* clipboard = QApplication::clipboard();

    // Each case edits one offset field the way a user or a program might, and gives the text the
    // field must settle on.
    struct Case {
        const char* what;
        std::function<void(QLineEdit*)> act;
        const char* text;
        bool wholeSelected;  // a corrected field is selected so that typing replaces it
    };
    const Case cases[] = {
        {"a letter after digits",
         [](QLineEdit* f) {
             f->selectAll();
             QTest::keyClicks(f, QStringLiteral("12a"));
         },
         "12", true},
        {"emptied",
         [](QLineEdit* f) {
             f->setText(QStringLiteral("34"));
             f->selectAll();
             QTest::keyClick(f, Qt::Key_Backspace);
         },
         "0", true},
        {"a lone minus over the whole text",
         [](QLineEdit* f) {
             f->setText(QStringLiteral("34"));
             f->selectAll();
             QTest::keyClick(f, '-');
         },
         "0", true},
        {"a lone minus after emptying",
         [](QLineEdit* f) {
             f->selectAll();
             QTest::keyClick(f, Qt::Key_Delete);
             QTest::keyClick(f, '-');
         },
         "0", true},
        {"a trailing point",
         [](QLineEdit* f) {
             f->selectAll();
             QTest::keyClicks(f, QStringLiteral("1."));
         },
         "1", true},
        {"leading zeros pasted",
         [clipboard](QLineEdit* f) {
             clipboard->setText(QStringLiteral("007"));
             f->selectAll();
             QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
         },
         "7", true},
        {"leading zeros set", [](QLineEdit* f) { f->setText(QStringLiteral("007")); }, "7", true},
        {"a second zero",
         [](QLineEdit* f) {
             // Typing a zero after 0 would give 00, which settles back to 0.
             f->setText(QStringLiteral("0"));
             QTest::keyClick(f, Qt::Key_End);
             QTest::keyClick(f, '0');
         },
         "0", true},
        {"a fraction pasted", [](QLineEdit* f) { f->setText(QStringLiteral("2.5")); }, "2.5",
         false},
        {"a minus put in front of typed digits",
         [](QLineEdit* f) {
             // A minus typed in front of 5 gives the valid -5, so nothing is corrected and the
             // text is left unselected.
             f->selectAll();
             QTest::keyClicks(f, QStringLiteral("5"));
             QTest::keyClick(f, Qt::Key_Home);
             QTest::keyClick(f, '-');
         },
         "-5", false},
    };

    // Both fields run every case. Each case starts from 0 with no selection, and the other field
    // must stay at 0 throughout.
    for (QLineEdit* field : {window.locDX, window.locDY}) {
        QLineEdit* other = field == window.locDX ? window.locDY : window.locDX;
        for (const Case& c : cases) {
            SCOPED_TRACE(field->objectName().toStdString() + ": " + c.what);
            field->setText(QStringLiteral("0"));
            field->deselect();
            c.act(field);
            EXPECT_EQ(field->text(), QString::fromLatin1(c.text));
            EXPECT_EQ(wholeTextSelected(field), c.wholeSelected);
            EXPECT_EQ(other->text(), QStringLiteral("0"));
            // With the Top Left anchor the offsets are the watermark's position.
            const int moved = toInt(Val(QString::fromLatin1(c.text)));
            const Rect& b = *window.WatermarkBounds;
            // The edited offset sets the watermark's left or top edge, and the other coordinate
            // stays at 0.
            EXPECT_EQ(field == window.locDX ? b.left : b.top, moved);
            EXPECT_EQ(field == window.locDX ? b.top : b.left, 0);
            expectShowsSettings();
        }
        // Resets the field so the next field's cases start with both offsets at 0.
        field->setText(QStringLiteral("0"));
    }
}

TEST_F(SettingsTest, AnyTextSetIntoAnOffsetFieldSettlesAsANumber) {
    openPhoto();
    // A fixed seed makes the 4000 random inputs the same on every run.
    std::mt19937 random(20240611u);
    // The pieces include signs, points, exponent letters, whitespace, letters and non-ASCII
    // characters, joined 0 to 10 at a time.
    const QStringList pieces = {"0", "1",  "5", "9", "-",  "+",  ".",      "e",      "E",
                                " ", "\t", "a", "x", "00", "12", "\u00D7", "\u0663", "\uFF11"};
    // These hand-picked edge cases are overflowing and underflowing exponents, 400 nines, values
    // just past the 32-bit int range, and lone signs or points.
    QStringList inputs = {"1e400",       "-1e400", "1e-400",  QString(400, QLatin1Char('9')),
                          "  -.5e1x",    "+",      "-0",      ".",
                          "e5",          "0x10",   "-.",      "2147483648",
                          "-2147483649", "1.5e9",  "4.9e-324"};
    for (int i = 0; i < 4000; ++i) {
        QString s;
        const int length = static_cast<int>(random() % 11);
        for (int k = 0; k < length; ++k) {
            s += pieces[static_cast<qsizetype>(random() % static_cast<unsigned>(pieces.size()))];
        }
        inputs << s;
    }

    int i = 0;
    for (const QString& s : inputs) {
        // Inputs alternate between the two fields, so each field gets every other input.
        QLineEdit* field = (i++ % 2 == 0) ? window.locDX : window.locDY;
        field->setText(s);
        // The field must hold Str(Val(s)), that text must read back as itself, and the bounds must
        // follow toInt of its value.
        const QString expected = Str(Val(s));
        ASSERT_EQ(field->text(), expected) << "set: \"" << s.toStdString() << "\"";
        ASSERT_EQ(Str(Val(field->text())), field->text());
        const Rect& b = *window.WatermarkBounds;
        ASSERT_EQ(field == window.locDX ? b.left : b.top, toInt(Val(expected)))
            << "set: \"" << s.toStdString() << "\"";
    }
    expectShowsSettings();
}

TEST_F(SettingsTest, ChoosingAnAnchorResetsBothOffsetsBeforeItComposes) {
    openPhoto();
    window.locDX->setText(QStringLiteral("25"));
    window.locDY->setText(QStringLiteral("-10"));
    // With the default anchor, these offsets already match a fresh composition.
    EXPECT_EQ(*window.WatermarkBounds, composeAfresh(window).bounds);

    struct Seen {
        QString anchor, dx, dy;
        Rect bounds;
        qint64 picture;
    };
    std::vector<Seen> seen;
    QObject probe;  // connected after the window, so each record follows the window's handler
    // Records the anchor, both offsets, the bounds, and the picture's cacheKey, which changes
    // whenever a new image replaces the old one.
    const auto record = [&] {
        seen.push_back({window.popLocation->currentText(), window.locDX->text(),
                        window.locDY->text(), *window.WatermarkBounds,
                        window.marked->image().cacheKey()});
    };
    QObject::connect(window.locDX, &QLineEdit::textChanged, &probe, record);
    QObject::connect(window.locDY, &QLineEdit::textChanged, &probe, record);
    QObject::connect(window.popLocation, &QComboBox::currentIndexChanged, &probe, record);

    const qint64 before = window.marked->image().cacheKey();
    // Choosing Bottom Right must emit three changes, in this order: dx reset, dy reset, then the
    // anchor change, with the new anchor already current at the first.
    window.popLocation->setCurrentIndex(window.popLocation->findText("Bottom Right"));

    ASSERT_EQ(seen.size(), 3u);
    // Each reset composes at once, at the new anchor, with the other offset as it still is.
    EXPECT_EQ(seen[0].anchor, QStringLiteral("Bottom Right"));
    EXPECT_EQ(seen[0].dx, QStringLiteral("0"));
    EXPECT_EQ(seen[0].dy, QStringLiteral("-10"));
    EXPECT_EQ(seen[0].bounds, composeAfresh(window, offsets("0", "-10")).bounds);
    EXPECT_NE(seen[0].picture, before);
    EXPECT_EQ(seen[1].dx, QStringLiteral("0"));
    EXPECT_EQ(seen[1].dy, QStringLiteral("0"));
    EXPECT_EQ(seen[1].bounds, composeAfresh(window, offsets("0", "0")).bounds);
    EXPECT_NE(seen[1].picture, seen[0].picture);
    // The third record, taken after the index-change handlers, keeps the bounds reached by the
    // second reset.
    EXPECT_EQ(seen[2].bounds, seen[1].bounds);
    expectShowsSettings();

    const Rect& b = *window.WatermarkBounds;
    // With zero offsets at Bottom Right, the watermark's right and bottom edges meet the picture's
    // edges.
    EXPECT_EQ(b.left + b.width, window.marked->Width());
    EXPECT_EQ(b.top + b.height, window.marked->Height());
}

TEST_F(SettingsTest, TheColourSwatchAsksOnReleaseAndOnlyAConfirmedColourRecomposes) {
    openPhoto();
    const QRgb red = qRgb(200, 30, 40);
    // Keeps the default white watermark so the red result can be shown to differ from it.
    const QImage whiteMark = window.marked->image().copy();

    // Pressed, dragged off and released outside: the chooser opens on the release.
    dialogs->colourAnswers.push_back(red);
    // Pressing and dragging open no dialog. Only the release, outside the swatch, opens the
    // chooser.
    QTest::mousePress(window.rectColor, Qt::LeftButton, Qt::NoModifier, QPoint(12, 12));
    QTest::mouseMove(window.rectColor, QPoint(80, 60));
    EXPECT_TRUE(dialogs->calls.empty());
    QTest::mouseRelease(window.rectColor, Qt::LeftButton, Qt::NoModifier, QPoint(80, 60));
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("color"));
    EXPECT_EQ(dialogs->calls[0].text, QStringLiteral("Choose watermark color"));
    // The chooser starts from the current colour, which is white by default.
    EXPECT_EQ(dialogs->calls[0].colour, qRgb(255, 255, 255));

    EXPECT_EQ(window.rectColor->FillColor(), red);
    // The result must equal a fresh composition with only the colour changed to red.
    const Fresh inRed = composeAfresh(window, [red](WatermarkSettings& s) { s.color = red; });
    EXPECT_TRUE(sameImage(window.marked->image(), inRed.image));
    EXPECT_FALSE(sameImage(window.marked->image(), whiteMark));

    // Cancelled: the chooser started from the current colour, and nothing was redrawn.
    const qint64 key = window.marked->image().cacheKey();
    // No colour answer is queued this time, so the chooser returns nothing.
    QTest::mousePress(window.rectColor, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(window.rectColor, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_EQ(dialogs->calls.size(), 2u);
    EXPECT_EQ(dialogs->calls[1].colour, red);
    EXPECT_EQ(window.rectColor->FillColor(), red);
    // An unchanged cacheKey shows that the picture was not even redrawn.
    EXPECT_EQ(window.marked->image().cacheKey(), key);
    EXPECT_TRUE(sameImage(window.marked->image(), inRed.image));
}

TEST_F(SettingsTest, APickedPngReplacesTheTextAndAnUnreadableOneBringsTheTextBack) {
    openPhoto();
    // A stamp with opaque, translucent and fully transparent parts.
    QImage stamp(30, 20, QImage::Format_ARGB32);
    for (int y = 0; y < stamp.height(); ++y) {
        for (int x = 0; x < stamp.width(); ++x) {
            // Columns 0 to 9 are opaque, 10 to 19 have alpha 96, and 20 to 29 are fully
            // transparent.
            const int alpha = x < 10 ? 255 : (x < 20 ? 96 : 0);
            stamp.setPixel(x, y, qRgba(250, 8 * x, 10 * y, alpha));
        }
    }
    QImage second(44, 12, QImage::Format_ARGB32);
    second.fill(qRgba(20, 200, 90, 160));
    const QString first = writeImage(QStringLiteral("mark.png"), stamp);
    const QString other = writeImage(QStringLiteral("logo.png"), second);
    // A file that the PNG reader must fail to read.
    const QString broken = writeBytes(QStringLiteral("broken.png"), "\x89PNG\r\n\x1a\nnot really");
    const QString noFile = QStringLiteral("< No file selected >");
    const QImage textMark = window.marked->image().copy();

    // Clicks the pick button with no answer queued, which acts as a cancelled open dialog. The
    // file, caption, checkbox and picture must all stay as they were.
    const auto expectUnchanged = [&](const std::shared_ptr<Picture>& file, const QString& name,
                                     bool ticked) {
        const qint64 key = window.marked->image().cacheKey();
        QTest::mouseClick(window.btnPickMark, Qt::LeftButton);
        EXPECT_EQ(window.watermarkFile, file);
        EXPECT_EQ(window.txtFilename->text(), name);
        EXPECT_EQ(window.chkUseWatermarkFile->Value(), ticked);
        EXPECT_EQ(window.marked->image().cacheKey(), key);
    };
    // Shown through a picture made straight from the file, not through the window's reader.
    const auto expectShowsStamp = [&](const QString& file) {
        const Picture expected{QImage(file)};
        ASSERT_NE(window.watermarkFile, nullptr);
        EXPECT_EQ(window.watermarkFile->Width(), expected.Width());
        EXPECT_EQ(window.watermarkFile->Height(), expected.Height());
        EXPECT_TRUE(window.chkUseWatermarkFile->Value());
        EXPECT_TRUE(window.chkUseWatermarkFile->isEnabled());
        const Fresh fresh = composeAfresh(window, {}, &expected, false);
        EXPECT_TRUE(sameImage(window.marked->image(), fresh.image));
        // At the Top Left anchor with zero offsets, a picture watermark covers exactly its own
        // size from the origin.
        EXPECT_EQ(*window.WatermarkBounds, Rect(0, 0, expected.Width(), expected.Height()));
    };

    // Cancelling before any file is picked leaves the box unticked and disabled.
    expectUnchanged(nullptr, noFile, false);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, QStringLiteral("open"));
    EXPECT_EQ(dialogs->calls[0].title, QStringLiteral("Select a PNG file"));
    EXPECT_EQ(dialogs->calls[0].fileType, QStringLiteral("image/png"));
    EXPECT_FALSE(window.chkUseWatermarkFile->isEnabled());

    dialogs->openAnswers.push_back(first);
    QTest::mouseClick(window.btnPickMark, Qt::LeftButton);
    EXPECT_EQ(window.txtFilename->text(), QStringLiteral("mark.png"));
    expectShowsStamp(first);

    // The box switches between the picture and the text.
    QTest::mouseClick(window.chkUseWatermarkFile, Qt::LeftButton);
    EXPECT_FALSE(window.chkUseWatermarkFile->Value());
    EXPECT_TRUE(sameImage(window.marked->image(), textMark));
    QTest::mouseClick(window.chkUseWatermarkFile, Qt::LeftButton);
    expectShowsStamp(first);

    // Cancelling after a pick keeps the stamp that was picked.
    expectUnchanged(window.watermarkFile, QStringLiteral("mark.png"), true);

    dialogs->openAnswers.push_back(other);
    QTest::mouseClick(window.btnPickMark, Qt::LeftButton);
    EXPECT_EQ(window.txtFilename->text(), QStringLiteral("logo.png"));
    expectShowsStamp(other);

    dialogs->openAnswers.push_back(broken);
    QTest::mouseClick(window.btnPickMark, Qt::LeftButton);
    // A failed read clears the picked file and disables the box, so the preview falls back to the
    // text watermark.
    EXPECT_EQ(window.watermarkFile, nullptr);
    EXPECT_FALSE(window.chkUseWatermarkFile->Value());
    EXPECT_FALSE(window.chkUseWatermarkFile->isEnabled());
    EXPECT_EQ(window.txtFilename->text(), noFile);
    EXPECT_TRUE(sameImage(window.marked->image(), textMark));
    EXPECT_EQ(*window.WatermarkBounds, composeAfresh(window).bounds);
    // The unreadable file is named, with the reader's reason.
    ASSERT_EQ(dialogs->calls.size(), 6u);
    // Five open dialogs come first (two cancelled and three picks), followed by the message, so
    // the message is call 5.
    EXPECT_EQ(dialogs->calls[5].kind, QStringLiteral("message"));
    EXPECT_TRUE(dialogs->calls[5].text.contains(QStringLiteral("\"broken.png\"")));
    // The reason comes from reading the same file directly, so the message must carry the reader's
    // own wording.
    const QString reason = PngReader::openWithMask(broken, 0.0).reason;
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(dialogs->calls[5].text.contains(reason)) << dialogs->calls[5].text.toStdString();
}

}  // namespace

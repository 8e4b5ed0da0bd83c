/*
 * Checks the main window as it opens and as it is resized. The `kControls` table gives, in
 * creation order, each control's name, caption index, geometry, text and enabled state, and the
 * first test walks `controlsInOrder()` against it row by row. Other tests check the opening
 * defaults, how anchored controls follow a resize, the minimum size and window buttons, and that
 * the watermark text is not truncated. `resizeContent` sizes the content area rather than the
 * whole window, so geometries can be compared with content coordinates.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "Canvas.h"
#include "CheckBox.h"
#include "Rectangle.h"
#include "txtCaption.h"
#include "wndInkbloom.h"

namespace {

// One row of the layout table. `index` is -1 for ordinary controls; every `txtCaption` row shares
// that name, so `index` tells them apart for `control(name, index)` and must equal the caption's
// own `Index()`.
struct Expected {
    const char* name;
    int index;
    QRect geometry;
    const char* text;  // nullptr: not a text control or text set when it opens
    bool enabled;
};

// Where every control sits in an 863 x 505 window, with its caption and enabled state.
const Expected kControls[] = {
    {"btnAddFIle", -1, {20, 14, 199, 20}, "Add File to Image List", true},
    {"btnAddFolder", -1, {20, 46, 199, 20}, "Add Folder to Image List", true},
    {"lstFiles", -1, {20, 78, 200, 375}, nullptr, true},
    {"cnvPreview", -1, {231, 107, 613, 378}, nullptr, true},
    {"popFont", -1, {303, 45, 134, 20}, nullptr, true},
    {"slideFontSize", -1, {450, 47, 100, 16}, nullptr, true},
    {"txtFontSize", -1, {562, 46, 44, 20}, "12pt", true},
    {"txtCaption", 3, {237, 46, 54, 20}, "Font:", true},
    {"edtWatermarkText", -1, {304, 13, 246, 22}, nullptr, true},
    {"txtCaption", 4, {238, 13, 54, 20}, "Text:", true},
    {"btnPickMark", -1, {562, 14, 59, 20}, "File...", true},
    {"txtFilename", -1, {721, 14, 217, 20}, "< No file selected >", true},
    {"popLocation", -1, {303, 75, 134, 20}, nullptr, true},
    {"slideOpacity", -1, {683, 75, 100, 16}, nullptr, true},
    {"txtOpacity", -1, {795, 75, 44, 20}, "39%", true},
    {"rectColor", -1, {683, 43, 24, 24}, nullptr, true},
    {"txtCaption", 2, {231, 75, 60, 20}, "Location:", true},
    {"chkUseWatermarkFile", -1, {633, 14, 76, 20}, "Use File", false},
    {"btnSaveAsJPEG", -1, {20, 465, 71, 20}, "Save...", false},
    {"popFileFormat", -1, {99, 464, 127, 20}, nullptr, true},
    {"txtCaption", 1, {618, 46, 54, 20}, "Color:", true},
    {"txtCaption", 0, {618, 75, 54, 20}, "Opacity:", true},
    {"locDX", -1, {470, 74, 50, 22}, "0", true},
    {"locDY", -1, {556, 74, 50, 22}, "0", true},
    {"txtCaption", 5, {444, 75, 21, 20}, "x:", true},
    {"txtCaption", 6, {529, 75, 21, 20}, "y:", true},
};

// Reads the caption of a button, label or line edit; any other widget gives an empty string, so a
// row that lists text for such a widget fails its comparison.
QString textOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    return {};
}

// `menu` is whatever the window adds above the content, such as a menu bar. For example, a
// 530-pixel window with 505 pixels of content gives 25, so asking for 860 x 300 resizes the window
// to 860 x 325. `processEvents` lets the resize be handled before any geometry is read.
void resizeContent(wndInkbloom& window, int width, int height) {
    const int menu = window.height() - window.content()->height();
    window.resize(width, height + menu);
    QCoreApplication::processEvents();
}

}  // namespace

// The row count is asserted first so the loop never reads past either list; `SCOPED_TRACE` tags
// each failure with the row's name and position.
TEST(MainWindow, CreatesTheControlsInTableOrderWithTheirPlacesTextsAndStates) {
    wndInkbloom window;
    EXPECT_EQ(window.windowTitle(), QString("Inkbloom > Watermark Your Images"));
    EXPECT_EQ(window.content()->size(), QSize(863, 505));

    const auto& made = window.controlsInOrder();
    ASSERT_EQ(made.size(), std::size(kControls));
    for (size_t i = 0; i < made.size(); ++i) {
        const Expected& e = kControls[i];
        SCOPED_TRACE(std::string(e.name) + " #" + std::to_string(i));
        QWidget* w = made[i];
        EXPECT_EQ(w->objectName(), QString(e.name));
        EXPECT_EQ(window.control(e.name, e.index), w);
        EXPECT_EQ(w->geometry(), e.geometry);
        EXPECT_EQ(w->isEnabled(), e.enabled);
        EXPECT_TRUE(w->isVisible());
        // Rows with no text skip the check, such as lists, sliders and the canvas.
        if (e.text != nullptr) {
            EXPECT_EQ(textOf(w), QString::fromUtf8(e.text));
        }
        // Only caption rows carry an index. A row that is not a `txtCaption` stops the test,
        // because the caption checks below would dereference null.
        if (e.index >= 0) {
            auto* caption = qobject_cast<txtCaption*>(w);
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->Index(), e.index);
            EXPECT_TRUE(caption->alignment() & Qt::AlignRight);
        }
    }
}

TEST(MainWindow, OpensWithTheDefaultSettingsAndNoPicture) {
    wndInkbloom window;
    EXPECT_EQ(window.slideFontSize->minimum(), 9);
    EXPECT_EQ(window.slideFontSize->maximum(), 128);
    EXPECT_EQ(window.slideFontSize->value(), 12);
    EXPECT_EQ(window.slideOpacity->minimum(), 0);
    EXPECT_EQ(window.slideOpacity->maximum(), 100);
    EXPECT_EQ(window.slideOpacity->value(), 39);
    EXPECT_TRUE(window.slideOpacity->hasTracking());
    EXPECT_EQ(window.rectColor->FillColor(), qRgb(255, 255, 255));
    EXPECT_FALSE(window.chkUseWatermarkFile->Value());
    EXPECT_TRUE(window.locDX->alignment() & Qt::AlignRight);
    EXPECT_EQ(window.lstFiles->columnCount(), 1);
    EXPECT_EQ(window.lstFiles->topLevelItemCount(), 0);
    EXPECT_EQ(window.lstFiles->headerItem()->text(0), QString("Files"));
    EXPECT_EQ(window.cnvPreview->focusPolicy(), Qt::NoFocus);

    // Null pictures and an empty but allocated bounds rectangle mean nothing has been loaded or
    // composed yet.
    EXPECT_EQ(window.orig, nullptr);
    EXPECT_EQ(window.marked, nullptr);
    EXPECT_EQ(window.watermark, nullptr);
    EXPECT_EQ(window.watermarkFile, nullptr);
    EXPECT_EQ(window.currentFile, nullptr);
    ASSERT_NE(window.WatermarkBounds, nullptr);
    EXPECT_EQ(*window.WatermarkBounds, Rect(0, 0, 0, 0));
    EXPECT_EQ(window.cnvPreview->Backdrop(), nullptr);

    // The anchor list and the text were filled when the window opened.
    EXPECT_EQ(window.popLocation->count(), 9);
    EXPECT_EQ(window.popLocation->currentText(), QString("Top Left"));
    EXPECT_TRUE(window.edtWatermarkText->text().startsWith(QString::fromUtf8("Copyright \u00A9")));

    // With no picture, changing a setting composes nothing and leaves Save disabled.
    window.slideOpacity->setValue(80);
    // Both edits go through the window's change handling, which must cope with having no picture.
    window.locDX->setText("15");
    EXPECT_EQ(window.marked, nullptr);
    EXPECT_FALSE(window.btnSaveAsJPEG->isEnabled());
    EXPECT_EQ(*window.WatermarkBounds, Rect(0, 0, 0, 0));
}

// Anchored edges keep their distance from the content's right and bottom edges. At 863 x 505 the
// canvas ends at 844 and 485, leaving 19 and 20 pixels. At 860 x 300 it is therefore 610 x 173,
// and the list's height is 375 - 205 = 170.
TEST(MainWindow, ResizingFollowsTheAnchors) {
    wndInkbloom window;
    const QRect unanchoredBefore = window.popFont->geometry();

    resizeContent(window, 860, 300);
    EXPECT_EQ(window.content()->size(), QSize(860, 300));
    // At 1200 x 900 the same margins give 1200 - 231 - 19 = 950 and 900 - 107 - 20 = 773.
    EXPECT_EQ(window.cnvPreview->geometry(), QRect(231, 107, 610, 173));
    EXPECT_EQ(window.lstFiles->geometry(), QRect(20, 78, 200, 170));
    EXPECT_EQ(window.btnSaveAsJPEG->geometry(), QRect(20, 260, 71, 20));
    EXPECT_EQ(window.popFileFormat->geometry(), QRect(99, 259, 127, 20));
    // Stretched with the width, so it keeps running 75 pixels past the right edge.
    EXPECT_EQ(window.txtFilename->geometry(), QRect(721, 14, 214, 20));
    EXPECT_EQ(window.popFont->geometry(), unanchoredBefore);

    resizeContent(window, 1200, 900);
    EXPECT_EQ(window.cnvPreview->geometry(), QRect(231, 107, 950, 773));
    EXPECT_EQ(window.lstFiles->geometry(), QRect(20, 78, 200, 770));
    EXPECT_EQ(window.btnSaveAsJPEG->geometry(), QRect(20, 860, 71, 20));
    // `right()` is inclusive, so adding 1 gives the edge that is compared with the content width.
    EXPECT_EQ(window.txtFilename->geometry().right() + 1 - window.content()->width(), 75);
}

// A 400 x 100 request must be clamped to at least 860 x 300 of content, and the window offers no
// maximize button.
TEST(MainWindow, CannotBeMadeSmallerThanItsMinimum) {
    wndInkbloom window;
    resizeContent(window, 400, 100);
    EXPECT_GE(window.content()->width(), 860);
    EXPECT_GE(window.content()->height(), 300);
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST(MainWindow, EveryFormatShowsWholeAndTheWatermarkTextHasNoLengthLimit) {
    wndInkbloom window;
    // The popup's own size hint is the width its longest row ("Photoshop PSD") needs.
    EXPECT_GE(window.popFileFormat->width(), window.popFileFormat->sizeHint().width());
    // A `QLineEdit`'s default maximum length is 32767, so any length limit would cut this
    // 100000-character text short.
    const QString longText(100000, QLatin1Char('w'));
    window.edtWatermarkText->setText(longText);
    EXPECT_EQ(window.edtWatermarkText->text().size(), longText.size());
}

/*
 * Ties the window's Open Design and Save Design menu items to file dialogs and to DesignFile.
 * Opening reads a file and, only if it gives a design, passes it to apply. Saving writes
 * current(), built from the controls plus the kept output_ options. Failures and warnings are told
 * through DialogService as a first line with the file name, a carriage return, then the reader's
 * or writer's reason. apply sets the controls in an order that lets their own handlers run as they
 * would for the user.
 */
#include "DesignCommands.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "BasicFunctions.h"
#include "CheckBox.h"
#include "DesignFile.h"
#include "DialogService.h"
#include "FileType.h"
#include "MenuBar1.h"
#include "MenuItem.h"
#include "Picture.h"
#include "Rectangle.h"
#include "wndInkbloom.h"

namespace {

// A carriage return, which breaks each message into its heading line and its reason.
const QChar kCr(13);

QString dialogTitle(bool opening) {
    return opening ? QStringLiteral("Open Design") : QStringLiteral("Save Design");
}

// Null when the window has no menu bar or the bar has no such item.
MenuItem* scaleItem(const wndInkbloom& window) {
    return window.MenuBar != nullptr
               ? window.MenuBar->Child(QStringLiteral("WatermarkScaleToPicture"))
               : nullptr;
}

}  // namespace

DesignCommands::DesignCommands(wndInkbloom& window) : QObject(&window), window_(window) {
    // Without a menu bar nothing is connected, though openFile and saveFile still work when called
    // directly.
    if (window.MenuBar == nullptr) {
        return;
    }
    if (MenuItem* item = window.MenuBar->Child(QStringLiteral("FileOpenDesign"))) {
        connect(item, &QAction::triggered, this, [this] { open(); });
    }
    if (MenuItem* item = window.MenuBar->Child(QStringLiteral("FileSaveDesign"))) {
        connect(item, &QAction::triggered, this, [this] { save(); });
    }
}

QString DesignCommands::fileType() {
    // Built once on first use and returned as the dialog's filter string.
    static FileType type = [] {
        FileType t;
        t.describe(QStringLiteral("application/x-inkbloom-design"), QStringLiteral(".json"));
        t.setDescription(QStringLiteral("Inkbloom designs"));
        return t;
    }();
    return type;
}

void DesignCommands::open() {
    const QString path = DialogService::current().getOpenFile(dialogTitle(true), fileType());
    if (!path.isEmpty()) {
        openFile(path);
    }
}

void DesignCommands::save() {
    const QString path =
        DialogService::current().getSaveFile(fileType(), QStringLiteral("Watermark.json"));
    if (!path.isEmpty()) {
        saveFile(path);
    }
}

bool DesignCommands::openFile(const QString& path) {
    const DesignReadResult read = DesignFile::read(path);
    const QString name = QFileInfo(path).fileName();
    // With no design nothing in the window changes; only the message is shown.
    if (!read.design) {
        DialogService::current().showMessage(
            dialogTitle(true),
            QStringLiteral("The design \"%1\" could not be opened:").arg(name) + kCr + read.reason +
                QLatin1Char('.'),
            QStringLiteral("OK"));
        return false;
    }
    apply(*read.design, read.watermark);
    // A warning is told only after the design has been applied, so the user sees the result behind
    // it.
    if (!read.warning.isEmpty()) {
        DialogService::current().showMessage(
            dialogTitle(true),
            QStringLiteral("The design \"%1\" was opened with a change:").arg(name) + kCr +
                read.warning,
            QStringLiteral("OK"));
    }
    return true;
}

bool DesignCommands::saveFile(const QString& path) {
    const WriteResult written = DesignFile::write(path, current());
    if (!written.ok) {
        DialogService::current().showMessage(
            dialogTitle(false),
            QStringLiteral("The design could not be saved as \"%1\":")
                    .arg(QFileInfo(path).fileName()) +
                kCr + written.reason,
            QStringLiteral("OK"));
    }
    return written.ok;
}

Design DesignCommands::current() const {
    // Starting from output_ keeps the options the window has no control for at the values of the
    // last design opened.
    Design d = output_;
    const wndInkbloom& w = window_;
    d.text = w.edtWatermarkText->text();
    d.fontFamily = w.popFont->currentText();
    d.fontSize = w.slideFontSize->value();
    d.color = w.rectColor->FillColor();
    d.opacity = w.slideOpacity->value();
    d.anchor = w.popLocation->currentText();
    d.offsetX = Val(w.locDX->text());
    d.offsetY = Val(w.locDY->text());
    const MenuItem* scale = scaleItem(w);
    d.scaleToPicture = scale != nullptr && scale->isChecked();
    d.useFile = w.chkUseWatermarkFile->Value();
    // A path is saved only while a watermark picture is loaded.
    d.watermarkPath = w.watermarkFile ? w.watermarkFilePath : QString();
    // An empty popup's -1 is saved as the first format.
    d.format = static_cast<Design::Format>(std::max(0, w.popFileFormat->currentIndex()));
    return d;
}

void DesignCommands::apply(const Design& design, const std::shared_ptr<Picture>& watermark) {
    wndInkbloom& w = window_;
    output_ = design;

    // A font the popup does not list leaves the current one chosen; the anchor below is handled
    // the same way.
    const int font = w.popFont->findText(design.fontFamily);
    if (font >= 0) {
        w.popFont->setCurrentIndex(font);
    }
    w.slideFontSize->setValue(design.fontSize);
    w.edtWatermarkText->setText(design.text);
    // The colour is set, and the watermark rebuilt, only when it differs, so an unchanged colour
    // costs no rebuild.
    if (w.rectColor->FillColor() != design.color) {
        // As the colour chooser does on confirmation.
        w.rectColor->setFillColor(design.color);
        w.createWatermark();
    }
    w.slideOpacity->setValue(design.opacity);
    // A new anchor resets both offsets, so the design's offsets come after it.
    const int anchor = w.popLocation->findText(design.anchor);
    if (anchor >= 0) {
        w.popLocation->setCurrentIndex(anchor);
    }
    w.locDX->setText(Str(design.offsetX));
    w.locDY->setText(Str(design.offsetY));

    // The picture is loaded before the box is ticked, since the box is ticked only when a
    // watermark file is present.
    if (watermark) {
        w.useWatermarkFile(design.watermarkPath, watermark);
    }
    // Raises the box's action, which recomposes with or without the picture.
    w.chkUseWatermarkFile->setValue(design.useFile && w.watermarkFile != nullptr);

    // Triggered only when the checked state differs, since triggering flips it.
    if (MenuItem* scale = scaleItem(w);
        scale != nullptr && scale->isChecked() != design.scaleToPicture) {
        // Chosen as the user chooses it, so the window's own handler follows.
        scale->trigger();
    }
    // The format index is taken as stored, with no check against the popup's item count.
    w.popFileFormat->setCurrentIndex(static_cast<int>(design.format));
}

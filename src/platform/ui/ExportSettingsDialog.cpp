/*
 * Builds a form for one exporter's format: JPEG quality with an optional size limit, a PNG
 * compression level, a BMP header version, or run-length compression for SGI, TGA and PSD,
 * followed by metadata options or a note that the format cannot carry them. The constructor
 * remembers the rounded quality and size it showed; applyTo compares against these so that
 * untouched fields leave the exporter's exact values. Only the widgets made for the format are
 * non-null, and applyTo writes back only through those.
 */
#include "ExportSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "GraphicsExporter.h"

namespace {

// The largest kilobyte count whose byte value still fits an int32: 2147483647 / 1024 is 2097151,
// and 2097151 * 1024 is 2147482624.
constexpr int kMaxTargetKB = std::numeric_limits<std::int32_t>::max() / 1024;

// Kilobytes as shown: rounded, but a limit below one kilobyte still shows as one (zero means no
// limit at all).
int shownKB(std::int32_t bytes) {
    if (bytes <= 0) {
        return 0;
    }
    // Adding 512 rounds to the nearest kilobyte: 1535 bytes give 1 and 1536 give 2, while 300
    // bytes give 0, which the clamp lifts to 1 so a real limit never reads as none.
    return std::clamp((bytes + 512) / 1024, 1, kMaxTargetKB);
}

// A value that none of the listed items carries gets an extra entry with the given caption, so the
// stored value is still selected and written back unchanged, e.g. a PNG effort of 4 appears as
// "Level 4".
void selectData(QComboBox* combo, int value, const QString& otherwise) {
    int index = combo->findData(value);
    if (index < 0) {
        combo->addItem(otherwise, value);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

}  // namespace

ExportSettingsDialog::ExportSettingsDialog(const GraphicsExporter& exporter, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("%1 Options").arg(exporter.formatName()));
    auto* form = new QFormLayout;

    switch (exporter.format()) {
        case GraphicsExporter::Format::Jpeg: {
            // Kept so that applyTo can tell an edited quality from the rounded one shown here.
            shownQuality_ = GraphicsExporter::qualityPercent(exporter.CompressionQuality);
            quality_ = new QSpinBox(this);
            quality_->setObjectName(QStringLiteral("quality"));
            quality_->setRange(0, 100);
            quality_->setSuffix(QStringLiteral(" %"));
            quality_->setValue(shownQuality_);
            form->addRow(tr("Quality:"), quality_);

            // The size is a limit the user opts into: by default the file is saved at exactly
            // the quality shown above.
            limitSize_ = new QCheckBox(tr("Limit file size to"), this);
            limitSize_->setObjectName(QStringLiteral("limitSize"));
            limitSize_->setChecked(exporter.LimitFileSize);
            shownTargetKB_ = shownKB(exporter.DesiredTargetDataSize);
            targetKB_ = new QSpinBox(this);
            targetKB_->setObjectName(QStringLiteral("targetKB"));
            targetKB_->setRange(1, kMaxTargetKB);
            targetKB_->setSuffix(QStringLiteral(" KB"));
            // A stored 0 (no limit) shows as 1, the spin box's lowest value.
            targetKB_->setValue(std::max(1, shownTargetKB_));
            // Recording the value the box really shows lets applyTo treat that 1 as unedited, so a
            // stored 0 survives OK without edits.
            shownTargetKB_ = targetKB_->value();
            // Sets the starting state; the connection below keeps it following the check box
            // afterwards.
            targetKB_->setEnabled(limitSize_->isChecked());
            targetKB_->setToolTip(
                tr("The quality is lowered as far as needed to stay within this size."));
            connect(limitSize_, &QCheckBox::toggled, targetKB_, &QWidget::setEnabled);
            auto* limitRow = new QHBoxLayout;
            limitRow->addWidget(limitSize_);
            limitRow->addWidget(targetKB_);
            limitRow->addStretch();
            form->addRow(limitRow);
            break;
        }
        case GraphicsExporter::Format::Png:
            effort_ = new QComboBox(this);
            effort_->setObjectName(QStringLiteral("effort"));
            // Each item's data is the effort level that applyTo writes back.
            effort_->addItem(tr("Fastest"), ImageWriter::kFastPngEffort);
            effort_->addItem(tr("Fast"), 3);
            effort_->addItem(tr("Balanced"), 6);
            effort_->addItem(tr("Smallest file"), ImageWriter::kMaxPngEffort);
            selectData(effort_, exporter.PngEffort, tr("Level %1").arg(exporter.PngEffort));
            form->addRow(tr("Compression:"), effort_);
            break;
        case GraphicsExporter::Format::Bmp:
            header_ = new QComboBox(this);
            header_->setObjectName(QStringLiteral("header"));
            header_->addItem(tr("Windows 3 (most compatible)"),
                             static_cast<int>(ImageWriter::BmpHeader::V3));
            header_->addItem(tr("Windows 95 (version 4)"),
                             static_cast<int>(ImageWriter::BmpHeader::V4));
            header_->addItem(tr("Windows 98 (version 5)"),
                             static_cast<int>(ImageWriter::BmpHeader::V5));
            // The items carry the header enum as an int; applyTo casts it back.
            selectData(header_, static_cast<int>(exporter.BmpHeaderKind), QString());
            form->addRow(tr("Header:"), header_);
            break;
        case GraphicsExporter::Format::Sgi:
        case GraphicsExporter::Format::Tga:
        case GraphicsExporter::Format::Psd:
            rle_ = new QCheckBox(tr("Run-length compression"), this);
            rle_->setObjectName(QStringLiteral("rle"));
            rle_->setChecked(exporter.RunLengthCompression);
            form->addRow(rle_);
            break;
    }

    if (exporter.CarriesMetadata()) {
        keepMetadata_ = new QCheckBox(tr("Keep metadata"), this);
        keepMetadata_->setObjectName(QStringLiteral("keepMetadata"));
        keepMetadata_->setToolTip(
            tr("Copies the original's EXIF, IPTC and XMP information (camera, date, captions, "
               "copyright) into the saved file."));
        keepMetadata_->setChecked(exporter.KeepMetadata);
        removeLocation_ = new QCheckBox(tr("Remove location (GPS)"), this);
        removeLocation_->setObjectName(QStringLiteral("removeLocation"));
        removeLocation_->setChecked(exporter.RemoveLocation);
        // Removing the location only means something when metadata is kept, so the box is usable
        // only then.
        removeLocation_->setEnabled(keepMetadata_->isChecked());
        connect(keepMetadata_, &QCheckBox::toggled, removeLocation_, &QWidget::setEnabled);
        form->addRow(keepMetadata_);
        form->addRow(removeLocation_);
    } else {
        const QString text =
            exporter.format() == GraphicsExporter::Format::Bmp
                ? tr("BMP files cannot carry metadata (EXIF, IPTC, XMP). A version 5 header keeps "
                     "the colour profile.")
                : tr("%1 files cannot carry metadata (EXIF, IPTC, XMP) or a colour profile.")
                      .arg(exporter.formatName());
        auto* note = new QLabel(text, this);
        note->setObjectName(QStringLiteral("noMetadata"));
        note->setWordWrap(true);
        form->addRow(note);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ExportSettingsDialog::applyTo(GraphicsExporter& exporter) const {
    // Quality is written only when the shown percentage was edited, since converting an unedited
    // percentage back could land on a different value of the 0..1023 scale.
    if (quality_ && quality_->value() != shownQuality_) {
        exporter.CompressionQuality = GraphicsExporter::qualityFromPercent(quality_->value());
    }
    if (limitSize_) {
        exporter.LimitFileSize = limitSize_->isChecked();
    }
    if (targetKB_ && targetKB_->value() != shownTargetKB_) {
        // At most 2097151 KB, whose byte count still fits the int32 field.
        exporter.DesiredTargetDataSize = targetKB_->value() * 1024;
    }
    if (keepMetadata_) {
        exporter.KeepMetadata = keepMetadata_->isChecked();
        // removeLocation_ is made together with keepMetadata_, so it exists whenever this branch
        // runs; its state is written even while it is disabled.
        exporter.RemoveLocation = removeLocation_->isChecked();
    }
    if (effort_) {
        // Includes an added "Level N" entry, whose data is the exporter's own earlier value.
        exporter.PngEffort = effort_->currentData().toInt();
    }
    if (header_) {
        exporter.BmpHeaderKind =
            static_cast<ImageWriter::BmpHeader>(header_->currentData().toInt());
    }
    if (rle_) {
        exporter.RunLengthCompression = rle_->isChecked();
    }
}

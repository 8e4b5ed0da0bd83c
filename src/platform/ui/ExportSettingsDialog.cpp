#include "ExportSettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

#include "GraphicsExporter.h"

namespace {

constexpr int kMaxTargetKB = std::numeric_limits<std::int32_t>::max() / 1024;

// Kilobytes as shown: rounded, but a limit below one kilobyte still shows as one (zero means no
// limit at all).
int shownKB(std::int32_t bytes) {
    if (bytes <= 0) {
        return 0;
    }
    return std::clamp((bytes + 512) / 1024, 1, kMaxTargetKB);
}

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
            shownQuality_ = GraphicsExporter::qualityPercent(exporter.CompressionQuality);
            quality_ = new QSpinBox(this);
            quality_->setObjectName(QStringLiteral("quality"));
            quality_->setRange(0, 100);
            quality_->setSuffix(QStringLiteral(" %"));
            quality_->setValue(shownQuality_);
            form->addRow(tr("Quality:"), quality_);

            shownTargetKB_ = shownKB(exporter.DesiredTargetDataSize);
            targetKB_ = new QSpinBox(this);
            targetKB_->setObjectName(QStringLiteral("targetKB"));
            targetKB_->setRange(0, kMaxTargetKB);
            targetKB_->setSuffix(QStringLiteral(" KB"));
            targetKB_->setSpecialValueText(tr("No limit"));
            targetKB_->setValue(shownTargetKB_);
            targetKB_->setToolTip(
                tr("The largest file wanted. The quality is lowered as far as needed to stay "
                   "within it."));
            form->addRow(tr("Largest file size:"), targetKB_);
            break;
        }
        case GraphicsExporter::Format::Png:
            effort_ = new QComboBox(this);
            effort_->setObjectName(QStringLiteral("effort"));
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

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void ExportSettingsDialog::applyTo(GraphicsExporter& exporter) const {
    if (quality_ && quality_->value() != shownQuality_) {
        exporter.CompressionQuality = GraphicsExporter::qualityFromPercent(quality_->value());
    }
    if (targetKB_ && targetKB_->value() != shownTargetKB_) {
        exporter.DesiredTargetDataSize = targetKB_->value() * 1024;
    }
    if (effort_) {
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

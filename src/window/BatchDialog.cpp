/*
 * Collects the settings for a batch run and hands them to a BatchJob. The constructor fills one
 * ExportSettings slot per format from the design's presets, then builds the folder, format, suffix
 * and exists-choice rows. The Options button edits only the slot of the format chosen now, through
 * that format's exporter dialog. formatIndex clamps the popup's choice into the slot array, so
 * exportSettings and applyTo always read an existing slot, and applyTo copies everything shown
 * into the job in one call.
 */
#include "BatchDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "DialogService.h"
#include "ExportFormats.h"
#include "GraphicsExporter.h"

BatchDialog::BatchDialog(const QString& firstFile, int formatIndex, const Design& design,
                         QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(tr("Watermark All"));
    // Slot i is indexed as the format popup is: i is passed to exporterCode as a popup index.
    for (size_t i = 0; i < options_.size(); ++i) {
        // As Save presets them, except for the size limit: one limit cannot suit pictures of
        // every size, so a batch starts without one.
        const std::optional<ExportFormat> format =
            ExportSettings::formatForCode(ExportFormats::exporterCode(static_cast<int>(i)));
        // A code with no ExportFormat still leaves the slot holding a usable format, Jpeg.
        options_[i].format = format.value_or(ExportFormat::Jpeg);
        // Quality and size limit are set first so that presetFor starts from them; its result then
        // replaces the whole slot.
        options_[i].CompressionQuality = 768;
        options_[i].DesiredTargetDataSize = 0;
        options_[i] = design.presetFor(options_[i]);
    }

    auto* form = new QFormLayout;
    // An empty firstFile leaves the folder field empty, since defaultFolder returns an empty
    // string for it.
    folder_ = new QLineEdit(defaultFolder(firstFile), this);
    folder_->setObjectName(QStringLiteral("folder"));
    // Wide enough for a usual path to show whole.
    folder_->setMinimumWidth(folder_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    auto* choose = new QPushButton(tr("Choose..."), this);
    choose->setObjectName(QStringLiteral("chooseFolder"));
    // Not auto-default, so Return pressed while Choose has focus still goes to Start.
    choose->setAutoDefault(false);
    connect(choose, &QPushButton::clicked, this, &BatchDialog::chooseFolder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(choose);
    form->addRow(tr("Output folder:"), folderRow);

    format_ = new QComboBox(this);
    format_->setObjectName(QStringLiteral("format"));
    format_->addItems(ExportFormats::popupTexts());
    // An index past either end lands on the nearest item: 7 with six items selects 5, and -1
    // selects 0.
    format_->setCurrentIndex(std::clamp(formatIndex, 0, format_->count() - 1));
    auto* options = new QPushButton(tr("Options..."), this);
    options->setObjectName(QStringLiteral("options"));
    options->setAutoDefault(false);
    connect(options, &QPushButton::clicked, this, &BatchDialog::showOptions);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(format_, 1);
    formatRow->addWidget(options);
    form->addRow(tr("Format:"), formatRow);

    suffix_ = new QLineEdit(this);
    suffix_->setObjectName(QStringLiteral("suffix"));
    suffix_->setPlaceholderText(tr("none: the same name as the picture"));
    form->addRow(tr("Name suffix:"), suffix_);

    exists_ = new QComboBox(this);
    exists_->setObjectName(QStringLiteral("exists"));
    // The order of these texts must match the switch in applyTo: 1 is Replace, 2 is Skip, any
    // other index is Add a number.
    exists_->addItems(existsChoiceTexts());
    form->addRow(tr("When a file of that name exists:"), exists_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* start = buttons->addButton(tr("Start"), QDialogButtonBox::AcceptRole);
    start->setObjectName(QStringLiteral("start"));
    start->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

QString BatchDialog::defaultFolder(const QString& firstFile) {
    if (firstFile.isEmpty()) {
        return {};
    }
    // For example "/photos/a.jpg" gives "/photos/Watermarked", shown with the platform's
    // separators.
    return QDir::toNativeSeparators(
        QFileInfo(firstFile).absoluteDir().filePath(QStringLiteral("Watermarked")));
}

QStringList BatchDialog::existsChoiceTexts() {
    return {QStringLiteral("Add a number"), QStringLiteral("Replace"), QStringLiteral("Skip")};
}

void BatchDialog::chooseFolder() {
    // An empty answer, as from a cancelled chooser, leaves the field as it was.
    const QString chosen = DialogService::current().selectFolder();
    if (!chosen.isEmpty()) {
        folder_->setText(QDir::toNativeSeparators(chosen));
    }
}

void BatchDialog::showOptions() {
    const int index = formatIndex();
    std::unique_ptr<GraphicsExporter> exporter =
        GetGraphicsExporter(ExportFormats::exporterCode(index));
    // A format with no exporter has no options dialog, so the click does nothing.
    if (!exporter) {
        return;
    }
    // The exporter's dialog starts from this slot, and its settings are copied back only when
    // RequestSettings returns true, so cancelling leaves the slot unchanged.
    exporter->setSettings(options_[static_cast<size_t>(index)]);
    if (exporter->RequestSettings()) {
        options_[static_cast<size_t>(index)] = exporter->settings();
    }
}

int BatchDialog::formatIndex() const {
    // An empty popup's -1 becomes slot 0, and an index past the last slot reads the last one.
    return std::clamp(format_->currentIndex(), 0, static_cast<int>(options_.size()) - 1);
}

ExportSettings BatchDialog::exportSettings() const {
    return options_[static_cast<size_t>(formatIndex())];
}

void BatchDialog::applyTo(BatchJob& job) const {
    // Surrounding spaces are dropped and separators turned to forward slashes, whatever the
    // platform shows.
    job.outputFolder = QDir::fromNativeSeparators(folder_->text().trimmed());
    job.exportSettings = exportSettings();
    job.extension = ExportFormats::extension(formatIndex());
    job.suffix = suffix_->text();
    // The default branch covers 0 and also -1 for an empty popup.
    switch (exists_->currentIndex()) {
        case 1:
            job.existsChoice = ExistsChoice::Replace;
            break;
        case 2:
            job.existsChoice = ExistsChoice::Skip;
            break;
        default:
            job.existsChoice = ExistsChoice::AddNumber;
            break;
    }
}

/*
 * Holds an export format and its option fields; settings copies the format and compression options
 * into an ExportSettings, which does the actual save, and setSettings copies them back.
 * RequestSettings shows the format's options dialog through the installed dialog service and
 * writes its fields back only when confirmed. GetGraphicsExporter turns a format code into an
 * exporter.
 */
#include "GraphicsExporter.h"

#include "DialogService.h"
#include "ExportSettingsDialog.h"
#include "Picture.h"

GraphicsExporter::GraphicsExporter(Format format) : format_(format) {}

QString GraphicsExporter::code() const {
    return ExportSettings::codeOf(format_);
}

QString GraphicsExporter::formatName() const {
    return ExportSettings::nameOf(format_);
}

int GraphicsExporter::qualityPercent(std::int32_t quality) {
    return ExportSettings::qualityPercent(quality);
}

std::int32_t GraphicsExporter::qualityFromPercent(int percent) {
    return ExportSettings::qualityFromPercent(percent);
}

ExportSettings GraphicsExporter::settings() const {
    ExportSettings s;
    s.format = format_;
    s.DesiredTargetDataSize = DesiredTargetDataSize;
    s.CompressionQuality = CompressionQuality;
    s.PngEffort = PngEffort;
    s.BmpHeaderKind = BmpHeaderKind;
    s.RunLengthCompression = RunLengthCompression;
    return s;
}

void GraphicsExporter::setSettings(const ExportSettings& s) {
    format_ = s.format;
    DesiredTargetDataSize = s.DesiredTargetDataSize;
    CompressionQuality = s.CompressionQuality;
    PngEffort = s.PngEffort;
    BmpHeaderKind = s.BmpHeaderKind;
    RunLengthCompression = s.RunLengthCompression;
}

bool GraphicsExporter::RequestSettings() {
    ExportSettingsDialog dialog(*this);
    // A cancelled dialog leaves every field of the exporter as it was.
    if (!DialogService::current().runDialog(dialog)) {
        return false;
    }
    dialog.applyTo(*this);
    return true;
}

bool GraphicsExporter::SavePicture(const QString& destinationPath, const Picture& picture) {
    const WriteResult result = settings().save(destinationPath, picture);
    // Cleared on success, so it only ever holds the reason for the latest save's failure.
    lastError_ = result.ok ? QString() : result.reason;
    return result.ok;
}

std::unique_ptr<GraphicsExporter> GetGraphicsExporter(const QString& code) {
    const std::optional<ExportFormat> format = ExportSettings::formatForCode(code);
    // An unknown code gives null rather than an exporter.
    return format ? std::make_unique<GraphicsExporter>(*format) : nullptr;
}

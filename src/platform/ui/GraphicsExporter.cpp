#include "GraphicsExporter.h"

#include <algorithm>
#include <array>

#include "DialogService.h"
#include "ExportSettingsDialog.h"
#include "Picture.h"

namespace {

struct FormatInfo {
    GraphicsExporter::Format format;
    const char* code;
    const char* name;
};

constexpr std::array<FormatInfo, 6> kFormats{{
    {GraphicsExporter::Format::Jpeg, "JPEG", "JPEG"},
    {GraphicsExporter::Format::Png, "PNGf", "PNG"},
    {GraphicsExporter::Format::Bmp, "BMPf", "BMP"},
    {GraphicsExporter::Format::Sgi, ".SGI", "SGI"},
    {GraphicsExporter::Format::Tga, "TPIC", "TGA"},
    {GraphicsExporter::Format::Psd, "8BPS", "PSD"},
}};

const FormatInfo& infoFor(GraphicsExporter::Format format) {
    return *std::find_if(kFormats.begin(), kFormats.end(),
                         [format](const FormatInfo& f) { return f.format == format; });
}

}  // namespace

GraphicsExporter::GraphicsExporter(Format format) : format_(format) {}

QString GraphicsExporter::code() const {
    return QString::fromLatin1(infoFor(format_).code);
}

QString GraphicsExporter::formatName() const {
    return QString::fromLatin1(infoFor(format_).name);
}

int GraphicsExporter::qualityPercent(std::int32_t quality) {
    const std::int32_t q = std::clamp<std::int32_t>(quality, 0, kMaxQuality);
    return static_cast<int>((q * 100 + kMaxQuality / 2) / kMaxQuality);
}

std::int32_t GraphicsExporter::qualityFromPercent(int percent) {
    const std::int32_t p = std::clamp(percent, 0, 100);
    return (p * kMaxQuality + 50) / 100;
}

bool GraphicsExporter::RequestSettings() {
    ExportSettingsDialog dialog(*this);
    if (!DialogService::current().runDialog(dialog)) {
        return false;
    }
    dialog.applyTo(*this);
    return true;
}

bool GraphicsExporter::SavePicture(const QString& destinationPath, const Picture& picture) {
    WriteResult result;
    switch (format_) {
        case Format::Jpeg:
            result = ImageWriter::writeJpeg(
                destinationPath, picture,
                {qualityPercent(CompressionQuality), std::max<qint64>(0, DesiredTargetDataSize)});
            break;
        case Format::Png:
            result = ImageWriter::writePng(destinationPath, picture, {PngEffort});
            break;
        case Format::Bmp:
            result = ImageWriter::writeBmp(destinationPath, picture, {BmpHeaderKind});
            break;
        case Format::Sgi:
            result = ImageWriter::writeSgi(destinationPath, picture, {RunLengthCompression});
            break;
        case Format::Tga:
            result = ImageWriter::writeTga(destinationPath, picture, {RunLengthCompression});
            break;
        case Format::Psd:
            result = ImageWriter::writePsd(destinationPath, picture, {RunLengthCompression});
            break;
    }
    lastError_ = result.ok ? QString() : result.reason;
    return result.ok;
}

std::unique_ptr<GraphicsExporter> GetGraphicsExporter(const QString& code) {
    for (const FormatInfo& f : kFormats) {
        if (code == QLatin1String(f.code)) {
            return std::make_unique<GraphicsExporter>(f.format);
        }
    }
    return nullptr;
}

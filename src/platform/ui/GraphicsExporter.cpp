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

bool GraphicsExporter::CarriesMetadata() const {
    return format_ == Format::Jpeg || format_ == Format::Png || format_ == Format::Psd;
}

bool GraphicsExporter::SavePicture(const QString& destinationPath, const Picture& picture) {
    ImageWriter::Carried carried;
    // BMP carries the colour profile alone, in a version 5 header.
    const bool carriesProfile = CarriesMetadata() || (format_ == Format::Bmp &&
                                                      BmpHeaderKind == ImageWriter::BmpHeader::V5);
    if (!MetadataSource.isEmpty() && carriesProfile) {
        carried.source = SourceMetadata::read(MetadataSource);
        carried.choice = {KeepMetadata && CarriesMetadata(), RemoveLocation};
    }
    WriteResult result;
    switch (format_) {
        case Format::Jpeg: {
            const qint64 limit = LimitFileSize ? std::max<qint64>(1, DesiredTargetDataSize) : 0;
            result = ImageWriter::writeJpeg(destinationPath, picture,
                                            {qualityPercent(CompressionQuality), limit}, carried);
            break;
        }
        case Format::Png:
            result = ImageWriter::writePng(destinationPath, picture, {PngEffort}, carried);
            break;
        case Format::Bmp:
            result = ImageWriter::writeBmp(destinationPath, picture, {BmpHeaderKind}, carried);
            break;
        case Format::Sgi:
            result = ImageWriter::writeSgi(destinationPath, picture, {RunLengthCompression});
            break;
        case Format::Tga:
            result = ImageWriter::writeTga(destinationPath, picture, {RunLengthCompression});
            break;
        case Format::Psd:
            result =
                ImageWriter::writePsd(destinationPath, picture, {RunLengthCompression}, carried);
            break;
    }
    lastError_ = result.ok ? QString() : result.reason;
    lastNote_ = result.note;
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

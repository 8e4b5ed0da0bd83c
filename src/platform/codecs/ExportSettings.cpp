#include "ExportSettings.h"

#include <algorithm>
#include <array>

namespace {

struct FormatInfo {
    ExportFormat format;
    const char* code;
    const char* name;
};

constexpr std::array<FormatInfo, 6> kFormats{{
    {ExportFormat::Jpeg, "JPEG", "JPEG"},
    {ExportFormat::Png, "PNGf", "PNG"},
    {ExportFormat::Bmp, "BMPf", "BMP"},
    {ExportFormat::Sgi, ".SGI", "SGI"},
    {ExportFormat::Tga, "TPIC", "TGA"},
    {ExportFormat::Psd, "8BPS", "PSD"},
}};

const FormatInfo& infoFor(ExportFormat format) {
    return *std::find_if(kFormats.begin(), kFormats.end(),
                         [format](const FormatInfo& f) { return f.format == format; });
}

}  // namespace

QString ExportSettings::codeOf(ExportFormat format) {
    return QString::fromLatin1(infoFor(format).code);
}

QString ExportSettings::nameOf(ExportFormat format) {
    return QString::fromLatin1(infoFor(format).name);
}

std::optional<ExportFormat> ExportSettings::formatForCode(const QString& code) {
    for (const FormatInfo& f : kFormats) {
        if (code == QLatin1String(f.code)) {
            return f.format;
        }
    }
    return std::nullopt;
}

int ExportSettings::qualityPercent(std::int32_t quality) {
    const std::int32_t q = std::clamp<std::int32_t>(quality, 0, kMaxQuality);
    return static_cast<int>((q * 100 + kMaxQuality / 2) / kMaxQuality);
}

std::int32_t ExportSettings::qualityFromPercent(int percent) {
    const std::int32_t p = std::clamp(percent, 0, 100);
    return (p * kMaxQuality + 50) / 100;
}

WriteResult ExportSettings::save(const QString& destinationPath, const Picture& picture) const {
    switch (format) {
        case ExportFormat::Jpeg:
            return ImageWriter::writeJpeg(
                destinationPath, picture,
                {qualityPercent(CompressionQuality), std::max<qint64>(0, DesiredTargetDataSize)});
        case ExportFormat::Png:
            return ImageWriter::writePng(destinationPath, picture, {PngEffort});
        case ExportFormat::Bmp:
            return ImageWriter::writeBmp(destinationPath, picture, {BmpHeaderKind});
        case ExportFormat::Sgi:
            return ImageWriter::writeSgi(destinationPath, picture, {RunLengthCompression});
        case ExportFormat::Tga:
            return ImageWriter::writeTga(destinationPath, picture, {RunLengthCompression});
        case ExportFormat::Psd:
            return ImageWriter::writePsd(destinationPath, picture, {RunLengthCompression});
    }
    return WriteResult::failure(QStringLiteral("Unknown format."));
}

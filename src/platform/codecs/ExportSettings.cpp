/*
 * Maps each export format to a four-character type code and a display name through one fixed
 * table, and converts JPEG quality between the 0..1023 settings scale and libjpeg's 0..100 scale.
 * save decides what of the source file the output carries, then hands the picture to the
 * ImageWriter function for the chosen format along with that format's options.
 */
#include "ExportSettings.h"

#include <algorithm>
#include <array>

#include "SourceMetadata.h"

namespace {

struct FormatInfo {
    ExportFormat format;
    const char* code;
    const char* name;
};

// Every ExportFormat value has a row, so the lookup in infoFor always finds one; a new format
// needs a row here.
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
    // Rounds to nearest: the default 768 gives (76800 + 511) / 1023 = 75.
    return static_cast<int>((q * 100 + kMaxQuality / 2) / kMaxQuality);
}

std::int32_t ExportSettings::qualityFromPercent(int percent) {
    const std::int32_t p = std::clamp(percent, 0, 100);
    // Also rounds to nearest, so 75 gives 767, not 768; a round trip can shift by one step.
    return (p * kMaxQuality + 50) / 100;
}

bool ExportSettings::carriesMetadata(ExportFormat f) {
    return f == ExportFormat::Jpeg || f == ExportFormat::Png || f == ExportFormat::Psd;
}

WriteResult ExportSettings::save(const QString& destinationPath, const Picture& picture,
                                 const QString& metadataSource) const {
    ImageWriter::Carried carried;
    // BMP carries the colour profile alone, in a version 5 header.
    const bool carriesProfile =
        carriesMetadata(format) ||
        (format == ExportFormat::Bmp && BmpHeaderKind == ImageWriter::BmpHeader::V5);
    // Metadata is read only when a source path is given. A version 5 BMP reads it for the profile,
    // but its tags are not kept, since carriesMetadata is false for BMP.
    if (!metadataSource.isEmpty() && carriesProfile) {
        carried.source = SourceMetadata::read(metadataSource);
        carried.choice = {KeepMetadata && carriesMetadata(format), RemoveLocation};
    }
    switch (format) {
        case ExportFormat::Jpeg: {
            // Forcing at least 1 keeps an enabled limit of zero or less from meaning "no limit" to
            // writeJpeg.
            const qint64 limit = LimitFileSize ? std::max<qint64>(1, DesiredTargetDataSize) : 0;
            return ImageWriter::writeJpeg(destinationPath, picture,
                                          {qualityPercent(CompressionQuality), limit}, carried);
        }
        case ExportFormat::Png:
            return ImageWriter::writePng(destinationPath, picture, {PngEffort}, carried);
        case ExportFormat::Bmp:
            return ImageWriter::writeBmp(destinationPath, picture, {BmpHeaderKind}, carried);
        case ExportFormat::Sgi:
            // SGI and TGA take no Carried, so nothing of the source goes into them.
            return ImageWriter::writeSgi(destinationPath, picture, {RunLengthCompression});
        case ExportFormat::Tga:
            return ImageWriter::writeTga(destinationPath, picture, {RunLengthCompression});
        case ExportFormat::Psd:
            return ImageWriter::writePsd(destinationPath, picture, {RunLengthCompression}, carried);
    }
    return WriteResult::failure(QStringLiteral("Unknown format."));
}

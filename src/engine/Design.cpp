/*
 * Turns one Design's fields into the settings a composition, a single export and a batch read. A
 * constant table ties each format to its name and file extension, and the name, extension and
 * lookup functions all read it. It also supplies the nine anchor names and turns colours into
 * "#RRGGBB" text and back.
 */
#include "Design.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <limits>

#include "BasicFunctions.h"
#include "SourceMetadata.h"

namespace {

struct FormatRow {
    Design::Format format;
    const char* name;
    const char* extension;
};

// rowFor indexes this table by the enum's numeric value, so its rows must stay in the enum's
// order; at() throws on a value past the end.
constexpr std::array<FormatRow, 6> kFormats{{
    {Design::Format::Jpeg, "jpeg", "jpg"},
    {Design::Format::Png, "png", "png"},
    {Design::Format::Bmp, "bmp", "bmp"},
    {Design::Format::Sgi, "sgi", "sgi"},
    {Design::Format::Tga, "tga", "tga"},
    {Design::Format::Psd, "psd", "psd"},
}};

const FormatRow& rowFor(Design::Format format) {
    return kFormats.at(static_cast<size_t>(format));
}

}  // namespace

WatermarkSettings Design::watermarkSettings() const {
    WatermarkSettings s;
    s.useFile = useFile;
    s.text = text;
    s.fontName = fontFamily;
    s.fontSize = fontSize;
    s.color = color;
    s.opacity = opacity;
    s.anchor = anchor;
    s.offsetX = Str(offsetX);
    s.offsetY = Str(offsetY);
    return s;
}

ExportSettings Design::exportSettings() const {
    ExportSettings e;
    e.format = format;
    e.CompressionQuality = ExportSettings::qualityFromPercent(jpegQuality);
    e.LimitFileSize = sizeLimit;
    // The byte limit is clamped into the int32 range, so 5 GB becomes 2147483647 and a negative
    // value becomes 0.
    e.DesiredTargetDataSize = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sizeLimitBytes, 0, std::numeric_limits<std::int32_t>::max()));
    e.KeepMetadata = keepMetadata;
    e.RemoveLocation = removeLocation;
    e.PngEffort = pngEffort;
    e.BmpHeaderKind = bmpHeader;
    e.RunLengthCompression = runLength;
    return e;
}

ExportSettings Design::presetFor(ExportSettings preset) const {
    Design d = *this;
    d.format = preset.format;
    ExportSettings e = d.exportSettings();
    // The preset's exact quality is kept when it rounds to the design's percentage, so a finer
    // preset value is not lost to rounding.
    if (ExportSettings::qualityPercent(preset.CompressionQuality) == jpegQuality) {
        e.CompressionQuality = preset.CompressionQuality;
    }
    // Without an active positive limit the design has no target size of its own, so the preset's
    // is used.
    if (!sizeLimit || sizeLimitBytes <= 0) {
        e.DesiredTargetDataSize = preset.DesiredTargetDataSize;
    }
    return e;
}

BatchJob Design::batchJob(std::shared_ptr<const Picture> watermark) const {
    BatchJob job;
    job.settings = watermarkSettings();
    job.watermarkPicture = std::move(watermark);
    // The watermark's colour profile is read only when there is a watermark picture and a path to
    // read it from. Sources, output folder and suffix stay at their defaults here.
    if (job.watermarkPicture && !watermarkPath.isEmpty()) {
        job.watermarkProfile = SourceMetadata::read(watermarkPath)->iccProfile();
    }
    job.scaleToPicture = scaleToPicture;
    job.exportSettings = exportSettings();
    job.extension = extension(format);
    return job;
}

const QStringList& Design::anchors() {
    // Three rows, top to bottom, each left to right.
    static const QStringList names{
        QStringLiteral("Top Left"),    QStringLiteral("Top"),    QStringLiteral("Top Right"),
        QStringLiteral("Left"),        QStringLiteral("Center"), QStringLiteral("Right"),
        QStringLiteral("Bottom Left"), QStringLiteral("Bottom"), QStringLiteral("Bottom Right")};
    return names;
}

QString Design::formatName(Format format) {
    return QString::fromLatin1(rowFor(format).name);
}

std::optional<Design::Format> Design::formatNamed(const QString& name) {
    for (const FormatRow& row : kFormats) {
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0) {
            return row.format;
        }
    }
    // "jpg" is what most people type.
    if (name.compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0) {
        return Format::Jpeg;
    }
    return std::nullopt;
}

QString Design::extension(Format format) {
    return QString::fromLatin1(rowFor(format).extension);
}

const QStringList& Design::formatNames() {
    static const QStringList names = [] {
        QStringList all;
        for (const FormatRow& row : kFormats) {
            all << QString::fromLatin1(row.name);
        }
        return all;
    }();
    return names;
}

QString Design::colorText(QRgb color) {
    // Alpha is dropped; for example red 255, green 128, blue 0 gives "#FF8000".
    return QStringLiteral("#%1%2%3")
        .arg(qRed(color), 2, 16, QLatin1Char('0'))
        .arg(qGreen(color), 2, 16, QLatin1Char('0'))
        .arg(qBlue(color), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<QRgb> Design::colorFromText(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // Only "#" followed by exactly six hex digits is accepted, so "#fff" and "FF8000" give
    // nothing.
    if (!form.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const uint value = text.mid(1).toUInt(&ok, 16);
    if (!ok) {
        return std::nullopt;
    }
    // "#FF8000" reads as 0xFF8000 and is split into red 255, green 128 and blue 0.
    return RGB(static_cast<int>((value >> 16) & 0xFFu), static_cast<int>((value >> 8) & 0xFFu),
               static_cast<int>(value & 0xFFu));
}

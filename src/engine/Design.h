#pragma once

#include <QRgb>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "BatchJob.h"
#include "ExportSettings.h"
#include "ImageWriter.h"
#include "WatermarkSettings.h"

// A watermark design: everything the settings controls say, plus the output format and its
// options. The window, the batch and the command line all read it, so one design gives the same
// files wherever it runs. Design files hold it (DesignFile).
struct Design {
    // The six output formats, in the order of the window's format popup.
    using Format = ExportFormat;

    // The watermark.
    QString text;
    QString fontFamily;
    int fontSize = 12;  // 9..128, the font size slider's range
    QRgb color = 0xFFFFFFFFu;
    int opacity = 39;  // per cent
    QString anchor = QStringLiteral("Top Left");
    double offsetX = 0.0;
    double offsetY = 0.0;
    bool scaleToPicture = false;
    bool useFile = false;
    // The PNG watermark, as an absolute path; empty when the design has none.
    QString watermarkPath;

    // The output.
    Format format = Format::Jpeg;
    int jpegQuality = 75;  // libjpeg's 0..100
    bool sizeLimit = false;
    std::int64_t sizeLimitBytes = 0;  // the JPEG's largest size while sizeLimit is on
    int pngEffort = ImageWriter::kFastPngEffort;
    ImageWriter::BmpHeader bmpHeader = ImageWriter::BmpHeader::V3;
    bool runLength = true;
    // The source's tags go into JPEG, PNG and PSD files; its GPS tags may be left out.
    bool keepMetadata = true;
    bool removeLocation = false;

    bool operator==(const Design&) const = default;

    // The composition's view of the watermark; the offsets in the number form the fields hold.
    WatermarkSettings watermarkSettings() const;

    // The JPEG size target as the writer takes it: 0 when there is no limit.
    std::int64_t targetBytes() const { return sizeLimit ? sizeLimitBytes : 0; }

    // How the pictures are saved: what a single Save writes when its settings dialog shows these
    // values, and what a batch takes as it is.
    ExportSettings exportSettings() const;

    // Brings settings preset for a format (Save's: the size limit's preset, the quality on its
    // 0..1023 scale) to this design's options for that format. A quality the design gives as the
    // same percentage as the preset keeps the preset's exact value, and a design with no size
    // limit keeps the preset's figure for the limit it leaves off.
    ExportSettings presetFor(ExportSettings preset) const;
    template <class Exporter>
    void presetExporter(Exporter& exporter) const {
        exporter.setSettings(presetFor(exporter.settings()));
    }

    // A batch of this design, with `watermark` (the PNG watermarkPath names, already read) as its
    // PNG. The caller adds the sources, the folder, the suffix and the exists-choice.
    BatchJob batchJob(std::shared_ptr<const Picture> watermark) const;

    // Limits a design must keep; a design file outside them is refused.
    static constexpr int kMinFontSize = 9;
    static constexpr int kMaxFontSize = 128;
    static constexpr double kMaxOffset = 1.0e6;
    static constexpr std::int64_t kMaxSizeLimitBytes = 0x7FFFFFFF;

    // The nine anchor names, in the order of the window's anchor popup.
    static const QStringList& anchors();

    // Format names as the command line and design files write them ("jpeg", "png", ...), and the
    // file extension each is saved with ("jpg", "png", ...).
    static QString formatName(Format format);
    static std::optional<Format> formatNamed(const QString& name);
    static QString extension(Format format);
    static const QStringList& formatNames();

    // "#RRGGBB" and back; nothing for any other text.
    static QString colorText(QRgb color);
    static std::optional<QRgb> colorFromText(const QString& text);
};

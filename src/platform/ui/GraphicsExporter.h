#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "ExportSettings.h"
#include "ImageWriter.h"

class Picture;

// Saves a picture in one file format, with settings the user can review in a dialog first.
//
// The caller presets the settings, lets the user change them (RequestSettings), then saves.
// Formats are named by four-character type codes: "JPEG", "PNGf", "BMPf", ".SGI", "TPIC" (TGA)
// and "8BPS" (PSD).
class GraphicsExporter {
  public:
    using Format = ExportFormat;

    // The top of the CompressionQuality scale.
    static constexpr std::int32_t kMaxQuality = ExportSettings::kMaxQuality;

    explicit GraphicsExporter(Format format);

    QString code() const;
    Format format() const { return format_; }
    // The format's name as people know it ("JPEG", "TGA", ...).
    QString formatName() const;

    bool HasSettingsDialog() const { return true; }

    // Shows this format's settings, preset from the current values, as a modal dialog. True when
    // the user confirmed it (the settings now hold the edits); false on Cancel, nothing changed.
    bool RequestSettings();

    // Writes the picture with the settings in force. False when nothing could be written; the
    // file that was at the destination is then left as it was, and lastError() says why.
    bool SavePicture(const QString& destinationPath, const Picture& picture);
    QString lastError() const { return lastError_; }

    // The format and options in force, as a value that saves without this exporter (a batch
    // captures them once for all its pictures), and the other way round.
    ExportSettings settings() const;
    void setSettings(const ExportSettings& settings);

    // JPEG: the largest file wanted, in bytes (0 for no limit), and the quality on a 0..1023
    // scale; the quality is lowered as far as needed to stay within the size.
    std::int32_t DesiredTargetDataSize = 0;
    std::int32_t CompressionQuality = 768;
    // PNG: the compressor's effort, 0..9.
    int PngEffort = ImageWriter::kFastPngEffort;
    // BMP: the kind of header.
    ImageWriter::BmpHeader BmpHeaderKind = ImageWriter::BmpHeader::V3;
    // SGI, TGA and PSD: run-length compression.
    bool RunLengthCompression = true;

    // Type and creator codes for the saved file. Linux keeps no such codes with a file, so they
    // are only remembered here.
    QString OutputFileType;
    QString OutputFileCreator;

    // The JPEG quality as libjpeg takes it, 0..100, and back.
    static int qualityPercent(std::int32_t quality);
    static std::int32_t qualityFromPercent(int percent);

  private:
    Format format_;
    QString lastError_;
};

// The exporter for a format's type code; null for a code no exporter handles.
std::unique_ptr<GraphicsExporter> GetGraphicsExporter(const QString& code);

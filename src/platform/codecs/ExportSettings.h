#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "ImageWriter.h"
#include "WriterResult.h"

class Picture;

// The six formats pictures are saved in.
enum class ExportFormat { Jpeg, Png, Bmp, Sgi, Tga, Psd };

// How a picture is saved: the format and that format's options, with no dialog attached. The
// graphics exporter lets the user review these in its settings dialog; a batch or a command line
// takes them as they are. Either way the same settings write the same bytes.
struct ExportSettings {
    ExportFormat format = ExportFormat::Jpeg;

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

    // Writes the picture safely (see SafeFile) with these settings.
    WriteResult save(const QString& destinationPath, const Picture& picture) const;

    // The top of the CompressionQuality scale.
    static constexpr std::int32_t kMaxQuality = 1023;
    // The JPEG quality as libjpeg takes it, 0..100, and back.
    static int qualityPercent(std::int32_t quality);
    static std::int32_t qualityFromPercent(int percent);

    // The four-character type code of a format ("JPEG", "PNGf", "BMPf", ".SGI", "TPIC", "8BPS"),
    // its name as people know it ("JPEG", "TGA", ...), and the format a code stands for.
    static QString codeOf(ExportFormat format);
    static QString nameOf(ExportFormat format);
    static std::optional<ExportFormat> formatForCode(const QString& code);
};
